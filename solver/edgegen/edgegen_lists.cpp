// Generators that add edge lists: random edges, nearest and quadrant-nearest neighbours,
// Delaunay edges, matching Lin-Kernighan and the spanning tree.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/edge_list.h"
#include "solver/base/util/stopwatch.h"
#include "solver/edgegen/edgegen_work.h"
#include "solver/tours/delaunay.h"
#include "solver/tours/kdtree/kdtour.h"
#include "solver/tours/mlinkern.h"

namespace {

// Puts a generator's edge list into the table ("put_list_in_table failed") and reports
// "<what> added N edges" since before and start.
int list_into_table(edgegen_work *w, int ecount, const int *elist, const char *what, int before, double start)
{
    // Edges already in the table are skipped, so the reported count can be smaller than ecount.
    if (put_list_in_table(ecount, elist, w->table)) {
        fprintf(stderr, "put_list_in_table failed\n");
        return 1;
    }
    edgegen_report(w, "%s added %d edges (%.2f seconds)\n", what, w->table->edge_count - before,
                   KSutil_now_seconds() - start);
    return 0;
}

}  // namespace

int call_random_edge(edgegen_work *w, int count)
{
    int rc = 0;
    int *elist = nullptr;
    int *elen = nullptr;
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    // Draws count random edges. Their lengths in elen are not used here, only freed.
    if (KSutil_genedgelist(w->ncount, count, &elist, &elen, w->dat, 0, w->rstate)) {
        fprintf(stderr, "KSutil_genedgelist failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (list_into_table(w, count, elist, "Random", before, start)) {
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (elen != nullptr) KSutil_free_bytes(elen);
    return rc;
}

int call_nearest(edgegen_work *w, int k)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    // Uses the call's node weights.
    if (work_nearest(w, k, w->weights, true, &ecount, &elist)) {
        fprintf(stderr, "work_nearest failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (list_into_table(w, ecount, elist, "Nearest", before, start)) {
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    return rc;
}

int call_quadnearest(edgegen_work *w, int k)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    if (work_quadnearest(w, k, &ecount, &elist)) {
        fprintf(stderr, "work_quadnearest failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (list_into_table(w, ecount, elist, "Quad Nearest", before, start)) {
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    return rc;
}

int call_delaunay(edgegen_work *w)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    // Only EUC_2D and CEIL_2D get a triangulation. Other norms print a notice and return 0, so the
    // plan goes on.
    if (w->norm != EUC_2D_NORM && w->norm != CEIL_2D_NORM) {
        printf("No Delaunay triangulation with norm %d\n", w->norm);
        fflush(stdout);
        return 0;
    }
    if (delaunay(w->ncount, w->dat, 1, &ecount, &elist)) {
        fprintf(stderr, "delaunay failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (list_into_table(w, ecount, elist, "Delaunay Triangulation", before, start)) {
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    return rc;
}

int call_mlinkern(edgegen_work *w, int iterations)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    // Uses the shared tree w->kt. run_generators calls this only on kd-tree norms, after
    // need_tree.
    if (mlinkern(w->ncount, w->dat, 1, &ecount, &elist, &w->kt, iterations, w->rstate)) {
        fprintf(stderr, "mlinkern failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (list_into_table(w, ecount, elist, "Matching LinKer", before, start)) {
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    return rc;
}

int call_spanning_tree(edgegen_work *w)
{
    int rc = 0;
    int *tree = nullptr;
    double len = 0.0;
    const int before = w->table->edge_count;
    const double start = KSutil_now_seconds();

    // Norm classes without a kd-tree add no edges and return 0, so this is not a failure.
    if (w->norm_class != EDGEGEN_KD) {
        edgegen_report(w, w->norm_class == EDGEGEN_X ? "No X_NORM spanning tree\n" : "No JUNK_NORM spanning tree\n");
        return 0;
    }
    // 2 * ncount ints, enough for the ncount - 1 edges of a spanning tree.
    tree = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(w->ncount) * sizeof(int)));
    if (tree == nullptr) {
        fprintf(stderr, "Out of memory in call_spanning_tree\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSkdtree_prim_spanningtree(&w->kt, w->ncount, w->dat, w->weights, tree, &len, w->rstate)) {
        fprintf(stderr, "KSkdtree_prim_spanningtree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // A tree on ncount nodes has ncount - 1 edges. For 5 nodes that is 4 edges, 8 ints.
    if (put_list_in_table(w->ncount - 1, tree, w->table)) {
        fprintf(stderr, "put_list_in_table failed\n");
        rc = 1;
        goto CLEANUP;
    }
    edgegen_report(w, "Spanning tree: %.0f, added %d edges (%.2f seconds)\n", len, w->table->edge_count - before,
                   KSutil_now_seconds() - start);

CLEANUP:
    if (tree != nullptr) KSutil_free_bytes(tree);
    return rc;
}
