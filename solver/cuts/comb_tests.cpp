/*
 * Extracts the edges with positive x and checks cut shapes for the comb separators: finding a pure
 * comb's handle, and testing for pure combs, pseudocombs and disjoint teeth. Each test gets a
 * label array of ncount ints from alloc_labels, labels only the nodes of the cut, and frees the
 * array before it returns. Overlap between cliques is read through the labels: one clique's nodes
 * get a value, and another clique is asked whether it holds that value. teeth_cross_handle is the
 * shared first step, and it leaves the cut's nodes at 0 and the handle's at 1, which the comb and
 * pseudocomb tests then relabel before their disjointness sweeps.
 */
#include "solver/cuts/comb_tests.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"

namespace {

// A label array of ncount ints, or null after "out of memory in <who>" (also for a cut with a
// node outside the ncount nodes, which would label outside the array).
int *alloc_labels(int ncount, const lpcut_in *cut, const char *who)
{
    // A cut whose largest node is ncount or more prints "cut node beyond the ... nodes" instead,
    // with the same null return, so callers give their failure code 1 for it too.
    if (KStsp_cut_largest_node(cut) >= ncount) {
        fprintf(stderr, "cut node beyond the %d nodes in %s\n", ncount, who);
        return nullptr;
    }
    // At least one int is requested, so an ncount of 0 or less still yields an array and a null
    // return means only that the allocation failed.
    int *labels = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount > 0 ? ncount : 1) * sizeof(int)));
    if (labels == nullptr) fprintf(stderr, "out of memory in %s\n", who);
    return labels;
}

bool has_label(const lpclique *c, const int *labels, int value)
{
    // Turns the flag output of KStsp_clique_has_label into a bool: true when some node of c
    // carries value in labels.
    int flag = 0;
    KStsp_clique_has_label(c, labels, value, &flag);
    return flag != 0;
}

// Every tooth meets the handle (label 1) and leaves it (label 0).
bool teeth_cross_handle(const lpcut_in *cut, int h, int *labels)
{
    // Every cut node starts at 0 so that, once the handle is 1, a 0 marks a node outside the
    // handle; the labels stay this way on return, for the caller to relabel.
    KStsp_label_cut_nodes(cut, labels, 0);
    KStsp_label_clique_nodes(&cut->cliques[h], labels, 1);
    for (int i = 0; i < cut->cliquecount; i++) {
        if (i == h) continue;
        // A tooth with no node at 1 misses the handle, and one with no node at 0 lies inside it;
        // either ends the check at once.
        if (!has_label(&cut->cliques[i], labels, 1) || !has_label(&cut->cliques[i], labels, 0)) return false;
    }
    return true;
}

}  // namespace

int grab_nonzero_x(int ecount, const int *elist, const double *x, int *count, int **newelist, double **newx,
                   double tol)
{
    int n = 0;
    *count = 0;
    *newelist = nullptr;
    *newx = nullptr;
    // The first pass only counts, so both arrays are sized exactly; e.g. x {0, 0.5, 1, 1e-9, 0.2}
    // with tol 1e-6 gives n 3.
    for (int e = 0; e < ecount; e++)
        if (x[e] > tol) n++;
    *newelist = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? 2 * n : 1) * sizeof(int)));
    *newx = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? n : 1) * sizeof(double)));
    // Either allocation may fail alone; the one that succeeded is freed, so the outputs are never
    // left half-built.
    if (*newelist == nullptr || *newx == nullptr) {
        fprintf(stderr, "out of memory in grab_nonzero_x\n");
        if (*newelist != nullptr) KSutil_free_bytes(*newelist);
        if (*newx != nullptr) KSutil_free_bytes(*newx);
        *newelist = nullptr;
        *newx = nullptr;
        return 1;
    }
    n = 0;
    // The second pass copies the surviving edges in input order, both endpoints together at 2n and
    // 2n + 1.
    for (int e = 0; e < ecount; e++) {
        if (x[e] <= tol) continue;
        (*newelist)[2 * n] = elist[2 * e];
        (*newelist)[2 * n + 1] = elist[2 * e + 1];
        (*newx)[n] = x[e];
        n++;
    }
    *count = n;
    return 0;
}

int KStsp_pure_find_handle(int ncount, const lpcut_in *cut, int *handle)
{
    *handle = -1;
    // An odd or too small clique count has no handle here and needs no label array.
    if (cut->cliquecount % 2 == 1 || cut->cliquecount <= 3) return 0;
    int *labels = alloc_labels(ncount, cut, "KStsp_pure_find_handle");
    if (labels == nullptr) return 1;
    KStsp_label_cut_nodes(cut, labels, 0);
    KStsp_label_clique_nodes(&cut->cliques[0], labels, 1);
    // Teeth are disjoint and each meets the handle, so clique 0 meeting cliques 1 and 2 is the
    // handle, while meeting clique 1 only makes clique 1 the handle; order H, T1, T2, T3 gives 0,
    // and T1, H, T2, T3 gives 1.
    if (has_label(&cut->cliques[1], labels, 1)) {
        *handle = has_label(&cut->cliques[2], labels, 1) ? 0 : 1;
    } else {
        // Clique 0 misses clique 1, so neither is the handle, which must meet both; it is the
        // first later clique meeting clique 0, e.g. 2 for T1, T2, H, T3, and -1 remains when none
        // does.
        for (int i = 2; i < cut->cliquecount; i++) {
            if (has_label(&cut->cliques[i], labels, 1)) {
                *handle = i;
                break;
            }
        }
    }
    KSutil_free_bytes(labels);
    return 0;
}

int KStsp_test_pure_comb(int ncount, const lpcut_in *cut, int *yes, int *handle)
{
    int h = -1;
    int *labels = nullptr;
    *yes = 0;
    if (handle != nullptr) *handle = -1;
    // These checks repeat the count test of KStsp_pure_find_handle and add the sense, so a
    // non-comb returns 0 with *yes 0 before any allocation.
    if (cut->cliquecount < 4 || cut->cliquecount % 2 == 1 || cut->sense != 'G') return 0;
    int rc = KStsp_pure_find_handle(ncount, cut, &h);
    if (rc) return rc;
    // No candidate handle means not a pure comb, which is a "no" and not an error.
    if (h == -1) return 0;
    labels = alloc_labels(ncount, cut, "KStsp_test_pure_comb");
    if (labels == nullptr) return 1;
    if (teeth_cross_handle(cut, h, labels)) {
        // Setting the handle back to 0 leaves every cut node at 0, so the sweep below can read 1
        // as "taken by an earlier tooth".
        KStsp_label_clique_nodes(&cut->cliques[h], labels, 0);
        bool disjoint = true;
        // Each tooth must find none of its nodes at 1 and then marks them all 1; the first overlap
        // stops the loop with *yes still 0.
        for (int i = 0; i < cut->cliquecount && disjoint; i++) {
            if (i == h) continue;
            if (has_label(&cut->cliques[i], labels, 1))
                disjoint = false;
            else
                KStsp_label_clique_nodes(&cut->cliques[i], labels, 1);
        }
        if (disjoint) {
            *yes = 1;
            if (handle != nullptr) *handle = h;
        }
    }
    KSutil_free_bytes(labels);
    return 0;
}

int KStsp_test_pseudocomb(int ncount, const lpcut_in *cut, int h, int *yes)
{
    int rc = 0;
    int *labels = nullptr;
    *yes = 0;
    if (cut->cliquecount < 2 || cut->cliquecount % 2 == 1 || cut->sense != 'G') {
        printf("bad cliquecount or sense in pseudocomb\n");
        fflush(stdout);
        return 0;
    }
    labels = alloc_labels(ncount, cut, "KStsp_test_pseudocomb");
    if (labels == nullptr) return 1;
    if (!teeth_cross_handle(cut, h, labels)) goto CLEANUP;
    KStsp_label_clique_nodes(&cut->cliques[h], labels, 0);
    for (int i = 0; i < cut->cliquecount; i++) {
        if (i == h) continue;
        int size = 0;
        KStsp_clique_size(&cut->cliques[i], &size);
        // Only teeth of three or more nodes are swept for pairwise disjointness; two-node teeth
        // are checked separately below.
        if (size < 3) continue;
        if (has_label(&cut->cliques[i], labels, 1)) goto CLEANUP;
        KStsp_label_clique_nodes(&cut->cliques[i], labels, 1);
    }
    // Clearing the teeth to 0 (the handle already is) lets each big tooth get its own nonzero
    // label i + 1, so 0 means "in no big tooth".
    for (int i = 0; i < cut->cliquecount; i++)
        if (i != h) KStsp_label_clique_nodes(&cut->cliques[i], labels, 0);
    for (int i = 0; i < cut->cliquecount; i++) {
        if (i == h) continue;
        int size = 0;
        KStsp_clique_size(&cut->cliques[i], &size);
        if (size >= 3) KStsp_label_clique_nodes(&cut->cliques[i], labels, i + 1);
    }
    // Every tooth crossed the handle, so a small tooth has exactly two nodes; it lies inside a big
    // tooth when both carry the same nonzero label, e.g. both 4 for the tooth at index 3.
    for (int i = 0; i < cut->cliquecount; i++) {
        if (i == h) continue;
        int size = 0;
        KStsp_clique_size(&cut->cliques[i], &size);
        if (size >= 3) continue;
        int *nodes = nullptr, count = 0;
        // A failed conversion gives rc 1 rather than a "no"; labels are still freed at CLEANUP.
        if (KStsp_clique_to_array(&cut->cliques[i], &nodes, &count)) {
            fprintf(stderr, "KStsp_clique_to_array failed\n");
            rc = 1;
            goto CLEANUP;
        }
        bool inside = count == 2 && labels[nodes[0]] != 0 && labels[nodes[0]] == labels[nodes[1]];
        if (nodes != nullptr) KSutil_free_bytes(nodes);
        if (inside) goto CLEANUP;
    }
    *yes = 1;

CLEANUP:
    KSutil_free_bytes(labels);
    return rc;
}

int KStsp_teeth_disjoint(int ncount, const lpcut_in *cut, int h, int *yes)
{
    *yes = 0;
    int *labels = alloc_labels(ncount, cut, "KStsp_teeth_disjoint");
    if (labels == nullptr) return 1;
    // The handle h is skipped, so its nodes may meet any tooth; the other cliques go through the
    // same 0/1 sweep as in the comb test.
    KStsp_label_cut_nodes(cut, labels, 0);
    bool disjoint = true;
    for (int i = 0; i < cut->cliquecount && disjoint; i++) {
        if (i == h) continue;
        if (has_label(&cut->cliques[i], labels, 1))
            disjoint = false;
        else
            KStsp_label_clique_nodes(&cut->cliques[i], labels, 1);
    }
    if (disjoint) *yes = 1;
    KSutil_free_bytes(labels);
    return 0;
}
