// Node sets stored as runs: building, copying, comparing, set algebra, labels and x(delta(S)).

#include <cassert>
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/shrink_expansion.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"

namespace {

// The largest node among the set's segment ends and the listed nodes, at least 0.
int largest_node(const lpclique *c, int count, const int *nodes)
{
    // Starting at 0 keeps m + 1 at least 1, so an empty set with no listed nodes still gets
    // one-entry buffers.
    int m = 0;
    for (int i = 0; i < c->segcount; i++) {
        if (c->nodes[i].lo > m) m = c->nodes[i].lo;
        if (c->nodes[i].hi > m) m = c->nodes[i].hi;
    }
    for (int i = 0; i < count; i++)
        if (nodes[i] > m) m = nodes[i];
    return m;
}

}  // namespace

// Resets fields without freeing nodes; for a record that owns a list, KStsp_release_lpclique frees
// it first.
void KStsp_clear_lpclique(lpclique *c)
{
    if (c == nullptr) return;
    c->segcount = 0;
    c->nodes = nullptr;
    c->hashnext = 0;
    c->refcount = 0;
}

void KStsp_release_lpclique(lpclique *c)
{
    if (c == nullptr) return;
    if (c->nodes != nullptr) KSutil_free_bytes(c->nodes);
    KStsp_clear_lpclique(c);
}

void KStsp_clique_size(const lpclique *c, int *count)
{
    int k = 0;
    // Segments [2,4] and [7,7] give 3 + 1 = 4 nodes.
    for (int i = 0; i < c->segcount; i++) k += c->nodes[i].hi - c->nodes[i].lo + 1;
    *count = k;
}

// Expands the runs into an array in segment order. An empty set succeeds with no array and count
// 0.
int KStsp_clique_to_array(const lpclique *c, int **out, int *count)
{
    int k = 0;
    *out = nullptr;
    *count = 0;
    KStsp_clique_size(c, &k);
    if (k > 0) {
        int *arr = KSutil_alloc_array<int>(k);
        if (arr == nullptr) {
            fprintf(stderr, "out of memory in KStsp_clique_to_array\n");
            return 1;
        }
        int j = 0;
        for (int i = 0; i < c->segcount; i++)
            for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++) arr[j++] = v;
        *out = arr;
    }
    *count = k;
    return 0;
}

// Sorts the caller's array in place, then turns each run of consecutive values into one segment:
// {5, 1, 2, 3, 9, 8} becomes [1,3], [5,5], [8,9]. A count of 0 gives no segments. The record's
// previous fields are overwritten, not freed.
int KStsp_array_to_lpclique(int *nodes, int count, lpclique *c)
{
    KSutil_sort_ints(nodes, count);
    int runs = 0;
    for (int i = 0; i < count; i++)
        if (i == 0 || nodes[i] != nodes[i - 1] + 1) runs++;
    segment *segs = nullptr;
    if (runs > 0) {
        segs = KSutil_alloc_array<segment>(runs);
        if (segs == nullptr) {
            fprintf(stderr, "out of memory in KStsp_array_to_lpclique\n");
            return 1;
        }
    }
    c->segcount = runs;
    c->nodes = segs;
    int s = -1;
    for (int i = 0; i < count; i++) {
        if (i == 0 || nodes[i] != nodes[i - 1] + 1) {
            s++;
            segs[s].lo = nodes[i];
        }
        segs[s].hi = nodes[i];
    }
    return 0;
}

// Takes count (lo, hi) pairs and orders them by lo through a sorted index permutation; segments
// are neither merged nor checked. For example, pairs {7,9} and {1,3} give [1,3], [7,9]. On failure
// c is left as it was.
int KStsp_seglist_to_lpclique(int count, const int *list, lpclique *c)
{
    int rc = 0;
    int *perm = nullptr;
    int *lo = nullptr;
    segment *segs = nullptr;
    if (count > 0) {
        perm = KSutil_alloc_array<int>(count);
        lo = KSutil_alloc_array<int>(count);
        segs = KSutil_alloc_array<segment>(count);
        if (perm == nullptr || lo == nullptr || segs == nullptr) {
            fprintf(stderr, "out of memory in KStsp_seglist_to_lpclique\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < count; i++) {
            perm[i] = i;
            lo[i] = list[2 * i];
        }
        KSutil_sort_perm_by_int(perm, lo, count);
        for (int i = 0; i < count; i++) {
            segs[i].lo = list[2 * perm[i]];
            segs[i].hi = list[2 * perm[i] + 1];
        }
    }
    c->segcount = count > 0 ? count : 0;
    c->nodes = segs;
    // The array now belongs to c; nulling the local keeps CLEANUP from freeing it.
    segs = nullptr;

CLEANUP:
    if (perm != nullptr) KSutil_free_bytes(perm);
    if (lo != nullptr) KSutil_free_bytes(lo);
    if (segs != nullptr) KSutil_free_bytes(segs);
    return rc;
}

// Expands each shrunk node s into members[memindex[s] .. memindex[s+1]-1]. scratch must hold the
// total member count, and it ends up sorted.
int KStsp_shrunk_set_to_lpclique(int count, const int *shrunk, int *scratch, const shrink_expansion *exp,
                                 lpclique *c)
{
    KStsp_clear_lpclique(c);
    int k = 0;
    for (int i = 0; i < count; i++) {
        int s = shrunk[i];
        for (int j = exp->memindex[s]; j < exp->memindex[s + 1]; j++) scratch[k++] = exp->members[j];
    }
    if (KStsp_array_to_lpclique(scratch, k, c)) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        return 1;
    }
    return 0;
}

// Both operations collect the distinct nodes of the result in a buffer of m + 1 entries, m the
// largest node involved; a node is appended only while its mark is 0, so no input can overflow
// the buffer.
int KStsp_add_nodes_to_lpclique(const lpclique *c, lpclique *out, int count, const int *nodes)
{
    int rc = 0;
    int m = largest_node(c, count, nodes);
    char *mark = KSutil_alloc_array<char>(m + 1);
    int *buf = KSutil_alloc_array<int>(m + 1);
    int k = 0;
    KStsp_clear_lpclique(out);
    if (mark == nullptr || buf == nullptr) {
        fprintf(stderr, "out of memory in KStsp_add_nodes_to_lpclique\n");
        rc = 1;
        goto CLEANUP;
    }
    // Only the marks read below are zeroed: those of c's nodes and of the listed nodes.
    for (int i = 0; i < count; i++) mark[nodes[i]] = 0;
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++) mark[v] = 0;
    // c's nodes go first, then any listed node not already present. Each node is taken once, since
    // KStsp_array_to_lpclique would turn a repeat into a run of its own. For example, c = [1,3]
    // with nodes {3,5} gives [1,3], [5,5].
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++)
            if (mark[v] == 0) {
                buf[k++] = v;
                mark[v] = 1;
            }
    for (int i = 0; i < count; i++)
        if (mark[nodes[i]] == 0) {
            buf[k++] = nodes[i];
            mark[nodes[i]] = 1;
        }
    if (KStsp_array_to_lpclique(buf, k, out)) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        rc = 1;
    }

CLEANUP:
    if (mark != nullptr) KSutil_free_bytes(mark);
    if (buf != nullptr) KSutil_free_bytes(buf);
    return rc;
}

int KStsp_delete_nodes_from_lpclique(const lpclique *c, lpclique *out, int count, const int *nodes)
{
    int rc = 0;
    int m = largest_node(c, count, nodes);
    char *mark = KSutil_alloc_array<char>(m + 1);
    int *buf = KSutil_alloc_array<int>(m + 1);
    int k = 0;
    KStsp_clear_lpclique(out);
    if (mark == nullptr || buf == nullptr) {
        fprintf(stderr, "out of memory in KStsp_delete_nodes_from_lpclique\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++) mark[v] = 0;
    // Marking the deleted nodes 1 excludes them; listed nodes outside c are marked too but never
    // read. For example, c = [1,5] without {3} gives [1,2], [4,5].
    for (int i = 0; i < count; i++) mark[nodes[i]] = 1;
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++)
            if (mark[v] == 0) {
                buf[k++] = v;
                // Setting the mark after appending keeps a node that two segments share from being
                // listed twice.
                mark[v] = 1;
            }
    if (KStsp_array_to_lpclique(buf, k, out)) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        rc = 1;
    }

CLEANUP:
    if (mark != nullptr) KSutil_free_bytes(mark);
    if (buf != nullptr) KSutil_free_bytes(buf);
    return rc;
}

// dst is cleared first, so its hashnext and refcount start at 0 rather than taking src's. An empty
// src gives an empty dst.
int KStsp_copy_lpclique(const lpclique *src, lpclique *dst)
{
    KStsp_clear_lpclique(dst);
    if (src->segcount > 0) {
        segment *segs = KSutil_alloc_array<segment>(src->segcount);
        if (segs == nullptr) {
            fprintf(stderr, "out of memory in copy_lpclique\n");
            return 1;
        }
        for (int i = 0; i < src->segcount; i++) segs[i] = src->nodes[i];
        dst->nodes = segs;
        dst->segcount = src->segcount;
    }
    return 0;
}

void KStsp_lpclique_compare(const lpclique *a, const lpclique *b, int *diff)
{
    *diff = 1;
    // Sets compare equal only segment by segment. [1,3] against [1,2], [3,3] holds the same nodes
    // yet compares different, so the run form built by KStsp_array_to_lpclique matters for
    // matching.
    if (a->segcount != b->segcount) return;
    for (int i = 0; i < a->segcount; i++)
        if (a->nodes[i].lo != b->nodes[i].lo || a->nodes[i].hi != b->nodes[i].hi) return;
    *diff = 0;
}

void KStsp_clique_has_label(const lpclique *c, const int *labels, int value, int *flag)
{
    *flag = 0;
    // Stops at the first node carrying value.
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++)
            if (labels[v] == value) {
                *flag = 1;
                return;
            }
}

void KStsp_clique_label_count(const lpclique *c, const int *labels, int value, int *count)
{
    int k = 0;
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++)
            if (labels[v] == value) k++;
    *count = k;
}

void KStsp_label_clique_nodes(const lpclique *c, int *labels, int value)
{
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++) labels[v] = value;
}

// Labels follow the full lpgraph adjacency, whatever the edges' x values.
void KStsp_label_clique_and_neighbours(const lpgraph *g, const lpclique *c, int *labels, int value)
{
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++) {
            labels[v] = value;
            const lpgraph_node *n = &g->nodes[v];
            for (int k = 0; k < n->deg; k++) labels[n->adj[k].to] = value;
        }
}

void KStsp_label_clique_and_neighbours_dbl(const lpgraph *g, const lpclique *c, double *labels, double value)
{
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++) {
            labels[v] = value;
            const lpgraph_node *n = &g->nodes[v];
            for (int k = 0; k < n->deg; k++) labels[n->adj[k].to] = value;
        }
}

// Labels only the set and its neighbours, the only entries read later, so label needs no full
// initialisation: neighbours get 0, then set nodes 1. It then sums x over each edge from a set
// node to a neighbour labelled 0, once per crossing edge. Unlike price_cliques it walks every
// lpgraph edge, not just the support. A node count of 0 or less gives 0 with success.
int KStsp_clique_delta(const lpgraph *g, const double *x, const lpclique *c, double *value)
{
    *value = 0.0;
    if (g->ncount <= 0) return 0;
    int *label = KSutil_alloc_array<int>(g->ncount);
    if (label == nullptr) {
        fprintf(stderr, "out of memory in KStsp_clique_delta\n");
        return 1;
    }
    KStsp_label_clique_and_neighbours(g, c, label, 0);
    KStsp_label_clique_nodes(c, label, 1);
    double sum = 0.0;
    for (int i = 0; i < c->segcount; i++)
        for (int v = c->nodes[i].lo; v <= c->nodes[i].hi; v++) {
            assert(v >= 0 && v < g->ncount);
            const lpgraph_node *n = &g->nodes[v];
            for (int k = 0; k < n->deg; k++)
                if (label[n->adj[k].to] == 0) sum += x[n->adj[k].edge];
        }
    KSutil_free_bytes(label);
    *value = sum;
    return 0;
}
