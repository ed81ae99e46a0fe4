/*
 * Builds, fills and tears down a subproblem's tsp_lp_record, keeps a copy of its last LP solution
 * and hands out fresh copies of it together with the live row duals. KStsp_clear_lp_record must
 * run first: it leaves every owned pointer null, links the cut queue to itself and sets up every
 * stopwatch from the name table. KStsp_release_lp then works on any record from that state on.
 * KStsp_update_result fills the stored result, which KStsp_get_lp_result later copies. Cuts handed
 * to KStsp_queue_cuts belong to the record until they leave the queue or the record is released.
 */
#include "solver/lp/tsp_lp_record.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/lp/proof_check.h"

// Each entry pairs a member pointer with its name. KS_LP_PAIR adds a second entry for the field
// ending in _opt, with " optimize" joined to the name by literal concatenation. For example,
// KS_LP_PAIR(addcuts, "Add cuts") gives {&addcuts, "Add cuts"} and {&addcuts_opt, "Add cuts
// optimize"}.
#define KS_LP_WATCH(field, name) {&tsp_lp_stats::field, name}
#define KS_LP_PAIR(field, name) KS_LP_WATCH(field, name), KS_LP_WATCH(field##_opt, name " optimize")

// The initializers must number exactly KStsp_LP_STOPWATCHES (2 + 28 pairs + 2 + 5 pairs + 1 + 1
// pair + 4 = 77). A missing one would be zero-filled, and KStsp_clear_lp_record would then follow
// a null member pointer.
const tsp_lp_stopwatch_name KStsp_lp_stopwatch_names[KStsp_LP_STOPWATCHES] = {
    KS_LP_WATCH(cutting_loop, "Cutting Loop"),
    KS_LP_WATCH(cutting_inside_loop, "Cutting inside loop"),
    KS_LP_PAIR(file_cuts, "File cuts"),
    KS_LP_PAIR(cutpool_cuts, "Cutpool cuts"),
    KS_LP_PAIR(connect_cuts, "Connect cuts"),
    KS_LP_PAIR(segment_cuts, "Segment cuts"),
    KS_LP_PAIR(remotepool_cuts, "Remote pool cuts"),
    KS_LP_PAIR(blockcomb_cuts, "Block comb cuts"),
    KS_LP_PAIR(growcomb_cuts, "Grow comb cuts"),
    KS_LP_PAIR(exactsubtour_cuts, "Exact subtour cuts"),
    KS_LP_PAIR(tighten_lp_cuts, "Tighten lp cuts"),
    KS_LP_PAIR(tighten_lp_close_cuts, "Tighten lp (close) cuts"),
    KS_LP_PAIR(decker_lp_cuts, "Ddecker lp cuts"),
    KS_LP_PAIR(decker_lp_close_cuts, "Ddecker lp (close) cuts"),
    KS_LP_PAIR(star_lp_cuts, "Star lp cuts"),
    KS_LP_PAIR(handling_lp_cuts, "Handling lp cuts"),
    KS_LP_PAIR(cliquetree_lp_cuts, "Cliquetree lp cuts"),
    KS_LP_PAIR(teething_lp_cuts, "Teething lp cuts"),
    KS_LP_PAIR(fastblossom_cuts, "Fast blossom cuts"),
    KS_LP_PAIR(ghfastblossom_cuts, "Fast GH-blossom cuts"),
    KS_LP_PAIR(exactblossom_cuts, "Exact blossom cuts"),
    KS_LP_PAIR(tighten_pool_cuts, "Tighten pool cuts"),
    KS_LP_PAIR(decker_pool_cuts, "Ddecker pool cuts"),
    KS_LP_PAIR(star_pool_cuts, "Star pool cuts"),
    KS_LP_PAIR(handling_pool_cuts, "Handling lp cuts"),
    KS_LP_PAIR(teething_pool_cuts, "Teething pool cuts"),
    KS_LP_PAIR(consecutiveones_cuts, "Consecutiveones cuts"),
    KS_LP_PAIR(necklace_cuts, "Necklace cuts"),
    KS_LP_PAIR(localcut_cuts, "Localcut cuts"),
    KS_LP_PAIR(extraconnect_cuts, "Extra connect cuts"),
    KS_LP_WATCH(sparse_edge_check, "Sparse edge check"),
    KS_LP_WATCH(full_edge_check, "Full edge check"),
    KS_LP_PAIR(addcuts, "Add cuts"),
    KS_LP_PAIR(agecuts, "Age cuts"),
    KS_LP_PAIR(ageedges, "Age edges"),
    KS_LP_PAIR(addedges, "Add edges"),
    KS_LP_PAIR(strongbranch, "Strong branching"),
    KS_LP_WATCH(linkern, "Lin-Kernighan"),
    KS_LP_PAIR(misc, "Miscellaneous"),
    KS_LP_WATCH(total, "Total"),
    KS_LP_WATCH(bbcutting, "Node cutting"),
    KS_LP_WATCH(findbranch, "Finding branch"),
    KS_LP_WATCH(longedge, "Long-edge search"),
};

#undef KS_LP_PAIR
#undef KS_LP_WATCH

namespace {

// Resets the result to empty without freeing anything; use it only on a result whose arrays are
// not owned, or were just freed.
void clear_result(stored_lp_result *r)
{
    r->ub = 0.0;
    r->lb = 0.0;
    r->ecount = 0;
    r->elist = nullptr;
    r->x = nullptr;
    r->rc = nullptr;
}

// Frees the arrays and then clears, so the result is left with null pointers rather than dangling
// ones.
void free_result(stored_lp_result *r)
{
    KSutil_free_if(r->elist);
    KSutil_free_if(r->x);
    KSutil_free_if(r->rc);
    clear_result(r);
}

// Frees what the embedded cut list owns: cut arrays, slots and tables.
void release_cutlist(cutpool *c)
{
    // Frees each cut's own arrays and skeleton before the cut array itself. Cliques and dominos
    // are freed only below cliqueend and dominoend.
    for (int i = 0; i < c->cutcount; i++) {
        lpcut *cut = &c->cuts[i];
        KSutil_free_if(cut->cliques);
        KSutil_free_if(cut->dominos);
        KSutil_free_if(cut->mods);
        KStsp_release_skeleton(&cut->skel);
    }
    KSutil_free_if(c->cuts);
    for (int i = 0; i < c->cliqueend; i++) KSutil_free_if(c->cliques[i].nodes);
    KSutil_free_if(c->cliques);
    for (int i = 0; i < c->dominoend; i++) {
        KSutil_free_if(c->dominos[i].sets[0].nodes);
        KSutil_free_if(c->dominos[i].sets[1].nodes);
    }
    KSutil_free_if(c->dominos);
    release_cutpool_hash(c);
    KSutil_free_if(c->reserved_ptr);
    *c = cutpool{};
    // Ends in the same empty state KStsp_clear_lp_record gives, with -1 marking empty clique and
    // domino free lists.
    c->cliquefree = -1;
    c->dominofree = -1;
}

}  // namespace

// Must precede every other use of the record. KStsp_release_lp relies on the null pointers and on
// the self-linked queue it leaves.
void KStsp_clear_lp_record(tsp_lp_record *lp)
{
    KStsp_clear_lpgraph(&lp->graph);
    lp->cuts = cutpool{};
    lp->cuts.cliquefree = -1;
    lp->cuts.dominofree = -1;
    lp->pool = nullptr;
    lp->dominopool = nullptr;
    lp->lp = nullptr;
    lp->perm = nullptr;
    lp->dat = nullptr;
    lp->fullcount = 0;
    lp->fulladj = nullptr;
    lp->fulladjspace = nullptr;
    lp->nfixededges = 0;
    lp->fixededges = nullptr;
    lp->sparsifier = nullptr;
    lp->edge_life = 0;
    lp->cut_life = 0;
    lp->problabel = nullptr;
    lp->probname = nullptr;
    lp->id = -1;
    lp->parent_id = -1;
    lp->upperbound = 1e30;
    lp->lowerbound = -1e30;
    lp->exact_lowerbound = KSbigguy_MINBIGGUY;
    lp->exact_dual = nullptr;
    lp->infeasible = 0;
    lp->full_edges_valid = 0;
    lp->warmstart = nullptr;
    KStsp_clear_lpcut_in(&lp->cutqueue);
    // An empty circular queue is a sentinel linked to itself; KStsp_queue_cuts appends before the
    // sentinel, and release walks until it returns there.
    lp->cutqueue.next = &lp->cutqueue;
    lp->cutqueue.prev = &lp->cutqueue;
    clear_result(&lp->result);
    lp->branchdepth = 0;
    lp->branchhistory = nullptr;
    // lp->stats.*w.watch selects the field through the table's member pointer, so each stopwatch
    // gets set up under its own name.
    for (const tsp_lp_stopwatch_name &w : KStsp_lp_stopwatch_names) KSutil_stopwatch_setup(&(lp->stats.*w.watch), w.name);
    KStsp_init_tighten_info(&lp->stats.tighten_stats);
    KStsp_init_tighten_info(&lp->stats.extra_tighten_stats);
    KSpq_cuttree_setup(&lp->tree);
}

void KStsp_release_lp(tsp_lp_record **plp)
{
    tsp_lp_record *lp = *plp;
    // A null record is a no-op, so releasing twice through the same pointer does nothing.
    if (lp == nullptr) return;
    KStsp_release_lpgraph(&lp->graph);
    qsparse_work_release(&lp->sparsifier);
    KSutil_free_if(lp->fulladj);
    KSutil_free_if(lp->fulladjspace);
    lp->fulladj = nullptr;
    lp->fulladjspace = nullptr;
    KSutil_free_if(lp->fixededges);
    lp->fixededges = nullptr;
    KSlp_release(&lp->lp);
    release_cutlist(&lp->cuts);
    KStsp_release_exact_dual(&lp->exact_dual);
    KSutil_free_if(lp->problabel);
    KSutil_free_if(lp->probname);
    lp->problabel = lp->probname = nullptr;
    KSlp_release_warmstart(&lp->warmstart);
    free_result(&lp->result);
    KSpq_cuttree_dispose(&lp->tree);
    // Cuts still waiting in the queue are the record's too.
    for (lpcut_in *c = lp->cutqueue.next; c != nullptr && c != &lp->cutqueue;) {
        lpcut_in *next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
    if (lp->branchhistory != nullptr) {
        // Only the first branchdepth entries are freed as branch objects.
        for (int i = 0; i < lp->branchdepth; i++) KStsp_free_branchobj(&lp->branchhistory[i]);
        KSutil_free_bytes(lp->branchhistory);
    }
    KSutil_free_bytes(lp);
    *plp = nullptr;
}

void KStsp_queue_cuts(tsp_lp_record *lp, lpcut_in **cuts)
{
    // A failure stays recorded: the next check, at the latest when the cut enters the LP, ends the solve.
    if (KStsp_proof_on()) KStsp_proof_cut_list(*cuts, 0, "a cut entering the queue");
    lpcut_in *c = *cuts;
    // next is saved first because relinking overwrites c->next. With an empty queue S and the list
    // A, B: A gets prev S and next S, and S.next and S.prev become A. Then B gets prev A and next
    // S, A.next becomes B and S.prev becomes B.
    while (c != nullptr) {
        lpcut_in *next = c->next;
        c->prev = lp->cutqueue.prev;
        c->next = &lp->cutqueue;
        lp->cutqueue.prev->next = c;
        lp->cutqueue.prev = c;
        c = next;
    }
    *cuts = nullptr;
}

int KStsp_update_result(tsp_lp_record *lp)
{
    int rc = 0;
    double val = 0.0;
    int ecount = lp->graph.ecount;
    // The arrays hold at least one element, so an LP with no edges still gets non-null storage.
    size_t n = static_cast<size_t>(ecount > 0 ? ecount : 1);
    int *elist = nullptr;
    double *x = nullptr;
    double *rcs = nullptr;

    // Every fetch from the LP happens before the old result is freed, so any failure leaves the
    // previous result intact.
    if (KSlp_objval(lp->lp, &val)) {
        fprintf(stderr, "KSlp_objval failed\n");
        return 1;
    }
    elist = static_cast<int *>(KSutil_alloc_bytes(2 * n * sizeof(int)));
    x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    rcs = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    if (elist == nullptr || x == nullptr || rcs == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int e = 0; e < ecount; e++) {
        elist[2 * e] = lp->graph.edges[e].ends[0];
        elist[2 * e + 1] = lp->graph.edges[e].ends[1];
    }
    if (KSlp_x(lp->lp, x)) {
        fprintf(stderr, "KSlp_x failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSlp_reduced_costs(lp->lp, rcs)) {
        fprintf(stderr, "KSlp_reduced_costs failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Reached only after all three LP queries succeed; the new arrays then pass to the record.
    free_result(&lp->result);
    lp->result.ub = lp->upperbound;
    lp->result.lb = val;
    lp->result.ecount = ecount;
    lp->result.elist = elist;
    lp->result.x = x;
    lp->result.rc = rcs;
    // The locals are nulled so that CLEANUP frees nothing on success.
    elist = nullptr;
    x = nullptr;
    rcs = nullptr;

CLEANUP:
    KSutil_free_if(elist);
    KSutil_free_if(x);
    KSutil_free_if(rcs);
    return rc;
}

// The dual array follows the row order: ncount degree rows, then the cuts. For example, with
// ncount 5 and cutcount 2, pi[5] and pi[6] become cut_pi[0] and cut_pi[1].
int get_pi(tsp_lp_record *lp, double *node_pi, double *cut_pi)
{
    int ncount = lp->graph.ncount;
    int cutcount = lp->cuts.cutcount;
    int total = ncount + cutcount;
    double *pi = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(total > 0 ? total : 1) * sizeof(double)));
    if (pi == nullptr) {
        fprintf(stderr, "Out of memory in get_pi\n");
        return 1;
    }
    if (KSlp_pi(lp->lp, pi)) {
        fprintf(stderr, "KSlp_pi failed\n");
        KSutil_free_bytes(pi);
        return 1;
    }
    if (node_pi != nullptr)
        for (int i = 0; i < ncount; i++) node_pi[i] = pi[i];
    if (cut_pi != nullptr)
        for (int i = 0; i < cutcount; i++) cut_pi[i] = pi[ncount + i];
    KSutil_free_bytes(pi);
    return 0;
}

// Bounds and edge data come from the stored result, while the duals are read from the LP as it is
// now. Callers get every output or none, because the pointers are written only after all
// allocations and queries succeed.
int KStsp_get_lp_result(tsp_lp_record *lp, double *lb, double *ub, int *ecount, int **elist, double **x,
                        double **rc, double **node_pi, double **cut_pi)
{
    int ret = 0;
    const stored_lp_result *r = &lp->result;
    size_t n = static_cast<size_t>(r->ecount > 0 ? r->ecount : 1);
    int ncount = lp->graph.ncount;
    int cutcount = lp->cuts.cutcount;
    int *my_elist = nullptr;
    double *my_x = nullptr;
    double *my_rc = nullptr;
    double *my_npi = nullptr;
    double *my_cpi = nullptr;

    // The stored result is required only when an edge array is asked for. Bounds and ecount alone
    // can be read from an empty result.
    if ((elist != nullptr || x != nullptr || rc != nullptr) &&
        (r->ecount <= 0 || r->elist == nullptr || r->x == nullptr || r->rc == nullptr)) {
        fprintf(stderr, "lp->result is not initialized\n");
        return 1;
    }
    if (elist != nullptr) {
        my_elist = static_cast<int *>(KSutil_alloc_bytes(2 * n * sizeof(int)));
        if (my_elist == nullptr) goto OOM;
        for (int i = 0; i < 2 * r->ecount; i++) my_elist[i] = r->elist[i];
    }
    if (x != nullptr) {
        my_x = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
        if (my_x == nullptr) goto OOM;
        for (int i = 0; i < r->ecount; i++) my_x[i] = r->x[i];
    }
    if (rc != nullptr) {
        my_rc = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
        if (my_rc == nullptr) goto OOM;
        for (int i = 0; i < r->ecount; i++) my_rc[i] = r->rc[i];
    }
    if (node_pi != nullptr) {
        my_npi = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(ncount > 0 ? ncount : 1) * sizeof(double)));
        if (my_npi == nullptr) goto OOM;
    }
    // With no cuts nothing is allocated, get_pi copies no cut duals, and *cut_pi becomes null.
    if (cut_pi != nullptr && cutcount > 0) {
        my_cpi = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(cutcount) * sizeof(double)));
        if (my_cpi == nullptr) goto OOM;
    }
    // get_pi skips whichever of my_npi and my_cpi is null.
    if (node_pi != nullptr || cut_pi != nullptr) {
        if (get_pi(lp, my_npi, my_cpi)) {
            fprintf(stderr, "get_pi failed\n");
            ret = 1;
            goto CLEANUP;
        }
    }
    if (lb != nullptr) *lb = r->lb;
    if (ub != nullptr) *ub = r->ub;
    if (ecount != nullptr) *ecount = r->ecount;
    if (elist != nullptr) *elist = my_elist;
    if (x != nullptr) *x = my_x;
    if (rc != nullptr) *rc = my_rc;
    if (node_pi != nullptr) *node_pi = my_npi;
    if (cut_pi != nullptr) *cut_pi = my_cpi;
    return 0;

// Falls through to CLEANUP, which frees every copy made so far.
OOM:
    fprintf(stderr, "out of memory in KStsp_get_lp_result\n");
    ret = 1;
CLEANUP:
    KSutil_free_if(my_elist);
    KSutil_free_if(my_x);
    KSutil_free_if(my_rc);
    KSutil_free_if(my_npi);
    KSutil_free_if(my_cpi);
    return ret;
}

// A null *d is a no-op; otherwise both arrays and the struct are freed.
void KStsp_release_exact_dual(struct exact_dual **d)
{
    if (*d == nullptr) return;
    KSutil_free_if((*d)->node_pi);
    KSutil_free_if((*d)->cut_pi);
    KSutil_free_bytes(*d);
    *d = nullptr;
}

// Passes the record's own sparsifier workspace and graph to the graph-level overload.
int KStsp_qsparsify(tsp_lp_record *lp, int *head, int *modcount, lpcut_mod **mods, int *saved)
{
    return KStsp_qsparsify(&lp->sparsifier, &lp->graph, head, modcount, mods, saved);
}
