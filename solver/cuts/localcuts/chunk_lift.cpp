// Lifting a chunk fault to cuts of the whole graph: the degree equations dropped, the
// inequality tilted towards a facet (split when it is none), the fixed edges and missing pairs
// lifted with one oracle call each, and the result written as a sum of clique cuts.
//
// Every value that a tour, x or an update can reach is computed in 64 bits; when one leaves the
// int range the fault is abandoned (no cut, no failure), since a rounded right-hand side would
// make an invalid cut.

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "solver/base/util/allocator.h"
#include "solver/base/util/arith.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/localcuts/chunk_cover.h"
#include "solver/cuts/localcuts/chunk_intmat.h"

namespace {

// LIFT_NODE_LIMIT is the node limit passed to every oracle call. adjust keeps each of mu * w and
// lambda * q within ADJUST_BOUND, so their difference fits an int. Slack below -VIOLATION_EPS
// counts as violated by x.
constexpr int LIFT_NODE_LIMIT = 400;
constexpr int ADJUST_BOUND = 1073741823;
constexpr double VIOLATION_EPS = 0.01;
// An int overflow: this fault gives no cut, and that is no failure.
constexpr int ABANDON = 99;

// The range is symmetric, so -INT_MAX is the lowest value accepted and negating any accepted value
// stays in range.
bool in_int(long long v)
{
    return v >= -INT_MAX && v <= INT_MAX;
}

// Gives the unordered pair {i, j} with i < j the index i + j(j-1)/2 in a triangular array. For 4
// nodes: (0,1) 0, (0,2) 1, (1,2) 2, (0,3) 3, (1,3) 4, (2,3) 5.
int pair_index(int i, int j)
{
    if (i > j) {
        const int t = i;
        i = j;
        j = t;
    }
    return i + j * (j - 1) / 2;
}

// Shares one view of all recorded tight points. degcount is each node's degree summed over the
// points, usecount counts the points using each pair, joinable marks pairs that link two path ends
// of some point, and partner is scratch for paths_add_point.
struct lift_paths {
    int *degcount;
    int *usecount;
    int *joinable;
    int *partner;
    int npoints;
    int n;
};

struct ineq {
    int *coef;
    int rhs;
};

// chunk and m change together: liberate_fixed points both at the complete graph while it runs.
struct lift_ctx {
    KSchunk_graph *chunk;   /* the working copy */
    int m;                  /* its edges */
    KSchunk_intmat mat;
    KSchunk_lift_timing *timer;
    KSchunk_lift_callbacks *cb;
    int *stop;
};

void paths_free(lift_paths *p)
{
    if (p == nullptr) return;
    KSutil_free_if(p->degcount);
    KSutil_free_if(p->usecount);
    KSutil_free_if(p->joinable);
    KSutil_free_if(p->partner);
    KSutil_free_bytes(p);
}

// Sizes the pair arrays at n(n-1)/2 entries, indexed by pair_index, and starts every count at 0.
lift_paths *paths_build(int n)
{
    lift_paths *p = static_cast<lift_paths *>(KSutil_alloc_bytes(sizeof(lift_paths)));
    if (p == nullptr) {
        fprintf(stderr, "Out of memory in paths_build\n");
        return nullptr;
    }
    const int pairs = n * (n - 1) / 2;
    p->n = n;
    p->npoints = 0;
    p->degcount = KSutil_alloc_array_nonzero<int>(n);
    p->usecount = KSutil_alloc_array_nonzero<int>(pairs);
    p->joinable = KSutil_alloc_array_nonzero<int>(pairs);
    p->partner = KSutil_alloc_array_nonzero<int>(n);
    if (p->degcount == nullptr || p->usecount == nullptr || p->joinable == nullptr || p->partner == nullptr) {
        fprintf(stderr, "Out of memory in paths_build\n");
        paths_free(p);
        return nullptr;
    }
    for (int i = 0; i < n; i++) p->degcount[i] = p->partner[i] = 0;
    for (int i = 0; i < pairs; i++) p->usecount[i] = p->joinable[i] = 0;
    return p;
}

// Gives a split branch its own counts, so the points recorded in one branch never reach the other.
lift_paths *paths_copy(const lift_paths *src)
{
    lift_paths *p = paths_build(src->n);
    if (p == nullptr) return nullptr;
    const int pairs = src->n * (src->n - 1) / 2;
    for (int i = 0; i < src->n; i++) {
        p->degcount[i] = src->degcount[i];
        p->partner[i] = src->partner[i];
    }
    for (int i = 0; i < pairs; i++) {
        p->usecount[i] = src->usecount[i];
        p->joinable[i] = src->joinable[i];
    }
    p->npoints = src->npoints;
    return p;
}

// Counts the point's degrees and pair uses, and marks as joinable every pair of path ends that
// the point does not already join.
void paths_add_point(lift_paths *p, const KSchunk_graph *g, const int *point)
{
    // Each node starts as a lone path end that is its own partner.
    for (int i = 0; i < p->n; i++) p->partner[i] = i;
    for (int e = 0; e < g->ecount; e++) {
        if (point[e] == 0) continue;
        const int u = g->end0[e], v = g->end1[e];
        p->degcount[u]++;
        p->degcount[v]++;
        p->usecount[pair_index(u, v)]++;
    }
    // Each edge of the point links two path ends: u and v become -1, meaning interior, and the far
    // ends pu and pv become partners. For the path a-b-c, edge a-b pairs a with b; edge b-c then
    // makes b interior and pairs a with c. This reads each node as having degree at most 2 in the
    // point.
    for (int e = 0; e < g->ecount; e++) {
        if (point[e] == 0) continue;
        const int u = g->end0[e], v = g->end1[e];
        const int pu = p->partner[u], pv = p->partner[v];
        p->partner[u] = -1;
        p->partner[v] = -1;
        if (pu >= 0) p->partner[pu] = pv;
        if (pv >= 0) p->partner[pv] = pu;
    }
    // A pair is joinable when both nodes are path ends, or lone, and not the two ends of the same
    // path.
    for (int j = 1; j < p->n; j++)
        for (int i = 0; i < j; i++)
            if (p->partner[i] != -1 && p->partner[j] != -1 && p->partner[i] != j) p->joinable[pair_index(i, j)] = 1;
    p->npoints++;
}

// Copies the node data: inner, and each node's -1-ended origs list, with a null list copied as
// empty. The ecount edge slots are allocated, but their ends, fixed flags and weights are filled
// by the caller.
KSchunk_graph *chunk_dup(const KSchunk_graph *c, int ecount)
{
    KSchunk_graph *d = KSchunk_graph_alloc(c->ncount, ecount);
    if (d == nullptr) {
        fprintf(stderr, "KSchunk_graph_alloc failed\n");
        return nullptr;
    }
    for (int i = 0; i < c->ncount; i++) {
        d->inner[i] = c->inner[i];
        int len = 0;
        if (c->origs[i] != nullptr)
            while (c->origs[i][len] != -1) len++;
        d->origs[i] = KSutil_alloc_array_nonzero<int>(len + 1);
        if (d->origs[i] == nullptr) {
            fprintf(stderr, "member_dup failed\n");
            KSchunk_graph_free(d);
            return nullptr;
        }
        for (int k = 0; k < len; k++) d->origs[i][k] = c->origs[i][k];
        d->origs[i][len] = -1;
    }
    return d;
}

// q.rhs - q . point, or ABANDON through ok.
long long slack_at(const ineq &q, const int *point, int m, bool *ok)
{
    long long s = 0;
    for (int e = 0; e < m; e++) s += static_cast<long long>(q.coef[e]) * point[e];
    const long long r = q.rhs - s;
    if (!in_int(s) || !in_int(r)) *ok = false;
    return r;
}

// Uses the chunk weights as x; a negative result means x violates q.
double slack_x(const ineq &q, const KSchunk_graph *g)
{
    double s = 0.0;
    for (int e = 0; e < g->ecount; e++) s += q.coef[e] * g->weight[e];
    return q.rhs - s;
}

// The gcd includes |rhs| as well as every coefficient, so the division keeps the inequality
// equivalent. Example: 4x - 2y <= 6 becomes 2x - y <= 3.
void ineq_reduce(ineq *q, int m)
{
    int g = std::abs(q->rhs);
    for (int e = 0; e < m; e++) g = KSutil_gcd(g, q->coef[e]);
    if (g >= 2) {
        for (int e = 0; e < m; e++) q->coef[e] /= g;
        q->rhs /= g;
    }
}

void ineq_copy(ineq *dst, const ineq &src, int m)
{
    for (int e = 0; e < m; e++) dst->coef[e] = src.coef[e];
    dst->rhs = src.rhs;
}

bool ineq_alloc(ineq *q, int m)
{
    q->coef = KSutil_alloc_array_nonzero<int>(m);
    q->rhs = 0;
    return q->coef != nullptr;
}

// Counts the fixed-1 edges at each node, then turns some of them free (-1). The first pass takes
// edges with both ends at count 2, the second edges with one end at count 2, lowering the counts
// as it goes. The call fails if a node still has two or more fixed-1 edges. Example: with the path
// u-v-w fixed, the second pass frees u-v, v drops to 1, and v-w stays fixed.
int fix_paths(KSchunk_graph *g)
{
    int *count = KSutil_alloc_array_nonzero<int>(g->ncount);
    if (count == nullptr) {
        fprintf(stderr, "Out of memory\n");
        return -1;
    }
    for (int i = 0; i < g->ncount; i++) count[i] = 0;
    for (int e = 0; e < g->ecount; e++)
        if (g->fixed[e] == 1) {
            count[g->end0[e]]++;
            count[g->end1[e]]++;
        }
    for (int pass = 0; pass < 2; pass++)
        for (int e = 0; e < g->ecount; e++) {
            if (g->fixed[e] != 1) continue;
            const int a = count[g->end0[e]], b = count[g->end1[e]];
            if (pass == 0 ? (a == 2 && b == 2) : (a == 2 || b == 2)) {
                g->fixed[e] = -1;
                count[g->end0[e]]--;
                count[g->end1[e]]--;
            }
        }
    int rval = 0;
    for (int i = 0; i < g->ncount; i++)
        if (count[i] >= 2) {
            fprintf(stderr, "COULDN'T FIX PATHS\n");
            rval = -1;
            break;
        }
    KSutil_free_bytes(count);
    return rval;
}

// Projects the point onto the free edges, in edge order. This is the column order that the matrix
// was built for and that find_orthovec uses for ref.
int intmat_newpath(lift_ctx *L, const int *point)
{
    int *row = KSutil_alloc_array_nonzero<int>(L->mat.ncols);
    if (row == nullptr) {
        fprintf(stderr, "Out of memory in intmat_newpath\n");
        return 1;
    }
    for (int e = 0, k = 0; e < L->m; e++)
        if (L->chunk->fixed[e] == -1) row[k++] = point[e];
    const int rval = KSchunk_intmat_addrow(&L->mat, row);
    if (rval) fprintf(stderr, "KSchunk_intmat_addrow failed\n");
    KSutil_free_bytes(row);
    return rval;
}

// Keeps the path counts and the matrix rows in step, so both always describe the same set of tight
// points.
int record_point(lift_ctx *L, lift_paths *paths, const int *point)
{
    paths_add_point(paths, L->chunk, point);
    if (intmat_newpath(L, point)) {
        fprintf(stderr, "intmat_newpath failed\n");
        return -1;
    }
    return 0;
}

// Adds A times (x(delta(v)) - 2) for each inner node, with A = max(0, sum of positive coefficients
// - rhs). A free edge gains A for each inner end. A fixed-1 edge's share becomes a constant on the
// right side, along with 2A per inner node. Tours where every inner node has degree 2 keep their
// slack. Example: coefficients (1, -1) with rhs 0 give A = 1. Clearing inner stops the equations
// being added twice.
void liberate_equality(lift_ctx *L, ineq *q, bool *ok)
{
    KSchunk_graph *g = L->chunk;
    KSutil_stopwatch_begin(&L->timer->liberate_equality);
    long long S = 0;
    for (int e = 0; e < L->m; e++)
        if (q->coef[e] > 0) S += q->coef[e];
    const long long A = S - q->rhs > 0 ? S - q->rhs : 0;
    long long rhs = q->rhs;
    for (int e = 0; e < L->m; e++) {
        const int inner_ends = g->inner[g->end0[e]] + g->inner[g->end1[e]];
        if (g->fixed[e] == -1) {
            const long long c = q->coef[e] + inner_ends * A;
            if (!in_int(c)) *ok = false;
            q->coef[e] = static_cast<int>(c);
        } else if (g->fixed[e] == 1) {
            rhs -= inner_ends * A;
        }
    }
    for (int i = 0; i < g->ncount; i++) {
        if (g->inner[i]) rhs += 2 * A;
        g->inner[i] = 0;
    }
    if (!in_int(rhs) || !in_int(A)) *ok = false;
    q->rhs = static_cast<int>(rhs);
    KSutil_stopwatch_end(&L->timer->liberate_equality, 0);
}

// w becomes mu * w - lambda * q with point tight for it.
int adjust(lift_ctx *L, const int *point, const ineq &q, ineq *w)
{
    bool ok = true;
    long long lambda = slack_at(*w, point, L->m, &ok);
    long long mu = slack_at(q, point, L->m, &ok);
    if (!ok) return ABANDON;
    const int g = KSutil_gcd(static_cast<int>(lambda), static_cast<int>(mu));
    if (g > 1) {
        lambda /= g;
        mu /= g;
    }
    const long long wb = mu == 0 ? ADJUST_BOUND : ADJUST_BOUND / std::llabs(mu);
    const long long qb = lambda == 0 ? ADJUST_BOUND : ADJUST_BOUND / std::llabs(lambda);
    bool fits = std::llabs(w->rhs) <= wb && std::llabs(q.rhs) <= qb;
    for (int e = 0; e < L->m && fits; e++) fits = std::llabs(w->coef[e]) <= wb && std::llabs(q.coef[e]) <= qb;
    if (!fits) {
        fprintf(stderr, "overflow in adjust: lambda %d mu %d\n", static_cast<int>(lambda), static_cast<int>(mu));
        return 3;
    }
    for (int e = 0; e < L->m; e++) w->coef[e] = static_cast<int>(mu * w->coef[e] - lambda * q.coef[e]);
    w->rhs = static_cast<int>(mu * w->rhs - lambda * q.rhs);
    ineq_reduce(w, L->m);
    return 0;
}

// Runs the oracle on whichever graph L->chunk holds at the moment, timing it on watch. tilt reads
// 2 as the end of the search and 1 as the node limit.
int lift_oracle(lift_ctx *L, const ineq &w, int *tour, int *value, int bound, stopwatch *watch)
{
    chunk_inequality ci = {w.coef, w.rhs};
    KSutil_stopwatch_begin(watch);
    const int r = KSchunk_oracle(L->chunk, &ci, tour, value, bound, LIFT_NODE_LIMIT, &L->timer->oracle_timing);
    KSutil_stopwatch_end(watch, 0);
    return r;
}

// Tilts d against q from p0: out w (valid, with p tight) and p.
int tilt(lift_ctx *L, const ineq &d, const ineq &q, const int *p0, ineq *w, int *p)
{
    int *T = KSutil_alloc_array_nonzero<int>(L->m);
    if (T == nullptr) {
        fprintf(stderr, "Out of memory in tilt\n");
        return -1;
    }
    ineq_copy(w, d, L->m);
    for (int e = 0; e < L->m; e++) p[e] = p0[e];
    int rval = 0;
    for (;;) {
        const int r = lift_oracle(L, *w, T, nullptr, 1, &L->timer->tilt_oracle);
        if (r == 2) break;
        if (r == 1) {
            fprintf(stderr, "KSchunk_oracle node limit exceeded\n");
            rval = 1;
            break;
        }
        if (r != 0) {
            fprintf(stderr, "KSchunk_oracle failed\n");
            rval = -1;
            break;
        }
        bool ok = true;
        const long long s = slack_at(q, T, L->m, &ok);
        if (!ok) {
            rval = ABANDON;
            break;
        }
        if (s < 0) {
            fprintf(stderr, "ERROR - tilt found point with slack %d\n", static_cast<int>(s));
            rval = -1;
            break;
        }
        for (int e = 0; e < L->m; e++) p[e] = T[e];
        if (s == 0) {
            ineq_copy(w, q, L->m);
            break;
        }
        rval = adjust(L, T, q, w);
        if (rval) {
            if (rval != ABANDON) fprintf(stderr, "adjust failed\n");
            break;
        }
    }
    KSutil_free_bytes(T);
    return rval;
}

// Tilts q toward d starting from the all-zero point. On success the tilt's point is recorded as
// tight and q takes the tilted inequality. ABANDON is passed up without a message.
int strengthen_work(lift_ctx *L, lift_paths *paths, ineq *q, const ineq &d)
{
    KSutil_stopwatch_begin(&L->timer->strengthen_work);
    ineq w = {nullptr, 0};
    int *zero = KSutil_alloc_array_nonzero<int>(L->m), *p = KSutil_alloc_array_nonzero<int>(L->m);
    int rval = -1;
    if (!ineq_alloc(&w, L->m) || zero == nullptr || p == nullptr) {
        fprintf(stderr, "Out of memory in strengthen_work\n");
    } else {
        for (int e = 0; e < L->m; e++) zero[e] = 0;
        rval = tilt(L, d, *q, zero, &w, p);
        if (rval) {
            if (rval != ABANDON) fprintf(stderr, "tilt failed\n");
        } else if (record_point(L, paths, p)) {
            rval = -1;
        } else {
            ineq_copy(q, w, L->m);
        }
    }
    KSutil_free_if(w.coef);
    KSutil_free_if(zero);
    KSutil_free_if(p);
    KSutil_stopwatch_end(&L->timer->strengthen_work, 0);
    return rval;
}

// For each free edge, d is the bound that every recorded point meets with equality: -x_e <= -1
// when all points use the pair, x_e <= 0 when none do. Tilting against it can only end on a point
// that breaks that pattern. With no points yet, both bounds are tried. The edge loop ends at the
// first nonzero result.
int strengthen_edges(lift_ctx *L, lift_paths *paths, ineq *q)
{
    KSutil_stopwatch_begin(&L->timer->strengthen_edges);
    ineq d = {nullptr, 0};
    int rval = 0;
    if (!ineq_alloc(&d, L->m)) {
        fprintf(stderr, "Out of memory in strengthen_edges\n");
        rval = -1;
    }
    for (int e = 0; e < L->m && rval == 0; e++) {
        if (L->chunk->fixed[e] != -1) continue;
        const int pr = pair_index(L->chunk->end0[e], L->chunk->end1[e]);
        for (int k = 0; k < 2 && rval == 0; k++) {
            if (k == 0 ? paths->usecount[pr] != paths->npoints : paths->usecount[pr] != 0) continue;
            for (int f = 0; f < L->m; f++) d.coef[f] = 0;
            d.coef[e] = k == 0 ? -1 : 1;
            d.rhs = k == 0 ? -1 : 0;
            rval = strengthen_work(L, paths, q, d);
            if (rval && rval != ABANDON) fprintf(stderr, "strengthen_work failed\n");
        }
    }
    KSutil_free_if(d.coef);
    KSutil_stopwatch_end(&L->timer->strengthen_edges, 0);
    return rval;
}

// For each node of degree 2 in every recorded point, d is that node's degree equation as -x(free
// edges at v) <= -2 + (fixed-1 edges at v).
int strengthen_equality(lift_ctx *L, lift_paths *paths, ineq *q)
{
    KSutil_stopwatch_begin(&L->timer->strengthen_equality);
    ineq d = {nullptr, 0};
    int rval = 0;
    if (!ineq_alloc(&d, L->m)) {
        fprintf(stderr, "Out of memory in strengthen_equality\n");
        rval = -1;
    }
    const KSchunk_graph *g = L->chunk;
    for (int v = 0; v < g->ncount && rval == 0; v++) {
        if (paths->degcount[v] != 2 * paths->npoints) continue;
        d.rhs = -2;
        for (int e = 0; e < L->m; e++) {
            d.coef[e] = 0;
            if (g->end0[e] != v && g->end1[e] != v) continue;
            if (g->fixed[e] == -1) d.coef[e] = -1;
            if (g->fixed[e] == 1) d.rhs++;
        }
        rval = strengthen_work(L, paths, q, d);
        if (rval && rval != ABANDON) fprintf(stderr, "strengthen_work failed\n");
    }
    KSutil_free_if(d.coef);
    KSutil_stopwatch_end(&L->timer->strengthen_equality, 0);
    return rval;
}

// ---- the clique cover ----

struct facet_node {
    // label and flag are scratch for find_facet_clique. deg counts the entries still in nbr and
    // wt, where wt holds each edge's remaining coefficient.
    int label, flag, deg;
    int *nbr;
    int *wt;
};

void facet_free(facet_node *f, int n)
{
    if (f == nullptr) return;
    for (int i = 0; i < n; i++) {
        KSutil_free_if(f[i].nbr);
        KSutil_free_if(f[i].wt);
    }
    KSutil_free_bytes(f);
}

// Builds adjacency lists from the edges with a nonzero coefficient. The first pass counts degrees
// for the allocations, and the second refills them, using deg as the fill index.
facet_node *build_graph(const KSchunk_graph *g, const int *coef)
{
    facet_node *f = KSutil_alloc_array_nonzero<facet_node>(g->ncount);
    if (f == nullptr) return nullptr;
    for (int i = 0; i < g->ncount; i++) f[i] = {0, 0, 0, nullptr, nullptr};
    for (int e = 0; e < g->ecount; e++)
        if (coef[e] != 0) {
            f[g->end0[e]].deg++;
            f[g->end1[e]].deg++;
        }
    for (int i = 0; i < g->ncount; i++) {
        f[i].nbr = KSutil_alloc_array_nonzero<int>(f[i].deg);
        f[i].wt = KSutil_alloc_array_nonzero<int>(f[i].deg);
        if (f[i].nbr == nullptr || f[i].wt == nullptr) {
            facet_free(f, g->ncount);
            return nullptr;
        }
        f[i].deg = 0;
    }
    for (int e = 0; e < g->ecount; e++) {
        if (coef[e] == 0) continue;
        facet_node &a = f[g->end0[e]], &b = f[g->end1[e]];
        a.nbr[a.deg] = g->end1[e];
        a.wt[a.deg++] = coef[e];
        b.nbr[b.deg] = g->end0[e];
        b.wt[b.deg++] = coef[e];
    }
    return f;
}

// From each unflagged start k, grows a set by scanning k's neighbours in order. A neighbour joins
// when its label shows it is adjacent to every member so far: labels advance with each new member,
// carried only to that member's neighbours. m is the smallest member degree. m == size - 1 means
// some member has no neighbour outside the set, and the largest such set goes to out. Otherwise
// the largest set goes to best_other, and its other members stop being starts. Sets of size 1
// count as none.
int find_facet_clique(facet_node *f, int n, int *out, int *work, int *best_other)
{
    for (int i = 0; i < n; i++) f[i].label = f[i].flag = 0;
    int cur = 0, bc = 0, bo = 0;
    for (int k = 0; k < n; k++) {
        if (f[k].flag) continue;
        cur++;
        f[k].label = cur;
        for (int j = 0; j < f[k].deg; j++) f[f[k].nbr[j]].label = cur;
        int size = 1, m = f[k].deg;
        work[0] = k;
        for (int j = 0; j < f[k].deg; j++) {
            const int u = f[k].nbr[j];
            if (f[u].label != cur) continue;
            work[size++] = u;
            if (f[u].deg < m) m = f[u].deg;
            cur++;
            f[u].label = cur;
            for (int t = 0; t < f[u].deg; t++)
                if (f[f[u].nbr[t]].label == cur - 1) f[f[u].nbr[t]].label = cur;
        }
        if (m == size - 1 && size > bc) {
            bc = size;
            for (int i = 0; i < size; i++) out[i] = work[i];
        } else if (m > size - 1 && size > bo) {
            bo = size;
            for (int i = 0; i < size; i++) best_other[i] = work[i];
            for (int i = 1; i < size; i++) f[work[i]].flag = 1;
        }
    }
    if (bc > 1) return bc;
    if (bo >= 2) {
        for (int i = 0; i < bo; i++) out[i] = best_other[i];
        return bo;
    }
    return bc;
}

// Lowers by 1 the weight of every edge between two members, once in each end's list. An entry that
// reaches 0 is replaced by the last one, and j stays put so the moved entry is still checked.
void clique_subtract(facet_node *f, const int *clique, int size, const int *inclique)
{
    for (int i = 0; i < size; i++) {
        facet_node &a = f[clique[i]];
        for (int j = 0; j < a.deg;) {
            if (!inclique[a.nbr[j]]) {
                j++;
                continue;
            }
            if (--a.wt[j] == 0) {
                a.deg--;
                a.nbr[j] = a.nbr[a.deg];
                a.wt[j] = a.wt[a.deg];
            } else {
                j++;
            }
        }
    }
}

// Returns 0, so a callback that fails abandons only this cut and does not count as a lifting
// failure.
int finish_failed(lift_ctx *L, const char *line)
{
    fprintf(stderr, "%s", line);
    L->cb->abandon_cut(L->cb->u_data);
    return 0;
}

// Each round takes a clique of at least 2 nodes, hands the callback the original graph nodes of
// all its members, adds 2 * size to R, and lowers the weights inside it. R starts at -2 * rhs, so
// rhs -3 and one 3-node clique give R = 12 for finish_cut. A clique of 2 or more lowers at least
// one weight, so the coefficient sum plus 1 bounds the rounds.
int strip_graph(lift_ctx *L, const KSchunk_graph *g, facet_node *f, long long R, long long budget)
{
    const int n = g->ncount;
    int *clique = KSutil_alloc_array_nonzero<int>(n), *work = KSutil_alloc_array_nonzero<int>(n), *other = KSutil_alloc_array_nonzero<int>(n);
    int *inclique = KSutil_alloc_array_nonzero<int>(n);
    int *nodes = nullptr, nodecap = 0;
    int rval = 0;
    if (clique == nullptr || work == nullptr || other == nullptr || inclique == nullptr) {
        rval = -1;
        goto CLEANUP;
    }
    // nodecap is the total of all origs lengths. That is enough because a clique lists each member
    // once.
    for (int i = 0; i < n; i++) {
        inclique[i] = 0;
        int len = 0;
        while (g->origs[i][len] != -1) len++;
        nodecap += len;
    }
    nodes = KSutil_alloc_array_nonzero<int>(nodecap);
    if (nodes == nullptr) {
        rval = -1;
        goto CLEANUP;
    }
    if (L->cb->begin_cut(L->cb->u_data)) {
        rval = finish_failed(L, "callback begin_cut failed\n");
        goto CLEANUP;
    }
    for (; budget > 0; budget--) {
        const int size = find_facet_clique(f, n, clique, work, other);
        if (size <= 1) break;
        int count = 0;
        for (int i = 0; i < size; i++)
            for (int k = 0; g->origs[clique[i]][k] != -1; k++) nodes[count++] = g->origs[clique[i]][k];
        if (L->cb->add_clique(nodes, count, L->cb->u_data)) {
            rval = finish_failed(L, "callback add_clique failed\n");
            goto CLEANUP;
        }
        R += 2 * size;
        for (int i = 0; i < size; i++) inclique[clique[i]] = 1;
        clique_subtract(f, clique, size, inclique);
        for (int i = 0; i < size; i++) inclique[clique[i]] = 0;
    }
    // An R outside int range abandons the cut but still returns 0.
    if (!in_int(R)) {
        L->cb->abandon_cut(L->cb->u_data);
        goto CLEANUP;
    }
    if (L->cb->finish_cut(static_cast<int>(R), L->stop, L->cb->u_data)) {
        rval = finish_failed(L, "callback finish_cut failed\n");
        goto CLEANUP;
    }
CLEANUP:
    KSutil_free_if(clique);
    KSutil_free_if(work);
    KSutil_free_if(other);
    KSutil_free_if(inclique);
    KSutil_free_if(nodes);
    return rval;
}

int collect_facet(lift_ctx *L, const KSchunk_graph *g, const ineq &q)
{
    // An edge of negative coefficient never leaves the facet graph under the clique cover.
    long long budget = 0;
    for (int e = 0; e < g->ecount; e++) {
        // Any negative coefficient gives no cut and returns 0.
        if (q.coef[e] < 0) return 0;
        budget += q.coef[e];
    }
    facet_node *f = build_graph(g, q.coef);
    if (f == nullptr) {
        fprintf(stderr, "build_graph failed\n");
        return -1;
    }
    const int rval = strip_graph(L, g, f, -2LL * q.rhs, budget + 1);
    if (rval) fprintf(stderr, "strip_graph failed\n");
    facet_free(f, g->ncount);
    return rval;
}

// ---- lifting the fixed edges over the complete chunk graph ----

KSchunk_graph *chunk_complete(const KSchunk_graph *c, const ineq &q, ineq *qc)
{
    const int n = c->ncount, pairs = n * (n - 1) / 2;
    KSchunk_graph *g = chunk_dup(c, pairs);
    if (g == nullptr) return nullptr;
    if (!ineq_alloc(qc, pairs)) {
        fprintf(stderr, "Out of memory\n");
        KSchunk_graph_free(g);
        return nullptr;
    }
    for (int j = 1; j < n; j++)
        for (int i = 0; i < j; i++) {
            const int k = pair_index(i, j);
            g->end0[k] = i;
            g->end1[k] = j;
            g->fixed[k] = 0;
            g->weight[k] = 0.0;
            qc->coef[k] = 0;
        }
    for (int e = 0; e < c->ecount; e++) {
        const int k = pair_index(c->end0[e], c->end1[e]);
        g->fixed[k] = c->fixed[e];
        g->weight[k] = c->weight[e];
        qc->coef[k] = q.coef[e];
    }
    qc->rhs = q.rhs;
    return g;
}

// On the complete graph, free edges with coefficient 0 become fixed 0 and joinable. Each fixed-1
// edge (phase 1), then each fixed-0 pair not joinable at coefficient 0 (phase 2), has its value
// flipped, and the exact oracle value gives its coefficient. Example in phase 1: coef 0, rhs 5 and
// value 4 give coef -1 and rhs 4. Every oracle tour is recorded in paths. Afterwards, joinable
// pairs still at 0 become free, and the result goes to the clique cover.
void liberate_fixed(lift_ctx *L, lift_paths *paths, const ineq &q)
{
    KSutil_stopwatch_begin(&L->timer->liberate_fixed);
    ineq qc = {nullptr, 0};
    KSchunk_graph *g = chunk_complete(L->chunk, q, &qc);
    if (g == nullptr) {
        fprintf(stderr, "chunk_complete failed\n");
        KSutil_stopwatch_end(&L->timer->liberate_fixed, 0);
        return;
    }
    const int m = g->ecount;
    int *tour = KSutil_alloc_array_nonzero<int>(m);
    bool ok = tour != nullptr;
    if (!ok) fprintf(stderr, "Out of memory\n");
    for (int e = 0; e < m && ok; e++)
        if (g->fixed[e] == -1 && qc.coef[e] == 0) {
            g->fixed[e] = 0;
            paths->joinable[e] = 1;
        }
    // The oracle runs over the complete graph, so the context's chunk is swapped for it.
    KSchunk_graph *saved = L->chunk;
    L->chunk = g;
    const int savedm = L->m;
    L->m = m;
    for (int phase = 1; phase <= 2 && ok; phase++)
        for (int e = 0; e < m && ok; e++) {
            // A joinable pair may go free unchecked only at coefficient 0: a tight tour joined
            // through it keeps its value then, while a coefficient would go unlifted.
            if (phase == 1 ? g->fixed[e] != 1 : (g->fixed[e] != 0 || (paths->joinable[e] && qc.coef[e] == 0))) continue;
            // r is the right-hand side before this edge, so the change from r to value is exactly
            // this edge's lift.
            const int r = qc.rhs;
            g->fixed[e] = phase == 1 ? 0 : 1;
            int value = 0;
            const int rc = lift_oracle(L, qc, tour, &value, 0, &L->timer->liberate_oracle);
            // Only an exact answer gives a coefficient; a limited search would be a guess.
            if (rc != 0) {
                ok = false;
                break;
            }
            const long long c = phase == 1 ? static_cast<long long>(qc.coef[e]) + value - r
                                           : static_cast<long long>(qc.coef[e]) + r - value;
            if (!in_int(c)) {
                ok = false;
                break;
            }
            qc.coef[e] = static_cast<int>(c);
            if (phase == 1) qc.rhs = value;
            // An edge that lifted to a nonzero coefficient becomes free. One that stays at 0 is
            // dropped from the tour before recording and becomes joinable.
            if (qc.coef[e] != 0) {
                g->fixed[e] = -1;
            } else {
                g->fixed[e] = 0;
                tour[e] = 0;
                paths->joinable[e] = 1;
            }
            paths_add_point(paths, g, tour);
            ineq_reduce(&qc, m);
        }
    L->chunk = saved;
    L->m = savedm;
    if (ok) {
        for (int e = 0; e < m; e++)
            if (g->fixed[e] == 0 && paths->joinable[e]) g->fixed[e] = -1;
        // The pause keeps the clique cover's time out of liberate_fixed's total.
        KSutil_stopwatch_pause(&L->timer->liberate_fixed);
        if (collect_facet(L, g, qc)) fprintf(stderr, "collect_facet failed\n");
        KSutil_stopwatch_continue(&L->timer->liberate_fixed);
    }
    KSutil_free_if(tour);
    KSutil_free_if(qc.coef);
    KSchunk_graph_free(g);
    KSutil_stopwatch_end(&L->timer->liberate_fixed, 0);
}

// ---- decompose ----

int find_orthovec(lift_ctx *L, const ineq &q, ineq *o)
{
    const int nf = L->mat.ncols;
    int *ref = KSutil_alloc_array_nonzero<int>(nf), *coef = KSutil_alloc_array_nonzero<int>(nf);
    int rval = 0, rhs = 0;
    if (ref == nullptr || coef == nullptr) {
        fprintf(stderr, "Out of memory in find_orthovec\n");
        rval = -1;
    } else {
        for (int e = 0, k = 0; e < L->m; e++)
            if (L->chunk->fixed[e] == -1) ref[k++] = q.coef[e];
        rval = KSchunk_intmat_ortho(&L->mat, coef, &rhs, ref);
        if (rval < 0) fprintf(stderr, "KSchunk_intmat_ortho failed\n");
        if (rval == 0) {
            for (int e = 0, k = 0; e < L->m; e++) o->coef[e] = L->chunk->fixed[e] == -1 ? coef[k++] : 0;
            o->rhs = rhs;
        }
    }
    KSutil_free_if(ref);
    KSutil_free_if(coef);
    return rval;
}

int decompose(lift_ctx *L, lift_paths *paths, const ineq &q0);

// The two halves of a split, the more violated first.
// decompose gives back every row it adds; a point of one branch left in the matrix would count
// as tight in the other, and the other's orthogonal vectors would be wrong.
bool rows_restored(const lift_ctx *L, int rows)
{
    if (L->mat.nrows == rows) return true;
    fprintf(stderr, "decompose left %d tight points instead of %d\n", L->mat.nrows, rows);
    return false;
}

// The halves are ordered by slack on x, more negative first, and each is handled only when
// violated by more than VIOLATION_EPS. The first branch uses paths itself and the second uses a
// copy. Each records its tilt point as tight, decomposes, and then drops that row. The second
// branch is skipped once *L->stop is set. A node limit is only logged and ABANDON is skipped.
int split(lift_ctx *L, lift_paths *paths, ineq *p1, int *e1, ineq *p2, int *e2)
{
    double v1 = slack_x(*p1, L->chunk), v2 = slack_x(*p2, L->chunk);
    if (v1 > v2) {
        const ineq ti = *p1;
        *p1 = *p2;
        *p2 = ti;
        int *tp = e1;
        e1 = e2;
        e2 = tp;
        const double tv = v1;
        v1 = v2;
        v2 = tv;
    }
    lift_paths *copy = paths_copy(paths);
    if (copy == nullptr) {
        fprintf(stderr, "paths_copy failed\n");
        return -1;
    }
    int rval = 0;
    for (int k = 0; k < 2 && rval == 0; k++) {
        if (k == 1 && *L->stop) break;
        const double v = k == 0 ? v1 : v2;
        if (!(v < -VIOLATION_EPS)) continue;
        lift_paths *pp = k == 0 ? paths : copy;
        const int rows = L->mat.nrows;
        if (record_point(L, pp, k == 0 ? e1 : e2)) {
            rval = -1;
            break;
        }
        const int r = decompose(L, pp, k == 0 ? *p1 : *p2);
        KSchunk_intmat_droprows(&L->mat, 1);
        // The second branch must see only the points both branches share.
        if (!rows_restored(L, rows)) {
            rval = -1;
            break;
        }
        if (r == 1) {
            fprintf(stderr, "decompose node limit exceeded\n");
        } else if (r == ABANDON) {
            continue;
        } else if (r != 0) {
            fprintf(stderr, "decompose failed\n");
            rval = r;
        }
    }
    paths_free(copy);
    return rval;
}

// Each round seeks a vector o orthogonal to every tight point that is not a multiple of q. If
// there is none, q is treated as a facet and lifted by liberate_fixed. Otherwise a point c not
// tight for q is made tight for o, and q is tilted along -o, then along o. A tilt point tight for
// q is recorded, which raises the rank, and the round repeats. Otherwise the two tilted
// inequalities split q, and each half is decomposed in turn.
int decompose(lift_ctx *L, lift_paths *paths, const ineq &q0)
{
    const int m = L->m;
    int added = 0, rval = 0;
    ineq q = {nullptr, 0}, o = {nullptr, 0}, no = {nullptr, 0}, p1 = {nullptr, 0}, p2 = {nullptr, 0};
    int *c = KSutil_alloc_array_nonzero<int>(m), *e1 = KSutil_alloc_array_nonzero<int>(m), *e2 = KSutil_alloc_array_nonzero<int>(m);
    bool facet = false;
    if (!ineq_alloc(&q, m) || !ineq_alloc(&o, m) || !ineq_alloc(&no, m) || !ineq_alloc(&p1, m) ||
        !ineq_alloc(&p2, m) || c == nullptr || e1 == nullptr || e2 == nullptr) {
        fprintf(stderr, "Out of memory in decompose\n");
        rval = -1;
        goto CLEANUP;
    }
    ineq_copy(&q, q0, m);
    for (;;) {
        const int orc = find_orthovec(L, q, &o);
        if (orc == 1) {
            facet = true;
            break;
        }
        if (orc != 0) {
            fprintf(stderr, "find_orthovec failed\n");
            fprintf(stderr, "ADDING POSSIBLE NON-FACET\n");
            facet = true;
            break;
        }
        // find_nontight
        for (int e = 0; e < m; e++) c[e] = L->chunk->fixed[e] == 1 ? 1 : 0;
        bool ok = true;
        // A tight c cannot serve. Adding one free edge of negative coefficient raises the slack by
        // that coefficient's size: coefficient -2 turns slack 0 into 2.
        if (slack_at(q, c, m, &ok) == 0) {
            int e = 0;
            while (e < m && !(L->chunk->fixed[e] == -1 && q.coef[e] < 0)) e++;
            if (e == m) {
                fprintf(stderr, "WHOA, unable to find nontight\n");
                fprintf(stderr, "find_nontight failed\n");
                rval = -1;
                goto CLEANUP;
            }
            c[e] = 1;
        }
        if (!ok) {
            rval = ABANDON;
            goto CLEANUP;
        }
        int arc = adjust(L, c, q, &o);
        if (arc == ABANDON) {
            rval = ABANDON;
            goto CLEANUP;
        }
        if (arc) {
            fprintf(stderr, "adjust failed\n");
            fprintf(stderr, "ADDING POSSIBLE NON-FACET\n");
            facet = true;
            break;
        }
        for (int e = 0; e < m; e++) no.coef[e] = -o.coef[e];
        no.rhs = -o.rhs;
        int trc = tilt(L, no, q, c, &p1, e1);
        bool tight1 = false, tight2 = false;
        if (trc == 0) {
            // The second tilt runs only when the first tilt's point is not tight for q.
            tight1 = slack_at(q, e1, m, &ok) == 0;
            if (!tight1) {
                trc = tilt(L, o, q, c, &p2, e2);
                if (trc == 0) tight2 = slack_at(q, e2, m, &ok) == 0;
            }
        }
        if (trc == ABANDON || !ok) {
            rval = ABANDON;
            goto CLEANUP;
        }
        if (trc) {
            fprintf(stderr, "tilt failed\n");
            fprintf(stderr, "ADDING POSSIBLE NON-FACET\n");
            facet = true;
            break;
        }
        if (tight1 || tight2) {
            if (record_point(L, paths, tight1 ? e1 : e2)) {
                rval = -1;
                goto CLEANUP;
            }
            added++;
            continue;
        }
        rval = split(L, paths, &p1, e1, &p2, e2);
        goto CLEANUP;
    }
    // This is also reached after a failed step, with the message marking q as possibly not a
    // facet.
    if (facet) {
        KSutil_stopwatch_pause(&L->timer->decompose);
        liberate_fixed(L, paths, q);
        KSutil_stopwatch_continue(&L->timer->decompose);
    }
CLEANUP:
    // Only the rows this call appended are dropped, so the caller sees the matrix as it passed it.
    KSchunk_intmat_droprows(&L->mat, added);
    KSutil_free_if(q.coef);
    KSutil_free_if(o.coef);
    KSutil_free_if(no.coef);
    KSutil_free_if(p1.coef);
    KSutil_free_if(p2.coef);
    KSutil_free_if(c);
    KSutil_free_if(e1);
    KSutil_free_if(e2);
    return rval;
}

} // namespace

// Runs the clique cover on g directly, with no lifting. The context needs only the callbacks and
// the stop flag, so the chunk stays null and the matrix empty.
int KSchunk_collect_facet(const KSchunk_graph *g, const int *coef, int rhs, KSchunk_lift_timing *timer,
                          KSchunk_lift_callbacks *cb, int *stop)
{
    lift_ctx L = {nullptr, g->ecount, {}, timer, cb, stop};
    const ineq q = {const_cast<int *>(coef), rhs};
    return collect_facet(&L, g, q);
}

// Returns 0 at once when x does not violate the fault by more than VIOLATION_EPS. Otherwise it
// works on a copy of the chunk: loose fixed-1 edges are freed, the fault's tight tours are loaded,
// the degree equations are absorbed, edge and degree tilts follow, and decompose runs if x still
// violates q. ABANDON becomes 0. Failure to allocate q returns 1; other failures return -1.
int KSchunk_lift(KSchunk_graph *c, KSchunk_fault *f, KSchunk_lift_timing *timer, KSchunk_lift_callbacks *cb)
{
    KSutil_stopwatch_begin(&timer->all);
    const int m = c->ecount;
    int stop = 0, rval = 0;
    lift_ctx L = {nullptr, m, {}, timer, cb, &stop};
    KSchunk_intmat_init(&L.mat);
    ineq q = {nullptr, 0};
    lift_paths *paths = nullptr;
    bool ok = true;
    {
        const ineq fq = {f->c.coef, f->c.rhs};
        if (slack_x(fq, c) >= -VIOLATION_EPS) goto CLEANUP;
    }
    if (!ineq_alloc(&q, m)) {
        fprintf(stderr, "Out of memory in KSchunk_lift\n");
        rval = 1;
        goto CLEANUP;
    }
    for (int e = 0; e < m; e++) q.coef[e] = f->c.coef[e];
    q.rhs = f->c.rhs;
    paths = paths_build(c->ncount);
    if (paths == nullptr) {
        fprintf(stderr, "paths_build failed\n");
        rval = -1;
        goto CLEANUP;
    }
    L.chunk = chunk_dup(c, m);
    if (L.chunk == nullptr) {
        fprintf(stderr, "chunk_dup failed\n");
        rval = -1;
        goto CLEANUP;
    }
    for (int e = 0; e < m; e++) {
        L.chunk->end0[e] = c->end0[e];
        L.chunk->end1[e] = c->end1[e];
        L.chunk->fixed[e] = c->fixed[e];
        L.chunk->weight[e] = c->weight[e];
    }
    if (fix_paths(L.chunk)) {
        fprintf(stderr, "fix_paths failed\n");
        rval = -1;
        goto CLEANUP;
    }
    {
        int nfree = 0;
        for (int e = 0; e < m; e++) nfree += L.chunk->fixed[e] == -1;
        if (KSchunk_intmat_build(&L.mat, nfree)) {
            fprintf(stderr, "KSchunk_intmat_build failed\n");
            fprintf(stderr, "load_initial_sols failed\n");
            rval = -1;
            goto CLEANUP;
        }
        for (int t = 0; t < f->ntight; t++) {
            // Tight tours are stored one after another, m entries each. Only those with zero slack
            // for q are recorded.
            const int *T = f->tight + static_cast<size_t>(t) * m;
            if (slack_at(q, T, m, &ok) != 0) continue;
            if (record_point(&L, paths, T)) {
                fprintf(stderr, "load_initial_sols failed\n");
                rval = -1;
                goto CLEANUP;
            }
        }
    }
    // An overflow while checking the tight tours ends the lift with no cut and rc 0.
    if (!ok) goto CLEANUP;
    liberate_equality(&L, &q, &ok);
    if (!ok) goto CLEANUP;
    if (slack_x(q, L.chunk) < -VIOLATION_EPS) {
        rval = strengthen_edges(&L, paths, &q);
        if (rval == 0) {
            rval = strengthen_equality(&L, paths, &q);
            if (rval && rval != ABANDON) fprintf(stderr, "strengthen_equality failed\n");
        } else if (rval != ABANDON) {
            fprintf(stderr, "strengthen_edges failed\n");
        }
        // decompose runs only when both tilt steps succeeded and x still violates q.
        if (rval == 0 && slack_x(q, L.chunk) < -VIOLATION_EPS) {
            KSutil_stopwatch_begin(&timer->decompose);
            const int rows = L.mat.nrows;
            rval = decompose(&L, paths, q);
            // A decompose that did not give back every row it added is reported as a failure, even
            // when it returned 0.
            if (!rows_restored(&L, rows)) rval = -1;
            KSutil_stopwatch_end(&timer->decompose, 0);
            if (rval && rval != ABANDON) fprintf(stderr, "decompose failed\n");
        }
        if (rval == ABANDON) rval = 0;
    }
CLEANUP:
    KSutil_stopwatch_end(&timer->all, 0);
    KSchunk_intmat_free(&L.mat);
    paths_free(paths);
    KSchunk_graph_free(L.chunk);
    KSutil_free_if(q.coef);
    return rval;
}
