/*
 * Splits the support graph into connected components. build_graph first turns the edge list into
 * per-node neighbour slices, keeping only edges whose x is large enough. An explicit-stack
 * depth-first search then labels each unlabelled node's component, and a counting sort writes the
 * nodes out component by component. The stack array serves twice: first as the search stack, then
 * as the per-component write cursors. On any failure every array is released and the outputs are
 * reset to empty.
 */
#include "solver/cuts/connect_components.h"
#include "solver/cuts/support_adjacency.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// Edges whose x is at most this are treated as absent from the support graph.
const double kSupportEps = 1e-10;

// Per node a slice of one shared neighbour array, its degree and its component (0: none yet).
struct comp_graph {
    int *adjspace;             /* all neighbour slices */
    int *start;                /* first slot of each node's slice */
    int *degree;               /* neighbours of each node */
    int *comp;                 /* component number, 0 while unlabelled */
};

void comp_graph_free(comp_graph *g)
{
    KSutil_free_if(g->adjspace);
    KSutil_free_if(g->start);
    KSutil_free_if(g->degree);
    KSutil_free_if(g->comp);
    // Nulling the pointers makes a second release harmless: a failed build_graph releases g
    // itself, and the caller's cleanup then releases it again.
    g->adjspace = g->start = g->degree = g->comp = nullptr;
}

bool kept(const double *x, int e)
{
    // With no x, every edge is kept.
    return x == nullptr || x[e] > kSupportEps;
}

int build_graph(comp_graph *g, int ncount, int ecount, const int *elist, const double *x)
{
    long long slots = 0;
    // Set before any allocation can fail, so the release on the OOM path meets a null pointer
    // rather than an uninitialised one.
    g->adjspace = nullptr;
    g->start = KSutil_alloc_array_nonzero<int>(ncount);
    g->degree = KSutil_alloc_array_nonzero<int>(ncount);
    g->comp = KSutil_alloc_array_nonzero<int>(ncount);
    if (g->start == nullptr || g->degree == nullptr || g->comp == nullptr) goto OOM;
    // Degrees start at 0 for the adjacency builder to fill, and comp 0 marks every node unlabelled
    // for the search below.
    for (int i = 0; i < ncount; i++) {
        g->degree[i] = 0;
        g->comp[i] = 0;
    }
    if (KScut_support_adjacency(ncount, ecount, elist, [x](int e) { return kept(x, e); }, g->start, g->degree,
                                &g->adjspace, &slots))
        goto OOM;
    return 0;

OOM:
    fprintf(stderr, "out of memory in build_graph\n");
    comp_graph_free(g);
    return 1;
}

}  // namespace

int KScut_connect_components(int ncount, int ecount, const int *elist, const double *x, int *ncomp,
                             int **compscount, int **comps)
{
    int rc = 0;
    int *stack = nullptr;
    int *counts = nullptr;
    comp_graph g = {nullptr, nullptr, nullptr, nullptr};

    *ncomp = 0;
    *compscount = nullptr;
    *comps = nullptr;
    if (ncount < 0 || ecount < 0) {
        fprintf(stderr, "Bad counts in KScut_connect_components: %d nodes, %d edges\n", ncount, ecount);
        return 1;
    }
    // An edge list from outside is checked before it indexes anything.
    for (int e = 0; e < ecount; e++) {
        int u = elist[2 * e], v = elist[2 * e + 1];
        if (u < 0 || u >= ncount || v < 0 || v >= ncount) {
            fprintf(stderr, "Edge list in wrong format: Edge %d = [%d, %d]\n", e, u, v);
            return 1;
        }
    }

    *comps = KSutil_alloc_array_nonzero<int>(ncount);
    if (*comps == nullptr) {
        fprintf(stderr, "out of memory in KScut_connect_components\n");
        rc = 1;
        goto CLEANUP;
    }
    if (build_graph(&g, ncount, ecount, elist, x)) {
        fprintf(stderr, "build_graph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    stack = KSutil_alloc_array_nonzero<int>(ncount);
    if (stack == nullptr) {
        fprintf(stderr, "out of memory in KScut_connect_components\n");
        rc = 1;
        goto CLEANUP;
    }

    for (int i = 0; i < ncount; i++) {
        if (g.comp[i] != 0) continue;
        // A new label starts at the first unlabelled node in increasing node order, so components
        // are numbered by their smallest node.
        int label = ++(*ncomp);
        int top = 0;
        // Nodes are labelled when pushed, not when popped, so each node enters the stack at most
        // once and ncount slots suffice.
        g.comp[i] = label;
        stack[top++] = i;
        while (top > 0) {
            int u = stack[--top];
            for (int k = g.start[u]; k < g.start[u] + g.degree[u]; k++) {
                int v = g.adjspace[k];
                if (g.comp[v] == 0) {
                    g.comp[v] = label;
                    stack[top++] = v;
                }
            }
        }
    }

    counts = KSutil_alloc_array_nonzero<int>(*ncomp);
    if (counts == nullptr) {
        fprintf(stderr, "out of memory in KScut_connect_components\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int k = 0; k < *ncomp; k++) counts[k] = 0;
    // Labels run from 1, hence the -1 when indexing counts.
    for (int i = 0; i < ncount; i++) counts[g.comp[i] - 1]++;
    // Prefix sums give each component's first position; stack is free again and holds them.
    {
        int pos = 0;
        for (int k = 0; k < *ncomp; k++) {
            stack[k] = pos;
            pos += counts[k];
        }
    }
    // Nodes are placed in increasing order, so each component stays sorted. For example, 5 nodes
    // with edges 0-2 and 3-4 give labels 1,2,1,3,3, counts 2,1,2, first positions 0,2,3 and comps
    // 0,2,1,3,4.
    for (int i = 0; i < ncount; i++) (*comps)[stack[g.comp[i] - 1]++] = i;
    *compscount = counts;
    // Ownership of counts passes to the caller, so the cleanup must not free it.
    counts = nullptr;

CLEANUP:
    comp_graph_free(&g);
    KSutil_free_if(stack);
    KSutil_free_if(counts);
    // On failure *comps is released as well, so the caller never receives a partial result.
    if (rc) {
        KSutil_free_if(*comps);
        *comps = nullptr;
        *compscount = nullptr;
        *ncomp = 0;
    }
    return rc;
}
