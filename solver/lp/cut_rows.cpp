// Rowlists, adding and deleting cut rows.

#include "solver/lp/cut_rows.h"

#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/lp/proof_check.h"

namespace {

// Scale factor handed to KSutil_reallocrus_scale whenever rmatind or rmatval must grow in
// addrow_to_list.
constexpr double kRowGrowth = 1.3;

}  // namespace

// Leaves the list empty and without arrays. It frees nothing, so a list that already owns arrays
// goes through KStsp_release_rowlist instead; call one of the two before the first addrow_to_list.
void KStsp_clear_rowlist(rowlist *r)
{
    r->nrows = 0;
    r->nzcount = 0;
    r->sense = nullptr;
    r->rhs = nullptr;
    r->rmatbeg = nullptr;
    r->indspace = 0;
    r->rmatind = nullptr;
    r->valspace = 0;
    r->rmatval = nullptr;
}

void KStsp_release_rowlist(rowlist *r)
{
    KSutil_free_if(r->sense);
    KSutil_free_if(r->rhs);
    KSutil_free_if(r->rmatbeg);
    KSutil_free_if(r->rmatind);
    KSutil_free_if(r->rmatval);
    // Resetting after the frees lets the same list be filled again.
    KStsp_clear_rowlist(r);
}

// Rows are stored back to back, and each row's rmatbeg entry is the nonzero count before it. For
// example, rows of 3 and then 2 entries give rmatbeg {0, 3} and nzcount 5. A count of 0 with null
// ind and val is allowed, since the copy loop then does nothing.
int addrow_to_list(int count, double rhs, char sense, const int *ind, const double *val, rowlist *r)
{
    int need = r->nzcount + count;
    // The three per-row arrays are resized to exactly nrows + 1 on every call; the nonzero arrays
    // grow only when need passes their capacity. On any failure nrows and nzcount stay as they
    // were.
    if (KSutil_reallocrus_count(&r->sense, r->nrows + 1, sizeof(char)) ||
        KSutil_reallocrus_count(&r->rhs, r->nrows + 1, sizeof(double)) ||
        KSutil_reallocrus_count(&r->rmatbeg, r->nrows + 1, sizeof(int)) ||
        (need > r->indspace && KSutil_reallocrus_scale(&r->rmatind, &r->indspace, need, kRowGrowth, sizeof(int))) ||
        (need > r->valspace && KSutil_reallocrus_scale(&r->rmatval, &r->valspace, need, kRowGrowth, sizeof(double)))) {
        fprintf(stderr, "out of memory in addrow_to_list\n");
        return 1;
    }
    r->sense[r->nrows] = sense;
    r->rhs[r->nrows] = rhs;
    r->rmatbeg[r->nrows] = r->nzcount;
    for (int k = 0; k < count; k++) {
        r->rmatind[r->nzcount + k] = ind[k];
        r->rmatval[r->nzcount + k] = val[k];
    }
    r->nrows++;
    r->nzcount = need;
    return 0;
}

int KStsp_add_multiple_rows(tsp_lp_record *lp, rowlist *r)
{
    if (r->nrows == 0) return 0;
    // The list is handed over in row-start form and left untouched, so emptying it afterwards is
    // the caller's job.
    if (KSlp_addrows(lp->lp, r->nrows, r->nzcount, r->rhs, r->sense, r->rmatbeg, r->rmatind, r->rmatval)) {
        fprintf(stderr, "Couldn't add rows into LP\n");
        return 1;
    }
    return 0;
}

int KStsp_add_nzlist_to_lp(tsp_lp_record *lp, int head, int rhs, char sense, rowlist *r)
{
    lpgraph *g = &lp->graph;
    int rc = 0;
    int count = 0;
    int *ind = nullptr;
    double *val = nullptr;

    // The first pass walks the list linked through coefnext (ending at -1) and only counts the
    // nonzero coefficients, to size ind and val.
    for (int e = head; e != -1; e = g->edges[e].coefnext)
        if (g->edges[e].coef != 0) count++;
    if (count == 0) {
        KStsp_clear_coefficients(head, g);
        printf("WARNING: Adding an empty cut to the LP\n");
        fflush(stdout);
        return addrow_to_list(0, static_cast<double>(rhs), sense, nullptr, nullptr, r);
    }
    ind = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(count) * sizeof(int)));
    val = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(count) * sizeof(double)));
    if (ind == nullptr || val == nullptr) {
        // The list is cleared even on failure, so its edge marks do not carry into the next cut.
        KStsp_clear_coefficients(head, g);
        rc = 1;
        goto CLEANUP;
    }
    count = 0;
    // The next link is read before the edge is reset, because the reset overwrites it. Setting
    // coefnext to -2 marks the edge as on no list, and the edge number itself serves as the LP
    // column.
    for (int e = head; e != -1;) {
        int next = g->edges[e].coefnext;
        if (g->edges[e].coef != 0) {
            ind[count] = e;
            val[count] = static_cast<double>(g->edges[e].coef);
            count++;
        }
        g->edges[e].coef = 0;
        g->edges[e].coefnext = -2;
        e = next;
    }
    rc = addrow_to_list(count, static_cast<double>(rhs), sense, ind, val, r);

CLEANUP:
    KSutil_free_if(ind);
    KSutil_free_if(val);
    return rc;
}

int KStsp_add_cut(tsp_lp_record *lp, const lpcut_in *cut, rowlist *r)
{
    lpcut c;
    int head = -1;
    int saved = 0;
    int rhs = 0;
    int index = -1;

    // With proof checking on, the cut is checked before anything is registered, so a failure here
    // leaves nothing to undo.
    if (KStsp_proof_on() && KStsp_proof_cut(cut, 0, "a cut entering the LP")) return 1;
    KStsp_clear_lpcut(&c);
    c.rhs = cut->rhs;
    c.sense = cut->sense;
    c.branch = cut->branch;
    if (KStsp_register_cliques(&lp->cuts, cut, &c)) {
        fprintf(stderr, "KStsp_register_cliques failed\n");
        return 1;
    }
    if (KStsp_register_dominos(&lp->cuts, cut, &c)) {
        fprintf(stderr, "KStsp_register_dominos failed\n");
        KStsp_unregister_cliques(&lp->cuts, &c);
        return 1;
    }
    head = KStsp_lpcut_in_coefficients(&lp->graph, cut);
    if (head == KStsp_COEFFICIENTS_FAILED) {
        fprintf(stderr, "KStsp_lpcut_in_coefficients failed\n");
        head = -1;
        goto UNDO;
    }
    if (KStsp_qsparsify(lp, &head, &c.modcount, &c.mods, &saved)) {
        fprintf(stderr, "KStsp_qsparsify failed\n");
        goto UNDO;
    }
    c.age = -1;
    if (KStsp_copy_skeleton(&cut->skel, &c.skel)) {
        fprintf(stderr, "KStsp_copy_skeleton failed\n");
        goto UNDO;
    }
    // From here on the cut is in the cut list, so a later failure deletes it again instead of
    // going to UNDO.
    index = KStsp_add_cut_to_cutlist(&lp->cuts, &c);
    if (index < 0) {
        fprintf(stderr, "KStsp_add_cut_to_cutlist failed\n");
        goto UNDO;
    }
    rhs = c.rhs;
    // Each mod raises the row's right-hand side by twice its multiplier: rhs 2 with one mod of
    // multiplier 1 gives 4. big_pricing_duals adds the same 2 * multiplier term to the dual
    // objective.
    for (int k = 0; k < c.modcount; k++) rhs += 2 * KStsp_mod_mult(c.mods[k]);
    if (KStsp_add_nzlist_to_lp(lp, head, rhs, c.sense, r)) {
        fprintf(stderr, "KStsp_add_nzlist_to_lp failed\n");
        // KStsp_add_nzlist_to_lp has already cleared the coefficient list, so only the cut list
        // entry is undone.
        KStsp_delete_cut_from_cutlist(&lp->cuts, index);
        return 1;
    }
    return 0;

UNDO:
    KStsp_unregister_cliques(&lp->cuts, &c);
    KStsp_unregister_dominos(&lp->cuts, &c);
    KSutil_free_if(c.mods);
    c.mods = nullptr;
    c.modcount = 0;
    KStsp_release_skeleton(&c.skel);
    KStsp_clear_coefficients(head, &lp->graph);
    return 1;
}

int KStsp_delete_cut(tsp_lp_record *lp, int i)
{
    // LP rows are the ncount node rows first, then the cuts in cut-list order, so cut i is row
    // ncount + i.
    if (KSlp_delete_row(lp->lp, lp->graph.ncount + i)) {
        fprintf(stderr, "KSlp_delete_row failed\n");
        return 1;
    }
    return 0;
}

int lp_delete_cut_set(tsp_lp_record *lp, const int *del)
{
    int ncount = lp->graph.ncount;
    int total = ncount + lp->cuts.cutcount;
    // One flag per LP row; a size of at least one keeps the allocation nonzero when there are no
    // rows.
    int *flags = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(total > 0 ? total : 1) * sizeof(int)));
    if (flags == nullptr) {
        fprintf(stderr, "out of memory in lp_delete_cut_set\n");
        return 1;
    }
    // Node rows are always flagged 0, so only cut rows can be deleted; del must hold cutcount
    // entries.
    for (int i = 0; i < ncount; i++) flags[i] = 0;
    for (int i = 0; i < lp->cuts.cutcount; i++) flags[ncount + i] = del[i];
    int rc = KSlp_delete_set_of_rows(lp->lp, flags);
    if (rc) fprintf(stderr, "KSlp_delete_set_of_rows failed\n");
    KSutil_free_bytes(flags);
    return rc ? 1 : 0;
}
