#include "solver/cuts/heldkarp_small.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// Bounds are kept in lengths times 32, so that penalties can move in steps finer than a unit.
const int64_t kScale = 32;
const int kMaxNodes = 100;
const int kMaxLength = 32768;
const int64_t kPenaltyCap = 2097152;
// Taken first by Prim and by node 0, below every reduced cost that the penalty cap allows.
const int64_t kFixedKey = -2147483647;
const int64_t kNoKey = INT64_MAX;
// The bound of a node whose 1-tree cannot be built.
const int64_t kInfeasible = INT64_MAX;
// Penalties are capped only from above; where an overestimated target would drive them down
// without end, stopping the ascent keeps every sum exact (any penalties give a valid bound).
// Both limits lie far beyond what 32-bit penalties and steps could have held.
const int64_t kPenaltyFloor = -(int64_t(1) << 40);
const double kMaxStep = 1125899906842624.0;  // 2^50
const int kTraceDepth = 74;

enum bound_result { BOUND_DONE, BOUND_TOUR, BOUND_CUTOFF };

struct hk_search {
    int ncount;                /* nodes */
    int ecount;                /* edges */
    const int *elist;          /* 2 ends per edge */
    const int *len;            /* unscaled length per edge */
    int64_t *cost;             /* length times 32 per edge */
    int *row0;                 /* entry of (0, v) per v: 0 absent, e + 1 free, -(e + 1) fixed */
    int *mat;                  /* entries of (u, v) for u, v >= 1, (ncount - 1)^2, symmetric */
    int64_t *pi;               /* node penalties */
    char *fixed;               /* 1 per edge fixed into the tour by branching */
    int *fixdeg;               /* fixed edges per node */
    int *tree;                 /* the last 1-tree: ncount edges */
    int *besttour;             /* edges of the best tour accepted */
    int *remaining;            /* Prim's nodes still outside the tree */
    int64_t *key;              /* Prim's cheapest connection per node */
    int *pred;                 /* Prim's edge of that connection per node */
    int *deg;                  /* degree per node in the 1-tree */
    int64_t upper;             /* only tours shorter than this count (unscaled) */
    int found;                 /* a tour was accepted */
    int anytour;               /* stop including once a tour was accepted */
    int nodecount;             /* search nodes entered */
    int nodelimit;             /* search nodes allowed, negative: no limit */
    int silent;                /* 0 trace, 1 tours and count, 2 nothing */
};

void search_free(hk_search *S)
{
    KSutil_free_if(S->cost);
    KSutil_free_if(S->row0);
    KSutil_free_if(S->mat);
    KSutil_free_if(S->pi);
    KSutil_free_if(S->fixed);
    KSutil_free_if(S->fixdeg);
    KSutil_free_if(S->tree);
    KSutil_free_if(S->besttour);
    KSutil_free_if(S->remaining);
    KSutil_free_if(S->key);
    KSutil_free_if(S->pred);
    KSutil_free_if(S->deg);
}

int *entry_slot(hk_search *S, int u, int v)
{
    if (u == 0) return &S->row0[v];
    if (v == 0) return &S->row0[u];
    return &S->mat[(u - 1) * (S->ncount - 1) + (v - 1)];
}

int entry(const hk_search *S, int u, int v)
{
    return *entry_slot(const_cast<hk_search *>(S), u, v);
}

void set_entry(hk_search *S, int e, int value)
{
    int u = S->elist[2 * e], v = S->elist[2 * e + 1];
    *entry_slot(S, u, v) = value;
    *entry_slot(S, v, u) = value;
}

int64_t reduced_cost(const hk_search *S, int e)
{
    return S->cost[e] - S->pi[S->elist[2 * e]] - S->pi[S->elist[2 * e + 1]];
}

// Ceiling of a / 32 for either sign.
int64_t unscale_up(int64_t a)
{
    int64_t q = a / kScale;
    if (q * kScale < a) q++;
    return q;
}

void initial_penalties(hk_search *S)
{
    for (int v = 0; v < S->ncount; v++) {
        S->pi[v] = 0;
        S->key[v] = kNoKey;
    }
    for (int e = 0; e < S->ecount; e++) {
        int u = S->elist[2 * e], v = S->elist[2 * e + 1];
        if (u == v) continue;
        if (S->cost[e] < S->key[u]) S->key[u] = S->cost[e];
        if (S->cost[e] < S->key[v]) S->key[v] = S->cost[e];
    }
    for (int v = 0; v < S->ncount; v++)
        if (S->key[v] != kNoKey) S->pi[v] = S->key[v] / 2;
}

// Minimum spanning tree of nodes 1 .. ncount - 1 on reduced costs, fixed edges first, into
// tree[0 .. ncount - 3]. Returns 0, or 1 when no tree holds every fixed edge.
int hk_prim_tree(hk_search *S)
{
    const int n = S->ncount;
    if (n < 2) return 0;
    int count = 0;
    for (int v = 2; v < n; v++) {
        S->remaining[count++] = v;
        S->key[v] = kNoKey;
        S->pred[v] = -1;
    }
    int cur = 1;
    int t = 0;
    while (count > 0) {
        for (int j = 0; j < count; j++) {
            int v = S->remaining[j];
            int ent = entry(S, cur, v);
            if (ent == 0) continue;
            if (ent < 0) {
                if (S->key[v] == kFixedKey) return 1;
                S->key[v] = kFixedKey;
                S->pred[v] = -ent - 1;
            } else {
                int64_t r = reduced_cost(S, ent - 1);
                if (r < S->key[v]) {
                    S->key[v] = r;
                    S->pred[v] = ent - 1;
                }
            }
        }
        int best = -1;
        int64_t bestkey = kNoKey;
        for (int j = count - 1; j >= 0; j--) {
            if (S->key[S->remaining[j]] < bestkey) {
                bestkey = S->key[S->remaining[j]];
                best = j;
            }
        }
        if (best < 0) return 1;
        cur = S->remaining[best];
        S->tree[t++] = S->pred[cur];
        S->remaining[best] = S->remaining[--count];
    }
    return 0;
}

// The minimum 1-tree: Prim's tree plus node 0's two cheapest edges. Returns 0, or 1 when
// infeasible.
int hk_one_tree(hk_search *S)
{
    const int n = S->ncount;
    if (hk_prim_tree(S)) return 1;
    int nfixed = 0;
    int b1 = -1, b2 = -1;
    int64_t k1 = kNoKey, k2 = kNoKey;
    for (int v = 1; v < n; v++) {
        int ent = S->row0[v];
        if (ent == 0) continue;
        int e;
        int64_t k;
        if (ent < 0) {
            if (++nfixed > 2) return 1;
            e = -ent - 1;
            k = kFixedKey;
        } else {
            e = ent - 1;
            k = reduced_cost(S, e);
        }
        if (k < k1) {
            b2 = b1;
            k2 = k1;
            b1 = e;
            k1 = k;
        } else if (k < k2) {
            b2 = e;
            k2 = k;
        }
    }
    if (b2 < 0) return 1;
    S->tree[n - 2] = b1;
    S->tree[n - 1] = b2;
    return 0;
}

int64_t penalty_sum(const hk_search *S)
{
    int64_t P = 0;
    for (int v = 0; v < S->ncount; v++) P += S->pi[v];
    return P;
}

// Subgradient ascent on the penalties. BOUND_DONE with *bound (unscaled, rounded up),
// BOUND_TOUR with the 1-tree a tour of length *tourlen, or BOUND_CUTOFF when infeasible.
bound_result hk_lower_bound(hk_search *S, int iterlimit, double factor, int64_t *bound, int64_t *tourlen)
{
    const int n = S->ncount;
    double s = 2.0;
    int64_t best = -2147483647;
    int64_t P = penalty_sum(S);
    int iter = 0;

    for (;;) {
        if (hk_one_tree(S)) {
            *bound = kInfeasible;
            return BOUND_CUTOFF;
        }
        int64_t h = 2 * P;
        for (int i = 0; i < n; i++) h += reduced_cost(S, S->tree[i]);
        if (h > best) best = h;
        if (h > kScale * (S->upper - 1)) break;

        for (int v = 0; v < n; v++) S->deg[v] = 0;
        for (int i = 0; i < n; i++) {
            S->deg[S->elist[2 * S->tree[i]]]++;
            S->deg[S->elist[2 * S->tree[i] + 1]]++;
        }
        int64_t sq = 0;
        for (int v = 1; v < n; v++) sq += static_cast<int64_t>(2 - S->deg[v]) * (2 - S->deg[v]);
        if (sq == 0) {
            int64_t total = 0;
            for (int i = 0; i < n; i++) total += S->len[S->tree[i]];
            *tourlen = total;
            return BOUND_TOUR;
        }

        if (++iter >= iterlimit) break;
        double d = s * static_cast<double>(kScale * S->upper - h) / static_cast<double>(sq);
        if (!(d < kMaxStep)) break;
        int64_t k = static_cast<int64_t>(d);
        if (k < 2) break;
        s *= factor;
        bool sound = true;
        for (int v = 1; v < n && sound; v++)
            if (S->pi[v] + (2 - S->deg[v]) * k < kPenaltyFloor) sound = false;
        if (!sound) break;
        for (int v = 1; v < n; v++) {
            S->pi[v] += (2 - S->deg[v]) * k;
            if (S->pi[v] > kPenaltyCap) S->pi[v] = kPenaltyCap;
        }
        P = penalty_sum(S);
    }
    *bound = unscale_up(best);
    return BOUND_DONE;
}

void trace(const hk_search *S, int depth, const char *text)
{
    if (S->silent == 0 && depth <= kTraceDepth) {
        fputs(text, stdout);
        fflush(stdout);
    }
}

void hk_branch(hk_search *S, int depth)
{
    S->nodecount++;
    if (S->nodelimit >= 0 && S->nodelimit < S->nodecount) return;

    int64_t bound = 0, tourlen = 0;
    bound_result res = hk_lower_bound(S, depth == 0 ? 1000 : 10, depth == 0 ? 0.99 : 0.9, &bound, &tourlen);
    if (res == BOUND_TOUR) {
        for (int i = 0; i < S->ncount; i++) S->besttour[i] = S->tree[i];
        S->found = 1;
        S->upper = tourlen;
        if (S->silent < 2) {
            printf("Tour found: %d\n", static_cast<int>(tourlen));
            fflush(stdout);
        }
        return;
    }
    if (res == BOUND_CUTOFF || bound >= S->upper) return;

    int e = -1;
    int64_t ebest = kNoKey;
    for (int i = 0; i < S->ncount; i++) {
        int f = S->tree[i];
        if (S->fixed[f]) continue;
        int64_t r = reduced_cost(S, f);
        if (r < ebest) {
            ebest = r;
            e = f;
        }
    }
    if (e < 0) return;
    int u = S->elist[2 * e], v = S->elist[2 * e + 1];

    set_entry(S, e, 0);
    trace(S, depth, "0");
    hk_branch(S, depth + 1);
    trace(S, depth, "\b \b");

    if (!(S->found && S->anytour) && S->fixdeg[u] < 2 && S->fixdeg[v] < 2) {
        S->fixed[e] = 1;
        S->fixdeg[u]++;
        S->fixdeg[v]++;
        set_entry(S, e, -(e + 1));
        trace(S, depth, "1");
        hk_branch(S, depth + 1);
        trace(S, depth, "\b \b");
        S->fixed[e] = 0;
        S->fixdeg[u]--;
        S->fixdeg[v]--;
    }
    set_entry(S, e, e + 1);
}

}  // namespace

int KSheldkarp_small_elist(int ncount, int ecount, const int *elist, const int *elen, const double *upbound,
                           double *optval, int *foundtour, int anytour, int *tour_elist, int nodelimit, int silent)
{
    int rc = 0;
    hk_search S = {};

    *foundtour = 0;
    if (ncount > kMaxNodes) {
        fprintf(stderr, "too many nodes\n");
        return -1;
    }
    if (ncount < 1 || ecount < 0) {
        fprintf(stderr, "bad graph: %d nodes, %d edges\n", ncount, ecount);
        return -1;
    }
    for (int e = 0; e < ecount; e++) {
        if (elen[e] > kMaxLength || elen[e] < -kMaxLength) {
            fprintf(stderr, "edge too long\n");
            return -1;
        }
        int u = elist[2 * e], v = elist[2 * e + 1];
        if (u < 0 || u >= ncount || v < 0 || v >= ncount) {
            fprintf(stderr, "edge %d has an end outside the nodes\n", e);
            return -1;
        }
    }
    if (upbound != nullptr && std::isnan(*upbound)) {
        fprintf(stderr, "upper bound is not a number\n");
        return -1;
    }

    S.ncount = ncount;
    S.ecount = ecount;
    S.elist = elist;
    S.len = elen;
    S.anytour = anytour;
    S.nodelimit = nodelimit;
    S.silent = silent;
    if (upbound == nullptr) {
        S.upper = static_cast<int64_t>(ncount) * kMaxLength + 1;
    } else {
        double b = std::trunc(*upbound);
        S.upper = b >= INT_MAX ? INT_MAX : b <= INT_MIN ? INT_MIN : static_cast<int64_t>(b);
    }

    S.cost = KSutil_alloc_array_nonzero<int64_t>(ecount);
    S.row0 = KSutil_alloc_array_nonzero<int>(ncount);
    S.mat = KSutil_alloc_array_nonzero<int>((ncount - 1) * (ncount - 1));
    S.pi = KSutil_alloc_array_nonzero<int64_t>(ncount);
    S.fixed = KSutil_alloc_array_nonzero<char>(ecount);
    S.fixdeg = KSutil_alloc_array_nonzero<int>(ncount);
    S.tree = KSutil_alloc_array_nonzero<int>(ncount);
    S.besttour = KSutil_alloc_array_nonzero<int>(ncount);
    S.remaining = KSutil_alloc_array_nonzero<int>(ncount);
    S.key = KSutil_alloc_array_nonzero<int64_t>(ncount);
    S.pred = KSutil_alloc_array_nonzero<int>(ncount);
    S.deg = KSutil_alloc_array_nonzero<int>(ncount);
    if (S.cost == nullptr || S.row0 == nullptr || S.mat == nullptr || S.pi == nullptr || S.fixed == nullptr ||
        S.fixdeg == nullptr || S.tree == nullptr || S.besttour == nullptr || S.remaining == nullptr ||
        S.key == nullptr || S.pred == nullptr || S.deg == nullptr) {
        fprintf(stderr, "out of memory in tiny_heldkarp\n");
        rc = -1;
        goto CLEANUP;
    }

    for (int v = 0; v < ncount; v++) {
        S.row0[v] = 0;
        S.fixdeg[v] = 0;
    }
    for (int i = 0; i < (ncount - 1) * (ncount - 1); i++) S.mat[i] = 0;
    for (int e = 0; e < ecount; e++) {
        S.cost[e] = kScale * elen[e];
        S.fixed[e] = 0;
        if (elist[2 * e] != elist[2 * e + 1]) set_entry(&S, e, e + 1);
    }
    initial_penalties(&S);

    hk_branch(&S, 0);
    if (silent < 2) {
        printf("BBnodes: %d\n", S.nodecount);
        fflush(stdout);
    }
    if (nodelimit < 0 || nodelimit >= S.nodecount)
        *optval = static_cast<double>(S.upper);
    else
        rc = 1;
    *foundtour = S.found;
    if (tour_elist != nullptr && S.found) {
        for (int i = 0; i < ncount; i++) {
            tour_elist[2 * i] = elist[2 * S.besttour[i]];
            tour_elist[2 * i + 1] = elist[2 * S.besttour[i] + 1];
        }
    }

CLEANUP:
    search_free(&S);
    return rc;
}
