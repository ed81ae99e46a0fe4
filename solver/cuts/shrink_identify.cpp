/*
 * Finds pairs of nodes in the shrink graph that two local rules allow to be merged, and merges
 * them one pair at a time after reporting both nodes' sets as cut candidates. Each candidate set
 * is expanded into a plain list of input node numbers. test_node keeps the smallest weight seen,
 * optionally with its list, and hands every set at or below the callback cutoff to doit_fn. Work
 * comes from an srk_queue, and each merge re-queues the merged node and its neighbours so the
 * rules are tried again on the new shape.
 */
#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/shrink.h"
#include "solver/cuts/shrink_queue.h"

namespace {

const double kPrEmpty = -1e30;

// The input nodes of u's set: u's own number, then its chain.
int expand_the_node(const shrink_node *u, int *count, int **list)
{
    // Counts u plus every node on its members chain, so k is at least 1 and the buffer is never
    // empty; on allocation failure count and list are left unchanged.
    int k = 1;
    for (const shrink_node *m = u->members; m != nullptr; m = m->members) k++;
    int *arr = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(k) * sizeof(int)));
    if (arr == nullptr) {
        fprintf(stderr, "out of memory in expand_the_node\n");
        return 1;
    }
    k = 0;
    arr[k++] = u->num;
    for (const shrink_node *m = u->members; m != nullptr; m = m->members) arr[k++] = m->num;
    *count = k;
    *list = arr;
    return 0;
}

int expand_and_pass(const shrink_node *u, srk_callback *cb)
{
    int count = 0;
    int *list = nullptr;
    if (expand_the_node(u, &count, &list)) {
        fprintf(stderr, "expand_the_node failed\n");
        return 1;
    }
    // The list is freed right after the call, so doit_fn must copy any part it keeps.
    int rc = cb->doit_fn(u->weight, count, list, cb->user_data);
    if (rc) fprintf(stderr, "doit_fn failed\n");
    KSutil_free_bytes(list);
    return rc;
}

// Keeps the smallest weight seen (and its set, when asked) and passes sets at or below the
// cutoff to the callback.
int test_node(const shrink_node *u, double *minval, srk_callback *cb, int **cut, int *cutcount)
{
    int rc = 0;
    // The test here is strict but the cutoff test below uses <=, so a node equal to the current
    // minimum is not re-listed, yet one exactly at the cutoff is still passed on.
    if (u->weight < *minval) {
        *minval = u->weight;
        if (cut != nullptr) {
            int count = 0;
            int *list = nullptr;
            // The new set is listed before the old one goes, so a failure leaves a valid cut.
            if (expand_the_node(u, &count, &list)) {
                fprintf(stderr, "expand_the_node failed\n");
                return 1;
            }
            if (*cut != nullptr) KSutil_free_bytes(*cut);
            *cut = list;
            *cutcount = count;
        }
    }
    if (cb != nullptr && u->weight <= cb->cutoff) {
        rc = expand_and_pass(u, cb);
        if (rc) fprintf(stderr, "expand_and_pass failed\n");
    }
    return rc;
}

}  // namespace

int KScut_SRK_identify_pr_edges(shrink_graph *G, double *minval, int *merges, shrink_node *queue_start,
                                double epsilon, srk_callback *cb, int **cut, int *cutcount)
{
    int rc = 0;
    int count = 0;
    srk_queue Q;
    shrink_node *q;

    if (cut != nullptr && cutcount == nullptr) {
        fprintf(stderr, "cut defined, but not cutcount\n");
        return 1;
    }
    if (queue_start != nullptr) srk_queue_chain(&Q, queue_start);
    else srk_queue_all(G, &Q, 0);

    while ((q = srk_queue_pop(&Q)) != nullptr) {
        // Nodes already merged into another representative are skipped.
        if (q->parent != q) continue;
        shrink_edge *e;

        // Rule 1: one edge carries at least half of q's cut.
        for (e = q->adj; e != nullptr; e = e->next)
            if (e->weight >= q->weight / 2.0 - epsilon) break;
        shrink_node *partner = (e != nullptr) ? e->end : nullptr;

        // Rule 2: q and a neighbour h share a neighbour w that ties both to the pair.
        if (partner == nullptr) {
            // Writing x(q, h) into each neighbour's prweight lets the inner test read x(q, w) in
            // constant time; it relies on every other node's prweight holding kPrEmpty, which the
            // reset after the search restores, so a w not adjacent to q fails the second clause.
            for (e = q->adj; e != nullptr; e = e->next) e->end->prweight = e->weight;
            for (e = q->adj; e != nullptr && partner == nullptr; e = e->next) {
                shrink_node *h = e->end;
                double xqh = e->weight;
                for (shrink_edge *f = h->adj; f != nullptr; f = f->next) {
                    // Example with epsilon 0, q->weight 2, h->weight 2 and x(q, h) 0.5: both x(h,
                    // w) and x(q, w) must reach 0.5.
                    if (f->weight >= h->weight / 2.0 - xqh - epsilon &&
                        f->end->prweight >= q->weight / 2.0 - xqh - epsilon) {
                        partner = h;
                        break;
                    }
                }
            }
            for (e = q->adj; e != nullptr; e = e->next) e->end->prweight = kPrEmpty;
        }
        if (partner == nullptr) continue;

        // Both sides are tested before the merge, since afterwards only their union exists.
        rc = test_node(q, minval, cb, cut, cutcount);
        if (rc == 0) rc = test_node(partner, minval, cb, cut, cutcount);
        if (rc) {
            fprintf(stderr, "test_node failed\n");
            goto CLEANUP;
        }
        shrink_merge_nodes(G, q, partner);
        count++;
        srk_queue_after_merge(&Q, q);
    }

CLEANUP:
    srk_queue_drain(&Q);
    if (merges != nullptr) *merges = count;
    return rc;
}

int KScut_SRK_subtour_shrink(shrink_graph *G, double *minval, double epsilon, srk_callback *cb, int **cut,
                             int *cutcount)
{
    int merges = 0;
    int rc = KScut_SRK_identify_pr_edges(G, minval, &merges, nullptr, epsilon, cb, cut, cutcount);
    if (rc) fprintf(stderr, "KScut_SRK_identify_pr_edges failed\n");
    return rc;
}
