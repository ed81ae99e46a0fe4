// Combs from the necklaces of the cut tree: an odd set of necklaces whose first bead pairs cut
// every cycle of the support an even number of times; each chosen necklace gives a tooth (two
// adjacent beads) and the edges between its first two beads separate the handle.

#include "solver/cuts/pq/necklaces.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "solver/core/cutpool/cut_records.h"
#include "solver/core/util/allocator.h"
#include "solver/core/util/sort.h"
#include "solver/cuts/pq/cutgrtree.h"
#include "solver/cuts/pq/necklace_binsys.h"
#include "solver/cuts/verify_cut.h"

namespace {

constexpr double kMinX = 0.00001;
constexpr int kAttempts = 50;

struct neckedge {
    int ends[2];               /* the two graph nodes */
    double x;                  /* LP value */
    int used;                  /* on the handle's side of the search */
    int tree;                  /* in the spanning tree */
    int label;                 /* necklace whose first two beads it joins; -1 none */
    int toothmark;             /* joins the two beads of a tooth of the cut being built */
};

struct necklace_graph {
    int ncount;                            /* graph nodes */
    std::vector<neckedge> edges;           /* by decreasing x */
    std::vector<std::vector<int>> adj;     /* edge indices per node */
    std::vector<int> parent_edge;          /* spanning-tree edge to the parent; -1 at node 0 */
    std::vector<std::vector<int>> toroot;  /* necklaces labelled an odd number of times up to node 0 */
    cutgrtree tree;                        /* the necklace tree (the cut tree's shape) */
    std::vector<cutgrnode *> necklaces;    /* the tree node of each necklace */
    std::vector<cutgrnode *> postorder;    /* every tree node, children before parents */
    std::vector<int> marked;               /* per post-order position: marked nodes in the subtree */
    std::set<std::vector<int>> tried;      /* solutions already turned into cuts */
};

int find(std::vector<int> &uf, int v)
{
    int r = v;
    while (uf[static_cast<size_t>(r)] != r) r = uf[static_cast<size_t>(r)];
    while (uf[static_cast<size_t>(v)] != r) {
        int next = uf[static_cast<size_t>(v)];
        uf[static_cast<size_t>(v)] = r;
        v = next;
    }
    return r;
}

// Kruskal over the edges in order (largest x first), then node 0's breadth-first parents.
// 0, 1 not connected, -1 lost tree.
int necklace_build_spantree(necklace_graph *g)
{
    int n = g->ncount;
    std::vector<int> uf(static_cast<size_t>(n)), rank(static_cast<size_t>(n), 0);
    for (int v = 0; v < n; v++) uf[static_cast<size_t>(v)] = v;
    int chosen = 0;
    for (neckedge &e : g->edges) {
        if (chosen == n - 1) break;
        int a = find(uf, e.ends[0]), b = find(uf, e.ends[1]);
        if (a == b) continue;
        if (rank[static_cast<size_t>(a)] < rank[static_cast<size_t>(b)]) std::swap(a, b);
        uf[static_cast<size_t>(b)] = a;
        if (rank[static_cast<size_t>(a)] == rank[static_cast<size_t>(b)]) rank[static_cast<size_t>(a)]++;
        e.tree = 1;
        chosen++;
    }
    if (chosen < n - 1) {
        fprintf(stderr, "necklace graph is not connected\n");
        return 1;
    }
    g->parent_edge.assign(static_cast<size_t>(n), -1);
    std::vector<char> seen(static_cast<size_t>(n), 0);
    std::vector<int> queue{0};
    seen[0] = 1;
    for (size_t i = 0; i < queue.size(); i++) {
        int u = queue[i];
        for (int ei : g->adj[static_cast<size_t>(u)]) {
            const neckedge &e = g->edges[static_cast<size_t>(ei)];
            if (!e.tree) continue;
            int v = e.ends[0] == u ? e.ends[1] : e.ends[0];
            if (seen[static_cast<size_t>(v)]) continue;
            seen[static_cast<size_t>(v)] = 1;
            g->parent_edge[static_cast<size_t>(v)] = ei;
            queue.push_back(v);
        }
    }
    if (static_cast<int>(queue.size()) < n) {
        fprintf(stderr, "lost the spanning tree\n");
        return -1;
    }
    // To-root vectors, parents before children.
    g->toroot.assign(static_cast<size_t>(n), {});
    for (size_t i = 1; i < queue.size(); i++) {
        int v = queue[i];
        const neckedge &e = g->edges[static_cast<size_t>(g->parent_edge[static_cast<size_t>(v)])];
        int p = e.ends[0] == v ? e.ends[1] : e.ends[0];
        std::vector<int> vec = g->toroot[static_cast<size_t>(p)];
        if (e.label >= 0) {
            auto it = std::lower_bound(vec.begin(), vec.end(), e.label);
            if (it != vec.end() && *it == e.label) vec.erase(it);
            else vec.insert(it, e.label);
        }
        g->toroot[static_cast<size_t>(v)] = std::move(vec);
    }
    return 0;
}

necklace_eqn necklace_edge_to_eqn(const necklace_graph *g, const neckedge &e)
{
    necklace_eqn eq{g->toroot[static_cast<size_t>(e.ends[0])], 0, -1, 0};
    necklace_eqn other{g->toroot[static_cast<size_t>(e.ends[1])], 0, -1, 0};
    eqn_addto(&eq, &other);
    if (e.label >= 0) {
        necklace_eqn own{{e.label}, 0, -1, 0};
        eqn_addto(&eq, &own);
    }
    return eq;
}

// Leaves of the tree node into out, marking them with serial when given.
void collect_leaves(cutgrtree *G, cutgrnode *top, std::vector<int> *out, std::vector<int> *mark, int serial)
{
    std::vector<cutgrnode *> stack{top};
    while (!stack.empty()) {
        cutgrnode *u = stack.back();
        stack.pop_back();
        if (u->type == KSpq_CUTNODE_LEAF || u->type == KSpq_CUTNODE_EXTRA) {
            int v = static_cast<int>(u - G->leaves);
            out->push_back(v);
            if (mark != nullptr) (*mark)[static_cast<size_t>(v)] = serial;
            continue;
        }
        for (cutgrnode *c = u->child; c != nullptr; c = c->sibling) stack.push_back(c);
    }
}

int make_clique(std::vector<int> nodes, lpclique *c)
{
    if (KStsp_array_to_lpclique(nodes.data(), static_cast<int>(nodes.size()), c)) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        return 1;
    }
    return 0;
}

// The comb of the necklaces in L, when each has its bead pair. 0 (with or without a cut) or 1.
int necklace_checkout_solution(lpcut_in **cuts, int *cutcount, necklace_graph *g, const std::vector<int> &L)
{
    int rc = 0;
    const int k = static_cast<int>(L.size());
    if (k % 2 == 0) return 0;
    for (int nk : L) g->necklaces[static_cast<size_t>(nk)]->mark = 1;
    // Marked tree nodes below each node (the node itself included), in post-order.
    for (cutgrnode *u : g->postorder) {
        int m = u->mark;
        for (cutgrnode *c = u->child; c != nullptr; c = c->sibling) m += c->leafcount;
        u->leafcount = m;  /* reused as the subtree's marked count during this checkout */
    }
    std::vector<cutgrnode *> q(static_cast<size_t>(k)), r(static_cast<size_t>(k));
    bool ok = true;
    for (int i = 0; i < k && ok; i++) {
        cutgrnode *N = g->necklaces[static_cast<size_t>(L[static_cast<size_t>(i)])];
        q[static_cast<size_t>(i)] = nullptr;
        r[static_cast<size_t>(i)] = nullptr;
        for (cutgrnode *c = N->child; c != nullptr && c->sibling != nullptr; c = c->sibling) {
            if (c->leafcount == 0 && c->sibling->leafcount == 0) {
                q[static_cast<size_t>(i)] = c;
                r[static_cast<size_t>(i)] = c->sibling;
                break;
            }
        }
        if (q[static_cast<size_t>(i)] != nullptr) continue;
        if (N->leafcount != k) {
            ok = false;
            break;
        }
        cutgrnode *last = N->child;
        while (last->sibling != nullptr) last = last->sibling;
        if (last->leafcount == 0) q[static_cast<size_t>(i)] = last;
        else if (N->child->leafcount == 0) q[static_cast<size_t>(i)] = N->child;
        else ok = false;
    }
    for (int nk : L) g->necklaces[static_cast<size_t>(nk)]->mark = 0;
    for (cutgrnode *u : g->postorder) u->leafcount = 0;
    if (!ok) return 0;

    lpcut_in *cut = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    if (cut == nullptr) {
        fprintf(stderr, "Out of memory in necklace_checkout_solution\n");
        return 1;
    }
    KStsp_clear_lpcut_in(cut);
    int n = g->ncount;
    std::vector<int> mark(static_cast<size_t>(n), 0);
    int serial = 0;
    if (KStsp_create_lpcliques(cut, k + 1)) {
        fprintf(stderr, "out of memory in necklace_checkout_solution\n");
        rc = 1;
        goto CLEANUP;
    }
    cut->rhs = 3 * (k + 1) - 2;
    cut->sense = 'G';
    cut->branch = 0;
    for (neckedge &e : g->edges) e.toothmark = 0;
    for (int i = 0; i < k; i++) {
        std::vector<int> tooth;
        serial++;
        collect_leaves(&g->tree, q[static_cast<size_t>(i)], &tooth, &mark, serial);
        std::vector<int> other;
        cutgrnode *N = g->necklaces[static_cast<size_t>(L[static_cast<size_t>(i)])];
        if (r[static_cast<size_t>(i)] != nullptr) {
            collect_leaves(&g->tree, r[static_cast<size_t>(i)], &other, nullptr, 0);
        } else {
            std::vector<int> inside;
            collect_leaves(&g->tree, N, &inside, nullptr, 0);
            std::vector<char> in(static_cast<size_t>(n), 0);
            for (int v : inside) in[static_cast<size_t>(v)] = 1;
            for (int v = 0; v < n; v++) {
                if (!in[static_cast<size_t>(v)]) other.push_back(v);
            }
        }
        for (int v : other) {
            for (int ei : g->adj[static_cast<size_t>(v)]) {
                neckedge &e = g->edges[static_cast<size_t>(ei)];
                int w = e.ends[0] == v ? e.ends[1] : e.ends[0];
                if (mark[static_cast<size_t>(w)] == serial) e.toothmark = 1;
            }
        }
        tooth.insert(tooth.end(), other.begin(), other.end());
        if (make_clique(tooth, &cut->cliques[i + 1])) {
            fprintf(stderr, "collect_necklace_tooth failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    {
        // The handle: what node 0 reaches over used edges without a tooth mark, or the rest.
        std::vector<char> reached(static_cast<size_t>(n), 0);
        std::vector<int> stack{0};
        reached[0] = 1;
        int a = 1;
        while (!stack.empty()) {
            int u = stack.back();
            stack.pop_back();
            for (int ei : g->adj[static_cast<size_t>(u)]) {
                const neckedge &e = g->edges[static_cast<size_t>(ei)];
                if (!e.used || e.toothmark) continue;
                int w = e.ends[0] == u ? e.ends[1] : e.ends[0];
                if (reached[static_cast<size_t>(w)]) continue;
                reached[static_cast<size_t>(w)] = 1;
                a++;
                stack.push_back(w);
            }
        }
        char side = (2 * a <= n || a == n) ? 1 : 0;
        std::vector<int> handle;
        for (int v = 0; v < n; v++) {
            if (reached[static_cast<size_t>(v)] == side) handle.push_back(v);
        }
        if (make_clique(handle, &cut->cliques[0])) {
            fprintf(stderr, "collect_necklace_handle failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (KStsp_construct_skeleton(cut, n)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (verify_cut_shape(cut, KSverify_COMB, nullptr)) {
        printf("V");
        fflush(stdout);
        goto CLEANUP;
    }
    cut->next = *cuts;
    *cuts = cut;
    (*cutcount)++;
    cut = nullptr;

CLEANUP:
    if (cut != nullptr) {
        KStsp_release_lpcut_in(cut);
        KSutil_free_bytes(cut);
    }
    return rc;
}

int necklace_try_solutions(lpcut_in **cuts, int *cutcount, necklace_graph *g, necklace_binsys *S)
{
    for (int attempt = 0; attempt < kAttempts; attempt++) {
        std::vector<int> L = binsys_random_minimal_solution(S);
        if (L.size() < 3 || g->tried.count(L)) continue;
        g->tried.insert(L);
        if (necklace_checkout_solution(cuts, cutcount, g, L)) {
            fprintf(stderr, "necklace_try_solutions failed\n");
            return 1;
        }
    }
    return 0;
}

int necklace_crunch_cuts(lpcut_in **cuts, int *cutcount, necklace_graph *g, random_state *rstate)
{
    necklace_binsys S;
    int count = static_cast<int>(g->necklaces.size());
    binsys_init(&S, count, rstate);
    for (neckedge &e : g->edges) e.used = e.tree;
    necklace_eqn odd{{}, 1, -1, 0};
    for (int i = 0; i < count; i++) odd.vars.push_back(i);
    if (binsys_add_dense(&S, odd) == KSbinsys_CONTRADICTION) {
        fprintf(stderr, "ZZZ ODDNESS CONSTRAINT FAILED\n");
        return 1;
    }
    int c = 2 * count / 3;
    bool tried_after_last = false;
    for (neckedge &e : g->edges) {
        if (S.freecount <= 5) break;
        if (e.tree) continue;
        int outcome = binsys_add_sparse(&S, necklace_edge_to_eqn(g, e));
        if (outcome == KSbinsys_ADDED) {
            e.used = 1;
            tried_after_last = false;
            if (S.freecount <= c) {
                if (necklace_try_solutions(cuts, cutcount, g, &S)) return 1;
                c = 2 * c / 3;
                tried_after_last = true;
            }
        } else if (outcome == KSbinsys_REDUNDANT) {
            e.used = 1;
        }
    }
    if (!tried_after_last && necklace_try_solutions(cuts, cutcount, g, &S)) return 1;
    return 0;
}

}  // namespace

int KSpq_necklaces(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, int ecount, const int *elist, const double *x,
                   random_state *rstate)
{
    int rc = 0;
    int count = 0;
    cutnode **necks = nullptr;
    std::vector<int> labels(static_cast<size_t>(ecount > 0 ? ecount : 1), -1);
    necklace_graph g;
    g.ncount = ct->nodecount;
    cutgrtree_init(&g.tree);
    *cutcount = 0;

    if (KSpq_cuttree_build_necklaces(ct, ecount, elist, x, &count, &necks, labels.data())) {
        fprintf(stderr, "KSpq_cuttree_build_necklaces failed\n");
        return 1;
    }
    {
        // The graph: edges above the threshold, largest x first.
        std::vector<int> perm;
        std::vector<double> key;
        for (int e = 0; e < ecount; e++) {
            if (x[e] > kMinX) {
                perm.push_back(static_cast<int>(perm.size()));
                key.push_back(-x[e]);
            }
        }
        std::vector<int> kept;
        for (int e = 0; e < ecount; e++) {
            if (x[e] > kMinX) kept.push_back(e);
        }
        KSutil_sort_perm_by_double(perm.data(), key.data(), static_cast<int>(perm.size()));
        g.adj.assign(static_cast<size_t>(g.ncount), {});
        for (int p : perm) {
            int e = kept[static_cast<size_t>(p)];
            neckedge ne{{elist[2 * e], elist[2 * e + 1]}, x[e], 0, 0, labels[static_cast<size_t>(e)], 0};
            g.adj[static_cast<size_t>(ne.ends[0])].push_back(static_cast<int>(g.edges.size()));
            g.adj[static_cast<size_t>(ne.ends[1])].push_back(static_cast<int>(g.edges.size()));
            g.edges.push_back(ne);
        }
    }
    // The necklace tree: the working copy's shape, necklaces numbered in its post-order.
    if (cuttree_to_cutgrtree(&g.tree, ct)) {
        fprintf(stderr, "cuttree_to_necktree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        cutgrnode **order = nullptr;
        int ordercount = 0;
        if (cutgrtree_order(&g.tree, true, &order, &ordercount)) {
            fprintf(stderr, "Out of memory in cuttree_to_necktree\n");
            fprintf(stderr, "cuttree_to_necktree failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < ordercount; i++) {
            cutgrnode *u = order[i];
            u->mark = 0;
            u->leafcount = 0;
            g.postorder.push_back(u);
            if (u->type == KSpq_CUTNODE_Q ||
                (u->type == KSpq_CUTNODE_P && u->child != nullptr && u->child->sibling != nullptr &&
                 u->child->sibling->sibling == nullptr)) {
                g.necklaces.push_back(u);
            }
        }
        KSutil_free_bytes(order);
        for (int i = 0; i < count; i++) {
            if (i >= static_cast<int>(g.necklaces.size()) || g.necklaces[static_cast<size_t>(i)]->cut != necks[i]) {
                fprintf(stderr, "Couldn't map necklist\n");
                fprintf(stderr, "cuttree_to_necktree failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    {
        int r = necklace_build_spantree(&g);
        if (r > 0) {
            fprintf(stderr, "necklace_build_spantree couldn't build spantree\n");
            goto CLEANUP;
        }
        if (r < 0) {
            fprintf(stderr, "necklace_build_spantree failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (count == 0) {
        // Without any necklace (the trivial tree of the first rounds) the oddness equation
        // reads 0 = 1: no cut, and no failure that would end the cutting loop.
        fprintf(stderr, "ZZZ ODDNESS CONSTRAINT FAILED\n");
        goto CLEANUP;
    }
    if (necklace_crunch_cuts(cuts, cutcount, &g, rstate)) {
        fprintf(stderr, "necklace_crunch_cuts failed\n");
        rc = 1;
    }

CLEANUP:
    if (necks != nullptr) KSutil_free_bytes(necks);
    cutgrtree_free(&g.tree);
    return rc;
}
