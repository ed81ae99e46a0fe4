// The tiny branch and bound over dense pair records.

#include "solver/cuts/localcuts/tiny_bnb.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "solver/base/util/allocator.h"

namespace {

// A missing cost in the lower bound.
constexpr int TBNB_NO_COST = INT_MAX;
// The node limit meant by a negative argument.
constexpr int TBNB_DEFAULT_LIMIT = 1073741824;
// The best value when no bound is given.
constexpr double TBNB_NO_BOUND = 1e30;
// Graphs of up to this many nodes (the chunks of the local cuts) keep their records on the
// stack, about 12 kB: the oracle asks many small searches, each one otherwise three heap blocks.
constexpr int TBNB_STACK_NODES = 16;

struct tbnb_pair {
    int next;                  /* next free pair of the row (its other node), -1 at the end */
    int prev;                  /* previous free pair of the row, -1 at the head */
    int cost;                  /* length times the sense; 0 for a pair that is no edge */
    int lower;                 /* lower bound; 0 for a pair that is no edge */
    int upper;                 /* upper bound; 0 for a pair that is no edge */
    int fixed;                 /* fixed value, -1 while free */
    int best;                  /* value in the best tour saved, above the diagonal; unset until one is */
};

// Each row keeps a summary of its free pairs for the bound and the branching choice. A pair
// that comes back updates it; a pair that leaves makes it stale only when it was one of the
// pairs the summary names, and a stale part is taken again from the row when it is next read.
struct tbnb_node {
    int capacity;              /* largest degree still reachable */
    int degree;                /* smallest degree already held */
    int partner;               /* far end of the node's path of positive edges; 0 when it reaches node 0 */
    tbnb_pair *row;            /* the pairs with every node */
    int head;                  /* first free pair of the row, -1 when none */
    bool lowvalid;             /* first, second (and at node 0 negsum, negatives) are current */
    bool farvalid;             /* far and farcost are current */
    long long first;           /* smallest cost of a free pair (NO_COST without one) */
    long long second;          /* next smallest, a pair that may take 2 counted twice; at node 0 the
                                  smallest absolute cost */
    long long negsum;          /* node 0: sum of the negative costs of its free pairs */
    int negatives;             /* node 0: how many of its free pairs have a negative cost */
    int far;                   /* free pair away from node 0 of largest absolute cost, the first on
                                  ties; -1 without one */
    int farcost;               /* its absolute cost, -1 without one */
};

struct tbnb_undo {
    int v;                     /* first node of the fixed pair (node 0 when it is one) */
    int w;                     /* second node */
    int p;                     /* partner of v before the fix */
    int q;                     /* partner of w before the fix */
};

struct tbnb_state {
    int ncount;                /* nodes */
    tbnb_node *nodes;          /* node records */
    tbnb_pair *pairspace;      /* the n rows back to back */
    tbnb_undo *undo;           /* undo stack of n * n records */
    int nundo;                 /* records in use */
    double cost;               /* objective of the fixed pairs */
    double best;               /* objective of the best tour, or the starting bound */
    int nodecount;             /* search nodes so far */
    int nodelimit;             /* most search nodes */
    bool owned;                /* nodes, pairspace and undo are heap blocks of this state */
};

// Both run for every fix and its undo; kept inline, a call costs more than their bodies.
[[gnu::always_inline]] inline void unlink_pair(tbnb_state *s, int v, int w)
{
    tbnb_node *nv = &s->nodes[v];
    tbnb_pair *pr = &nv->row[w];
    if (pr->prev == -1)
        nv->head = pr->next;
    else
        nv->row[pr->prev].next = pr->next;
    if (pr->next != -1) nv->row[pr->next].prev = pr->prev;

    const int c = pr->cost;
    if (v == 0) {
        if (nv->lowvalid) {
            if (std::llabs(c) <= nv->second) {
                nv->lowvalid = false;
            } else if (c < 0) {
                nv->negsum -= c;
                nv->negatives--;
            }
        }
        return;
    }
    if (nv->lowvalid && c <= nv->second) nv->lowvalid = false;
    if (nv->farvalid && w == nv->far) nv->farvalid = false;
}

// Puts the pair back where it was: its own links were kept while it was out.
[[gnu::always_inline]] inline void relink_pair(tbnb_state *s, int v, int w)
{
    tbnb_node *nv = &s->nodes[v];
    tbnb_pair *pr = &nv->row[w];
    if (pr->prev == -1)
        nv->head = w;
    else
        nv->row[pr->prev].next = w;
    if (pr->next != -1) nv->row[pr->next].prev = w;

    const int c = pr->cost;
    if (v == 0) {
        if (nv->lowvalid) {
            if (c < 0) {
                nv->negsum += c;
                nv->negatives++;
            }
            if (std::llabs(c) < nv->second) nv->second = std::llabs(c);
        }
        return;
    }
    if (nv->lowvalid) {
        // The two smallest of the row's costs, a pair that may take 2 entering twice.
        if (c < nv->first) {
            nv->second = pr->upper - pr->lower > 1 ? c : nv->first;
            nv->first = c;
        } else if (c < nv->second) {
            nv->second = c;
        }
    }
    if (nv->farvalid && w != 0) {
        const int a = std::abs(c);
        if (a > nv->farcost || (a == nv->farcost && w < nv->far)) {
            nv->farcost = a;
            nv->far = w;
        }
    }
}

bool propagate(tbnb_state *s, int v);

// Fixes the pair (v, w) at value a, with the consequences; false when that cannot be.
bool fix_pair(tbnb_state *s, int v, int w, int a)
{
    if (w == 0) {
        w = v;
        v = 0;
    }
    tbnb_node *nv = &s->nodes[v];
    tbnb_node *nw = &s->nodes[w];
    tbnb_pair *pr = &nv->row[w];
    if (pr->fixed != -1) return pr->fixed == a;
    const int l = pr->lower;
    const int u = pr->upper;
    if (v != 0 && nv->degree - l + a > 2) return false;
    if (nw->degree - l + a > 2) return false;
    if (nv->capacity - u + a < 2) return false;
    if (nw->capacity - u + a < 2) return false;
    if (a >= 1 && v != 0 && nv->partner == w) return false;

    nv->degree += a - l;
    nw->degree += a - l;
    nv->capacity += a - u;
    nw->capacity += a - u;
    const int p = nv->partner;
    const int q = nw->partner;
    if (a >= 1) {
        if (p != 0) s->nodes[p].partner = q;
        if (q != 0) s->nodes[q].partner = p;
    }
    unlink_pair(s, v, w);
    unlink_pair(s, w, v);
    pr->fixed = a;
    nw->row[v].fixed = a;
    s->cost += static_cast<double>(a) * pr->cost;
    s->undo[s->nundo].v = v;
    s->undo[s->nundo].w = w;
    s->undo[s->nundo].p = p;
    s->undo[s->nundo].q = q;
    s->nundo++;

    // The edge that would close the joined path into a cycle avoiding node 0.
    if (a >= 1 && p != 0 && q != 0 && !(p == v && q == w)) {
        if (!fix_pair(s, p, q, 0)) return false;
    }
    propagate(s, v);
    propagate(s, w);
    return true;
}

bool propagate(tbnb_state *s, int v)
{
    tbnb_node *nv = &s->nodes[v];
    if (nv->capacity < 2) return false;
    if (v != 0 && nv->degree > 2) return false;
    if (nv->degree < 2 && nv->capacity == 2) {
        int j;
        while ((j = nv->head) != -1)
            if (!fix_pair(s, v, j, nv->row[j].upper)) return false;
    }
    if (nv->head != -1 && nv->row[nv->head].next == -1) {
        const int j = nv->head;
        const tbnb_pair *pr = &nv->row[j];
        if (v == 0) {
            if (nv->degree % 2 == 1) return fix_pair(s, v, j, pr->lower + 1);
            if (pr->upper - pr->lower == 1) return fix_pair(s, v, j, pr->lower);
            return true;
        }
        if (!fix_pair(s, v, j, 2 - nv->degree)) return false;
    }
    if (v != 0 && nv->degree == 2) {
        int j;
        while ((j = nv->head) != -1)
            if (!fix_pair(s, v, j, nv->row[j].lower)) return false;
    }
    return true;
}

void undo_to(tbnb_state *s, int height)
{
    while (s->nundo > height) {
        const tbnb_undo *u = &s->undo[--s->nundo];
        tbnb_node *nv = &s->nodes[u->v];
        tbnb_node *nw = &s->nodes[u->w];
        tbnb_pair *pr = &nv->row[u->w];
        const int a = pr->fixed;
        nv->degree += pr->lower - a;
        nw->degree += pr->lower - a;
        nv->capacity += pr->upper - a;
        nw->capacity += pr->upper - a;
        if (a >= 1) {
            if (u->v != 0) nv->partner = u->p;
            if (u->w != 0) nw->partner = u->q;
            if (u->p != 0 && u->p != u->v) s->nodes[u->p].partner = u->v;
            if (u->q != 0 && u->q != u->w) s->nodes[u->q].partner = u->w;
        }
        relink_pair(s, u->v, u->w);
        relink_pair(s, u->w, u->v);
        pr->fixed = -1;
        nw->row[u->v].fixed = -1;
        s->cost -= static_cast<double>(a) * pr->cost;
    }
}

// Takes the bound's part of a row's summary from its free pairs.
void refresh_low(tbnb_state *s, int v)
{
    tbnb_node *nv = &s->nodes[v];
    nv->lowvalid = true;
    if (v == 0) {
        long long negsum = 0;
        int negatives = 0;
        long long smallest = TBNB_NO_COST;
        for (int j = nv->head; j != -1; j = nv->row[j].next) {
            const int c = nv->row[j].cost;
            if (c < 0) {
                negsum += c;
                negatives++;
            }
            if (std::llabs(c) < smallest) smallest = std::llabs(c);
        }
        nv->negsum = negsum;
        nv->negatives = negatives;
        nv->second = smallest;
        return;
    }
    long long first = TBNB_NO_COST;
    long long second = TBNB_NO_COST;
    for (int j = nv->head; j != -1; j = nv->row[j].next) {
        const tbnb_pair *pr = &nv->row[j];
        if (pr->cost < first) {
            // A pair that may take value 2 fills both places.
            second = pr->upper - pr->lower > 1 ? pr->cost : first;
            first = pr->cost;
        } else if (pr->cost < second) {
            second = pr->cost;
        }
    }
    nv->first = first;
    nv->second = second;
}

// Takes the branching part of a row's summary from its free pairs.
void refresh_far(tbnb_state *s, int v)
{
    tbnb_node *nv = &s->nodes[v];
    nv->farvalid = true;
    int far = -1;
    int farcost = -1;
    for (int j = nv->head; j != -1; j = nv->row[j].next) {
        if (j == 0) continue;
        const int c = std::abs(nv->row[j].cost);
        if (c > farcost) {
            farcost = c;
            far = j;
        }
    }
    nv->far = far;
    nv->farcost = farcost;
}

// The ceiling of half the sum of each node's cheapest ways to reach its degree. Every term is
// an integer well inside a double's exact range, so node 0's negative costs may enter as one
// sum.
double lower_bound(tbnb_state *s)
{
    tbnb_node *n0 = &s->nodes[0];
    if (!n0->lowvalid) refresh_low(s, 0);
    double sum = static_cast<double>(n0->negsum);
    if ((n0->degree + n0->negatives) % 2 == 1) sum += static_cast<double>(n0->second);
    for (int v = 1; v < s->ncount; v++) {
        tbnb_node *nv = &s->nodes[v];
        if (nv->degree >= 2) continue;
        if (!nv->lowvalid) refresh_low(s, v);
        sum += static_cast<double>(nv->first);
        if (nv->degree == 0) sum += static_cast<double>(nv->second);
    }
    return std::ceil(sum / 2.0);
}

// The free pair with the largest absolute cost away from node 0 (the first in row order on
// ties), else at node 0; false at a leaf.
bool branch_pair(tbnb_state *s, int *bv, int *bw)
{
    int best = -1;
    for (int v = 1; v < s->ncount; v++) {
        tbnb_node *nv = &s->nodes[v];
        if (!nv->farvalid) refresh_far(s, v);
        if (nv->farcost > best) {
            best = nv->farcost;
            *bv = v;
            *bw = nv->far;
        }
    }
    if (best >= 0) return true;
    const tbnb_node *n0 = &s->nodes[0];
    for (int j = n0->head; j != -1; j = n0->row[j].next) {
        const int c = std::abs(n0->row[j].cost);
        if (c > best) {
            best = c;
            *bv = 0;
            *bw = j;
        }
    }
    return best >= 0;
}

// Depth first; the depth is bounded by the number of pairs, each level fixing at least one.
void search(tbnb_state *s)
{
    s->nodecount++;
    if (s->nodecount >= s->nodelimit) return;
    const double lb = lower_bound(s);
    if (lb + s->cost >= s->best) return;
    int v = 0;
    int w = 0;
    if (!branch_pair(s, &v, &w)) {
        if (lb + s->cost < s->best) {
            s->best = s->cost;
            // A pair's two records agree; the tour is read from the one above the diagonal.
            for (int i = 0; i < s->ncount; i++)
                for (int j = i + 1; j < s->ncount; j++) s->nodes[i].row[j].best = s->nodes[i].row[j].fixed;
        }
        return;
    }
    const int height = s->nundo;
    const tbnb_pair *pr = &s->nodes[v].row[w];
    const int lo = pr->lower;
    const int hi = pr->upper;
    if (pr->cost > 0) {
        for (int a = lo; a <= hi; a++) {
            if (fix_pair(s, v, w, a)) search(s);
            undo_to(s, height);
        }
    } else {
        for (int a = hi; a >= lo; a--) {
            if (fix_pair(s, v, w, a)) search(s);
            undo_to(s, height);
        }
    }
}

// Input the search's lower bound and cycle test are not sound for.
bool refused_edge(int a, int b, int len, int lo, int up, int objsense)
{
    if (a != 0 && b != 0) return up > 1;
    return up > 1 && up > lo && static_cast<long long>(len) * objsense < 0;
}

// Sets up the records, in the state's own blocks when it has them (a small graph) and in heap
// blocks otherwise; 0, 1 for no memory, 2 when the bounds admit no tour.
int setup(tbnb_state *s, int ncount, int ecount, const int *elist, const int *elen, const int *lower,
          const int *upper, int objsense)
{
    const size_t n = static_cast<size_t>(ncount);
    if (s->nodes == nullptr) {
        s->owned = true;
        s->nodes = static_cast<tbnb_node *>(KSutil_alloc_bytes(n * sizeof(tbnb_node)));
        s->pairspace = static_cast<tbnb_pair *>(KSutil_alloc_bytes(n * n * sizeof(tbnb_pair)));
        s->undo = static_cast<tbnb_undo *>(KSutil_alloc_bytes(n * n * sizeof(tbnb_undo)));
        if (s->nodes == nullptr || s->pairspace == nullptr || s->undo == nullptr) return 1;
    }
    // Every pair starts as no edge, fixed at 0; the links of the free pairs are set by the row
    // pass below, and best is written with the first tour, before anything reads it.
    for (int v = 0; v < ncount; v++) {
        tbnb_node *nv = &s->nodes[v];
        nv->partner = v;
        nv->row = s->pairspace + static_cast<size_t>(v) * n;
        nv->head = -1;
        nv->degree = 0;
        nv->capacity = 0;
        nv->lowvalid = false;
        nv->farvalid = false;
        for (int j = 0; j < ncount; j++) {
            tbnb_pair *pr = &nv->row[j];
            pr->cost = 0;
            pr->lower = pr->upper = 0;
            pr->fixed = 0;
        }
    }
    // The degrees sum the bounds of the pairs as they end up: a later edge between the same
    // nodes takes the earlier one's bounds out.
    for (int i = 0; i < ecount; i++) {
        const int a = elist[2 * i];
        const int b = elist[2 * i + 1];
        tbnb_node *na = &s->nodes[a];
        tbnb_node *nb = &s->nodes[b];
        const tbnb_pair *old = &na->row[b];
        na->degree += lower[i] - old->lower;
        nb->degree += lower[i] - old->lower;
        na->capacity += upper[i] - old->upper;
        nb->capacity += upper[i] - old->upper;
        for (tbnb_pair *pr : {&na->row[b], &nb->row[a]}) {
            pr->cost = elen[i] * objsense;
            pr->lower = lower[i];
            pr->upper = upper[i];
        }
    }
    // The pairs forced positive, (i, j) with i < j in row order, wait on the still empty undo
    // stack for the path pass.
    int forced = 0;
    for (int v = 0; v < ncount; v++) {
        tbnb_node *nv = &s->nodes[v];
        int tail = -1;
        for (int j = 0; j < ncount; j++) {
            tbnb_pair *pr = &nv->row[j];
            const int lo = pr->lower;
            if (lo < pr->upper) {
                pr->fixed = -1;
                pr->prev = tail;
                pr->next = -1;
                if (tail == -1)
                    nv->head = j;
                else
                    nv->row[tail].next = j;
                tail = j;
            } else if (lo != 0) {
                // A pair fixed at 0 adds a zero to the cost (never -0.0, so skipping it is exact).
                pr->fixed = lo;
                if (v < j) s->cost += static_cast<double>(lo) * pr->cost;
            }
            if (lo > 0 && v < j) {
                s->undo[forced].v = v;
                s->undo[forced].w = j;
                forced++;
            }
        }
    }
    // Paths of the edges forced positive.
    for (int v = 0; v < ncount; v++) s->nodes[v].partner = v;
    for (int k = 0; k < forced; k++) {
        const int i = s->undo[k].v;
        const int j = s->undo[k].w;
        const int pi = s->nodes[i].partner;
        const int pj = s->nodes[j].partner;
        if (pi == j) return 2;
        if (i != 0) {
            s->nodes[i].partner = pj;
            if (pi != 0 && pi != i) s->nodes[pi].partner = pj;
        }
        s->nodes[j].partner = pi;
        if (pj != 0 && pj != j) s->nodes[pj].partner = pi;
    }
    for (int v = 0; v < ncount; v++) {
        if (!propagate(s, v)) return 2;
        const tbnb_node *nv = &s->nodes[v];
        if (v != 0 && nv->degree == 1 && nv->partner != 0 && nv->row[nv->partner].fixed == -1) {
            if (!fix_pair(s, v, nv->partner, 0)) return 2;
        }
    }
    return 0;
}

}  // namespace

int KStiny_bnb_msp(int ncount, int ecount, const int *elist, const int *elen, int depot, const int *lower,
                   const int *upper, const double *bound, int objsense, double *objval, int *xsol, int nodelimit)
{
    int rc = 0;
    double start_best = 0.0;
    tbnb_node stack_nodes[TBNB_STACK_NODES];
    tbnb_pair stack_pairs[TBNB_STACK_NODES * TBNB_STACK_NODES];
    tbnb_undo stack_undo[TBNB_STACK_NODES * TBNB_STACK_NODES];
    tbnb_state s;
    s.ncount = ncount;
    s.owned = false;
    s.nodes = nullptr;
    s.pairspace = nullptr;
    s.undo = nullptr;
    if (ncount <= TBNB_STACK_NODES) {
        s.nodes = stack_nodes;
        s.pairspace = stack_pairs;
        s.undo = stack_undo;
    }
    s.nundo = 0;
    s.cost = 0.0;
    s.nodecount = 0;
    s.nodelimit = nodelimit < 0 ? TBNB_DEFAULT_LIMIT : nodelimit;

    if (depot != 0) {
        fprintf(stderr, "bnbtsp doesn't know how to handle depot %d\n", depot);
        return -1;
    }
    for (int i = 0; i < ecount; i++) {
        const int a = elist[2 * i];
        const int b = elist[2 * i + 1];
        if (a < 0 || b < 0 || a >= ncount || b >= ncount || a == b) {
            fprintf(stderr, "bnbtsp cannot use edge %d %d in a %d node graph\n", a, b, ncount);
            return -1;
        }
        if (refused_edge(a, b, elen[i], lower[i], upper[i], objsense)) {
            fprintf(stderr, "bnbtsp cannot bound edge %d %d with upper bound %d\n", a, b, upper[i]);
            return -1;
        }
    }
    // Without node 0 there is no tour, and the bound would read records that do not exist.
    if (ncount < 1) {
        fprintf(stderr, "bnbtsp cannot search a graph of %d nodes\n", ncount);
        return -1;
    }
    s.best = bound != nullptr ? objsense * *bound : TBNB_NO_BOUND;
    start_best = s.best;

    rc = setup(&s, ncount, ecount, elist, elen, lower, upper, objsense);
    if (rc == 1) {
        rc = -1;
        goto CLEANUP;
    }
    if (rc == 2) goto CLEANUP;

    search(&s);
    if (s.nodecount >= s.nodelimit) {
        rc = 1;
        goto CLEANUP;
    }
    if (objval != nullptr) *objval = objsense * s.best;
    if (s.best >= start_best) {
        rc = 2;
        goto CLEANUP;
    }
    if (xsol != nullptr)
        for (int i = 0; i < ecount; i++) {
            const int a = std::min(elist[2 * i], elist[2 * i + 1]);
            const int b = std::max(elist[2 * i], elist[2 * i + 1]);
            xsol[i] = s.nodes[a].row[b].best;
        }
    rc = 0;

CLEANUP:
    if (s.owned) {
        KSutil_free_if(s.nodes);
        KSutil_free_if(s.pairspace);
        KSutil_free_if(s.undo);
    }
    return rc;
}
