// The kick loop of chained Lin-Kernighan.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/base/util/tour_file.h"
#include "solver/tours/linkern/linkern.h"
#include "solver/tours/linkern/linkern_driver.h"

namespace {

// Prints one progress line and flushes it, so the line shows up at once even when stdout is a
// pipe.
void print_steps(int i, double best, double elapsed)
{
    printf("%4d Steps   Best: %.0f   %.2f seconds\n", i, best, elapsed);
    fflush(stdout);
}

// Takes back every flip on the undo stack, newest first.
void unwind(twolevel_list *F, flipstack *undo)
{
    while (undo->count > 0) {
        undo->count--;
        // Flipping with the recorded ends swapped takes back the flip recorded as (first, last).
        // lk_alt_step pairs lk_flip and lk_undo the same way. When the loop ends the undo stack is
        // empty.
        twolevel_flip(F, undo->entries[undo->count].last, undo->entries[undo->count].first);
    }
}

}  // namespace

// Runs one pass from every node in random order, then up to step_limit kicks, each followed by
// another pass. A kicked tour that is not longer is kept; a longer one is rolled back from the
// undo stack, or from saved_cycle once that stack has overflowed. On entry *val is the length of
// cycle; on success *val gets the checked best length and cycle gets the best tour. Returns 0 on
// success and 1 on failure.
int repeated_lin_kernighan(lk_graph *G, distobj *D, int *cycle, int stallcount, int repeatcount, double *val,
                           double time_bound, double length_bound, const char *saveit_name, int silent, int kicktype,
                           ptr_pool *intptr_world, ptr_pool *edgelook_world, random_state *rstate)
{
    int rc = 0;
    const int ncount = G->ncount;
    const double start = KSutil_now_seconds();
    aqueue Q;
    adddel E;
    flipstack fstack;
    flipstack undo;
    twolevel_list F;
    KSkdtree kt;
    bool have_kt = false;
    int *saved_cycle = nullptr;
    int *order = nullptr;
    lk_state S;
    // Every later length is derived from this value by adding kick deltas and subtracting pass
    // gains, so it must be the true length of cycle.
    double best = *val;
    // Length at the last write to saveit_name; a new write happens only when best has dropped
    // below it.
    double last_save = *val;
    double recomputed;
    int step_limit;
    int i = 0;

    // Emptied before the first goto, so that CLEANUP can release whatever was built by the time a
    // step fails.
    Q.queued = nullptr;
    Q.head = nullptr;
    Q.tail = nullptr;
    E.added = nullptr;
    E.removed = nullptr;
    fstack.entries = nullptr;
    fstack.count = 0;
    undo.entries = nullptr;
    undo.count = 0;
    F.segs = nullptr;
    F.nodes = nullptr;

    if (build_aqueue(ncount, &Q, intptr_world)) {
        fprintf(stderr, "build_aqueue failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (build_adddel(ncount, &E)) {
        fprintf(stderr, "build_adddel failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The undo stack gets LK_UNDO_SPARE slots beyond its limit, so the flips of the attempt that
    // crosses the limit still fit (lk_pass appends while below the limit and stops at the room).
    if (init_flipstack(&fstack, LK_FLIP_LIMIT, 0) || init_flipstack(&undo, lk_undo_limit(ncount), LK_UNDO_SPARE)) {
        fprintf(stderr, "init_flipstack failed\n");
        rc = 1;
        goto CLEANUP;
    }
    saved_cycle = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    order = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (saved_cycle == nullptr || order == nullptr) {
        fprintf(stderr, "out of memory in repeated_lin_kernighan\n");
        rc = 1;
        goto CLEANUP;
    }
    // A first entry of -1 means no tour is saved; lk_pass fills saved_cycle only once the undo
    // stack reaches its limit.
    saved_cycle[0] = -1;

    // The smaller of the two counts, e.g. stallcount 50 and repeatcount 200 give 50 kicks unless a
    // new best raises the limit.
    step_limit = stallcount < repeatcount ? stallcount : repeatcount;
    if (twolevel_setup(&F, ncount, cycle)) {
        fprintf(stderr, "twolevel_setup failed\n");
        rc = 1;
        goto CLEANUP;
    }
    S.G = G;
    S.D = D;
    S.E = &E;
    S.Q = &Q;
    S.F = &F;
    S.fstack = &fstack;
    S.intptr_world = intptr_world;
    S.edgelook_world = edgelook_world;

    lk_random_cycle(ncount, order, G->rstate);
    // Every node starts active, queued in random order, so the first pass tries to improve from
    // each one.
    for (int k = 0; k < ncount; k++) aqueue_push(intptr_world, order[k], &Q);

    // The kd-tree is built only for geometric kicks. have_kt tells both the kick call and CLEANUP
    // whether it exists.
    if (kicktype == LK_KICK_GEOMETRIC) {
        if (KSkdtree_build(&kt, ncount, D->dat, nullptr, rstate)) {
            fprintf(stderr, "KSkdtree_build failed\n");
            rc = 1;
            goto CLEANUP;
        }
        have_kt = true;
    }

    // The gains of the first pass are always kept, so its undo records and any saved tour are
    // dropped; no later rollback goes behind this point.
    lk_pass(&S, &undo, &best, saved_cycle);
    undo.count = 0;
    saved_cycle[0] = -1;
    if (!silent) {
        // With no kicks planned, only the cycle length is reported.
        if (step_limit < 1) {
            printf("LK Cycle: %.0f\n", best);
            fflush(stdout);
        } else {
            print_steps(0, best, KSutil_now_seconds() - start);
        }
    }

    while (i < step_limit) {
        int delta = 0;
        bool new_best = false;
        // The flip stack is emptied before the kick and again before the pass, so the pass only
        // sees its own records.
        fstack.count = 0;
        if (random_four_swap(&S, kicktype, have_kt ? &kt : nullptr, &undo, &delta)) {
            fprintf(stderr, "random_four_swap failed\n");
            rc = 1;
            goto CLEANUP;
        }
        fstack.count = 0;
        // Tour length right after the kick, e.g. best 1000 and delta 37 give 1037; lk_pass then
        // subtracts its gains.
        double current = best + delta;
        lk_pass(&S, &undo, &current, saved_cycle);

        // Equal length is accepted as well, which lets the search drift across tours of the same
        // length. Only a strictly shorter tour counts as a new best.
        if (current <= best) {
            undo.count = 0;
            saved_cycle[0] = -1;
            if (current < best) {
                best = current;
                // The stall window restarts from this step, capped at repeatcount: i 120,
                // stallcount 50 and repeatcount 200 give 170.
                step_limit = stallcount + i < repeatcount ? stallcount + i : repeatcount;
                new_best = true;
            }
        } else if (saved_cycle[0] == -1) {
            // No tour was saved, so every flip since the kick fit on the undo stack and can be
            // taken back one by one.
            unwind(&F, &undo);
        } else {
            // Too many flips to take back one by one: reload the saved tour and undo the
            // flips recorded before it was saved.
            twolevel_free(&F);
            if (twolevel_setup(&F, ncount, saved_cycle)) {
                fprintf(stderr, "twolevel_setup failed\n");
                rc = 1;
                goto CLEANUP;
            }
            unwind(&F, &undo);
            // Clears the marker, so the next kick starts with no saved tour.
            saved_cycle[0] = -1;
        }

        i++;
        // Reports on each new best and on steps 999, 1999 and so on, counted after the increment.
        if (!silent && (new_best || i % 1000 == 999)) print_steps(i, best, KSutil_now_seconds() - start);
        // Saves on steps 9999, 19999 and so on, and only if best improved since the last write. F
        // holds the best tour because longer kicks were rolled back.
        if (saveit_name != nullptr && i % 10000 == 9999 && best < last_save) {
            if (save_tour(ncount, saveit_name, &F)) {
                fprintf(stderr, "save_tour failed\n");
                rc = 1;
                goto CLEANUP;
            }
            last_save = best;
        }
        // The clock is checked only between kicks, so the run can pass time_bound by up to one
        // kick and pass. A bound of zero or less disables the check.
        if (time_bound > 0.0 && KSutil_now_seconds() - start > time_bound) {
            printf("STOP - timebound (%.2f seconds)\n", KSutil_now_seconds() - start);
            // The step count is printed only when silent is exactly 1.
            if (silent == 1) printf("STEPS: %d\n", i);
            fflush(stdout);
            break;
        }
        if (length_bound > 0.0 && best <= length_bound) {
            printf("STOP - length bound reached (%.0f)\n", length_bound);
            if (silent == 1) printf("STEPS: %d\n", i);
            fflush(stdout);
            break;
        }
    }
    if (!silent && i > 0) {
        printf("%4d Total Steps.\n", i);
        fflush(stdout);
    }

    // Copies the final tour out of the two-level list into the caller's array.
    twolevel_cycle(&F, cycle);
    twolevel_free(&F);
    // The closing write happens only if the last periodic save is behind best.
    if (saveit_name != nullptr && best < last_save) {
        if (KSutil_writecycle(ncount, saveit_name, cycle, 0)) {
            fprintf(stderr, "KSutil_writecycle failed\n");
            rc = 1;
            goto CLEANUP;
        }
        printf("Wrote the last tour to %s\n", saveit_name);
        fflush(stdout);
    }

    // The length is recomputed from scratch; if the incrementally tracked best differs, the
    // recomputed value is reported and used.
    recomputed = lk_cycle_length(ncount, cycle, D);
    if (recomputed != best) {
        fprintf(stderr, "WARNING: LK incremental counter was off by %.0f\n", recomputed - best);
        best = recomputed;
    }
    *val = best;

// Reached on success and on failure alike; rc tells which, and *val is set only on the success
// path.
CLEANUP:
    aqueue_free(&Q, intptr_world);
    adddel_free(&E);
    free_flipstack(&fstack);
    free_flipstack(&undo);
    twolevel_free(&F);
    if (saved_cycle != nullptr) KSutil_free_bytes(saved_cycle);
    if (order != nullptr) KSutil_free_bytes(order);
    if (have_kt) KSkdtree_release(&kt);
    return rc;
}
