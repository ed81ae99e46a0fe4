// The cut queue after separation, the re-solve after new rows, aging, and re-sparsification.

#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/util/allocator.h"
#include "solver/lp/cut_rows.h"
#include "solver/lp/lp_build.h"
#include "solver/lp/lp_pricing.h"
#include "solver/lp/proof_check.h"

namespace {

// A queued cut whose slack at x is at least this is not worth a row.
constexpr double kAddSlack = -0.002;
// The objective must rise by more than this before cuts and edges are aged.
constexpr double kAgeRise = 1e-6;
// A cut dual above this keeps a tight cut active.
constexpr double kActiveDual = 0.01;
// An edge with x above this is in use.
constexpr double kUsedEdge = 1e-6;

// x of every LP edge into *x, reallocated to ecount entries. 0 or 1.
int read_x(tsp_lp_record *lp, double **x)
{
    // Any earlier array is freed first, so this can be called again with the same pointer after a
    // re-solve. The size follows the current edge count, which aging may have changed, and an
    // empty graph still gets one slot.
    KSutil_free_if(*x);
    int m = lp->graph.ecount;
    *x = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(m > 0 ? m : 1) * sizeof(double)));
    // On a failed read, the new array stays in *x and is freed by the caller's cleanup.
    if (*x == nullptr) return 1;
    if (KSlp_x(lp->lp, *x)) {
        fprintf(stderr, "KSlp_x failed\n");
        return 1;
    }
    return 0;
}

// Solves with the dual simplex under a stopwatch pair member.
int timed_opt(tsp_lp_record *lp, stopwatch *w)
{
    // The stopwatch is ended whatever the solve returns, so failed solves are timed too. The
    // solve's code is passed on unchanged, including 2.
    KSutil_stopwatch_begin(w);
    int rc = KSlp_opt(lp->lp, 1);
    KSutil_stopwatch_end(w, 0);
    return rc;
}

// Adds the gathered rows to the LP and empties the list. 0 or 1.
int add_rows(tsp_lp_record *lp, rowlist *r)
{
    if (KStsp_add_multiple_rows(lp, r)) {
        fprintf(stderr, "KStsp_add_multiple_rows failed\n");
        return 1;
    }
    // The list is released only after a successful add, so on failure the rows stay in r and are
    // freed by the caller's cleanup.
    KStsp_release_rowlist(r);
    return 0;
}

// Adds the gathered rows and re-solves with aging. 0, 2 when the LP is infeasible, else nonzero
// after its message.
int add_rows_and_resolve(tsp_lp_record *lp, rowlist *r, int silent, random_state *rstate)
{
    if (add_rows(lp, r)) return 1;
    // update_newcuts returns 2 only when the LP stays infeasible after recovery. That code is
    // passed up unchanged, so callers can tell it from a plain failure.
    int rc = update_newcuts(lp, silent, rstate);
    if (rc == 2) {
        printf("LP is really infeasible (processs_cuts)\n");
        fflush(stdout);
        return 2;
    }
    if (rc) fprintf(stderr, "update_newcuts failed\n");
    return rc;
}

}  // namespace

// Returns 0 when the cut was dropped for too little violation, 1 when it went into r, and 2 on
// failure. cut itself is not modified, and the caller still owns it.
int add_queued_cut(const lpcut_in *cut, int tighten, tsp_lp_record *lp, const double *x, rowlist *r)
{
    lpcut_in c;
    KStsp_clear_lpcut_in(&c);
    // Cuts with dominos are always copied as they are, never tightened. With tighten = 0, every
    // cut is copied.
    if (tighten == 0 || cut->dominocount > 0) {
        if (KStsp_copy_lpcut_in(cut, &c)) {
            fprintf(stderr, "KStsp_copy_lpcut_in failed\n");
            KStsp_release_lpcut_in(&c);
            return 2;
        }
        // The branch mark is set on the copy explicitly from the queued cut.
        c.branch = cut->branch;
    } else if (KStsp_tighten_lpcut_in(&lp->graph, cut, x, &c, &lp->stats.tighten_stats, nullptr)) {
        fprintf(stderr, "KStsp_tighten_lpcut_in failed\n");
        KStsp_release_lpcut_in(&c);
        return 2;
    }
    // Only cuts violated at x by more than 0.002 are added: a slack of -0.001 is dropped, while
    // -0.01 is kept.
    if (KStsp_cut_slack_at_x(&lp->graph, &c, x) >= kAddSlack) {
        KStsp_release_lpcut_in(&c);
        return 0;
    }
    int rc = KStsp_add_cut(lp, &c, r);
    KStsp_release_lpcut_in(&c);
    if (rc) {
        fprintf(stderr, "KStsp_add_cut failed\n");
        return 2;
    }
    return 1;
}

// Drains the whole queue, adding each worthwhile cut, and rows reach the LP in batches. After
// every KStsp_ROW_BATCH added cuts the LP is re-solved and x re-read, so later cuts are tightened
// and judged against the newer solution. *added counts the cuts put into rows.
int process_cuts(tsp_lp_record *lp, int *added, int tighten, int silent, random_state *rstate)
{
    int rc = 0;
    int since_solve = 0;
    double *x = nullptr;
    rowlist r;

    KStsp_clear_rowlist(&r);
    KSutil_stopwatch_begin(&lp->stats.addcuts);
    *added = 0;
    if (read_x(lp, &x)) {
        fprintf(stderr, "out of memory in process_cuts\n");
        rc = 1;
        goto CLEANUP;
    }
    // The queue is a circular doubly linked list with lp->cutqueue as its head sentinel. It is
    // empty when the head points to itself.
    while (lp->cutqueue.next != &lp->cutqueue) {
        lpcut_in *c = lp->cutqueue.next;
        // Each cut is unlinked and freed before its result is checked, so a failure leaves no
        // freed cut in the queue.
        c->prev->next = c->next;
        c->next->prev = c->prev;
        int q = add_queued_cut(c, tighten, lp, x, &r);
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        if (q == 2) {
            fprintf(stderr, "add_queued_cut failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (q == 0) continue;
        (*added)++;
        since_solve++;
        // Full batches of rows are pushed into the LP without solving, which keeps r bounded.
        if (r.nrows >= KStsp_ROW_BATCH) {
            if (add_rows(lp, &r)) {
                rc = 1;
                goto CLEANUP;
            }
        }
        // since_solve counts the cuts added since the last solve. A full batch triggers a re-solve
        // with aging, which may drop edges, so x is re-read at the new edge count.
        if (since_solve >= KStsp_ROW_BATCH) {
            rc = add_rows_and_resolve(lp, &r, silent, rstate);
            if (rc) goto CLEANUP;
            if (read_x(lp, &x)) {
                fprintf(stderr, "out of memory in process_cuts\n");
                rc = 1;
                goto CLEANUP;
            }
            since_solve = 0;
        }
    }
    // Cuts added after the last batch solve get one final re-solve. If none were added, the LP is
    // not solved again.
    if (since_solve > 0) {
        rc = add_rows_and_resolve(lp, &r, silent, rstate);
        if (rc) goto CLEANUP;
    }
    // This is reached even when the queue held no useful cut, so the result is refreshed on every
    // successful call.
    if (KStsp_update_result(lp)) {
        fprintf(stderr, "KStsp_update_result failed\n");
        rc = 1;
    }

CLEANUP:
    // Every exit, failure included, stops the stopwatch and frees the rows not yet in the LP.
    KSutil_stopwatch_end(&lp->stats.addcuts, 0);
    KStsp_release_rowlist(&r);
    KSutil_free_if(x);
    return rc;
}

int update_newcuts(tsp_lp_record *lp, int silent, random_state *rstate)
{
    double val = 0.0;
    int removed = 0;
    // A solve result of 2 marks an infeasible LP and leads to recovery; any other nonzero result
    // is a failure.
    int rc = timed_opt(lp, &lp->stats.addcuts_opt);
    if (rc == 2) {
        rc = KStsp_infeas_recover(lp, silent, rstate);
        if (rc == 2) {
            if (!silent) {
                printf("Problem is really infeasible (update_newcuts)\n");
                fflush(stdout);
            }
            return 2;
        }
        if (rc) {
            fprintf(stderr, "KStsp_infeas_recover failed\n");
            return 1;
        }
    } else if (rc) {
        fprintf(stderr, "KSlp_opt failed\n");
        return 1;
    }
    if (KSlp_objval(lp->lp, &val)) {
        fprintf(stderr, "KSlp_objval failed\n");
        return 1;
    }
    // Aging runs only after a real rise in the objective over the stored lower bound: with lb 100,
    // a value of 100.0000005 returns here without aging. The test is written as a negation, so a
    // NaN value also skips aging.
    if (!(val > lp->result.lb + kAgeRise)) return 0;

    KSutil_stopwatch_begin(&lp->stats.agecuts);
    rc = age_cuts(lp, &removed);
    KSutil_stopwatch_end(&lp->stats.agecuts, 0);
    if (rc) {
        fprintf(stderr, "age_cuts failed\n");
        return 1;
    }
    // The LP is solved again only when cuts were removed. Edges are aged after that solve, so
    // their x and basis reflect the smaller row set.
    if (removed > 0 && timed_opt(lp, &lp->stats.agecuts_opt)) {
        fprintf(stderr, "KSlp_opt failed\n");
        return 1;
    }
    KSutil_stopwatch_begin(&lp->stats.ageedges);
    rc = age_edges(lp, &removed);
    KSutil_stopwatch_end(&lp->stats.ageedges, 0);
    if (rc) {
        fprintf(stderr, "age_edges failed\n");
        return 1;
    }
    if (removed > 0 && timed_opt(lp, &lp->stats.ageedges_opt)) {
        fprintf(stderr, "KSlp_opt failed\n");
        return 1;
    }
    return 0;
}

int age_cuts(tsp_lp_record *lp, int *removed)
{
    int rc = 0;
    int ncount = lp->graph.ncount;
    int cutcount = lp->cuts.cutcount;
    lp_basis_info *info = nullptr;
    double *pi = nullptr;
    int *del = nullptr;
    int ndel = 0;

    *removed = 0;
    // With no cuts there is nothing to age, and no basis is read.
    if (cutcount == 0) return 0;
    if (KSlp_get_info(lp->lp, &info)) {
        fprintf(stderr, "KSlp_get_info failed\n");
        return 1;
    }
    pi = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(cutcount) * sizeof(double)));
    if (pi == nullptr) {
        fprintf(stderr, "Out of memory in age_cuts\n");
        rc = 1;
        goto CLEANUP;
    }
    // pi[i] is the dual of cut i, read for the cut rows only.
    if (get_pi(lp, nullptr, pi)) {
        fprintf(stderr, "get_pi failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // The flags are taken before any cut is judged: running out leaves the cuts as they were.
    del = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(cutcount) * sizeof(int)));
    if (del == nullptr) {
        fprintf(stderr, "out of memory in age_cuts\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < cutcount; i++) del[i] = 0;
    // Cuts are visited from last to first. Deletions are only flagged here and compacted after the
    // loop.
    for (int i = cutcount - 1; i >= 0; i--) {
        lpcut *c = &lp->cuts.cuts[i];
        // Cuts tied to branching are never aged or removed.
        if (c->branch != 0) continue;
        // A cut is active when its row is tight and either its dual exceeds 0.01 or it is new (age
        // -1). Cut rows come after the first ncount rows, so cut i is row ncount + i.
        bool active = (pi[i] > kActiveDual || c->age == -1) && KSlp_info_row_tight(info, ncount + i);
        if (active) {
            // A new cut found active is stored once, in the domino pool or the cut pool depending
            // on whether it has dominos. Its age then becomes 0, so it is not stored again.
            if (c->age == -1) {
                if (KStsp_proof_on() && KStsp_proof_stored_cut(&lp->cuts, c, 1, "a cut entering the pool")) {
                    rc = 1;
                    break;
                }
                if (c->dominocount == 0) {
                    if (KStsp_add_to_cutpool(lp->pool, &lp->cuts, c)) {
                        fprintf(stderr, "KStsp_add_to_cutpool failed\n");
                        rc = 1;
                        break;  // the cuts judged so far still leave the LP below
                    }
                } else if (KStsp_add_to_dominopool(lp->dominopool, &lp->cuts, c)) {
                    fprintf(stderr, "KStsp_add_to_dominopool failed\n");
                    rc = 1;
                    break;
                }
            }
            c->age = 0;
            continue;
        }
        // An inactive cut ages by one, and a new cut (age -1) that is not active is removed at
        // once. Example with cut_life 10: an age of 9 becomes 10 and the cut is removed.
        if (c->age != -1) c->age++;
        if (c->age == -1 || c->age >= lp->cut_life) {
            // The cut's cliques, dominos, mods and skeleton are released before compaction, and
            // its counts are zeroed, so the slot holds nothing when it is overwritten.
            KStsp_unregister_cliques(&lp->cuts, c);
            KStsp_unregister_dominos(&lp->cuts, c);
            KSutil_free_if(c->mods);
            c->mods = nullptr;
            c->modcount = 0;
            c->cliquecount = 0;
            c->dominocount = 0;
            KStsp_release_skeleton(&c->skel);
            del[i] = 1;
            ndel++;
        }
    }
    if (ndel > 0) {
        // The rows go first: their numbers are those of the uncompacted list.
        if (lp_delete_cut_set(lp, del)) {
            fprintf(stderr, "lp_delete_cut_set failed\n");
            rc = 1;
        }
        int k = 0;
        for (int i = 0; i < cutcount; i++)
            if (!del[i]) lp->cuts.cuts[k++] = lp->cuts.cuts[i];
        lp->cuts.cutcount = k;
        *removed = ndel;
    }

CLEANUP:
    KSlp_release_info(&info);
    KSutil_free_if(pi);
    KSutil_free_if(del);
    return rc;
}

int age_edges(tsp_lp_record *lp, int *removed)
{
    int rc = 0;
    lpgraph *g = &lp->graph;
    int m = g->ecount;
    lp_basis_info *info = nullptr;
    double *x = nullptr;
    int *del = nullptr;
    int ndel = 0;

    *removed = 0;
    if (KSlp_get_info(lp->lp, &info)) {
        fprintf(stderr, "KSlp_get_info failed\n");
        return 1;
    }
    // The adjacency built on the edge list is dropped before the list can be compacted. It is
    // rebuilt at CLEANUP on every exit, failure included, from the current edge count.
    KStsp_drop_lpadj(g);
    x = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(m > 0 ? m : 1) * sizeof(double)));
    if (x == nullptr) {
        fprintf(stderr, "Out of memory in age_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSlp_x(lp->lp, x)) {
        fprintf(stderr, "KSlp_x failed\n");
        rc = 1;
        goto CLEANUP;
    }
    del = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(m > 0 ? m : 1) * sizeof(int)));
    if (del == nullptr) {
        fprintf(stderr, "out of memory in age_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int e = 0; e < m; e++) del[e] = 0;
    for (int e = m - 1; e >= 0; e--) {
        lpgraph_edge *ed = &g->edges[e];
        // Fixed edges and edges tied to branching are never aged.
        if (ed->fixed || ed->branch != 0) continue;
        // An edge with x above 1e-6 that the basis shows as basic or at its upper bound is in use,
        // so its age resets.
        if (x[e] > kUsedEdge && KSlp_info_basic_or_upper(info, e)) {
            ed->age = 0;
        } else {
            ed->age++;
            // Otherwise the age grows, and the column is flagged only when its age reaches
            // edge_life and it is neither basic nor at its upper bound. Example with edge_life 5:
            // an age of 4 becomes 5, and such a column is flagged.
            if (ed->age >= lp->edge_life && !KSlp_info_basic_or_upper(info, e)) {
                del[e] = 1;
                ndel++;
            }
        }
    }
    if (ndel > 0) {
        if (KSlp_delete_set_of_columns(lp->lp, del)) {
            fprintf(stderr, "KSlp_delete_set_of_columns failed\n");
            fprintf(stderr, "lp_delete_var_set failed\n");
            rc = 1;
            goto CLEANUP;
        }
        int k = 0;
        // Surviving edges move down in their old order, and ecount then counts only the kept
        // edges.
        for (int e = 0; e < m; e++)
            if (!del[e]) g->edges[k++] = g->edges[e];
        g->ecount = k;
        *removed = ndel;
    }

CLEANUP:
    if (KStsp_build_lpadj(g, 0, g->ecount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        rc = 1;
    }
    KSlp_release_info(&info);
    KSutil_free_if(x);
    KSutil_free_if(del);
    return rc;
}

// Recomputes each cut's coefficients and sparsifies them into new mods. All the new mods are
// swapped in only once every cut has succeeded; then the LP is freed, reloaded from the cut list
// and re-solved.
int KStsp_resparsify_lp(tsp_lp_record *lp, int silent)
{
    int rc = 0;
    lp_basis_info *info = nullptr;
    cutpool *cl = &lp->cuts;
    int n = cl->cutcount;
    // The new mods are kept aside until every row is done, so that a failure leaves the cut
    // list in step with the loaded rows.
    lpcut_mod **newmods = static_cast<lpcut_mod **>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? n : 1) * sizeof(lpcut_mod *)));
    int *newcount = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
    int done = 0;

    KSutil_stopwatch_begin(&lp->stats.misc);
    if (newmods == nullptr || newcount == nullptr) {
        fprintf(stderr, "out of memory in KStsp_resparsify_lp\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < n; i++) newmods[i] = nullptr;
    if (!silent) {
        printf("LP has:  %d rows  %d columns  %d nonzeros\n", KSlp_row_count(lp->lp), KSlp_column_count(lp->lp),
               KSlp_nonzero_count(lp->lp));
        fflush(stdout);
    }
    if (KStsp_build_lpadj(&lp->graph, 0, lp->graph.ecount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // For each cut, the coefficients are spread onto the graph and KStsp_qsparsify writes the
    // cut's new mods. The coefficients are then cleared in either outcome before the next cut.
    for (; done < n; done++) {
        lpcut *c = &cl->cuts[done];
        int saved = 0;
        newmods[done] = nullptr;
        newcount[done] = 0;
        int head = KStsp_lpcut_coefficients(&lp->graph, c, cl->cliques, cl->dominos, 0);
        if (head == KStsp_COEFFICIENTS_FAILED) {
            fprintf(stderr, "KStsp_lpcut_coefficients failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (KStsp_qsparsify(lp, &head, &newcount[done], &newmods[done], &saved)) {
            fprintf(stderr, "KStsp_qsparsify failed\n");
            KStsp_clear_coefficients(head, &lp->graph);
            rc = 1;
            goto CLEANUP;
        }
        KStsp_clear_coefficients(head, &lp->graph);
    }
    // The warm start is taken from the current basis before the problem is freed below. It is
    // released at RELEASE whatever happens.
    if (KSlp_get_info(lp->lp, &info)) {
        fprintf(stderr, "KSlp_get_info failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSlp_build_warmstart(&lp->warmstart, info)) {
        fprintf(stderr, "KSlp_build_warmstart failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Ownership of each new array moves into the cut and its newmods slot is cleared, so RELEASE
    // does not free it.
    for (int i = 0; i < n; i++) {
        KSutil_free_if(cl->cuts[i].mods);
        cl->cuts[i].mods = newmods[i];
        cl->cuts[i].modcount = newcount[i];
        newmods[i] = nullptr;
    }
    KSutil_stopwatch_end(&lp->stats.misc, 0);
    KSlp_free_problem(&lp->lp);
    if (load_lp(lp, silent)) {
        fprintf(stderr, "load_lp failed\n");
        rc = 1;
    } else {
        // The re-solve is timed under misc_opt, separately from the misc stopwatch ended before
        // the reload.
        rc = timed_opt(lp, &lp->stats.misc_opt);
        if (rc) fprintf(stderr, "reoptimization after sparsify failed\n");
    }
    // Skips the stopwatch end at CLEANUP, since misc was already ended before the reload.
    goto RELEASE;

CLEANUP:
    KSutil_stopwatch_end(&lp->stats.misc, 0);
RELEASE:
    // Frees only the mods still held here, which after success are none. The loop is skipped when
    // either array failed to allocate.
    for (int i = 0; newmods != nullptr && newcount != nullptr && i < n; i++) KSutil_free_if(newmods[i]);
    KSutil_free_if(newmods);
    KSutil_free_if(newcount);
    KSlp_release_warmstart(&lp->warmstart);
    KSlp_release_info(&info);
    return rc;
}
