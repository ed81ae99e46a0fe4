/*
 * Runs the cutting-plane loop on one subproblem's LP. Each round reads the LP's support x, runs
 * the switched-on separators in a fixed order through run_step, hands their cuts to the LP with
 * call_add_cuts and then prices the sparse edges. Rounds repeat while the LP value moves by more
 * than the "next round" tolerance; an outer round then prices all edges and may run a last
 * connectivity check. A loop_state carries the current support and LP values between the steps,
 * and each call_add_cuts replaces that support. The close steps use grab_close_x; no_tighten
 * decides whether the comb transformations run.
 */
#include "solver/search/cutting_loop.h"

#include <cstdio>

#include "solver/base/cutpool/cut_file.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/block_combs.h"
#include "solver/cuts/blossom.h"
#include "solver/cuts/comb_transform.h"
#include "solver/cuts/localcuts/chunk_timing.h"
#include "solver/cuts/localcuts/local_cuts.h"
#include "solver/cuts/pq/consecutive_ones.h"
#include "solver/cuts/pq/cuttree_improve.h"
#include "solver/cuts/pq/necklaces.h"
#include "solver/cuts/pr_cliquetree.h"
#include "solver/cuts/shrink.h"
#include "solver/cuts/subtour_cuts.h"
#include "solver/cuts/tighten_lp.h"
#include "solver/lp/cut_rows.h"
#include "solver/lp/lp_probfile.h"
#include "solver/lp/proof_check.h"
#include "solver/price/price_edges.h"
#include "solver/search/branch_exec.h"
#include "solver/search/pricing_steps.h"

namespace {

// The loop stops cutting once the bound is this close to the upper bound: tour lengths are
// integers.
constexpr double kNearUpper = 0.9;
// Rounds of one outer round; reaching it forces another outer round.
constexpr int kMaxRounds = 25;
// Problems at least this large get their tolerances recomputed after the first outer round.
constexpr int kRecomputeNodes = 400;
// Neighbours per node for the edge generator when it is built from lp->dat rather than from a full
// adjacency list.
constexpr int kPricingNeighbors = 50;
// The close point lies halfway between x and the best tour.
constexpr double kCloseAlpha = 0.5;
// The comb transformations are skipped once merging the paths at 1 leaves fewer than this share
// of the nodes: x is then nearly a tour.
constexpr double kNoTightenFraction = 0.2;

// One run of the loop: the LP's current support and values, and the cuts being handed over.
struct loop_state {
    tsp_lp_record *lp;  /* the subproblem */
    cutselect *sel;     /* switches and tolerances */
    int silent;         /* progress lines off */
    random_state *rstate;
    int ecount;         /* support edges */
    int *elist;         /* their ends, owned */
    double *x;          /* their values, owned */
    double start;       /* LP value at the round's start */
    double current;     /* LP value after the latest cuts */
    int integral;       /* the support is an integral tour */
    KSchunk_timing *timing;  /* local cuts' stopwatches, kept for the whole run */
    int local_flags;         /* kind, chunk and sphere size of the next local-cut call */
    double sphere_gain;      /* gain of the last sphere pass of local cuts */
};

// Pops each cut from the head, releases its contents, then frees the node, and leaves *cuts null.
// An empty list is a no-op.
void free_cut_list(lpcut_in **cuts)
{
    while (*cuts != nullptr) {
        lpcut_in *c = *cuts;
        *cuts = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_if(c);
    }
}

// Frees the support arrays and resets all three fields, so a later free or a refill by lp_x starts
// from an empty, consistent support.
void free_support(loop_state *s)
{
    KSutil_free_if(s->elist);
    KSutil_free_if(s->x);
    s->elist = nullptr;
    s->x = nullptr;
    s->ecount = 0;
}

// A watch left running by an early exit would be restarted by the next loop.
void stop_watch(stopwatch *w)
{
    // A start of -1.0 marks a stopped watch, so a watch that is already stopped is not ended a
    // second time.
    if (w->start != -1.0) KSutil_stopwatch_end(w, 0);
}

// The separators of the loop, in the order they run.
enum loop_step {
    STEP_FILE_CUTS,
    STEP_POOL,
    STEP_CONNECT,
    STEP_SEGMENT,
    STEP_FAST_BLOSSOMS,
    STEP_GH_BLOSSOMS,
    STEP_REMOTE_POOL,
    STEP_BLOCK_COMBS,
    STEP_GROWN_COMBS,
    STEP_PR_CLIQUETREES,
    STEP_EXACT_SUBTOURS,
    STEP_EXACT_BLOSSOMS,
    STEP_TIGHTEN_LP,
    STEP_TIGHTEN_LP_CLOSE,
    STEP_DECKERS,
    STEP_DECKERS_CLOSE,
    STEP_STARS,
    STEP_HANDLING,
    STEP_CLIQUETREES,
    STEP_TEETHING,
    STEP_TIGHTEN_POOL,
    STEP_POOL_DECKERS,
    STEP_POOL_STARS,
    STEP_POOL_HANDLING,
    STEP_POOL_TEETHING,
    STEP_CONSECUTIVE_ONES,
    STEP_NECKLACES,
    STEP_LOCAL_CUTS,
};

// The comb transformations share one argument list; they differ in the cut set they start
// from, the slack limit and the cut limit.
using transform_fn = int (*)(cutpool *, tighten_info *, lpcut_in **, int *, int, int, const int *, const double *,
                             double, int, double *, random_state *);

struct transform_step {
    transform_fn fn;
    const char *name;
    int from_pool;     /* the pool's cuts, else the LP's */
    double slacklimit;
    int cutlimit;
    const char *line;  /* the report line: count, violation, seconds */
};

// Maps the steps from STEP_TIGHTEN_LP through STEP_POOL_TEETHING to row step - STEP_TIGHTEN_LP of
// the table, so the table rows must follow the enum order. For example, STEP_STARS -
// STEP_TIGHTEN_LP = 4 selects the star row. Every other step gets null.
const transform_step *transform_of(loop_step step)
{
    // The LP's cuts are transformed with a cut limit of 500 and slack limits of 0.5 or 10. The
    // pool's cuts get a limit of 1000 and the smaller slack limits 0.1, 0.5 or 2.
    static const transform_step steps[] = {
        {KStsp_tighten_lp, "KStsp_tighten_lp", 0, 0.5, 500, "Found %2d tighten_lp cuts (viol %.4f) in %.2f seconds\n"},
        {KStsp_tighten_lp, "KStsp_tighten_lp", 0, 0.5, 500,
         "Found %2d CLOSE tighten_lp cuts (viol %.4f) in %.2f seconds\n"},
        {KStsp_double_decker_lp, "KStsp_double_decker_lp", 0, 10.0, 500,
         "Found %2d double deckers (viol %.4f) in %.2f seconds\n"},
        {KStsp_double_decker_lp, "KStsp_double_decker_lp", 0, 10.0, 500,
         "Found %2d CLOSE double deckers (viol %.4f) in %.2f seconds\n"},
        {KStsp_star_lp, "KStsp_star_lp", 0, 10.0, 500, "Found %2d Star Inequalities (viol %.4f) in %.2f seconds\n"},
        {KStsp_handling_lp, "KStsp_handling_lp", 0, 10.0, 500,
         "Found %2d Handling Inequalities (viol %.4f) in %.2f seconds\n"},
        {KStsp_cliqutree_lp, "KStsp_cliqutree_lp", 0, 10.0, 500,
         "Found %2d comb cliquetrees (viol %.4f) in %.2f seconds\n"},
        {KStsp_teething_lp, "KStsp_teething_lp", 0, 10.0, 500, "Found %2d teethed combs (viol %.4f) in %.2f seconds\n"},
        {KStsp_tighten_lp, "KStsp_tighten_lp", 1, 0.1, 1000,
         "Found %2d tighten pool cuts (viol %.4f) in %.2f seconds\n"},
        {KStsp_double_decker_lp, "KStsp_double_decker_lp", 1, 2.0, 1000,
         "Found %2d pool double deckers (viol %.4f) in %.2f seconds\n"},
        {KStsp_star_lp, "KStsp_star_lp", 1, 2.0, 1000, "Found %2d Pool Star Inequalities (viol %.4f) in %.2f seconds\n"},
        {KStsp_handling_lp, "KStsp_handling_lp", 1, 2.0, 1000,
         "Found %2d Pool Handling Inequalities (viol %.4f) in %.2f seconds\n"},
        {KStsp_teething_lp, "KStsp_teething_lp", 1, 0.5, 1000,
         "Found %2d pool teething combs (viol %.4f) in %.2f seconds\n"},
    };
    // A step outside the transformation range has no row; run_step then dispatches it through its
    // switch instead.
    if (step < STEP_TIGHTEN_LP || step > STEP_POOL_TEETHING) return nullptr;
    return &steps[step - STEP_TIGHTEN_LP];
}

// Runs one separator and hands its cuts to the LP. 0, 2 infeasible, 1 failure ("failure in
// cutting_loop" printed). A close step works on the point between x and the best tour.
int run_step(loop_state *s, loop_step step, stopwatch *find, stopwatch *opt)
{
    tsp_lp_record *lp = s->lp;
    int ncount = lp->graph.ncount;
    lpcut_in *cuts = nullptr;
    int cutcount = 0;
    int added = 0;
    double viol = 0.0;
    const char *name = "";
    int r = 0;
    const transform_step *tr = transform_of(step);
    tighten_info *tstats = &lp->stats.extra_tighten_stats;
    int ecount = s->ecount;
    const int *elist = s->elist;
    const double *x = s->x;
    int close_ecount = 0;
    double *close_x = nullptr;
    int *close_elist = nullptr;

    // grab_close_x allocates the close copies here, and they are freed after separation whether it
    // succeeds or fails. If the copy fails, no cuts or watches have been touched yet.
    if (step == STEP_TIGHTEN_LP_CLOSE || step == STEP_DECKERS_CLOSE) {
        if (grab_close_x(ncount, s->ecount, s->elist, s->x, kCloseAlpha, &close_ecount, &close_x, &close_elist)) {
            fprintf(stderr, "failure in cutting_loop\n");
            return 1;
        }
        ecount = close_ecount;
        elist = close_elist;
        x = close_x;
    }

    if (find != nullptr) KSutil_stopwatch_begin(find);
    // The transformation steps run here, and the switch below falls to its default case for them,
    // so their r and cuts are kept.
    if (tr != nullptr) {
        name = tr->name;
        r = tr->fn(tr->from_pool ? lp->pool : &lp->cuts, tstats, &cuts, &cutcount, ncount, ecount, elist, x,
                   tr->slacklimit, tr->cutlimit, &viol, s->rstate);
    }
    switch (step) {
    case STEP_FILE_CUTS:
        name = "KStsp_file_cuts";
        r = KStsp_file_cuts(s->sel->file_cut_name, &cuts, &cutcount, ncount, lp->perm);
        break;
    case STEP_POOL:
        name = "KStsp_search_cutpool";
        r = KStsp_search_cutpool(lp->pool, &cuts, &cutcount, &viol, ncount, ecount, elist, x, 0, s->rstate);
        break;
    case STEP_CONNECT:
        name = "KStsp_connect_cuts";
        r = KStsp_connect_cuts(&cuts, &cutcount, ncount, ecount, elist, x);
        break;
    case STEP_SEGMENT:
        name = "KStsp_segment_cuts";
        r = KStsp_segment_cuts(&cuts, &cutcount, ncount, ecount, elist, x);
        break;
    case STEP_FAST_BLOSSOMS:
        name = "KStsp_fastblossom";
        r = KStsp_fastblossom(&cuts, &cutcount, ncount, ecount, elist, x);
        break;
    case STEP_GH_BLOSSOMS:
        name = "KStsp_ghfastblossom";
        r = KStsp_ghfastblossom(&cuts, &cutcount, ncount, ecount, elist, x);
        break;
    case STEP_REMOTE_POOL:
        name = "KStsp_search_remotepool";
        r = KStsp_search_remotepool(s->sel->remote_host, s->sel->remote_port, &cuts, &cutcount, &viol, ncount,
                                    ecount, elist, x);
        break;
    case STEP_BLOCK_COMBS:
        name = "KStsp_block_combs";
        r = KStsp_block_combs(&cuts, &cutcount, ncount, ecount, elist, x, s->silent);
        break;
    case STEP_GROWN_COMBS:
        name = "KStsp_block_combs";  // the grown combs report under the block combs' name
        r = KScombs_block_combs(&cuts, &cutcount, ncount, ecount, elist, x, tstats);
        break;
    case STEP_PR_CLIQUETREES:
        name = "KStsp_pr_cliquetree";
        r = KStsp_pr_cliquetree(&cuts, &cutcount, ncount, ecount, elist, x, tstats);
        break;
    case STEP_EXACT_SUBTOURS:
        name = "KStsp_exact_subtours";
        r = KStsp_exact_subtours(&cuts, &cutcount, ncount, ecount, elist, x);
        break;
    case STEP_EXACT_BLOSSOMS:
        name = "KStsp_exactblossom";
        r = KStsp_exactblossom(&cuts, &cutcount, ncount, ecount, elist, x, s->rstate);
        break;
    case STEP_CONSECUTIVE_ONES:
    case STEP_NECKLACES:
        // The cut tree follows each new solution before either separator reads it.
        name = "KSpq_cuttree_improve_quick";
        // A failed tree update stops here with the update's name, and the failure report names it.
        r = KSpq_cuttree_improve_quick(&lp->tree, lp->pool, s->ecount, s->elist, s->x);
        if (r) break;
        if (step == STEP_CONSECUTIVE_ONES) {
            name = "KSpq_consecutiveones";
            r = KSpq_consecutiveones(&cuts, &cutcount, &lp->tree, lp->pool, s->ecount, s->elist, s->x);
        } else {
            name = "KSpq_necklaces";
            r = KSpq_necklaces(&cuts, &cutcount, &lp->tree, s->ecount, s->elist, s->x, s->rstate);
        }
        break;
    case STEP_LOCAL_CUTS:
        name = "KSchunk_run_local_cuts";
        r = KSchunk_run_local_cuts(&cuts, &cutcount, ncount, s->ecount, s->elist, s->x, 0.0, s->local_flags,
                                   s->timing, s->silent, s->rstate);
    default:
        break;
    }
    // A step with no stopwatch, such as the PR clique trees, reports 0 seconds.
    double secs = find != nullptr ? KSutil_stopwatch_end(find, 0) : 0.0;
    // The close copies are no longer needed once the cuts exist. The LP then works from s's own
    // support, which call_add_cuts replaces.
    if (close_x != nullptr) KSutil_free_bytes(close_x);
    if (close_elist != nullptr) KSutil_free_bytes(close_elist);
    if (r) {
        fprintf(stderr, "%s failed\n", name);
        fprintf(stderr, "failure in cutting_loop\n");
        free_cut_list(&cuts);
        return 1;
    }
    if (!s->silent) {
        switch (step) {
        case STEP_FILE_CUTS: printf("Found %2d file cuts in %.2f seconds\n", cutcount, secs); break;
        case STEP_POOL: printf("Found %2d pool cuts (viol %.4f) in %.2f seconds\n", cutcount, viol, secs); break;
        case STEP_CONNECT: printf("Found %2d connect cuts in %.2f seconds\n", cutcount, secs); break;
        case STEP_SEGMENT: printf("Found %2d segment cuts in %.2f seconds\n", cutcount, secs); break;
        case STEP_FAST_BLOSSOMS: printf("Found %2d Fast Blossoms in %.2f seconds\n", cutcount, secs); break;
        case STEP_GH_BLOSSOMS:
            printf("Found %2d Groetschel-Holland Blossoms in %.2f seconds\n", cutcount, secs);
            break;
        case STEP_REMOTE_POOL:
            printf("%d remote pool cuts found (viol %.3f) in %.2f seconds\n", cutcount, viol, secs);
            break;
        case STEP_BLOCK_COMBS: printf("Found %2d block_combs in %.2f seconds\n", cutcount, secs); break;
        case STEP_GROWN_COMBS: printf("Found %2d grown combs in %.2f seconds\n", cutcount, secs); break;
        case STEP_PR_CLIQUETREES: printf("Found %2d PR cliquetrees\n", cutcount); break;
        case STEP_EXACT_SUBTOURS: printf("Found %2d exact subtours in %.2f seconds\n", cutcount, secs); break;
        case STEP_EXACT_BLOSSOMS: printf("Found %2d Exact Blossoms in %.2f seconds\n", cutcount, secs); break;
        case STEP_CONSECUTIVE_ONES:
            printf("Found %2d consecutiveones cuts in %.2f seconds\n", cutcount, secs);
            break;
        case STEP_NECKLACES: printf("Found %2d necklace cuts in %.2f seconds\n", cutcount, secs); break;
        case STEP_LOCAL_CUTS: printf("Found %2d LocalCuts in %.2f seconds\n", cutcount, secs); break;
        // Only the transformation steps reach the default case, and each has a row, so tr is set
        // here.
        default: printf(tr->line, cutcount, viol, secs); break;
        }
        fflush(stdout);
    }
    // A step that finds nothing leaves the LP and s's support untouched and counts as success.
    if (cutcount == 0 || cuts == nullptr) {
        free_cut_list(&cuts);
        return 0;
    }
    // With proofs on, every cut list is checked before it reaches the LP. A rejected list is freed
    // and reported as a failure.
    if (KStsp_proof_on()) {
        KStsp_proof_step("cutting loop of LP %d, %s", lp->id, name);
        if (KStsp_proof_cut_list(cuts, 0, name)) {
            fprintf(stderr, "failure in cutting_loop\n");
            free_cut_list(&cuts);
            return 1;
        }
    }
    if (opt != nullptr) KSutil_stopwatch_begin(opt);
    // Replaces s's support, current value and integral flag with the LP's state after the cuts.
    // The later steps of the same round therefore separate the new x.
    r = call_add_cuts(lp, &s->integral, &cuts, &added, &s->ecount, &s->elist, &s->x, &s->current,
                      s->sel->tighten_queued_cuts, s->silent, s->rstate);
    if (opt != nullptr) KSutil_stopwatch_end(opt, 0);
    free_cut_list(&cuts);
    // Infeasibility is passed up as 2, separate from the plain failure code 1.
    if (r == 2) {
        fprintf(stderr, "LP is infeasible in cutting_loop\n");
        return 2;
    }
    if (r) {
        fprintf(stderr, "call_add_cuts failed\n");
        fprintf(stderr, "failure in cutting_loop\n");
        return r;
    }
    return 0;
}

// Local cuts by chunk size, from min(8, max) up, until the round gains the "next cuts"
// tolerance. 0, 2 infeasible, 1 failure.
int local_cut_sizes(loop_state *s, int kind)
{
    const int most = s->sel->max_chunk_size;
    for (int k = most < 8 ? most : 8; k <= most; k++) {
        // Packs kind into the low bits, the chunk size k into bits 8 and up, and k - 2 into bits
        // 16 and up. For example, kind 8 and k = 10 give 8 | 2560 | 524288.
        s->local_flags = kind | (k << 8) | ((k - 2) << 16);
        int r = run_step(s, STEP_LOCAL_CUTS, &s->lp->stats.localcut_cuts, &s->lp->stats.localcut_cuts_opt);
        if (r) return r;
        // Larger chunks are tried only while the round is still short of the tolerance. A tour
        // found by the LP ends the sizes at once.
        if (s->integral || s->start + s->sel->next_cuts_tol <= s->current) break;
    }
    return 0;
}

// The last step of a round, on stalled rounds only: chunks by classes while the round has
// gained less than half of the last sphere pass, then spheres.
int run_local_cuts(loop_state *s)
{
    const double tol = s->sel->next_cuts_tol;
    if (s->sel->max_chunk_size <= 0) return 0;
    // sphere_gain starts at 1e30, so the first stalled call always runs the classes pass. Later,
    // for example, with a last sphere gain of 2.0 and a round gain of 1.5, the classes pass is
    // skipped.
    if (s->start + tol > s->current && s->current - s->start < 0.5 * s->sphere_gain) {
        int r = local_cut_sizes(s, 0);
        // After a successful classes pass, the sphere pass below still runs unless x became a tour
        // or the round reached the tolerance.
        if (r || s->integral) return r;
    }
    if (s->start + tol > s->current) {
        const double before = s->current;
        int r = local_cut_sizes(s, 8);
        if (r) return r;
        // Recorded only when the sphere pass runs; it sets the threshold for the classes pass of
        // later rounds.
        s->sphere_gain = s->current - before;
    }
    return 0;
}

// Step 6 of a round: the separators that are switched on, until one makes x an integral tour.
// A stalled step runs only while the round has gained less than the "next cuts" tolerance; a
// step behind no_tighten only while x is not nearly a tour.
int run_separators(loop_state *s)
{
    cutselect *sel = s->sel;
    tsp_lp_record *lp = s->lp;
    tsp_lp_stats *st = &lp->stats;
    // The pool steps are switched off when the LP has no pool, whatever the selection says.
    const int pool = lp->pool != nullptr;
    struct {
        int on;
        loop_step step;
        stopwatch *find;
        stopwatch *opt;
        int stalled;       /* runs only while the round has gained less than the "next cuts" tolerance */
        int tighten_check; /* skipped while x is nearly a tour */
    } table[] = {
        {sel->file_cuts, STEP_FILE_CUTS, &st->file_cuts, &st->file_cuts_opt, 0, 0},
        {sel->pool_search && pool, STEP_POOL, &st->cutpool_cuts, &st->cutpool_cuts_opt, 0, 0},
        {sel->connect_cuts, STEP_CONNECT, &st->connect_cuts, &st->connect_cuts_opt, 0, 0},
        {sel->segment_cuts, STEP_SEGMENT, &st->segment_cuts, &st->segment_cuts_opt, 0, 0},
        {sel->fast_blossoms, STEP_FAST_BLOSSOMS, &st->fastblossom_cuts, &st->fastblossom_cuts_opt, 0, 0},
        {sel->gh_blossoms, STEP_GH_BLOSSOMS, &st->ghfastblossom_cuts, &st->ghfastblossom_cuts_opt, 0, 0},
        {sel->remote_pool, STEP_REMOTE_POOL, &st->remotepool_cuts, &st->remotepool_cuts_opt, 0, 0},
        {sel->block_combs, STEP_BLOCK_COMBS, &st->blockcomb_cuts, &st->blockcomb_cuts_opt, 0, 0},
        {sel->grown_combs, STEP_GROWN_COMBS, &st->growcomb_cuts, &st->growcomb_cuts_opt, 0, 0},
        {sel->pr_cliquetrees, STEP_PR_CLIQUETREES, nullptr, nullptr, 0, 0},
        {sel->exact_subtours, STEP_EXACT_SUBTOURS, &st->exactsubtour_cuts, &st->exactsubtour_cuts_opt, 0, 0},
        {sel->exact_blossoms, STEP_EXACT_BLOSSOMS, &st->exactblossom_cuts, &st->exactblossom_cuts_opt, 0, 0},
        {sel->tighten_lp, STEP_TIGHTEN_LP, &st->tighten_lp_cuts, &st->tighten_lp_cuts_opt, 0, 0},
        {sel->tighten_lp, STEP_TIGHTEN_LP_CLOSE, &st->tighten_lp_close_cuts, &st->tighten_lp_close_cuts_opt, 0, 0},
        {sel->double_deckers, STEP_DECKERS, &st->decker_lp_cuts, &st->decker_lp_cuts_opt, 0, 0},
        {sel->double_deckers, STEP_DECKERS_CLOSE, &st->decker_lp_close_cuts, &st->decker_lp_close_cuts_opt, 0, 0},
        {sel->star_inequalities, STEP_STARS, &st->star_lp_cuts, &st->star_lp_cuts_opt, 0, 0},
        {sel->handling_inequalities, STEP_HANDLING, &st->handling_lp_cuts, &st->handling_lp_cuts_opt, 0, 1},
        {sel->comb_cliquetrees, STEP_CLIQUETREES, &st->cliquetree_lp_cuts, &st->cliquetree_lp_cuts_opt, 0, 0},
        {sel->teethed_combs, STEP_TEETHING, &st->teething_lp_cuts, &st->teething_lp_cuts_opt, 0, 1},
        {sel->tighten_pool && pool, STEP_TIGHTEN_POOL, &st->tighten_pool_cuts, &st->tighten_pool_cuts_opt, 1, 1},
        {sel->pool_double_deckers && pool, STEP_POOL_DECKERS, &st->decker_pool_cuts, &st->decker_pool_cuts_opt, 1, 0},
        {sel->pool_star_inequalities && pool, STEP_POOL_STARS, &st->star_pool_cuts, &st->star_pool_cuts_opt, 1, 0},
        {sel->pool_handling_inequalities && pool, STEP_POOL_HANDLING, &st->handling_pool_cuts,
         &st->handling_pool_cuts_opt, 1, 0},
        {sel->pool_teething_combs && pool, STEP_POOL_TEETHING, &st->teething_pool_cuts, &st->teething_pool_cuts_opt,
         1, 0},
        {sel->consecutive_ones, STEP_CONSECUTIVE_ONES, &st->consecutiveones_cuts, &st->consecutiveones_cuts_opt, 1, 0},
        {sel->necklace_cuts, STEP_NECKLACES, &st->necklace_cuts, &st->necklace_cuts_opt, 1, 0},
    };
    // The rows run in table order. Each check reads s's current value and support, which the
    // earlier steps of the round may already have moved.
    for (auto &t : table) {
        if (!t.on) continue;
        if (t.tighten_check) {
            int near_tour = 0;
            // no_tighten is recomputed on each such step because the support changes after every
            // step that adds cuts.
            if (no_tighten(lp->graph.ncount, s->ecount, s->elist, s->x, kNoTightenFraction, &near_tour)) {
                fprintf(stderr, "failure in cutting_loop\n");
                return 1;
            }
            if (near_tour) continue;
        }
        // For example, with next_cuts_tol 0.5, start 100.0 and current 100.6, the stalled steps
        // are skipped.
        if (t.stalled && s->start + sel->next_cuts_tol <= s->current) continue;
        int r = run_step(s, t.step, t.find, t.opt);
        if (r) return r;
        // An integral x ends the round's separation, and the local cuts are skipped too.
        if (s->integral) return 0;
    }
    return run_local_cuts(s);
}

// Writes the LP to its save file; returns 1 after a failed write.
int save_round(tsp_lp_record *lp)
{
    if (KStsp_write_probfile_sav(lp)) {
        fprintf(stderr, "KStsp_write_probfile_sav failed\n");
        return 1;
    }
    return 0;
}

// Writes the pool to "<problabel>.pul", or to "noname.pul" when there is no label; for example,
// label "p" gives "p.pul". Returns 0 with no pool, and 1 when the write fails.
int save_pool(tsp_lp_record *lp, int silent)
{
    if (lp->pool == nullptr) return 0;
    char fname[1024];
    if (!silent) {
        printf("Write Pool: %d cuts\n", lp->pool->cutcount);
        fflush(stdout);
    }
    snprintf(fname, sizeof fname, "%s.pul", lp->problabel != nullptr ? lp->problabel : "noname");
    if (KStsp_write_cutpool(lp->graph.ncount, fname, lp->pool)) {
        fprintf(stderr, "KStsp_write_cutpool failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Empties the caller's support first, queues the cuts, and lets process_cuts add them. It then
// reads back the LP value and the new support, and checks integrality only when integral is given.
// Returns 2 when the LP becomes infeasible, 1 on other failures, else 0. After a failure the
// support stays empty.
int call_add_cuts(tsp_lp_record *lp, int *integral, lpcut_in **cuts, int *added, int *ecount, int **elist,
                  double **x, double *current, int tighten_queued_cuts, int silent, random_state *rstate)
{
    double val = 0.0;
    *added = 0;
    // With a null integral pointer, the integrality check at the end is skipped, as in the extra
    // connectivity check.
    if (integral != nullptr) *integral = 0;
    KSutil_free_if(*elist);
    KSutil_free_if(*x);
    *elist = nullptr;
    *x = nullptr;
    *ecount = 0;

    KStsp_queue_cuts(lp, cuts);
    int r = process_cuts(lp, added, tighten_queued_cuts, silent, rstate);
    if (r == 2) return 2;
    if (r) {
        fprintf(stderr, "process_cuts failed\n");
        return r;
    }
    if (lp_value(lp, current)) {
        fprintf(stderr, "lp_value failed\n");
        return 1;
    }
    if (!silent) {
        printf("  Add %2d cuts (Total %d), LP: %f (%.2f seconds)\n", *added, lp->cuts.cutcount, *current,
               KSutil_now_seconds());
        fflush(stdout);
    }
    if (lp_x(lp, ecount, elist, x)) {
        fprintf(stderr, "lp_x failed\n");
        return 1;
    }
    // Integrality is read from the LP after the new support is fetched, so the flag matches the
    // returned x.
    if (integral != nullptr && KStsp_check_integral(lp, &val, nullptr, integral, silent)) {
        fprintf(stderr, "KStsp_check_integral failed\n");
        return 1;
    }
    return 0;
}

// Builds the point alpha*x + (1-alpha)*T, where T is the tour visiting the nodes in index order 0,
// 1, ..., ncount-1. For example, with alpha 0.5, edge (4,3) at x 0.5 becomes edge (3,4) with value
// 0.25 + 0.5 = 0.75. An edge (2,7) at x 1.0 becomes 0.5. Tour edges that are not in the support
// are added with value 1 - alpha. Returns 1 when out of memory, with both outputs null.
int grab_close_x(int ncount, int ecount, const int *elist, const double *x, double alpha, int *close_ecount,
                 double **close_x, int **close_elist)
{
    int rc = 0;
    char *marks = nullptr;
    int count = ecount;

    // Any previous output arrays are freed first, so the caller may pass in old close copies.
    KSutil_free_if(*close_x);
    KSutil_free_if(*close_elist);
    *close_x = nullptr;
    *close_elist = nullptr;
    *close_ecount = 0;

    *close_x = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(ecount + ncount) * sizeof(double)));
    *close_elist = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(2 * (ecount + ncount)) * sizeof(int)));
    // At least one byte is requested, so an empty graph still gets a marks array.
    marks = static_cast<char *>(KSutil_alloc_bytes(static_cast<size_t>(ncount > 0 ? ncount : 1)));
    if (*close_x == nullptr || *close_elist == nullptr || marks == nullptr) {
        fprintf(stderr, "out of memory in grab_close_x\n");
        KSutil_free_if(*close_x);
        KSutil_free_if(*close_elist);
        *close_x = nullptr;
        *close_elist = nullptr;
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) marks[i] = 0;
    for (int e = 0; e < ecount; e++) {
        // Endpoints are ordered so that i < j; the tour test and the output edges use this order.
        int i = elist[2 * e] < elist[2 * e + 1] ? elist[2 * e] : elist[2 * e + 1];
        int j = elist[2 * e] < elist[2 * e + 1] ? elist[2 * e + 1] : elist[2 * e];
        double v = alpha * x[e];
        if (j == i + 1) {
            v += 1.0 - alpha;
            marks[i] = 1;
        } else if (i == 0 && j == ncount - 1) {
            v += 1.0 - alpha;
            marks[ncount - 1] = 1;
        }
        (*close_x)[e] = v;
        (*close_elist)[2 * e] = i;
        (*close_elist)[2 * e + 1] = j;
    }
    // Adds each tour edge that no support edge matched; there are at most ncount of them. This is
    // why both arrays hold room for ecount + ncount edges.
    for (int k = 0; k < ncount; k++) {
        if (marks[k]) continue;
        (*close_elist)[2 * count] = k;
        (*close_elist)[2 * count + 1] = (k + 1) % ncount;
        (*close_x)[count] = 1.0 - alpha;
        count++;
    }
    *close_ecount = count;

CLEANUP:
    KSutil_free_if(marks);
    return rc;
}

// Sets *flag when x is nearly a tour. It shrinks the support graph, merges paths of value-1 edges,
// and compares the nodes left with fraction * ncount. For example, with ncount 1000 and fraction
// 0.2, fewer than 200 nodes left sets the flag. Returns 1 when shrinking fails, with *flag 0.
int no_tighten(int ncount, int ecount, const int *elist, const double *x, double fraction, int *flag)
{
    shrink_graph G;
    int left = 0;
    *flag = 0;
    KScut_SRK_graph_zero(&G);
    if (KScut_SRK_buildgraph(&G, ncount, ecount, elist, x)) {
        fprintf(stderr, "KScut_SRK_buildgraph failed\n");
        return 1;
    }
    KScut_SRK_next_marker(&G);
    if (KScut_SRK_defluff(&G)) {
        fprintf(stderr, "KScut_SRK_defluff failed\n");
        KScut_SRK_graph_release(&G);
        return 1;
    }
    // left receives the number of nodes that remain after the merge.
    KScut_SRK_merge_one_paths(&G, &left, 0);
    if (fraction * static_cast<double>(ncount) > static_cast<double>(left)) *flag = 1;
    KScut_SRK_graph_release(&G);
    return 0;
}

// Returns 0, 2 when the LP becomes infeasible, or 1 on failure. Any exit releases the edge
// generator and the support and restores sel's two tolerances. With savelp set, the LP is written
// after each round and after each outer round, and the pool after each round.
int KStsp_cutting_loop(tsp_lp_record *lp, cutselect *sel, int savelp, int silent, random_state *rstate)
{
    int rc = 0;
    // The tolerances may be recomputed inside the loop; both are restored at the end, so the
    // caller's sel keeps its values.
    const double save_cuts_tol = sel->next_cuts_tol;
    const double save_round_tol = sel->next_round_tol;
    const int ncount = lp->graph.ncount;
    const double loop_start = KSutil_now_seconds();
    edgegenerator eg{};
    KSchunk_timing timing;
    // sphere_gain starts at 1e30, so the first stalled round runs local cuts by classes before
    // spheres.
    loop_state s{lp, sel, silent, rstate, 0, nullptr, nullptr, 0.0, 0.0, 0, &timing, 0, 1e30};
    int outside = 0;
    int rounds = 0;
    double lpval = 0.0;

    KSutil_stopwatch_begin(&lp->stats.cutting_loop);
    KSchunk_timing_init(&timing);

    // The edge generator is built from a full adjacency list if there is one, else from the data
    // with kPricingNeighbors neighbours. With neither, eg stays zero-initialized.
    if (lp->fulladj != nullptr) {
        if (KStsp_init_edgegenerator(&eg, ncount, nullptr, lp->fulladj, 0, silent, rstate)) {
            fprintf(stderr, "KStsp_init_edgegenerator (sparse) failed\n");
            rc = 1;
            goto CLEANUP;
        }
    } else if (lp->dat != nullptr) {
        if (KStsp_init_edgegenerator(&eg, ncount, lp->dat, nullptr, kPricingNeighbors, silent, rstate)) {
            fprintf(stderr, "KStsp_init_edgegenerator (sparse) failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (lp_value(lp, &s.current)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        rc = 1;
        goto CLEANUP;
    }

    for (;;) {  // outer rounds
        int priced_down = 0;
        int extra_found = 0;
        rounds = 0;
        for (;;) {  // rounds
            double val = 0.0;
            int added = 0;
            KSutil_stopwatch_begin(&lp->stats.cutting_inside_loop);
            // The LP is resparsified at the start of every round, before its value and support are
            // read.
            if (KStsp_resparsify_lp(lp, silent)) {
                fprintf(stderr, "KStsp_resparsify_lp failed\n");
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
            if (lp_value(lp, &s.current)) {
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
            // start fixes the value this round's gains are measured from, both for the stalled
            // steps and for the round test below.
            s.start = s.current;
            free_support(&s);
            if (lp_x(lp, &s.ecount, &s.elist, &s.x)) {
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
            // An integral x skips separation, but pricing and the round test still run.
            if (KStsp_check_integral(lp, &val, nullptr, &s.integral, silent)) {
                fprintf(stderr, "KStsp_check_integral failed\n");
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
            if (!s.integral) {
                rc = run_separators(&s);
                if (rc) goto CLEANUP;
            }

            // The support is dropped here. The next round, or the extra connectivity check, reads
            // a fresh one from the LP.
            free_support(&s);
            if (sparse_edge_check(&eg, silent, lp, &added, nullptr, rstate)) {
                fprintf(stderr, "sparse_edge_check failed\n");
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
            if (savelp) {
                if (save_round(lp) || save_pool(lp, silent)) {
                    fprintf(stderr, "failure in cutting_loop\n");
                    rc = 1;
                    goto CLEANUP;
                }
            }
            // New pool cuts are sent only when the pool holds more than savecount cuts. A failed
            // send is reported but does not stop the loop.
            if (sel->remote_pool && lp->pool != nullptr && lp->pool->cutcount > lp->pool->savecount) {
                if (KStsp_send_newcuts(ncount, lp->pool, sel->remote_host, sel->remote_port))
                    fprintf(stderr, "KStsp_send_newcuts failed\n");
            }
            KSutil_stopwatch_end(&lp->stats.cutting_inside_loop, 0);
            // lpval is the value after sparse pricing; s.current is still the value after the last
            // cuts. The round test compares the two.
            if (lp_value(lp, &lpval)) {
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }

            // For example, with upper bound 1000 and lower bound 999.2, 1000 - 0.9 = 999.1 <=
            // 999.2, so the loop stops.
            if (lp->upperbound - kNearUpper <= lp->lowerbound) {
                if (!silent) {
                    printf("Stop cutting, lp bound is within 0.9 of upperbound\n");
                    fflush(stdout);
                }
                goto CLEANUP;
            }
            rounds++;
            if (silent && !lp->full_edges_valid) {
                printf("  LP Value %2d: %f  (%.2f seconds)\n", rounds, lpval, KSutil_now_seconds() - loop_start);
                fflush(stdout);
            }
            // For example, with next_round_tol 0.5, a round from 100.0 to 100.8 moved. A round
            // gaining 0.2 whose pricing drops the value from 100.2 to 99.6 also moved.
            bool moved = (s.start + sel->next_round_tol < s.current) || (s.current - sel->next_round_tol > lpval);
            // Another round runs only if the value moved, fewer than 25 rounds have run, and
            // either all edges are valid or the priced value is still below the upper bound.
            if (moved && rounds < kMaxRounds && (lp->full_edges_valid || lpval < lp->upperbound)) continue;
            break;
        }

        {
            int added = 0;
            // Each outer round ends with pricing over all edges.
            if (full_edge_check(lp, silent, &added, rstate)) {
                fprintf(stderr, "full_edge_check failed\n");
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
        }
        if (savelp && save_round(lp)) {
            fprintf(stderr, "failure in cutting_loop\n");
            rc = 1;
            goto CLEANUP;
        }
        if (lp_value(lp, &lpval)) {
            fprintf(stderr, "failure in cutting_loop\n");
            rc = 1;
            goto CLEANUP;
        }
        // Full pricing that lowers the value by more than the round tolerance forces another outer
        // round.
        priced_down = s.current - sel->next_round_tol > lpval;

        // The extra connectivity check is skipped when another outer round is already due, from
        // pricing or from the round limit.
        if (sel->extra_connect && !priced_down && rounds != kMaxRounds) {
            lpcut_in *cuts = nullptr;
            int cutcount = 0;
            if (!silent) {
                printf("Check connectivity before exiting cutting_loop\n");
                fflush(stdout);
            }
            free_support(&s);
            if (lp_x(lp, &s.ecount, &s.elist, &s.x)) {
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
            KSutil_stopwatch_begin(&lp->stats.extraconnect_cuts);
            int r = KStsp_connect_cuts(&cuts, &cutcount, ncount, s.ecount, s.elist, s.x);
            double secs = KSutil_stopwatch_end(&lp->stats.extraconnect_cuts, 0);
            if (r) {
                fprintf(stderr, "KStsp_connect_cuts failed\n");
                fprintf(stderr, "failure in cutting_loop\n");
                free_cut_list(&cuts);
                rc = 1;
                goto CLEANUP;
            }
            if (!silent) {
                printf("Found %2d extra connect cuts in %.2f seconds\n", cutcount, secs);
                fflush(stdout);
            }
            // Cuts found here force another outer round through extra_found. Their addition does
            // not check integrality.
            if (cutcount > 0 && cuts != nullptr) {
                int added = 0;
                extra_found = 1;
                KSutil_stopwatch_begin(&lp->stats.extraconnect_cuts_opt);
                r = call_add_cuts(lp, nullptr, &cuts, &added, &s.ecount, &s.elist, &s.x, &s.current,
                                  sel->tighten_queued_cuts, silent, rstate);
                KSutil_stopwatch_end(&lp->stats.extraconnect_cuts_opt, 0);
                free_cut_list(&cuts);
                if (r == 2) {
                    fprintf(stderr, "LP is infeasible in cutting_loop\n");
                    rc = 2;
                    goto CLEANUP;
                }
                if (r) {
                    fprintf(stderr, "call_add_cuts failed\n");
                    fprintf(stderr, "failure in cutting_loop\n");
                    rc = r;
                    goto CLEANUP;
                }
            }
            free_cut_list(&cuts);
        }

        outside++;
        // Only once, after the first outer round, for problems of at least 400 nodes whose bound
        // gap is still open and whose edges are not all valid. Level 1 gives v/100 and v/1000.
        if (!sel->fixed_tolerances && !lp->full_edges_valid && outside == 1 && ncount >= kRecomputeNodes &&
            lp->upperbound - kNearUpper > lp->lowerbound) {
            if (KStsp_cutselect_set_tols(sel, lp, 1, silent)) {
                fprintf(stderr, "KStsp_cutselect_set_tols failed\n");
                fprintf(stderr, "failure in cutting_loop\n");
                rc = 1;
                goto CLEANUP;
            }
            // Setting rounds to the limit forces another outer round with the new tolerances.
            rounds = kMaxRounds;
        }
        // The loop ends when an outer round had no pricing drop, did not reach the round limit and
        // found no extra cuts.
        if (priced_down || rounds == kMaxRounds || extra_found) continue;
        break;
    }

CLEANUP:
    // An early exit can leave these watches running; each is stopped here only if still running.
    stop_watch(&lp->stats.cutting_inside_loop);
    stop_watch(&lp->stats.extraconnect_cuts);
    stop_watch(&lp->stats.extraconnect_cuts_opt);
    if (!silent) {
        KSutil_stopwatch_end(&lp->stats.cutting_loop, 1);
        printf("Number of outside rounds: %d\n", outside);
        fflush(stdout);
    } else {
        KSutil_stopwatch_end(&lp->stats.cutting_loop, 0);
    }
    KStsp_free_edgegenerator(&eg);
    free_support(&s);
    // Restores the tolerances saved on entry, undoing any recomputation inside the loop.
    sel->next_cuts_tol = save_cuts_tol;
    sel->next_round_tol = save_round_tol;
    return rc;
}
