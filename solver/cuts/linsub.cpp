/*
 * Finds segments of a node order with small cut value by sweeping the start a downwards over a
 * heap-indexed tree of per-position values. low_edges lists the edges by their smaller end
 * position. When the sweep reaches a, the edges whose low end is a are subtracted at their high
 * end, and position a gets its +1 only after a is handled. At each a, the prefix sum up to an end
 * b is therefore (b - a) - x(E([a, b])), and each tree node's minprefix holds the least such sum
 * over the allowed ends below it. KScut_linsub reads the root for one best end per start;
 * KScut_linsub_allcuts descends the tree to list every end within the bound.
 */
#include "solver/cuts/linsub.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"

namespace {

// Added to the minimum prefix of a position that may not end a segment, so that it never wins.
const double kNoEnd = 1e20;

// A leaf's minimum prefix before any value is added: 0 for a real position that may end a segment.
// It is kNoEnd for a position that may not end one and for padding leaves at or beyond poscount,
// so such leaves never pass a bound or win a minimum.
double leaf_minprefix(int p, int poscount, const int *posmark)
{
    return (p < poscount && (posmark[p] & KScut_LINSUB_END)) ? 0.0 : kNoEnd;
}

// Combines the two children of inner node i. A prefix ending in the right child first passes the
// whole left child, so the left sum is added to it. Example: left sum 2 and left minprefix -1,
// with right minprefix -4, gives min(-1, 2 - 4) = -2.
void recompute(psh *P, int i)
{
    double left = P->minprefix[2 * i];
    double right = P->sum[2 * i] + P->minprefix[2 * i + 1];
    P->sum[i] = P->sum[2 * i] + P->sum[2 * i + 1];
    P->minprefix[i] = left <= right ? left : right;
}

// The edges ordered by the smaller of their two end positions, as (low, high, x).
struct low_edges {
    int *low;                  /* smaller end position */
    int *high;                 /* larger end position */
    double *x;                 /* x of the edge */
};

// Resets the pointers to null after freeing, so the record reads as empty again.
void low_edges_free(low_edges *L)
{
    KSutil_free_if(L->low);
    KSutil_free_if(L->high);
    KSutil_free_if(L->x);
    L->low = L->high = nullptr;
    L->x = nullptr;
}

// pos null: positions are node numbers. Returns 0, or 1 with nothing allocated.
int low_edges_build(low_edges *L, int ecount, const int *elist, const double *x, const int *pos)
{
    int rc = 0;
    int *key = KSutil_alloc_array_nonzero<int>(ecount);
    int *perm = KSutil_alloc_array_nonzero<int>(ecount);
    L->low = KSutil_alloc_array_nonzero<int>(ecount);
    L->high = KSutil_alloc_array_nonzero<int>(ecount);
    L->x = KSutil_alloc_array_nonzero<double>(ecount);
    if (key == nullptr || perm == nullptr || L->low == nullptr || L->high == nullptr || L->x == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int e = 0; e < ecount; e++) {
        int u = elist[2 * e], v = elist[2 * e + 1];
        if (pos != nullptr) {
            u = pos[u];
            v = pos[v];
        }
        key[e] = u < v ? u : v;
        perm[e] = e;
    }
    // Sorts perm so that key rises along it. The sweeps consume L from its end and depend on low
    // being in ascending order.
    KSutil_sort_perm_by_int(perm, key, ecount);
    for (int i = 0; i < ecount; i++) {
        int e = perm[i];
        int u = elist[2 * e], v = elist[2 * e + 1];
        if (pos != nullptr) {
            u = pos[u];
            v = pos[v];
        }
        L->low[i] = u < v ? u : v;
        L->high[i] = u < v ? v : u;
        L->x[i] = x[e];
    }

CLEANUP:
    KSutil_free_if(key);
    KSutil_free_if(perm);
    // On failure all three arrays of L are released as well, matching the promise that nothing
    // stays allocated.
    if (rc) low_edges_free(L);
    return rc;
}

// Calls the callback for every allowed end below node i (of width positions) whose prefix,
// counted from base, is at most bound, left to right.
int psh_enum_work(const psh *P, int i, int width, double base, int a, double bound, void *data,
                  int (*cut_callback)(double, int, int, void *))
{
    int rc = 0;
    if (i >= P->leafcount) {
        int b = i - P->leafcount;
        // base + sum[i] is the prefix up to b. Positions below a still hold 0, so counting from
        // position 0 gives the same sum as counting from a. A leaf is entered only when this sum
        // is at most bound, so the value passed on is at most cutoff.
        rc = cut_callback(2.0 * (base + P->sum[i] + 1.0), a, b, data);
        if (rc) fprintf(stderr, "cut_callback failed\n");
        return rc;
    }
    width /= 2;
    int left = 2 * i;
    // Node j of width w covers positions from j * w - leafcount onward. For example, with
    // leafcount 8 the root has width 8, and its left child 2, of width 4, starts at 2 * 4 - 8 = 0.
    int first = left * width - P->leafcount;   // first position below the left child
    int last = first + width - 1;
    // The left child is skipped when it holds only padding, only positions below a, or no allowed
    // end within bound. Every entered node ends at or after a: the root does, and a right child
    // shares its parent's last position. So no leaf below a is ever reported.
    if (first < P->poscount && last >= a && base + P->minprefix[left] <= bound) {
        rc = psh_enum_work(P, left, width, base, a, bound, data, cut_callback);
        if (rc) return rc;
    }
    // The right child's prefixes start after the whole left child, hence base + sum[left].
    // Visiting left before right reports the ends in increasing order.
    if (last + 1 < P->poscount && base + P->sum[left] + P->minprefix[left + 1] <= bound)
        rc = psh_enum_work(P, left + 1, width, base + P->sum[left], a, bound, data, cut_callback);
    return rc;
}

}  // namespace

int psh_init(psh *P, int poscount, const int *posmark)
{
    // Smallest power of two at least poscount. For example, poscount 5 gives 8, and poscount 0 or
    // 1 gives 1.
    int leafcount = 1;
    while (leafcount < poscount) leafcount *= 2;
    P->leafcount = leafcount;
    P->poscount = poscount;
    P->sum = KSutil_alloc_array_nonzero<double>(2 * leafcount);
    P->minprefix = KSutil_alloc_array_nonzero<double>(2 * leafcount);
    if (P->sum == nullptr || P->minprefix == nullptr) {
        psh_free(P);
        return 1;
    }
    for (int p = 0; p < leafcount; p++) {
        P->sum[leafcount + p] = 0.0;
        P->minprefix[leafcount + p] = leaf_minprefix(p, poscount, posmark);
    }
    // Runs bottom-up so that each node's children are final when it is combined.
    for (int i = leafcount - 1; i >= 1; i--) recompute(P, i);
    // Slot 0 lies outside the tree; it is zeroed only so that both arrays are fully written.
    P->sum[0] = P->minprefix[0] = 0.0;
    return 0;
}

void psh_free(psh *P)
{
    KSutil_free_if(P->sum);
    KSutil_free_if(P->minprefix);
    P->sum = P->minprefix = nullptr;
    P->leafcount = P->poscount = 0;
}

void psh_add(psh *P, double value, int p)
{
    // The leaf's minprefix moves with its value and so keeps kNoEnd on leaves that may not end.
    // Only the path to the root needs recomputing, which costs O(log leafcount).
    int i = P->leafcount + p;
    P->sum[i] += value;
    P->minprefix[i] += value;
    for (i /= 2; i >= 1; i /= 2) recompute(P, i);
}

int psh_argmin(const psh *P)
{
    int i = 1;
    // At each node the minimum came from the left child exactly when the two minprefix values
    // match, since recompute copies the chosen value. Ties go left, giving the leftmost position.
    // Below a right turn, the descent only compares that child with its own children, which finds
    // the same argmin.
    while (i < P->leafcount) {
        if (P->minprefix[i] != P->minprefix[2 * i])
            i = 2 * i + 1;
        else
            i = 2 * i;
    }
    int p = i - P->leafcount;
    // A padding leaf is reached only when every leaf carries kNoEnd; poscount - 1 is returned
    // then.
    return p < P->poscount ? p : P->poscount - 1;
}

int psh_check(const psh *P, const int *posmark)
{
    for (int p = 0; p < P->leafcount; p++) {
        int i = P->leafcount + p;
        double expect = P->sum[i] + leaf_minprefix(p, P->poscount, posmark);
        if (p >= P->poscount && P->sum[i] != 0.0) {
            fprintf(stderr, "psh check: value %f beyond the positions at leaf %d\n", P->sum[i], p);
            return 1;
        }
        if (P->minprefix[i] != expect) {
            fprintf(stderr, "psh check: leaf %d has minimum prefix %f, not %f\n", p, P->minprefix[i], expect);
            return 1;
        }
    }
    for (int i = P->leafcount - 1; i >= 1; i--) {
        double left = P->minprefix[2 * i];
        double right = P->sum[2 * i] + P->minprefix[2 * i + 1];
        if (P->sum[i] != P->sum[2 * i] + P->sum[2 * i + 1] || P->minprefix[i] != (left <= right ? left : right)) {
            fprintf(stderr, "psh check: inner node %d disagrees with its children\n", i);
            return 1;
        }
    }
    return 0;
}

int KScut_linsub(int ncount, int ecount, const int *endmark, const int *elist, const double *x, double cutoff,
                 void *data, int (*cut_callback)(double, int, int, void *))
{
    int rc = 0;
    psh P = {0, 0, nullptr, nullptr};
    low_edges L = {nullptr, nullptr, nullptr};

    // Here the tree is indexed by node number, with endmark serving as the position marks.
    if (psh_init(&P, ncount, endmark)) return -1;
    if (low_edges_build(&L, ecount, elist, x, nullptr)) {
        fprintf(stderr, "out of memory in KScut_linsub\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        int next = ecount - 1;
        for (int a = ncount - 1; a >= 1; a--) {
            // Takes edges from the top of L while their low end equals a. Because L is sorted by
            // low and a falls, each edge is added once, at its high end, before its start is
            // evaluated. Edges with low end 0 are never added.
            for (; next >= 0 && L.low[next] == a; next--) psh_add(&P, -L.x[next], L.high[next]);
            // The root holds the least (b - a) - x(E([a, b])) over allowed ends b >= a, or 0 from
            // an allowed end below a. For example, b = a + 2 with two inside edges of x 1 gives 2
            // - 2 = 0, so value 2.
            double value = 2.0 * (P.minprefix[1] + 1.0);
            if ((endmark[a] & KScut_LINSUB_START) && cutoff > value) {
                rc = cut_callback(value, a, psh_argmin(&P), data);
                if (rc) {
                    fprintf(stderr, "cut_callback failed\n");
                    goto CLEANUP;
                }
            }
            // Position a gets its +1 only now, so at start a the prefix counts b - a nodes, and
            // the +1 in the value supplies |S|.
            psh_add(&P, 1.0, a);
        }
    }

CLEANUP:
    psh_free(&P);
    low_edges_free(&L);
    return rc;
}

int KScut_linsub_allcuts(int ncount, int ecount, const int *perm, const int *endmark, const int *elist,
                         const double *x, double cutoff, void *data, int (*cut_callback)(double, int, int, void *))
{
    int rc = 0;
    psh P = {0, 0, nullptr, nullptr};
    low_edges L = {nullptr, nullptr, nullptr};
    int *pos = nullptr;
    // posmark is indexed by position: posmark[i] is the mark of the node at position i, and pos
    // inverts perm.
    int *posmark = KSutil_alloc_array_nonzero<int>(ncount);
    if (perm != nullptr) pos = KSutil_alloc_array_nonzero<int>(ncount);
    if (posmark == nullptr || (perm != nullptr && pos == nullptr)) {
        fprintf(stderr, "Out of memory in KScut_linsub_allcuts\n");
        rc = -1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        int node = perm != nullptr ? perm[i] : i;
        posmark[i] = endmark[node];
        if (pos != nullptr) pos[node] = i;
    }

    if (psh_init(&P, ncount, posmark)) {
        fprintf(stderr, "psh_init failed\n");
        rc = -1;
        goto CLEANUP;
    }
    if (low_edges_build(&L, ecount, elist, x, pos)) {
        fprintf(stderr, "out of memory in KScut_linsub_allcuts\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        // The condition 2 (prefix + 1) <= cutoff is the same as prefix <= (cutoff - 2) / 2. For
        // example, cutoff 3 gives bound 0.5.
        const double bound = (cutoff - 2.0) / 2.0;
        int next = ecount - 1;
        for (int a = ncount - 1; a >= 1; a--) {
            for (; next >= 0 && L.low[next] == a; next--) psh_add(&P, -L.x[next], L.high[next]);
            if (posmark[a] & KScut_LINSUB_START) {
                // The descent starts at the root, which spans all leafcount leaves, with nothing
                // counted before it.
                rc = psh_enum_work(&P, 1, P.leafcount, 0.0, a, bound, data, cut_callback);
                if (rc) {
                    fprintf(stderr, "psh_enum_work failed\n");
                    fprintf(stderr, "psh_enum failed\n");
                    goto CLEANUP;
                }
            }
            psh_add(&P, 1.0, a);
        }
    }

CLEANUP:
    psh_free(&P);
    low_edges_free(&L);
    KSutil_free_if(pos);
    KSutil_free_if(posmark);
    return rc;
}
