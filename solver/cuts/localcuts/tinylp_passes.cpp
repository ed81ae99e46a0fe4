// The separation passes of the tiny LP: connectivity, exact subtours and the blossom heuristic.

#include <cstdio>
#include <cstring>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/blossom.h"
#include "solver/cuts/localcuts/tinylp.h"
#include "solver/cuts/violated_cuts.h"

namespace {

// Edge values at or beyond these count as zero and one.
constexpr double TINY_ZERO = 1e-10;
constexpr double TINY_ONE = 0.9999999999;

// Labels the nodes reached from start over edges with lo < x < hi, in discovery order into
// t->comp.comp; returns their number.
int label_from(tinylp *t, int start, int label, double lo, double hi)
{
    // Iterative depth-first labelling. It expects a nonzero label and every unvisited node's label
    // at 0. Each node is pushed at most once, so comp and stack never exceed ncount entries.
    int size = 0;
    int top = 0;
    t->nodes[start].label = label;
    t->comp.comp[size++] = start;
    t->comp.stack[top++] = start;
    while (top > 0) {
        const tinynode *nv = &t->nodes[t->comp.stack[--top]];
        for (int k = 0; k < nv->degree; k++) {
            const double x = t->x[nv->adj[k].edge];
            const int w = nv->adj[k].other;
            // Both limits are strict. tiny_connect passes 1e-10 and 3.0, which follows every
            // positive edge; tiny_blossom passes TINY_ONE as the upper limit, which follows only
            // fractional edges.
            if (x <= lo || x >= hi || t->nodes[w].label != 0) continue;
            t->nodes[w].label = label;
            t->comp.comp[size++] = w;
            t->comp.stack[top++] = w;
        }
    }
    return size;
}

// A new cut cell over a copy of the nodes and of the teeth (nteeth pairs), pushed on the list.
int push_cut(tinylp *t, const int *nodes, int size, const int *teeth, int nteeth)
{
    // Copies the nodes and teeth. If an allocation fails, the partial cell is freed. The new cell
    // goes to the front, so the list is newest first.
    tinycut *c = static_cast<tinycut *>(KSutil_alloc_bytes(sizeof(tinycut)));
    if (c == nullptr) return 1;
    c->handle = static_cast<int *>(KSutil_alloc_bytes(size * sizeof(int)));
    c->handlesize = size;
    c->teeth = nteeth > 0 ? static_cast<int *>(KSutil_alloc_bytes(2 * nteeth * sizeof(int))) : nullptr;
    c->nteeth = nteeth;
    c->next = nullptr;
    if (c->handle == nullptr || (nteeth > 0 && c->teeth == nullptr)) {
        free_tinycut_list(&c);
        return 1;
    }
    memcpy(c->handle, nodes, size * sizeof(int));
    if (nteeth > 0) memcpy(c->teeth, teeth, 2 * nteeth * sizeof(int));
    c->next = t->comp.list;
    t->comp.list = c;
    return 0;
}

// Adds the collected cuts and re-solves when any was added; an infeasible LP is no failure.
int add_and_resolve(tinylp *t, int *added)
{
    // Re-solves only when at least one cut was added. An infeasible solve returns 0 here; the
    // caller sees it as lpvalue TINY_INFEASIBLE.
    if (add_tinycut_list(t, added)) {
        fprintf(stderr, "add_tinycut_list failed\n");
        return 1;
    }
    if (*added > 0) {
        const int rc = optimize_tinylp(t);
        if (rc == 1) {
            fprintf(stderr, "optimize_tinylp failed\n");
            return 1;
        }
    }
    return 0;
}

// Passed as an untyped pointer through KScut_violated_cuts to add_exact.
struct exact_data {
    tinylp *t;                 /* the LP whose cuts are collected */
    int found;                 /* sets kept */
};

// Callback for each set reported by the separator. Sets of value above 2 are refused with a
// warning. Sets that are too small or too large, or that contain the depot, are refused silently.
// It returns 1 only when push_cut runs out of memory.
int add_exact(double value, int count, int *nodes, void *pass)
{
    exact_data *d = static_cast<exact_data *>(pass);
    tinylp *t = d->t;
    if (value > 2.0) {
        fprintf(stderr, "TT Warning: Cut of value %f in add_exact\n", value);
        return 0;
    }
    // With ncount 10, only sets of 3 to 7 nodes are kept.
    if (count <= 2 || count >= t->ncount - 2) return 0;
    for (int k = 0; k < count; k++)
        if (nodes[k] == t->depot) return 0;
    if (push_cut(t, nodes, count, nullptr, 0)) {
        fprintf(stderr, "out of memory in add_exact\n");
        return 1;
    }
    d->found++;
    return 0;
}

// The blossom over the component in t->comp.comp, with the teeth at its odd nodes.
int blossom_grab(tinylp *t, int size, int label)
{
    // A component containing the depot gives no cut. Teeth come from the edges at value ≥ TINY_ONE
    // at the component's odd-parity nodes that lead to another label. Each such edge is found only
    // from its inside end, so ecount pairs always suffice for the buffer.
    int rc = 0;
    int nteeth = 0;
    int *teeth = nullptr;
    for (int k = 0; k < size; k++)
        if (t->comp.comp[k] == t->depot) return 0;
    teeth = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(t->ecount > 0 ? t->ecount : 1) * sizeof(int)));
    if (teeth == nullptr) {
        fprintf(stderr, "out of memory in blossom_grab\n");
        return 1;
    }
    for (int k = 0; k < size; k++) {
        const tinynode *nv = &t->nodes[t->comp.comp[k]];
        if (nv->parity == 0) continue;
        for (int j = 0; j < nv->degree; j++) {
            const int e = nv->adj[j].edge;
            if (t->x[e] < TINY_ONE) continue;
            const int w = nv->adj[j].other;
            if (w == t->depot) goto CLEANUP;
            if (t->nodes[w].label == label) continue;
            teeth[2 * nteeth] = t->edges[e].ends[0];
            teeth[2 * nteeth + 1] = t->edges[e].ends[1];
            nteeth++;
        }
    }
    if (nteeth % 2 == 0) {
        fprintf(stderr, "TT Warning: Blossom with even number of teeth\n");
        goto CLEANUP;
    }
    // Only one tooth is left here, and it is dropped silently.
    if (nteeth < 3) goto CLEANUP;
    if (push_cut(t, t->comp.comp, size, teeth, nteeth)) {
        fprintf(stderr, "out of memory in blossom_grab\n");
        rc = 1;
    }

CLEANUP:
    KSutil_free_bytes(teeth);
    return rc;
}

}  // namespace

// Clears the labels, then labels the depot's component first as label 1; that component never gets
// a cut. Every other component is labelled too, but only those of 3 to ncount-1 nodes get a
// subtour cut. Components of one or two nodes are counted without a cut. *ncomp counts all
// components, including the depot's.
int tiny_connect(tinylp *t, int *ncomp)
{
    int count = 0;
    for (int v = 0; v < t->ncount; v++) t->nodes[v].label = 0;
    if (t->depot != -1) label_from(t, t->depot, ++count, TINY_ZERO, 3.0);
    for (int v = 0; v < t->ncount; v++) {
        if (t->nodes[v].label != 0) continue;
        const int size = label_from(t, v, ++count, TINY_ZERO, 3.0);
        if (size > 2 && size < t->ncount && push_cut(t, t->comp.comp, size, nullptr, 0)) {
            fprintf(stderr, "out of memory in tiny_connect\n");
            return 1;
        }
    }
    t->comp.ncomp = count;
    *ncomp = count;
    return 0;
}

// Repeats labelling, adding cuts and re-solving until the support is connected or the LP is
// infeasible. A disconnected support that yields no added cut is reported as an error. That
// happens when every component has fewer than 3 nodes, or when add_tinycut_list skips or drops
// every cut. count may be null.
int tiny_connectcut(tinylp *t, int *count)
{
    if (count != nullptr) *count = 0;
    while (true) {
        int ncomp = 0;
        int added = 0;
        if (tiny_connect(t, &ncomp)) {
            fprintf(stderr, "tiny_connect failed\n");
            return 1;
        }
        if (ncomp <= 1) return 0;
        if (add_tinycut_list(t, &added)) {
            fprintf(stderr, "add_tinycut_list failed\n");
            return 1;
        }
        if (added == 0) {
            fprintf(stderr, "error in connect loop\n");
            return 1;
        }
        if (count != nullptr) *count += added;
        const int rc = optimize_tinylp(t);
        // Infeasibility ends the pass with success; the caller reads it from lpvalue.
        if (rc == 2) return 0;
        if (rc) {
            fprintf(stderr, "optimize_tinylp failed\n");
            return 1;
        }
    }
}

int exact_subtours(tinylp *t, int *count)
{
    int rc = 0;
    int *elist = nullptr;
    exact_data data = {t, 0};
    *count = 0;
    // Edge list in edge order, matching the indices of t->x.
    elist = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(t->ecount > 0 ? t->ecount : 1) * sizeof(int)));
    if (elist == nullptr) {
        fprintf(stderr, "out of memory in exact_subtours\n");
        return 1;
    }
    for (int e = 0; e < t->ecount; e++) {
        elist[2 * e] = t->edges[e].ends[0];
        elist[2 * e + 1] = t->edges[e].ends[1];
    }
    // 1.9999 is passed as the cut-off; add_exact collects the accepted sets into t->comp.list.
    if (KScut_violated_cuts(t->ncount, t->ecount, elist, t->x, 1.9999, add_exact, &data)) {
        fprintf(stderr, "KScut_violated_cuts failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (data.found > 0 && add_and_resolve(t, count)) rc = 1;

CLEANUP:
    // Frees cells that were left behind when the callback or the separator failed; add_and_resolve
    // has already emptied the list otherwise.
    free_tinycut_list(&t->comp.list);
    KSutil_free_bytes(elist);
    return rc;
}

// A node's parity is the count of its edges at ≥ TINY_ONE, mod 2. Components are taken over the
// fractional edges only. A component of 3 to ncount-1 nodes whose parities sum to an odd number is
// passed to blossom_grab. For example, a component {1,2,3}, each node with one edge at 1 leading
// out, has parity sum 3 and gives 3 teeth with a right-hand side of 10.
int tiny_blossom(tinylp *t, int *count)
{
    int label = 0;
    *count = 0;
    for (int v = 0; v < t->ncount; v++) {
        t->nodes[v].label = 0;
        t->nodes[v].parity = 0;
    }
    for (int e = 0; e < t->ecount; e++) {
        if (t->x[e] < TINY_ONE) continue;
        t->nodes[t->edges[e].ends[0]].parity ^= 1;
        t->nodes[t->edges[e].ends[1]].parity ^= 1;
    }
    if (t->depot != -1) label_from(t, t->depot, ++label, TINY_ZERO, TINY_ONE);
    for (int v = 0; v < t->ncount; v++) {
        if (t->nodes[v].label != 0) continue;
        const int size = label_from(t, v, ++label, TINY_ZERO, TINY_ONE);
        int parity = 0;
        for (int k = 0; k < size; k++) parity += t->nodes[t->comp.comp[k]].parity;
        if (size > 2 && size < t->ncount && parity % 2 == 1 && blossom_grab(t, size, label)) {
            fprintf(stderr, "blossom_grab failed\n");
            // Cuts already collected are freed, so the list is empty on failure.
            free_tinycut_list(&t->comp.list);
            return 1;
        }
    }
    if (t->comp.list != nullptr && add_and_resolve(t, count)) return 1;
    return 0;
}

// Compacts the positive edges in edge order. On allocation failure both outputs are freed and set
// to null, so the caller frees nothing.
int grab_nonzero_x(tinylp *t, int *count, int **elist, double **x)
{
    const size_t m = t->ecount > 0 ? static_cast<size_t>(t->ecount) : 1;
    *count = 0;
    *elist = static_cast<int *>(KSutil_alloc_bytes(2 * m * sizeof(int)));
    *x = static_cast<double *>(KSutil_alloc_bytes(m * sizeof(double)));
    if (*elist == nullptr || *x == nullptr) {
        fprintf(stderr, "out of memory in grab_nonzero_x\n");
        if (*elist != nullptr) KSutil_free_bytes(*elist);
        if (*x != nullptr) KSutil_free_bytes(*x);
        *elist = nullptr;
        *x = nullptr;
        return 1;
    }
    for (int e = 0; e < t->ecount; e++) {
        if (t->x[e] <= TINY_ZERO) continue;
        (*elist)[2 * *count] = t->edges[e].ends[0];
        (*elist)[2 * *count + 1] = t->edges[e].ends[1];
        (*x)[*count] = t->x[e];
        (*count)++;
    }
    return 0;
}

// The first clique becomes the handle and each further clique a tooth, so nteeth is cliquecount-1.
// The teeth buffer is allocated before the handle is read. A tooth that is not exactly two nodes
// makes the call return 0 with *out null and the cell freed.
int lpcut_in_to_tinycut(const lpcut_in *c, tinycut **out)
{
    int rc = 0;
    int *nodes = nullptr;
    int count = 0;
    tinycut *cut = nullptr;

    *out = nullptr;
    cut = static_cast<tinycut *>(KSutil_alloc_bytes(sizeof(tinycut)));
    if (cut == nullptr) {
        fprintf(stderr, "out of memory in lpcut_in_to_tinycut\n");
        return 1;
    }
    cut->handle = nullptr;
    cut->handlesize = 0;
    cut->nteeth = c->cliquecount > 1 ? c->cliquecount - 1 : 0;
    cut->teeth = nullptr;
    cut->next = nullptr;
    if (cut->nteeth > 0) {
        cut->teeth = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(cut->nteeth) * sizeof(int)));
        if (cut->teeth == nullptr) {
            fprintf(stderr, "out of memory in lpcut_in_to_tinycut\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // A cut with no clique fails the call, and the clique conversion is skipped.
    if (c->cliquecount < 1 || KStsp_clique_to_array(&c->cliques[0], &cut->handle, &cut->handlesize)) {
        fprintf(stderr, "KStsp_clique_to_array failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 1; i < c->cliquecount; i++) {
        if (KStsp_clique_to_array(&c->cliques[i], &nodes, &count)) {
            fprintf(stderr, "KStsp_clique_to_array failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (count != 2) {
            printf("Not a blossom\n");
            fflush(stdout);
            goto CLEANUP;
        }
        // Each tooth's node array is freed once its pair has been copied.
        cut->teeth[2 * (i - 1)] = nodes[0];
        cut->teeth[2 * (i - 1) + 1] = nodes[1];
        KSutil_free_bytes(nodes);
        nodes = nullptr;
    }
    *out = cut;
    cut = nullptr;

CLEANUP:
    if (nodes != nullptr) KSutil_free_bytes(nodes);
    // On success cut was set to null, so only a failed or dropped cell is freed here.
    free_tinycut_list(&cut);
    return rc;
}

// Seeding 99 on every call gives the separator the same random state for the same x. Converted
// cuts are pushed onto t->comp.list; dropped ones are skipped. Whatever the outcome, the list is
// emptied, every lpcut_in cell is released and freed, and both arrays are freed.
int tiny_tighten(tinylp *t, int *count)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    double *x = nullptr;
    lpcut_in *cuts = nullptr;
    int cutcount = 0;
    random_state rstate;

    *count = 0;
    KSutil_rand_seed(99, &rstate);
    if (grab_nonzero_x(t, &ecount, &elist, &x)) {
        fprintf(stderr, "grab_nonzero_x failed\n");
        return 1;
    }
    if (KStsp_exactblossom(&cuts, &cutcount, t->ncount, ecount, elist, x, &rstate)) {
        fprintf(stderr, "KStsp_exactblossom failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (lpcut_in *c = cuts; c != nullptr; c = c->next) {
        tinycut *tc = nullptr;
        if (lpcut_in_to_tinycut(c, &tc)) {
            fprintf(stderr, "lpcut_in_to_tinycut failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (tc != nullptr) {
            tc->next = t->comp.list;
            t->comp.list = tc;
        }
    }
    if (t->comp.list != nullptr && add_and_resolve(t, count)) rc = 1;

CLEANUP:
    free_tinycut_list(&t->comp.list);
    while (cuts != nullptr) {
        lpcut_in *next = cuts->next;
        KStsp_release_lpcut_in(cuts);
        KSutil_free_bytes(cuts);
        cuts = next;
    }
    KSutil_free_bytes(elist);
    KSutil_free_bytes(x);
    return rc;
}
