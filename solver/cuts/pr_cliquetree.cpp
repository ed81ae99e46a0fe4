/*
 * Separates clique-tree inequalities, and blossoms when the count of single teeth is odd, from a
 * fractional point x. The support is shrunk, and the shrunk graph is split into components joined
 * by edges below one. Each component of at least kMinComponent nodes is searched on its own.
 * search_component finds its single teeth and the outside nodes tied to it by two edges at one,
 * then hands the work to build_blossom or check_comp. check_comp grows a tooth T on the
 * component's local graph, divide_comp splits the rest into handles P and Q, and grab_cliquetree
 * builds the cut, which is then tested and tightened.
 */
#include "solver/cuts/pr_cliquetree.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/priority_queue.h"
#include "solver/base/util/stopwatch.h"
#include "solver/cuts/block_combs.h"
#include "solver/cuts/comb_shapes.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/connect_components.h"
#include "solver/cuts/cut_lists.h"
#include "solver/cuts/shrink.h"
#include "solver/tours/intptr_pool.h"

namespace {

// An edge with x of at least kOne counts as one in search_component; an edge below kNonOne joins
// nodes into a component in KStsp_pr_cliquetree.
const double kOne = 0.9999999999;
const double kNonOne = 1.0 - 1e-10;
// Components with fewer nodes are skipped.
const int kMinComponent = 7;
// Cuts whose violation is not above this are released, though maxviol still counts them.
const double kKeepViolation = 0.002;

// One adjacency entry. Each edge appears once at each of its ends, with the same x and edge
// number.
struct pr_adj {
    double x;                  /* edge value */
    int to;                    /* neighbour */
    int edge;                  /* edge number */
};

// deg is the entry count once built. toothflag is set only in check_comp's local graph, and grow
// uses qhandle and resets it to -1 on exit.
struct pr_node {
    int deg;                   /* entries */
    pr_adj *adj;               /* entries in the graph's space */
    int toothflag;             /* 1 for the inner end of a single tooth (local graph) */
    int qhandle;               /* priority queue handle, -1 outside */
};

// Undirected graph in adjacency form. Each node's entries are a contiguous slice of space, in edge
// order.
struct pr_graph {
    int ncount;                /* nodes */
    int ecount;                /* edges */
    pr_node *nodes;            /* the nodes */
    pr_adj *space;             /* two entries per edge */
    int *elist;                /* the edges (local graph: for the seed scan) */
};

// What every component search shares.
struct pr_ctx {
    lpgraph *g;                /* input support */
    tighten_info *stats;       /* passed to the tightening */
    const double *x;           /* support x */
    const shrink_expansion *exp; /* shrunk node members */
    int ncount;                /* input nodes */
    pr_graph *S;               /* the shrunk graph */
    int *counter;              /* per shrunk node */
    // Kept at -1 between components: check_comp numbers the list's nodes and resets them on every
    // exit, so one test tells whether a neighbour is in the list.
    int *local;                /* per shrunk node: local number, -1 outside the node list */
    int *slabels;              /* per shrunk node, for grab_cliquetree */
    int *scratch;              /* expansion room, one per input node */
    ptr_pool *pool;            /* "intptrs" */
};

void graph_init(pr_graph *G)
{
    G->ncount = G->ecount = 0;
    G->nodes = nullptr;
    G->space = nullptr;
    G->elist = nullptr;
}

void graph_free(pr_graph *G)
{
    KSutil_free_if(G->nodes);
    KSutil_free_if(G->space);
    KSutil_free_if(G->elist);
    // Back to the empty record, so the graph can be built again.
    graph_init(G);
}

// Builds from m edges given as endpoint pairs with values x. Degrees are counted first, each
// node's slice of space is placed at the running offset, and the second edge pass fills the
// slices. Example: edges (0,1),(1,2) give node 1 a slice of two entries, to 0 and then to 2. On
// allocation failure the graph is freed and 1 returned.
int buildgraph(pr_graph *G, int n, int m, const int *elist, const double *x)
{
    graph_init(G);
    G->nodes = KSutil_alloc_array_nonzero<pr_node>(n);
    G->space = KSutil_alloc_array_nonzero<pr_adj>(2LL * m);
    G->elist = KSutil_alloc_array_nonzero<int>(2LL * m);
    if (G->nodes == nullptr || G->space == nullptr || G->elist == nullptr) {
        fprintf(stderr, "out of memory in buildgraph\n");
        graph_free(G);
        return 1;
    }
    G->ncount = n;
    G->ecount = m;
    for (int i = 0; i < n; i++) {
        G->nodes[i].deg = 0;
        G->nodes[i].toothflag = 0;
        G->nodes[i].qhandle = -1;
    }
    for (int e = 0; e < m; e++) {
        G->elist[2 * e] = elist[2 * e];
        G->elist[2 * e + 1] = elist[2 * e + 1];
        G->nodes[elist[2 * e]].deg++;
        G->nodes[elist[2 * e + 1]].deg++;
    }
    pr_adj *p = G->space;
    for (int i = 0; i < n; i++) {
        G->nodes[i].adj = p;
        p += G->nodes[i].deg;
        // deg returns to 0 so the next loop can use it as the fill position.
        G->nodes[i].deg = 0;
    }
    for (int e = 0; e < m; e++) {
        int u = elist[2 * e], v = elist[2 * e + 1];
        G->nodes[u].adj[G->nodes[u].deg++] = {x[e], v, e};
        G->nodes[v].adj[G->nodes[v].deg++] = {x[e], u, e};
    }
    return 0;
}

// Releases the cut's contents and its record, leaving *c null; a null *c is left as it is.
void release_cut(lpcut_in **c)
{
    if (*c == nullptr) return;
    KStsp_release_lpcut_in(*c);
    KSutil_free_bytes(*c);
    *c = nullptr;
}

// A new cut of count cliques, each the expansion of a list of shrunk nodes.
int expanded_cut(pr_ctx *C, int count, int *const *sets, const int *sizes, int rhs, lpcut_in **out,
                 const char *who)
{
    *out = nullptr;
    // Clique i is the union of the input nodes behind the sizes[i] shrunk nodes of sets[i],
    // expanded through C->exp using C->scratch. On any failure the partial cut is released and
    // *out stays null.
    lpcut_in *c = KSutil_alloc_array_nonzero<lpcut_in>(1);
    if (c == nullptr) {
        fprintf(stderr, "out of memory in %s\n", who);
        return 1;
    }
    KStsp_clear_lpcut_in(c);
    if (KStsp_create_lpcliques(c, count)) {
        fprintf(stderr, "out of memory in build_blossom\n");
        KSutil_free_bytes(c);
        return 1;
    }
    for (int i = 0; i < count; i++) {
        if (KStsp_shrunk_set_to_lpclique(sizes[i], sets[i], C->scratch, C->exp, &c->cliques[i])) {
            fprintf(stderr, "KStsp_shrunk_set_to_lpclique failed\n");
            release_cut(&c);
            return 1;
        }
    }
    c->rhs = rhs;
    c->sense = 'G';
    if (KStsp_construct_skeleton(c, C->ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        release_cut(&c);
        return 1;
    }
    *out = c;
    return 0;
}

// Teeth as pairs (outer, inner) in the tooth list, newest first.
int build_blossom(pr_ctx *C, intptr *teeth, const int *nodes, int count, lpcut_in **out, double *viol)
{
    // t counts tooth pairs by stepping two items at a time.
    int t = 0;
    *out = nullptr;
    for (intptr *p = teeth; p != nullptr; p = p->next->next) t++;
    // An even tooth count gives no blossom: 0 is returned with *out null.
    if (t % 2 == 0) {
        printf("Warning: Even number of teeth in build_blossom\n");
        return 0;
    }
    // There are t+1 cliques, the handle first and then one two-node set per tooth. For t = 3 the
    // cut has 4 cliques and rhs 3*4-2 = 10.
    int **sets = KSutil_alloc_array_nonzero<int *>(t + 1);
    int *sizes = KSutil_alloc_array_nonzero<int>(t + 1);
    int *pairs = KSutil_alloc_array_nonzero<int>(2LL * t);
    int rc = 0;
    if (sets == nullptr || sizes == nullptr || pairs == nullptr) {
        fprintf(stderr, "%s\n", "out of memory in build_blossom");
        rc = 1;
    } else {
        // The handle is only read; the cast suits the type of the sets array.
        sets[0] = const_cast<int *>(nodes);
        sizes[0] = count;
        int k = 0;
        for (intptr *p = teeth; p != nullptr; p = p->next->next, k++) {
            pairs[2 * k] = p->value;
            pairs[2 * k + 1] = p->next->value;
            sets[k + 1] = &pairs[2 * k];
            sizes[k + 1] = 2;
        }
        rc = expanded_cut(C, t + 1, sets, sizes, 3 * (t + 1) - 2, out, "build_blossom");
        // The violation is recorded as 1.0 rather than measured at x.
        if (rc == 0) *viol = 1.0;
    }
    KSutil_free_if(sets);
    KSutil_free_if(sizes);
    KSutil_free_if(pairs);
    return rc;
}

// Grows T (inT flags, list in T/tsize, newest first at the end) on the local graph L.
int grow(pr_graph *L, int *T, int *tsize, char *inT, double *w, int prime)
{
    // Nodes outside T are keyed by -w, where w is the x-weight of their edges into T, so the queue
    // minimum is the node most attached to T.
    priority_queue q;
    if (KSutil_priority_init(&q, L->ncount > 0 ? L->ncount : 1)) {
        fprintf(stderr, "KSutil_priority_init failed\n");
        return 1;
    }
    int rc = 0;
    double E = 0.0;
    for (int i = 0; i < L->ncount; i++) {
        w[i] = 0.0;
        L->nodes[i].qhandle = -1;
    }
    // E sums x over edges with both ends in T. Each such edge is met from both ends, hence the
    // half.
    for (int i = 0; i < *tsize; i++) {
        const pr_node *v = &L->nodes[T[i]];
        for (int k = 0; k < v->deg; k++) {
            if (inT[v->adj[k].to])
                E += 0.5 * v->adj[k].x;
            else
                w[v->adj[k].to] += v->adj[k].x;
        }
    }
    // Only nodes with some weight into T start in the queue. Other nodes enter when a new member
    // of T touches them.
    for (int u = 0; u < L->ncount; u++) {
        if (inT[u] || w[u] <= 0.0) continue;
        L->nodes[u].qhandle = KSutil_priority_insert(&q, &L->nodes[u], -w[u]);
        if (L->nodes[u].qhandle == -1) {
            fprintf(stderr, prime ? "out of memory in growTprime\n" : "out of memory in growT\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    while (true) {
        double key = 0.0;
        pr_node *p = static_cast<pr_node *>(KSutil_priority_peek_min(&q, &key));
        if (p == nullptr) break;
        // Plain growth (prime 0) adds a node only while its weight into T is at least 1, so
        // x(E(T)) - |T| never drops. Prime growth adds a node while E + w stays at least tsize -
        // 1.5, that is x(E(T)) >= |T| - 2.5 once the node has joined. Example: tsize 2, E 0.5,
        // best w 0.8. Plain growth stops, because key -0.8 > -1. Prime growth compares 1.3 against
        // 0.5 and adds the node.
        if (prime ? (E - key < *tsize - 1.5) : (key > -1.0)) break;
        KSutil_priority_pop_min(&q, nullptr);
        // The queue holds node pointers, and the offset from L->nodes gives the local number.
        const int u = static_cast<int>(p - L->nodes);
        p->qhandle = -1;
        // E gains u's weight into T. Then u's outside neighbours gain their edges to u, and their
        // keys are raised or they are inserted.
        E += w[u];
        inT[u] = 1;
        // Newest first: the list is read from its end.
        T[(*tsize)++] = u;
        for (int k = 0; k < p->deg; k++) {
            const int r = p->adj[k].to;
            if (inT[r]) continue;
            w[r] += p->adj[k].x;
            if (L->nodes[r].qhandle == -1) {
                L->nodes[r].qhandle = KSutil_priority_insert(&q, &L->nodes[r], -w[r]);
                if (L->nodes[r].qhandle == -1) {
                    fprintf(stderr, prime ? "out of memory in growTprime\n" : "out of memory in growT\n");
                    rc = 1;
                    goto CLEANUP;
                }
            } else {
                KSutil_priority_set_key(&q, L->nodes[r].qhandle, -w[r]);
            }
        }
    }

CLEANUP:
    // Handles are cleared on every exit, so the next call starts with none.
    for (int i = 0; i < L->ncount; i++) L->nodes[i].qhandle = -1;
    KSutil_priority_release(&q);
    return rc;
}

// Regions of label-0 nodes: the first labelled 2, the second 3; holds when both hold an even
// number (at least 2) of tooth nodes once T is labelled 1 again.
int find_split(pr_graph *L, const int *T, int tsize, int *labels, int *stack, bool *holds)
{
    int found = 0;
    *holds = false;
    // Each label-0 node left unfilled starts a depth-first fill. Only the first two regions get
    // labels, so a third region stays 0. Nodes labelled nonzero on entry block the fill.
    for (int s = 0; s < L->ncount && found < 2; s++) {
        if (labels[s] != 0) continue;
        const int lab = 2 + found++;
        int top = 0;
        labels[s] = lab;
        stack[top++] = s;
        // fill_region, depth first on an explicit stack.
        while (top > 0) {
            const int v = stack[--top];
            for (int k = 0; k < L->nodes[v].deg; k++) {
                const int u = L->nodes[v].adj[k].to;
                if (labels[u] != 0) continue;
                labels[u] = lab;
                stack[top++] = u;
            }
        }
    }
    // With fewer than two regions, holds stays false.
    if (found < 2) return 0;
    // T is relabelled 1 after the fill, so nodes of T count in neither region, even when the fill
    // reached them.
    for (int i = 0; i < tsize; i++) labels[T[i]] = 1;
    int k2 = 0, k3 = 0;
    for (int v = 0; v < L->ncount; v++) {
        // toothflag is 1 only for an odd number of teeth at the node, because check_comp sets it
        // by XOR.
        if (!L->nodes[v].toothflag) continue;
        if (labels[v] == 2) k2++;
        if (labels[v] == 3) k3++;
    }
    *holds = k2 >= 2 && k3 >= 2 && k2 % 2 == 0 && k3 % 2 == 0;
    return 0;
}

// P and Q: two regions of the component outside T with even tooth counts, each with the node of
// T most attached to it in front.
int divide_comp(pr_graph *L, const int *T, int tsize, int *P, int *psize, int *Q, int *qsize)
{
    *psize = *qsize = 0;
    // A T of only the seed edge gives empty P and Q.
    if (tsize <= 2) return 0;
    int *labels = KSutil_alloc_array_nonzero<int>(L->ncount);
    int *stack = KSutil_alloc_array_nonzero<int>(L->ncount);
    if (labels == nullptr || stack == nullptr) {
        fprintf(stderr, "out of memory in divide_comp\n");
        KSutil_free_if(labels);
        KSutil_free_if(stack);
        return 1;
    }
    bool holds = false;
    for (int v = 0; v < L->ncount; v++) labels[v] = 0;
    for (int i = 0; i < tsize; i++) labels[T[i]] = 1;
    // Nodes of T with every neighbour in T get 2 and the others stay 1. The decrement then leaves
    // inner nodes at 1, which block the fill, and boundary nodes at 0. The first split therefore
    // fills across T's boundary, and only T's inner nodes separate regions.
    for (int i = 0; i < tsize; i++) {
        const pr_node *v = &L->nodes[T[i]];
        bool inner = true;
        for (int k = 0; k < v->deg && inner; k++)
            if (labels[v->adj[k].to] == 0) inner = false;
        if (inner) labels[T[i]] = 2;
    }
    for (int i = 0; i < tsize; i++) labels[T[i]]--;
    find_split(L, T, tsize, labels, stack, &holds);
    // If that fails, the split is retried with all of T blocking.
    if (!holds) {
        for (int v = 0; v < L->ncount; v++) labels[v] = 0;
        for (int i = 0; i < tsize; i++) labels[T[i]] = 1;
        find_split(L, T, tsize, labels, stack, &holds);
    }
    if (holds) {
        // The node of T most attached to each region goes in front of it.
        int best2 = -1, best3 = -1;
        // Both start below any sum, so each pass picks some node of T, and ties keep the earlier
        // node in T's order. best3 skips best2, so P and Q get different front nodes.
        double w2 = -1.0, w3 = -1.0;
        for (int pass = 0; pass < 2; pass++) {
            const int lab = pass == 0 ? 2 : 3;
            for (int i = 0; i < tsize; i++) {
                const int t = T[i];
                if (pass == 1 && t == best2) continue;
                double sum = 0.0;
                for (int k = 0; k < L->nodes[t].deg; k++)
                    if (labels[L->nodes[t].adj[k].to] == lab) sum += L->nodes[t].adj[k].x;
                double &best = pass == 0 ? w2 : w3;
                if (sum > best) {
                    best = sum;
                    (pass == 0 ? best2 : best3) = t;
                }
            }
        }
        // Each list begins with its node of T, followed by its region's nodes in local order. A
        // third region's nodes are in neither list.
        P[(*psize)++] = best2;
        Q[(*qsize)++] = best3;
        for (int v = 0; v < L->ncount; v++) {
            if (labels[v] == 2) P[(*psize)++] = v;
            if (labels[v] == 3) Q[(*qsize)++] = v;
        }
    }
    KSutil_free_if(labels);
    KSutil_free_if(stack);
    return 0;
}

// The clique tree of handles P and Q, tooth T and the single teeth from a handle outwards; none
// (after its line) for an odd number of them or fewer than 4.
int grab_cliquetree(pr_ctx *C, const int *list, int count, intptr *teeth, const int *T, int tsize, const int *P,
                    int psize, const int *Q, int qsize, lpcut_in **out)
{
    int rc = 0;
    int *lab = C->slabels;
    int i1 = 0;
    *out = nullptr;
    // Clears the labels of the list's nodes and their neighbours. This covers both ends of every
    // tooth, because the inner end is in the list and the outer end is its neighbour.
    for (int i = 0; i < count; i++) {
        const int v = list[i];
        lab[v] = 0;
        for (int k = 0; k < C->S->nodes[v].deg; k++) lab[C->S->nodes[v].adj[k].to] = 0;
    }
    for (int i = 0; i < psize; i++) lab[list[P[i]]] = 2;
    for (int i = 0; i < qsize; i++) lab[list[Q[i]]] = 2;
    // T is labelled last, so the front nodes of P and Q, which lie in T, end with label 1.
    for (int i = 0; i < tsize; i++) lab[list[T[i]]] = 1;
    for (intptr *p = teeth; p != nullptr; p = p->next->next) {
        const int a = p->value, b = p->next->value;
        // A tooth counts when one end lies in P or Q outside T (label 2) and the other end lies
        // outside P, Q and T (label 0). A tooth with an end in T, or with both ends outside, does
        // not count.
        if ((lab[a] == 2 && lab[b] == 0) || (lab[a] == 0 && lab[b] == 2)) i1++;
    }
    if (i1 % 2 == 1) {
        printf("odd number of 1-teeth in cliquetree\n");
        return 0;
    }
    // Example: i1 = 4 gives 7 cliques and rhs 3*7-3 = 18.
    if (i1 < 4) {
        printf("only %d 1-teeth in cliquetree\n", i1);
        return 0;
    }
    int **sets = KSutil_alloc_array_nonzero<int *>(i1 + 3);
    int *sizes = KSutil_alloc_array_nonzero<int>(i1 + 3);
    // One block holds all member lists: first P, Q and T, mapped from local numbers through list
    // to shrunk nodes, then two shrunk nodes per counted tooth.
    int *space = KSutil_alloc_array_nonzero<int>(psize + qsize + tsize + 2LL * i1);
    if (sets == nullptr || sizes == nullptr || space == nullptr) {
        fprintf(stderr, "%s\n", "out of memory in grab_cliquetree");
        rc = 1;
    } else {
        int *w = space;
        const int *parts[3] = {P, Q, T};
        const int psz[3] = {psize, qsize, tsize};
        for (int j = 0; j < 3; j++) {
            sets[j] = w;
            sizes[j] = psz[j];
            for (int i = 0; i < psz[j]; i++) *w++ = list[parts[j][i]];
        }
        int k = 3;
        for (intptr *p = teeth; p != nullptr; p = p->next->next) {
            const int a = p->value, b = p->next->value;
            // This is the same test as the count, so k ends at i1 + 3.
            if (!((lab[a] == 2 && lab[b] == 0) || (lab[a] == 0 && lab[b] == 2))) continue;
            sets[k] = w;
            sizes[k++] = 2;
            *w++ = a;
            *w++ = b;
        }
        rc = expanded_cut(C, i1 + 3, sets, sizes, 3 * (i1 + 3) - 3, out, "grab_cliquetree");
    }
    KSutil_free_if(sets);
    KSutil_free_if(sizes);
    KSutil_free_if(space);
    return rc;
}

int check_comp(pr_ctx *C, const int *list, int count, intptr *teeth, lpcut_in **out, double *viol)
{
    int rc = 0;
    pr_graph L;
    int m = 0;
    int *lel = nullptr;
    double *lx = nullptr;
    char *used = nullptr, *inT = nullptr;
    int *T = nullptr, *P = nullptr, *Q = nullptr;
    double *w = nullptr;
    lpcut_in *cut = nullptr;

    *out = nullptr;
    graph_init(&L);
    // Local numbers for the list's nodes; every other shrunk node keeps -1.
    for (int i = 0; i < count; i++) C->local[list[i]] = i;
    // The first pass counts each inner edge once, from its larger end, to size the local arrays.
    // The second pass fills them in the same way.
    for (int i = 0; i < count; i++) {
        const pr_node *v = &C->S->nodes[list[i]];
        for (int k = 0; k < v->deg; k++)
            if (C->local[v->adj[k].to] >= 0 && list[i] > v->adj[k].to) m++;
    }
    lel = KSutil_alloc_array_nonzero<int>(2LL * m);
    lx = KSutil_alloc_array_nonzero<double>(m);
    used = KSutil_alloc_array_nonzero<char>(m);
    inT = KSutil_alloc_array_nonzero<char>(count);
    T = KSutil_alloc_array_nonzero<int>(count);
    P = KSutil_alloc_array_nonzero<int>(count + 1);
    Q = KSutil_alloc_array_nonzero<int>(count + 1);
    w = KSutil_alloc_array_nonzero<double>(count);
    if (lel == nullptr || lx == nullptr || used == nullptr || inT == nullptr || T == nullptr || P == nullptr ||
        Q == nullptr || w == nullptr) {
        fprintf(stderr, "out of memory in check_comp\n");
        rc = 1;
        goto CLEANUP;
    }
    m = 0;
    for (int i = 0; i < count; i++) {
        const pr_node *v = &C->S->nodes[list[i]];
        for (int k = 0; k < v->deg; k++) {
            const int u = v->adj[k].to;
            if (C->local[u] < 0 || list[i] <= u) continue;
            lel[2 * m] = i;
            lel[2 * m + 1] = C->local[u];
            lx[m] = v->adj[k].x;
            m++;
        }
    }
    if (buildgraph(&L, count, m, lel, lx)) {
        fprintf(stderr, "buildgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (intptr *p = teeth; p != nullptr; p = p->next->next) {
        const int inner = p->next->value;
        // With XOR, a node with two teeth ends unflagged. This matches search_component, which
        // leaves such nodes out of its single-tooth count.
        if (C->local[inner] >= 0) L.nodes[C->local[inner]].toothflag ^= 1;
    }
    // Pass 0 uses plain growth and pass 1 prime growth. The first cut found ends both loops.
    for (int pass = 0; pass < 2 && cut == nullptr; pass++) {
        for (int e = 0; e < m; e++) used[e] = 0;
        for (int e = 0; e < m && cut == nullptr; e++) {
            // next_seed_edge: unused, both ends without a tooth.
            const int a = L.elist[2 * e], b = L.elist[2 * e + 1];
            // A seed edge has neither end flagged as a tooth and does not lie inside a T grown
            // earlier in this pass.
            if (used[e] || L.nodes[a].toothflag || L.nodes[b].toothflag) continue;
            for (int i = 0; i < count; i++) inT[i] = 0;
            int tsize = 0, psize = 0, qsize = 0;
            T[tsize++] = a;
            T[tsize++] = b;
            inT[a] = inT[b] = 1;
            if (grow(&L, T, &tsize, inT, w, pass)) {
                fprintf(stderr, pass ? "growTprime failed\n" : "growT failed\n");
                rc = 1;
                goto CLEANUP;
            }
            // The list reads newest first.
            for (int i = 0, j = tsize - 1; i < j; i++, j--) {
                int t = T[i];
                T[i] = T[j];
                T[j] = t;
            }
            if (divide_comp(&L, T, tsize, P, &psize, Q, &qsize)) {
                fprintf(stderr, "divide_comp failed\n");
                rc = 1;
                goto CLEANUP;
            }
            // An empty P or Q means no split for this seed, but its edges are still marked as
            // used.
            if (psize > 0 && qsize > 0) {
                if (grab_cliquetree(C, list, count, teeth, T, tsize, P, psize, Q, qsize, &cut)) {
                    fprintf(stderr, "grab_cliquetree failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
            }
            // mark_inner_edges
            for (int f = 0; f < m; f++)
                if (inT[L.elist[2 * f]] && inT[L.elist[2 * f + 1]]) used[f] = 1;
        }
    }
    if (cut != nullptr) {
        printf("have a cut\n");
        int yes = 0;
        // A cut that fails the test ends the whole run with an error instead of being skipped.
        if (test_pure_simple_cliquetree(C->g->ncount, cut, &yes)) {
            fprintf(stderr, "KStsp_test_pure_simple_cliquetree failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (!yes) {
            fprintf(stderr, "cliquetree did not pass test\n");
            KStsp_show_lpcut_in(cut);
            rc = 1;
            goto CLEANUP;
        }
        lpcut_in *tight = KSutil_alloc_array_nonzero<lpcut_in>(1);
        if (tight == nullptr) {
            fprintf(stderr, "out of memory in check_comp\n");
            rc = 1;
            goto CLEANUP;
        }
        KStsp_clear_lpcut_in(tight);
        // The tightened cut is the one returned, and the built cut is released at CLEANUP. The
        // violation is the negated slack of the tightened cut at x.
        if (KStsp_tighten_lpcut_in(C->g, cut, C->x, tight, C->stats, nullptr)) {
            fprintf(stderr, "KStsp_tighten_lpcut_in failed\n");
            release_cut(&tight);
            rc = 1;
            goto CLEANUP;
        }
        *out = tight;
        *viol = -KStsp_cut_slack_at_x(C->g, tight, C->x);
    }

CLEANUP:
    release_cut(&cut);
    // Restores the -1 entries of C->local for the next component.
    for (int i = 0; i < count; i++) C->local[list[i]] = -1;
    graph_free(&L);
    KSutil_free_if(lel);
    KSutil_free_if(lx);
    KSutil_free_if(used);
    KSutil_free_if(inT);
    KSutil_free_if(T);
    KSutil_free_if(P);
    KSutil_free_if(Q);
    KSutil_free_if(w);
    return rc;
}

int search_component(pr_ctx *C, int size, const int *comp, lpcut_in **out, double *viol)
{
    int rc = 0;
    intptr *extra = nullptr, *teeth = nullptr;
    int nextra = 0, j = 0;
    int *list = nullptr;
    const pr_graph *S = C->S;
    int *counter = C->counter;

    *out = nullptr;
    *viol = 0.0;
    // The counters of the component and its neighbours are zeroed, and then the component's nodes
    // are set to 3, so a value below 3 means outside.
    for (int i = 0; i < size; i++) {
        const pr_node *v = &S->nodes[comp[i]];
        counter[comp[i]] = 0;
        for (int k = 0; k < v->deg; k++) counter[v->adj[k].to] = 0;
    }
    for (int i = 0; i < size; i++) counter[comp[i]] = 3;
    // Each outside node counts its edges at one into the component. On reaching 2 it joins extra,
    // which is added to the handle list.
    for (int i = 0; i < size; i++) {
        const pr_node *v = &S->nodes[comp[i]];
        for (int k = 0; k < v->deg; k++) {
            const int w = v->adj[k].to;
            if (v->adj[k].x < kOne || counter[w] >= 3) continue;
            if (++counter[w] == 2) {
                if (cut_list_push(C->pool, &extra, w)) {
                    rc = 1;
                    goto CLEANUP;
                }
                nextra++;
            }
        }
    }
    for (int i = 0; i < size; i++) {
        const int vn = comp[i];
        const pr_node *v = &S->nodes[vn];
        for (int k = 0; k < v->deg; k++) {
            const int w = v->adj[k].to;
            // A tooth is an edge at one to an outside node that has only that one such edge into
            // the component. Each tooth pushes the inner node and then the outer node, and raises
            // the inner node's counter above 3.
            if (v->adj[k].x < kOne || counter[w] > 1) continue;
            counter[vn]++;
            if (cut_list_push(C->pool, &teeth, vn) || cut_list_push(C->pool, &teeth, w)) {
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    // j counts component nodes with exactly one tooth (counter 4); a node with two teeth has 5.
    for (int i = 0; i < size; i++)
        if (counter[comp[i]] == 4) j++;
    // No single teeth, or just two, gives no cut.
    if (j == 0 || j == 2) goto CLEANUP;
    list = KSutil_alloc_array_nonzero<int>(size + nextra);
    if (list == nullptr) {
        fprintf(stderr, "out of memory in search_component\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        int k = 0;
        for (int i = 0; i < size; i++) list[k++] = comp[i];
        for (intptr *p = extra; p != nullptr; p = p->next) list[k++] = p->value;
        // An odd j gives a blossom whose handle is the component plus extra. An even j of at least
        // 4 goes to check_comp.
        if (j % 2 == 1) {
            if (build_blossom(C, teeth, list, k, out, viol)) {
                fprintf(stderr, "build_blossom failed\n");
                rc = 1;
            }
        } else if (j >= 4) {
            if (check_comp(C, list, k, teeth, out, viol)) {
                fprintf(stderr, "check_comp failed\n");
                rc = 1;
            }
        }
    }

CLEANUP:
    cut_list_free(C->pool, &extra);
    cut_list_free(C->pool, &teeth);
    KSutil_free_if(list);
    return rc;
}

}  // namespace

// Pushes cuts onto the front of *cuts and sets *cutcount to the number pushed, also on error
// exits. Returns 0, or 1 when a step fails.
int KStsp_pr_cliquetree(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                        tighten_info *stats)
{
    int rc = 0;
    const double start = KSutil_now_seconds();
    double *sx = nullptr;
    lpgraph g;
    shrink_expansion exp;
    int sn = 0, sm = 0, *shelist = nullptr;
    double *shx = nullptr;
    pr_graph S;
    int nonone = 0, *noel = nullptr;
    int ncomp = 0, *compscount = nullptr, *comps = nullptr;
    ptr_pool pool;
    pr_ctx C;
    int count = 0;
    double maxviol = 0.0;

    printf("KStsp_pr_cliquetree ...\n");
    fflush(stdout);
    *cutcount = 0;
    KStsp_clear_lpgraph(&g);
    KScut_SRK_expand_init(&exp);
    graph_init(&S);
    KSutil_ptr_pool_setup(&pool);
    // These are nulled before any failure can reach CLEANUP, which frees them.
    C.counter = C.local = C.slabels = C.scratch = nullptr;
    if (KScombs_shrunk_support(ncount, ecount, elist, x, &sx, &g, &sn, &sm, &shelist, &shx, &exp)) {
        rc = 1;
        goto CLEANUP;
    }
    // With no shrunk nodes or no shrunk edges there is nothing to search.
    if (sn > 0 && sm > 0) {
        if (buildgraph(&S, sn, sm, shelist, shx)) {
            fprintf(stderr, "buildgraph failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // find_components over the shrunk edges below 1.
        noel = KSutil_alloc_array_nonzero<int>(2LL * sm);
        if (noel == nullptr) {
            fprintf(stderr, "out of memory in grab_nonzero_x\n");
            fprintf(stderr, "grab_nonone_edges failed\n");
            fprintf(stderr, "find_components failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int e = 0; e < sm; e++) {
            // Edges at one are left out, so only edges below one join nodes into a component.
            if (!(shx[e] < kNonOne)) continue;
            noel[2 * nonone] = shelist[2 * e];
            noel[2 * nonone + 1] = shelist[2 * e + 1];
            nonone++;
        }
        if (KScut_connect_components(sn, nonone, noel, nullptr, &ncomp, &compscount, &comps)) {
            fprintf(stderr, "KScut_connect_components failed\n");
            fprintf(stderr, "find_components failed\n");
            rc = 1;
            goto CLEANUP;
        }
        C.g = &g;
        C.stats = stats;
        C.x = sx;
        C.exp = &exp;
        C.ncount = ncount;
        C.S = &S;
        C.pool = &pool;
        C.counter = KSutil_alloc_array_nonzero<int>(sn);
        C.local = KSutil_alloc_array_nonzero<int>(sn);
        C.slabels = KSutil_alloc_array_nonzero<int>(sn);
        C.scratch = KSutil_alloc_array_nonzero<int>(ncount);
        if (C.counter == nullptr || C.local == nullptr || C.slabels == nullptr || C.scratch == nullptr) {
            fprintf(stderr, "out of memory in search_component\n");
            fprintf(stderr, "search_component failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < sn; i++) C.local[i] = -1;
        int off = 0;
        // comps holds the components back to back, and off walks through them by compscount.
        for (int c = 0; c < ncomp; c++) {
            const int size = compscount[c];
            const int *comp = comps + off;
            off += size;
            if (size < kMinComponent) continue;
            lpcut_in *cut = nullptr;
            double v = 0.0;
            if (search_component(&C, size, comp, &cut, &v)) {
                fprintf(stderr, "search_component failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (cut == nullptr) continue;
            // maxviol also counts cuts that are then released for low violation.
            if (v > maxviol) maxviol = v;
            if (v > kKeepViolation) {
                cut->next = *cuts;
                *cuts = cut;
                count++;
            } else {
                release_cut(&cut);
            }
        }
    }
    // Printed only when no step failed, because error exits jump past it.
    printf("PR Cliquetrees : %d cuts  %.4f max violation  %.2f seconds\n", count, maxviol,
           KSutil_now_seconds() - start);
    fflush(stdout);

CLEANUP:
    *cutcount = count;
    cut_list_pool_drop(&pool);
    KSutil_free_if(sx);
    KSutil_free_if(shelist);
    KSutil_free_if(shx);
    KSutil_free_if(noel);
    KSutil_free_if(compscount);
    KSutil_free_if(comps);
    KSutil_free_if(C.counter);
    KSutil_free_if(C.local);
    KSutil_free_if(C.slabels);
    KSutil_free_if(C.scratch);
    graph_free(&S);
    KScut_SRK_expand_free(&exp);
    KStsp_release_lpgraph(&g);
    return rc;
}
