/*
 * Builds and maintains the working copy of a cut tree with the LP solution loaded into it.
 * cuttree_to_cutgrtree copies the tree's shape. cutgrtree_loadx then moves every positive edge
 * from its two leaves to their lowest common ancestor, and from there to the pair of that
 * ancestor's children that hold its ends; with weights it also sums leaf counts and inside and
 * outside x from the bottom up. cutgrtree_leaflists threads a PQ tree's leaves into one chain
 * whose runs match the nodes, and the add_node functions cut or join those runs in place to offer
 * a set, then restore or rebuild the links. Internal nodes and adjacencies come from two free-list
 * pools owned by the copy, while leaves live in one array indexed by node number.
 */
#include "solver/cuts/pq/cutgrtree.h"

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"
#include "solver/cuts/pq/frame_stack.h"
#include "solver/cuts/pq/pq_tree.h"
#include "solver/tours/intptr_pool.h"

namespace {

// Leaves and the extra node both sit in the leaves array at their node number; every other type
// comes from nodepool.
bool is_leaf(const cutgrnode *g)
{
    return g->type == KSpq_CUTNODE_LEAF || g->type == KSpq_CUTNODE_EXTRA;
}

// Takes the head of the free list, growing the pool only when it is empty; nullptr when it cannot
// grow. The fields are left as they were, so the caller clears them (copy_of zeroes the whole
// node).
cutgrnode *node_alloc(cutgrtree *G)
{
    if (G->nodepool.freelist == nullptr && KSpool_grow(&G->nodepool, 1, &cutgrnode::pool_link)) return nullptr;
    cutgrnode *g = static_cast<cutgrnode *>(G->nodepool.freelist);
    G->nodepool.freelist = g->pool_link;
    return g;
}

// pool_link is overwritten here, so a caller that keeps a link in it must read it first.
void node_free(cutgrtree *G, cutgrnode *g)
{
    g->pool_link = static_cast<cutgrnode *>(G->nodepool.freelist);
    G->nodepool.freelist = g;
}

void adj_free(cutgrtree *G, cutgradj *a)
{
    a->next = static_cast<cutgradj *>(G->adjpool.freelist);
    G->adjpool.freelist = a;
}

// Gives every adjacency of g back and leaves g->adj nullptr.
void adj_free_list(cutgrtree *G, cutgrnode *g)
{
    while (g->adj != nullptr) {
        cutgradj *a = g->adj;
        g->adj = a->next;
        adj_free(G, a);
    }
}

// One adjacency in front of from's list.
int cutgrtree_addadj(cutgrtree *G, cutgrnode *from, cutgrnode *to, double weight, int edge)
{
    // A failed grow leaves from's list unchanged.
    if (G->adjpool.freelist == nullptr && KSpool_grow(&G->adjpool, 1, &cutgradj::next)) {
        fprintf(stderr, "Out of memory in cutgrtree_addadj\n");
        return 1;
    }
    cutgradj *a = static_cast<cutgradj *>(G->adjpool.freelist);
    G->adjpool.freelist = a->next;
    a->weight = weight;
    a->to = to;
    a->from = from;
    a->edge = edge;
    a->next = from->adj;
    from->adj = a;
    return 0;
}

// Iterative depth-first walk in which each frame holds a node and its next child to visit.
// Pre-order appends a node when it is first reached; post-order appends it when its frame pops
// after all its children, so every child precedes its parent, which the load passes rely on. Room
// is twice nodecount (at least one); on failure the array is freed and *out stays nullptr.
int collect_order_impl(cutgrtree *G, bool post, cutgrnode ***out, int *count)
{
    struct frame {
        cutgrnode *node;
        cutgrnode *next;
    };
    frame_stack<frame> st;
    int n = 0;
    int space = G->nodecount > 0 ? 2 * G->nodecount : 1;
    cutgrnode **arr = static_cast<cutgrnode **>(KSutil_alloc_bytes(static_cast<size_t>(space) * sizeof(cutgrnode *)));
    *out = nullptr;
    *count = 0;
    if (arr == nullptr) return 1;
    // An empty copy still hands back an allocated array with count 0, which the caller frees.
    if (G->root == nullptr) {
        *out = arr;
        return 0;
    }
    if (st.push({G->root, G->root->child})) {
        KSutil_free_bytes(arr);
        return 1;
    }
    if (!post) arr[n++] = G->root;
    while (st.count > 0) {
        frame *f = &st.frames[st.count - 1];
        cutgrnode *c = f->next;
        if (c == nullptr) {
            if (post) arr[n++] = f->node;
            st.count--;
            continue;
        }
        // Advanced before the push, so the frame resumes at the next sibling once c's subtree is
        // done.
        f->next = c->sibling;
        if (n >= space) {
            KSutil_free_bytes(arr);
            fprintf(stderr, "working copy holds more nodes than it can\n");
            return 1;
        }
        if (!post) arr[n++] = c;
        if (st.push({c, c->child})) {
            KSutil_free_bytes(arr);
            return 1;
        }
    }
    *out = arr;
    *count = n;
    return 0;
}

// Follows uf_parent to the representative, then points every node on the path straight at it so
// that later finds are short.
cutgrnode *uf_find(cutgrnode *g)
{
    cutgrnode *r = g;
    while (r->uf_parent != r) r = r->uf_parent;
    while (g->uf_parent != r) {
        cutgrnode *next = g->uf_parent;
        g->uf_parent = r;
        g = next;
    }
    return r;
}

// Union by rank: the lower-ranked root hangs under the higher one, and on a tie a becomes the root
// and its rank grows. It returns the new root, whose ancestor field the caller sets.
cutgrnode *uf_union(cutgrnode *a, cutgrnode *b)
{
    a = uf_find(a);
    b = uf_find(b);
    if (a == b) return a;
    if (a->rank < b->rank) {
        a->uf_parent = b;
        return b;
    }
    b->uf_parent = a;
    if (a->rank == b->rank) a->rank++;
    return a;
}

void uf_reset(cutgrnode **order, int count)
{
    for (int i = 0; i < count; i++) {
        order[i]->uf_parent = order[i];
        order[i]->rank = 0;
        order[i]->ancestor = order[i];
    }
}

void free_all_adjs(cutgrtree *G, cutgrnode **order, int count)
{
    for (int i = 0; i < count; i++) adj_free_list(G, order[i]);
}

// Writes both directions of every edge with x > 0 between its two leaves; a NaN fails the test
// too. Edges with an end out of range or with equal ends are skipped. Adjacencies added before a
// failure stay for the caller to give back.
int cutgrtree_build_leafgraph(cutgrtree *G, int ecount, const int *elist, const double *x)
{
    for (int e = 0; e < ecount; e++) {
        if (!(x[e] > 0.0)) continue;
        int a = elist[2 * e], b = elist[2 * e + 1];
        if (a < 0 || b < 0 || a >= G->nodecount || b >= G->nodecount || a == b) continue;
        if (cutgrtree_addadj(G, &G->leaves[a], &G->leaves[b], x[e], e) ||
            cutgrtree_addadj(G, &G->leaves[b], &G->leaves[a], x[e], e)) {
            fprintf(stderr, "cutgrtree_addadj failed\n");
            return 1;
        }
    }
    return 0;
}

// Each edge moves to its lowest common ancestor (Tarjan's offline method), once.
int cutgrtree_ancestor(cutgrtree *G, cutgrnode **order, int count)
{
    // Each node starts as its own set with itself as its ancestor.
    uf_reset(order, count);
    for (int i = 0; i < count; i++) {
        cutgrnode *u = order[i];
        u->mark = 1;
        if (is_leaf(u)) {
            for (cutgradj *a = u->adj; a != nullptr; a = a->next) {
                // The other end was visited earlier in post-order, so its set's ancestor is the
                // lowest common ancestor. The direction met first is dropped when its leaf's list
                // is freed, so each edge moves exactly once.
                if (!a->to->mark) continue;
                cutgrnode *l = uf_find(a->to)->ancestor;
                if (cutgrtree_addadj(G, l, a->to, a->weight, a->edge)) {
                    fprintf(stderr, "cutgrtree_addadj failed\n");
                    return 1;
                }
                // The record keeps both leaf ends (from this leaf, to the other) for the
                // penultimate pass. inside gathers the x of the edges whose ancestor is l; the
                // weights pass later sums these over subtrees.
                l->adj->from = u;
                l->inside += a->weight;
            }
            adj_free_list(G, u);
        }
        // A finished u joins its parent's set, and that set answers with the parent. Example:
        // leaves 1 and 2 under node A; after leaf 1 the set {1, A} answers A, so when leaf 2 is
        // reached its edge to 1 is recorded at A.
        if (u->parent != nullptr) uf_union(u->parent, u)->ancestor = u->parent;
    }
    return 0;
}

// Each edge held at its ancestor becomes a pair of adjacencies between the two children of the
// ancestor that hold its ends.
int cutgrtree_penultimate(cutgrtree *G, cutgrnode **order, int count)
{
    // Fresh sets: only internal nodes union with their children below, so a leaf stays its own set
    // until its parent is processed.
    uf_reset(order, count);
    for (int i = 0; i < count; i++) {
        cutgrnode *l = order[i];
        if (!is_leaf(l)) {
            cutgradj *recs = l->adj;
            l->adj = nullptr;
            while (recs != nullptr) {
                cutgradj *r = recs;
                recs = r->next;
                // Each internal child has already joined its whole subtree into one set answering
                // that child, and each leaf child answers itself, so ca and cb are the children of
                // l that hold the ends.
                cutgrnode *ca = uf_find(r->from)->ancestor;
                cutgrnode *cb = uf_find(r->to)->ancestor;
                // Both directions are written so that each child lists the other. The children
                // come earlier in post-order, so their record lists are already consumed and these
                // entries are never read as records.
                int fail = cutgrtree_addadj(G, ca, cb, r->weight, r->edge) || cutgrtree_addadj(G, cb, ca, r->weight, r->edge);
                adj_free(G, r);
                if (fail) {
                    fprintf(stderr, "cutgrtree_addadj failed\n");
                    // The records not yet handled are given back too, so a failure leaves none
                    // unaccounted for in the pool.
                    while (recs != nullptr) {
                        cutgradj *rest = recs;
                        recs = rest->next;
                        adj_free(G, rest);
                    }
                    return 1;
                }
            }
            // From here on l's whole subtree is one set that answers l, as the passes at l's
            // ancestors need.
            for (cutgrnode *c = l->child; c != nullptr; c = c->sibling) uf_union(l, c);
            uf_find(l)->ancestor = l;
        }
    }
    return 0;
}

// Post-order makes each child's leafcount and inside final before the parent adds them; inside
// thus becomes x(E(S)). Parallel adjacencies to the same sibling are merged into the first one,
// using the sibling's scratch as a pointer to it; sum counts all the weight, merged or not.
void cutgrtree_weights(cutgrtree *G, cutgrnode **order, int count)
{
    for (int i = 0; i < count; i++) {
        cutgrnode *u = order[i];
        u->leafcount = is_leaf(u) ? 1 : 0;
        for (cutgrnode *c = u->child; c != nullptr; c = c->sibling) {
            u->leafcount += c->leafcount;
            u->inside += c->inside;
        }
        double sum = 0.0;
        cutgradj **link = &u->adj;
        while (*link != nullptr) {
            cutgradj *a = *link;
            sum += a->weight;
            // scratch must be nullptr on every node at entry (loadx clears it); the loop after
            // this one resets it.
            if (a->to->scratch != nullptr) {
                a->to->scratch->weight += a->weight;
                *link = a->next;
                adj_free(G, a);
            } else {
                a->to->scratch = a;
                link = &a->next;
            }
        }
        for (cutgradj *a = u->adj; a != nullptr; a = a->next) a->to->scratch = nullptr;
        // 2(|S| - x(E(S))) equals x(delta(S)) when each node's x sums to 2; subtracting the x to
        // siblings leaves the part leaving the parent's set. Example: |S| 3, inside 2 and sibling
        // weight 1.5 give 2(3 - 2) - 1.5 = 0.5.
        u->outside = 2.0 * (u->leafcount - u->inside) - sum;
    }
}

bool run_holds_excluded(cutgrtree *G, PQ_node *first)
{
    // Walks the pending run through setlink up to its nullptr end.
    for (PQ_node *p = first; p != nullptr; p = p->setlink) {
        if (p->type == KSpq_PQ_EXCLUDED) return true;
    }
    (void)G;
    return false;
}

// Offers the pending set; a complement relinks every leaf, so the chain is then rebuilt.
int offer_pending(cutgrtree *G, PQ_node *first, const char *warning, const char *name, bool *relink)
{
    // relink is decided before the offer: when the run holds an excluded leaf, the caller rebuilds
    // every chain instead of restoring its saved links. Only a failing KSpq_apply is an error; a
    // conflict is printed to standard output and returns 0.
    int status = 0;
    *relink = run_holds_excluded(G, first);
    G->pq->pending = first;
    if (KSpq_apply(G->pq, &status)) {
        fprintf(stderr, "KSpq_apply failed\n");
        fprintf(stderr, "%s failed\n", name);
        return 1;
    }
    if (status == KSpq_STATUS_CONFLICT) printf("%s", warning);
    return 0;
}

}  // namespace

int cutgrtree_order(cutgrtree *G, bool post, cutgrnode ***out, int *count)
{
    return collect_order_impl(G, post, out, count);
}

// Only resets fields and sets up the pools; it frees nothing.
void cutgrtree_init(cutgrtree *G)
{
    G->nodecount = 0;
    G->extranode = -1;
    G->leaves = nullptr;
    G->root = nullptr;
    G->pq = nullptr;
    KSutil_ptr_pool_setup(&G->nodepool);
    KSutil_ptr_pool_setup(&G->adjpool);
}

int cutgrtree_outstanding_nodes(cutgrtree *G)
{
    int total = 0, nfree = 0;
    return KSpool_count_outstanding(&G->nodepool, &cutgrnode::pool_link, &cutgrnode::type, &total, &nfree);
}

int cutgrtree_outstanding_adjs(cutgrtree *G)
{
    int total = 0, nfree = 0;
    return KSpool_count_outstanding(&G->adjpool, &cutgradj::next, &cutgradj::edge, &total, &nfree);
}

void cutgrtree_free(cutgrtree *G)
{
    // Walk with the links alone: nothing here may fail.
    if (G->leaves != nullptr) {
        // Leaves belong to the array, not the pool, so only their adjacency lists go back.
        for (int i = 0; i < G->nodecount; i++) adj_free_list(G, &G->leaves[i]);
    }
    cutgrnode *chain = nullptr;
    if (G->root != nullptr && !is_leaf(G->root)) {
        G->root->mark = 0;
        // pool_link doubles as the work chain. Each node's next is read before node_free
        // overwrites it, and only internal children are chained.
        G->root->pool_link = nullptr;
        chain = G->root;
    }
    while (chain != nullptr) {
        cutgrnode *g = chain;
        chain = g->pool_link;
        for (cutgrnode *c = g->child; c != nullptr; c = c->sibling) {
            if (!is_leaf(c)) {
                c->pool_link = chain;
                chain = c;
            }
        }
        adj_free_list(G, g);
        node_free(G, g);
    }
    int out = cutgrtree_outstanding_adjs(G);
    if (out != 0) fprintf(stderr, "WARNING: %d outstanding cutgradjs\n", out);
    out = cutgrtree_outstanding_nodes(G);
    if (out != 0) fprintf(stderr, "WARNING: %d outstanding cutgrnodes\n", out);
    KSutil_ptr_pool_drop(&G->adjpool);
    KSutil_ptr_pool_drop(&G->nodepool);
    if (G->leaves != nullptr) KSutil_free_bytes(G->leaves);
    // The copy ends up as after cutgrtree_init, ready to be rebuilt.
    cutgrtree_init(G);
}

// Frees whatever G held first, so G must already be initialised. The walk is pre-order with one
// frame per internal node, and each copy goes to the front of its parent's child list, so children
// end up reversed. Every allocated node is linked before the next step can fail, so cutgrtree_free
// on failure reaches all of them.
int cuttree_to_cutgrtree(cutgrtree *G, KSpq_cuttree *ct)
{
    struct frame {
        cutnode *cut;
        cutgrnode *copy;
        cutnode *next;
    };
    int rc = 0;
    frame_stack<frame> st;
    int n = ct->nodecount;

    auto copy_of = [&](cutnode *c) -> cutgrnode * {
        cutgrnode *g;
        if (c->type == KSpq_CUTNODE_LEAF || c->type == KSpq_CUTNODE_EXTRA) {
            // A leaf's copy has the same index as its cut node in nodelist, so leaf copies and PQ
            // leaves share node numbers.
            g = &G->leaves[c - ct->nodelist];
        } else {
            g = node_alloc(G);
            if (g == nullptr) return nullptr;
        }
        // Zeroing empties adj, child, scratch and mark, which the later passes read as empty.
        memset(g, 0, sizeof(*g));
        g->type = c->type;
        g->cut = c;
        return g;
    };

    cutgrtree_free(G);
    if (ct->root == nullptr || n <= 0) {
        fprintf(stderr, "cuttree_to_cutgrtree: empty cut tree\n");
        return -1;
    }
    G->leaves = static_cast<cutgrnode *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(cutgrnode)));
    if (G->leaves == nullptr) {
        fprintf(stderr, "Out of memory in cuttree_to_cutgrtree\n");
        rc = -1;
        goto CLEANUP;
    }
    memset(G->leaves, 0, static_cast<size_t>(n) * sizeof(cutgrnode));
    G->nodecount = n;
    G->extranode = ct->extranode;
    G->root = copy_of(ct->root);
    if (G->root == nullptr || st.push({ct->root, G->root, ct->root->child})) {
        fprintf(stderr, "Out of memory in cuttree_cutgrtree_work\n");
        fprintf(stderr, "cuttree_to_cutgrtree_work failed\n");
        rc = -1;
        goto CLEANUP;
    }
    while (st.count > 0) {
        frame *f = &st.frames[st.count - 1];
        cutnode *c = f->next;
        if (c == nullptr) {
            st.count--;
            continue;
        }
        f->next = c->sibling;
        cutgrnode *parent = f->copy;
        cutgrnode *g = copy_of(c);
        if (g == nullptr) {
            fprintf(stderr, "Out of memory in cuttree_cutgrtree_work\n");
            fprintf(stderr, "cuttree_to_cutgrtree_work failed\n");
            rc = -1;
            goto CLEANUP;
        }
        g->parent = parent;
        g->sibling = parent->child;
        parent->child = g;
        if (!is_leaf(g) && st.push({c, g, c->child})) {
            fprintf(stderr, "Out of memory in cuttree_cutgrtree_work\n");
            fprintf(stderr, "cuttree_to_cutgrtree_work failed\n");
            rc = -1;
            goto CLEANUP;
        }
    }

CLEANUP:
    if (rc) cutgrtree_free(G);
    return rc;
}

// The passes run in a fixed order: the leaf graph feeds the ancestor pass, which feeds the
// penultimate pass, and weights needs the sibling adjacencies and inside values those two leave
// behind.
int cutgrtree_loadx(cutgrtree *G, int ecount, const int *elist, const double *x, int weights)
{
    int rc = 0;
    int count = 0;
    cutgrnode **order = nullptr;

    if (collect_order_impl(G, true, &order, &count)) {
        fprintf(stderr, "Out of memory in cutgrtree_loadx\n");
        return 1;
    }
    // Clears any earlier load, including the mark and scratch fields that the ancestor and weights
    // passes need at zero.
    for (int i = 0; i < count; i++) {
        cutgrnode *g = order[i];
        adj_free_list(G, g);
        g->inside = 0.0;
        g->outside = 0.0;
        g->leafcount = 0;
        g->mark = 0;
        g->scratch = nullptr;
    }
    if (cutgrtree_build_leafgraph(G, ecount, elist, x)) {
        fprintf(stderr, "cutgrtree_build_leafgraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (cutgrtree_ancestor(G, order, count)) {
        fprintf(stderr, "cutgrtree_ancestor failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (cutgrtree_penultimate(G, order, count)) {
        fprintf(stderr, "cutgrtree_penultimate failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (weights) cutgrtree_weights(G, order, count);

CLEANUP:
    if (rc) free_all_adjs(G, order, count);
    if (order != nullptr) KSutil_free_bytes(order);
    return rc;
}

// PQ leaf i stands for copy leaf i. Post-order builds the runs from the bottom up: a leaf is a run
// of one, and an internal node points each child's last setlink at the next child's first leaf.
// Each leaf's setlink starts as nullptr, so the chain ends after the root's last leaf. Every
// internal node must have a child.
int cutgrtree_leaflists(cutgrtree *G, KSpq_tree *T)
{
    int count = 0;
    cutgrnode **order = nullptr;
    if (collect_order_impl(G, true, &order, &count)) {
        fprintf(stderr, "Out of memory in cutgrtree_leaflists\n");
        return 1;
    }
    for (int i = 0; i < count; i++) {
        cutgrnode *g = order[i];
        if (is_leaf(g)) {
            PQ_node *p = &T->leaves[g - G->leaves];
            p->setlink = nullptr;
            g->first_leaf = p;
            g->last_link = &p->setlink;
            continue;
        }
        g->first_leaf = g->child->first_leaf;
        cutgrnode *c = g->child;
        for (; c->sibling != nullptr; c = c->sibling) *c->last_link = c->sibling->first_leaf;
        g->last_link = c->last_link;
    }
    if (order != nullptr) KSutil_free_bytes(order);
    G->pq = T;
    return 0;
}

// Cuts the chain after n's run so that the offer sees only S, then puts the link back. If the
// offer may have relinked the leaves, the chains are rebuilt instead.
int add_node(cutgrtree *G, cutgrnode *n)
{
    bool relink = false;
    PQ_node *save = *n->last_link;
    *n->last_link = nullptr;
    int rc = offer_pending(G, n->first_leaf, "WARNING: add_node tight cut wouldn't fit\n", "add_node", &relink);
    if (relink) return rc || cutgrtree_leaflists(G, G->pq);
    *n->last_link = save;
    return rc;
}

int add_node_pair(cutgrtree *G, cutgrnode *a, cutgrnode *b)
{
    bool relink = false;
    PQ_node *save_a = *a->last_link;
    PQ_node *save_b = *b->last_link;
    *b->last_link = a->first_leaf;
    *a->last_link = nullptr;
    // The pending set is b's run followed by a's run, ending at a's last leaf.
    int rc = offer_pending(G, b->first_leaf, "WARNING: add_node_pair tight cut wouldn't fit\n", "add_node_pair",
                           &relink);
    if (relink) return rc || cutgrtree_leaflists(G, G->pq);
    *a->last_link = save_a;
    *b->last_link = save_b;
    return rc;
}

// Strings the other children's runs backwards: each kept child's last link points at the previous
// kept child's first leaf, and the first kept child ends the set. Example: children c1, c2, c3
// with leave_out c2 give c3's run, then c1's run, then nullptr.
int add_node_complement(cutgrtree *G, cutgrnode *leave_out, cutgrnode *parent)
{
    bool relink = false;
    PQ_node *prev = nullptr;
    for (cutgrnode *c = parent->child; c != nullptr; c = c->sibling) {
        if (c == leave_out) continue;
        c->saved_link = *c->last_link;
        *c->last_link = prev;
        prev = c->first_leaf;
    }
    int rc = offer_pending(G, prev, "WARNING: add_complement tight cut wouldn't fit\n", "add_node_complement",
                           &relink);
    if (relink) return rc || cutgrtree_leaflists(G, G->pq);
    for (cutgrnode *c = parent->child; c != nullptr; c = c->sibling) {
        if (c != leave_out) *c->last_link = c->saved_link;
    }
    return rc;
}

int KSpq_cuttree_build_necklaces(KSpq_cuttree *ct, int ecount, const int *elist, const double *x, int *count,
                                 cutnode ***necklaces, int *edgelabels)
{
    int rc = 0;
    int total = 0;
    int numbered = 0;
    int ordercount = 0;
    cutgrnode **order = nullptr;
    cutgrtree G;
    cutgrtree_init(&G);
    *count = 0;
    *necklaces = nullptr;

    if (cuttree_to_cutgrtree(&G, ct)) {
        fprintf(stderr, "cuttree_to_cutgrtree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // With weights off, parallel adjacencies are not merged, so every LP edge between two siblings
    // keeps its own record and receives its own label.
    if (cutgrtree_loadx(&G, ecount, elist, x, 0)) {
        fprintf(stderr, "cutgrtree_loadx failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (collect_order_impl(&G, true, &order, &ordercount)) {
        fprintf(stderr, "Out of memory in KSpq_cuttree_build_necklaces\n");
        rc = 1;
        goto CLEANUP;
    }
    // This pass counts necklaces for the array; the next one numbers them in the same post-order.
    // Example: post-order leaf, leaf, P with two children, leaf, Q, root numbers the P 0 and the Q
    // 1.
    for (int i = 0; i < ordercount; i++) {
        cutgrnode *g = order[i];
        if (g->type == KSpq_CUTNODE_Q ||
            (g->type == KSpq_CUTNODE_P && g->child != nullptr && g->child->sibling != nullptr &&
             g->child->sibling->sibling == nullptr)) {
            total++;
        }
    }
    *necklaces = static_cast<cutnode **>(KSutil_alloc_bytes(static_cast<size_t>(total > 0 ? total : 1) * sizeof(cutnode *)));
    if (*necklaces == nullptr) {
        fprintf(stderr, "Out of memory in KSpq_cuttree_build_necklaces\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int e = 0; e < ecount; e++) edgelabels[e] = -1;
    for (int i = 0; i < ordercount; i++) {
        cutgrnode *g = order[i];
        bool necklace = g->type == KSpq_CUTNODE_Q ||
                        (g->type == KSpq_CUTNODE_P && g->child != nullptr && g->child->sibling != nullptr &&
                         g->child->sibling->sibling == nullptr);
        if (!necklace) continue;
        if (numbered < total) {
            cutgrnode *second = g->child->sibling;
            // The penultimate pass wrote both directions, so the first child's list holds every
            // edge to the second child. The first two children are those of the copy, whose order
            // is the reverse of the cut tree's.
            for (cutgradj *a = g->child->adj; a != nullptr; a = a->next) {
                if (a->to == second) edgelabels[a->edge] = numbered;
            }
            (*necklaces)[numbered] = g->cut;
        }
        numbered++;
    }
    if (numbered != total) {
        fprintf(stderr, "label_necklaces != count_necklaces\n");
        rc = 1;
        goto CLEANUP;
    }
    *count = total;

CLEANUP:
    // The copy is freed on every path; on failure so are the array and the count.
    if (rc) {
        if (*necklaces != nullptr) KSutil_free_bytes(*necklaces);
        *necklaces = nullptr;
        *count = 0;
    }
    if (order != nullptr) KSutil_free_bytes(order);
    cutgrtree_free(&G);
    return rc;
}
