// The LP-guided greedy tour and its Lin-Kernighan improvement.

#include "solver/edgegen/x_greedy_tour.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/edge_list.h"
#include "solver/base/util/sort.h"
#include "solver/base/util/stopwatch.h"
#include "solver/edgegen/edgegen.h"
#include "solver/tours/linkern/linkern.h"

namespace {

// The value a length holds until a tour is found.
constexpr double X_TOUR_NO_LENGTH = 1e30;

// Joins the paths that end at a and b by the edge {a, b}; other_end then names the new path's
// far ends (a node on no path has -1).
void path_end_join(int a, int b, int *other_end)
{
    // Each path end stores its opposite end, so the new path runs from a's far end to b's far end.
    // Example: path 0-1-2 (other_end[0]=2, other_end[2]=0) joined at 2 to lone node 5 gives
    // far_a=0 and far_b=5, so other_end[0]=5 and other_end[5]=0. Node 2 keeps a stale entry, but
    // it now has degree 2 and is never asked again.
    const int far_b = other_end[b] == -1 ? b : other_end[b];
    const int far_a = other_end[a] == -1 ? a : other_end[a];
    other_end[far_a] = far_b;
    other_end[far_b] = far_a;
}

}  // namespace

// Works in three phases: a greedy choice from the LP edges, then joining leftover fragments into
// one Hamiltonian path, then closing that path. The chosen edges are turned into a node order only
// at the end.
int KStsp_x_greedy_tour(datagroup *dat, int ncount, int ecount, const int *elist, const double *x, int *outcycle,
                        double *val, int silent)
{
    int rc = 0;
    int *perm = nullptr;
    char *degree = nullptr;
    int *other_end = nullptr;
    int *chosen = nullptr;
    int count = 0;
    int yes = 0;
    double len = 0.0;
    const double start = KSutil_now_seconds();

    *val = X_TOUR_NO_LENGTH;
    if (!silent) {
        printf("KStsp_x_greedy_tour ...\n");
        fflush(stdout);
    }
    if (dat == nullptr) {
        fprintf(stderr, "no dat in KStsp_x_greedy_tour\n");
        return 1;
    }
    // perm gets at least one int so that an empty edge list still allocates. chosen holds the two
    // ends of each of the ncount tour edges.
    perm = static_cast<int *>(KSutil_alloc_bytes((ecount > 0 ? ecount : 1) * sizeof(int)));
    degree = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    other_end = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    chosen = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(ncount) * sizeof(int)));
    if (perm == nullptr || degree == nullptr || other_end == nullptr || chosen == nullptr) {
        fprintf(stderr, "out of memory in KStsp_x_greedy_tour\n");
        rc = 1;
        goto CLEANUP;
    }
    // degree counts the chosen edges at each node (0 to 2). other_end is -1 until the node ends a
    // path.
    for (int i = 0; i < ncount; i++) {
        degree[i] = 0;
        other_end[i] = -1;
    }

    for (int e = 0; e < ecount; e++) perm[e] = e;
    // After the sort, perm is ordered by increasing x, so walking it from the top takes the edges
    // by decreasing x.
    KSutil_sort_perm_by_double(perm, x, ecount);
    for (int t = ecount - 1; t >= 0; t--) {
        const int a = elist[2 * perm[t]];
        const int b = elist[2 * perm[t] + 1];
        // other_end[a] == b means a and b end the same path, so the edge would close a cycle short
        // of a full tour. For a node of degree 0, other_end is -1, so this test never rejects it.
        if (a != b && degree[a] < 2 && degree[b] < 2 && other_end[a] != b) {
            len += KSutil_dat_edgelen(a, b, dat);
            degree[a]++;
            degree[b]++;
            path_end_join(a, b, other_end);
            chosen[2 * count] = a;
            chosen[2 * count + 1] = b;
            count++;
        }
    }
    if (!silent) {
        printf("%d edges in x-tour\n", count);
        fflush(stdout);
    }

    // Paths and lone nodes left over are joined in increasing node order.
    while (count < ncount - 1) {
        // Each pass restarts from node 0 and links the first node of degree below 2 to the next
        // later such node that does not end j's own path. Example with four nodes and chosen edges
        // {0,1} and {2,3}: j = 0, k = 1 is skipped as 0's other end, and k = 2 is taken, leaving
        // path 1-0-2-3.
        int j = 0;
        while (degree[j] == 2) j++;
        int k = j + 1;
        while (degree[k] == 2 || k == other_end[j]) k++;
        len += KSutil_dat_edgelen(j, k, dat);
        degree[j]++;
        degree[k]++;
        path_end_join(j, k, other_end);
        chosen[2 * count] = j;
        chosen[2 * count + 1] = k;
        count++;
    }
    {
        // With ncount - 1 edges, one Hamiltonian path remains, and its two ends are the only nodes
        // of degree 1; the edge between them closes the tour. In the example above these are nodes
        // 1 and 3.
        int first = -1;
        int second = -1;
        for (int i = 0; i < ncount; i++) {
            if (degree[i] != 1) continue;
            if (first == -1)
                first = i;
            else if (second == -1)
                second = i;
        }
        if (first != -1 && second != -1) {
            len += KSutil_dat_edgelen(first, second, dat);
            chosen[2 * count] = first;
            chosen[2 * count + 1] = second;
            count++;
        }
    }
    if (!silent) {
        printf("tour length: %.2f (%.2f seconds)\n", len, KSutil_now_seconds() - start);
        fflush(stdout);
    }
    *val = len;

    // Any other count means the tour was not completed, so no cycle is built and rc is 1. *val has
    // already been set to the length found.
    if (count != ncount) {
        fprintf(stderr, "x-tour has an error\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KSutil_edge_to_cycle(ncount, chosen, &yes, outcycle)) {
        fprintf(stderr, "KSutil_edge_to_cycle failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // A zero yes from the conversion is taken to mean the edge set is not one tour.
    if (!yes) {
        fprintf(stderr, "x-tour has an error\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    if (perm != nullptr) KSutil_free_bytes(perm);
    if (degree != nullptr) KSutil_free_bytes(degree);
    if (other_end != nullptr) KSutil_free_bytes(other_end);
    if (chosen != nullptr) KSutil_free_bytes(chosen);
    return rc;
}

// Takes the greedy tour as the start and builds its own candidate edges for Lin-Kernighan.
// KSlinkern_tour then writes the final tour and length.
int KStsp_x_greedy_tour_lk(datagroup *dat, int ncount, int ecount, const int *elist, const double *x, int *outcycle,
                           double *val, int silent, random_state *rstate)
{
    int rc = 0;
    int *start_tour = nullptr;
    int *lk_elist = nullptr;
    int lk_ecount = 0;
    double start_len = 0.0;
    KSedgegen_plan plan;

    *val = X_TOUR_NO_LENGTH;
    if (dat == nullptr) {
        fprintf(stderr, "no dat in KStsp_x_greedy_tour_lk\n");
        return 1;
    }
    start_tour = static_cast<int *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(int)));
    if (start_tour == nullptr) {
        fprintf(stderr, "out of memory in KStsp_x_greedy_tour_lk\n");
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_x_greedy_tour(dat, ncount, ecount, elist, x, start_tour, &start_len, silent)) {
        fprintf(stderr, "KStsp_x_greedy_tour failed\n");
        rc = 1;
        goto CLEANUP;
    }
    KSedgegen_plan_init(&plan);
    // The plan asks only for the quadrant 2-nearest edges, without node weights, as the
    // Lin-Kernighan candidate set.
    plan.quad_k = 2;
    if (KSedgegen_edges(&plan, ncount, dat, nullptr, &lk_ecount, &lk_elist, silent, rstate)) {
        fprintf(stderr, "KSedgegen_edges failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Kick count example: 600 nodes get 300 kicks and 5000 nodes get 500. The greedy length in
    // start_len is not used further.
    if (KSlinkern_tour(ncount, dat, lk_ecount, lk_elist, ncount, ncount <= 1000 ? ncount / 2 : 500, start_tour,
                       outcycle, val, 1, 0.0, 0.0, nullptr, LK_KICK_GEOMETRIC, rstate)) {
        fprintf(stderr, "KSlinkern_tour failed\n");
        rc = 1;
        goto CLEANUP;
    }

CLEANUP:
    // lk_elist was allocated by KSedgegen_edges and is freed here on every path, success included.
    if (start_tour != nullptr) KSutil_free_bytes(start_tour);
    if (lk_elist != nullptr) KSutil_free_bytes(lk_elist);
    return rc;
}
