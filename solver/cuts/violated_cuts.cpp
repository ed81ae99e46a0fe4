/*
 * Finds minimum cuts of a graph given as an edge list with values x, and can report each node set
 * whose cut value falls below a cutoff. mincut_work shrinks the graph first, then repeats four
 * steps until one shrunk node is left: export the shrunk graph, solve one s-t minimum cut in it,
 * expand the side back to input nodes when it is needed, and merge the first two active nodes
 * before shrinking again around the merged node. The shrink graph, the exported arrays and the
 * side array live across these rounds and are all released at CLEANUP. KScut_violated_cuts runs
 * the loop only for its callback, and flip_the_cut swaps a large side for its complement.
 */
#include "solver/cuts/violated_cuts.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/mincut_st.h"
#include "solver/cuts/shrink.h"

namespace {

// Tolerance given to both shrinking passes, the first full one and the one after each merge.
const double kShrinkEps = 1e-6;

// The input nodes of the shrunk nodes listed in side, numbered as the last export numbered them.
int expand_side(shrink_graph *G, const int *side, int count, int **nodes, int *nodecount)
{
    // The expansion is freed on both the success and the failure path of the expand call, so the
    // caller only owns *nodes.
    shrink_expansion exp;
    KScut_SRK_expand_init(&exp);
    if (KScut_SRK_grab_nodes(G, &exp)) {
        fprintf(stderr, "KScut_SRK_grab_nodes failed\n");
        return 1;
    }
    int rc = KScut_SRK_expand(&exp, side, count, nodes, nodecount);
    if (rc) fprintf(stderr, "KScut_SRK_expand failed\n");
    KScut_SRK_expand_free(&exp);
    return rc ? 1 : 0;
}

}  // namespace

int flip_the_cut(int ncount, int **cut, int *cutcount)
{
    // Precondition: the cut holds distinct nodes in 0 .. ncount-1, so exactly ncount - *cutcount
    // nodes stay outside it; a full cut would leave an empty complement.
    if (*cutcount >= ncount) {
        fprintf(stderr, "cut is the entire graph\n");
        return 1;
    }
    char *in = static_cast<char *>(KSutil_alloc_bytes(static_cast<size_t>(ncount)));
    int *flipped = static_cast<int *>(
        KSutil_alloc_bytes(static_cast<size_t>(ncount - *cutcount) * sizeof(int)));
    if (in == nullptr || flipped == nullptr) {
        fprintf(stderr, "out of memory in flip_the_cut\n");
        KSutil_free_if(in);
        KSutil_free_if(flipped);
        return 1;
    }
    // Marks the members, then collects the unmarked nodes in increasing order; with ncount 5 and
    // cut {1,3}, flipped is {0,2,4} and k is 3.
    for (int i = 0; i < ncount; i++) in[i] = 0;
    for (int i = 0; i < *cutcount; i++) in[(*cut)[i]] = 1;
    int k = 0;
    for (int i = 0; i < ncount; i++)
        if (!in[i]) flipped[k++] = i;
    KSutil_free_bytes(in);
    KSutil_free_if(*cut);
    *cut = flipped;
    *cutcount = k;
    return 0;
}

int mincut_work(int ncount, int ecount, const int *elist, const double *x, double *minval, int **cut,
                int *cutcount, double cutoff, int (*doit_fn)(double, int, int *, void *), void *user_data)
{
    int rc = 0;
    double best = 1e30;
    srk_callback *cb = nullptr;
    shrink_graph G;
    int sncount = 0, secount = 0;
    int *selist = nullptr;
    double *sx = nullptr;
    int *side = nullptr;
    int sidecount = 0;
    int *nodes = nullptr;
    int nodecount = 0;

    KScut_SRK_graph_zero(&G);
    // A cut pointer with no cutcount is rejected before anything is allocated, so a direct return
    // leaks nothing.
    if (cut != nullptr) {
        *cut = nullptr;
        if (cutcount == nullptr) {
            fprintf(stderr, "cut specified, but not cutcount\n");
            return 1;
        }
        *cutcount = 0;
    }
    // Stays at the sentinel on failure; it gets the real value only after the loop ends.
    if (minval != nullptr) *minval = 1e30;
    if (doit_fn != nullptr) {
        cb = static_cast<srk_callback *>(KSutil_alloc_bytes(sizeof(srk_callback)));
        if (cb == nullptr) {
            fprintf(stderr, "out of memory in mincut_work\n");
            rc = 1;
            goto CLEANUP;
        }
        cb->cutoff = cutoff;
        cb->user_data = user_data;
        cb->doit_fn = doit_fn;
    }

    rc = KScut_SRK_buildgraph(&G, ncount, ecount, elist, x);
    if (rc) {
        fprintf(stderr, "buildgraph failed in shrink_ones\n");
        goto CLEANUP;
    }
    rc = KScut_SRK_subtour_shrink(&G, &best, kShrinkEps, cb, cut, cutcount);
    if (rc) {
        fprintf(stderr, "KScut_SRK_subtour_shrink failed\n");
        goto CLEANUP;
    }
    // If shrinking leaves a single node, the loop is skipped and best is whatever the shrinking
    // pass recorded.
    rc = grab_edges(&G, &sncount, &secount, &selist, &sx, nullptr);
    if (rc) {
        fprintf(stderr, "grab edges failed in shrink_ones\n");
        goto CLEANUP;
    }

    while (sncount > 1) {
        shrink_node *first = G.active_head;
        shrink_node *second = first->next;
        double value = 0.0;
        // A shrunk node with no edges means the support graph is disconnected; this is reported as
        // an error, not as a cut of value 0.
        if (first->adj == nullptr || second->adj == nullptr) {
            fprintf(stderr, "Disconnected graph\n");
            rc = 1;
            goto CLEANUP;
        }
        // The side is asked for only when a best cut is kept or a callback may need it.
        rc = KScut_mincut_st(sncount, secount, selist, sx, 0, 1, &value,
                             (cut != nullptr || cb != nullptr) ? &side : nullptr, &sidecount);
        if (rc) {
            fprintf(stderr, "KScut_mincut_st failed\n");
            goto CLEANUP;
        }
        if (value < best) {
            best = value;
            if (cut != nullptr) {
                rc = expand_side(&G, side, sidecount, &nodes, &nodecount);
                if (rc) goto CLEANUP;
                // The previous best set is dropped; nodes is cleared so CLEANUP does not free the
                // array *cut now owns.
                KSutil_free_if(*cut);
                *cut = nodes;
                *cutcount = nodecount;
                nodes = nullptr;
            }
        }
        // The test is strict here, while sets met during shrinking may equal the cutoff.
        if (value < cutoff && cb != nullptr) {
            rc = expand_side(&G, side, sidecount, &nodes, &nodecount);
            if (rc) goto CLEANUP;
            rc = doit_fn(value, nodecount, nodes, user_data);
            // The array is freed right after the call, so doit_fn must not keep the pointer.
            KSutil_free_bytes(nodes);
            nodes = nullptr;
            if (rc) {
                fprintf(stderr, "doit_fn failed\n");
                goto CLEANUP;
            }
        }
        KSutil_free_if(side);
        side = nullptr;

        // Once their s-t minimum is known, any smaller cut cannot separate these two nodes, so
        // merging them loses none.
        shrink_merge_nodes(&G, first, second);
        // The merged node, then its neighbours in reverse adjacency order, so that the pass
        // looks only where the merge changed something.
        {
            // Each queued node's qnext is cleared as it is appended, so stale links from an
            // earlier pass cannot extend the queue past tail.
            first->qnext = nullptr;
            shrink_node *tail = first;
            shrink_edge *e = first->adj;
            while (e != nullptr && e->next != nullptr) e = e->next;
            for (; e != nullptr; e = e->prev) {
                e->end->qnext = nullptr;
                tail->qnext = e->end;
                tail = e->end;
            }
        }
        int merges = 0;
        rc = KScut_SRK_identify_pr_edges(&G, &best, &merges, first, kShrinkEps, cb, cut, cutcount);
        if (rc) {
            fprintf(stderr, "KScut_SRK_identify_pr_edges failed\n");
            goto CLEANUP;
        }

        // Merging changed the node and edge counts, so the old export is freed and the graph
        // exported again for the next round.
        KSutil_free_if(selist);
        KSutil_free_if(sx);
        selist = nullptr;
        sx = nullptr;
        rc = grab_edges(&G, &sncount, &secount, &selist, &sx, nullptr);
        if (rc) {
            fprintf(stderr, "grab edges failed in shrink_ones\n");
            goto CLEANUP;
        }
    }

    if (minval != nullptr) *minval = best;
    // The set is flipped only if it holds more than half the nodes: with ncount 7, a set of 4
    // becomes its 3-node complement, while with ncount 6 a set of 3 is kept.
    if (cut != nullptr && *cut != nullptr && *cutcount > ncount / 2) {
        rc = flip_the_cut(ncount, cut, cutcount);
        if (rc) fprintf(stderr, "flip_the_cut failed\n");
    }

CLEANUP:
    KScut_SRK_graph_release(&G);
    KSutil_free_if(selist);
    KSutil_free_if(sx);
    KSutil_free_if(side);
    KSutil_free_if(nodes);
    KSutil_free_if(cb);
    // On any failure, including a failed flip, a partial result is freed so *cut is null and
    // *cutcount is 0.
    if (rc && cut != nullptr) {
        KSutil_free_if(*cut);
        *cut = nullptr;
        *cutcount = 0;
    }
    return rc;
}

int KScut_violated_cuts(int ncount, int ecount, const int *elist, const double *x, double cutoff,
                        int (*doit_fn)(double, int, int *, void *), void *user_data)
{
    int rc = mincut_work(ncount, ecount, elist, x, nullptr, nullptr, nullptr, cutoff, doit_fn, user_data);
    if (rc) fprintf(stderr, "mincut_work failed\n");
    return rc;
}
