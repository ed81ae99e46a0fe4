/*
 * Keeps a PQ tree over n leaf slots, one of them excluded, and tests or enforces that a pending
 * set of leaves can be made consecutive. A set that holds the excluded leaf is first swapped for
 * its complement. Bubble then gives every pertinent node a usable parent pointer and counts its
 * pertinent children, and reduce works upward from the leaves, matching each node against the L, P
 * and Q templates. Labels and marks are offsets from markbase, which bubble raises by 4 per pass,
 * so values from older passes read as empty without any reset. KSpq_apply first runs a pass that
 * only marks, and repeats the pass with restructuring only when that first pass reports a change.
 * Every list uses undirected two-slot links picked through a member pointer, so one set of helpers
 * serves the sibling, full, partial, queue and blocked lists.
 */
#include "solver/cuts/pq/pq_tree.h"

#include <cstdio>
#include <cstring>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/tours/intptr_pool.h"

namespace {

using Links = PQ_node *(PQ_node::*)[2];

// Each names one of a node's two-slot link arrays; a list helper given one of these works on the
// matching list.
constexpr Links kSib = &PQ_node::sibling;
constexpr Links kFull = &PQ_node::full_link;
constexpr Links kPart = &PQ_node::partial_link;
constexpr Links kQueue = &PQ_node::queue;
constexpr Links kBlocked = &PQ_node::blocked;

// ---- two-ended lists with undirected links ----

// a is an end item of its list: its empty link and b's empty link now point at each other.
void link_beside(PQ_node *a, PQ_node *b, Links f)
{
    if ((a->*f)[0] == nullptr) (a->*f)[0] = b;
    else (a->*f)[1] = b;
    if ((b->*f)[0] == nullptr) (b->*f)[0] = a;
    else (b->*f)[1] = a;
}

// Links item in at end e of the list with the given ends.
void list_add(PQ_node **ends, PQ_node *item, Links f, int e)
{
    (item->*f)[0] = nullptr;
    (item->*f)[1] = nullptr;
    if (ends[0] == nullptr) {
        ends[0] = item;
        ends[1] = item;
        return;
    }
    // ends[e] must be an end item with a free slot; the new item then takes over as end e.
    link_beside(ends[e], item, f);
    ends[e] = item;
}

// When slot 0 is not old, slot 1 is written, so old must be one of x's two links.
void replace_link(PQ_node *x, PQ_node *old, PQ_node *nw, Links f)
{
    if ((x->*f)[0] == old) (x->*f)[0] = nw;
    else (x->*f)[1] = nw;
}

// Joins item's two neighbours to each other and, if item was an end, moves that end to its one
// neighbour; removing the only item leaves both ends null. Example: in A-B-C, A's link to B
// becomes C and C's link to B becomes A.
void list_remove(PQ_node **ends, PQ_node *item, Links f)
{
    PQ_node *a = (item->*f)[0];
    PQ_node *c = (item->*f)[1];
    if (a != nullptr) replace_link(a, item, c, f);
    if (c != nullptr) replace_link(c, item, a, f);
    if (ends[0] == item) ends[0] = (a != nullptr) ? a : c;
    if (ends[1] == item) ends[1] = (a != nullptr) ? a : c;
    (item->*f)[0] = nullptr;
    (item->*f)[1] = nullptr;
}

// Walks an undirected chain: the link of cur that leads away from prev.
PQ_node *step(PQ_node *cur, const PQ_node *prev, Links f)
{
    return KSpq_list_next(cur->*f, prev);
}

// ---- marks and labels ----

bool is_full(const KSpq_tree *T, const PQ_node *x) { return x->label == T->markbase + 2; }
// Full is markbase + 2, partial markbase + 1, and anything at or below markbase is empty. Example:
// a node labelled full while markbase was 8 holds 10; once the next bubble raises markbase to 12
// it reads as empty again.
bool is_partial(const KSpq_tree *T, const PQ_node *x) { return x->label == T->markbase + 1; }
bool is_empty(const KSpq_tree *T, const PQ_node *x) { return x->label <= T->markbase; }

void clear_lists(PQ_node *x)
{
    // Called when bubble first takes a node in a pass, so the full and partial lists the templates
    // fill start empty.
    x->fullcount = 0;
    x->full_end[0] = x->full_end[1] = nullptr;
    x->partialcount = 0;
    x->partial_end[0] = x->partial_end[1] = nullptr;
}

// The pertinent root's parent is not part of this pass: its lists are never touched.
void mark_full(KSpq_tree *T, PQ_node *x, bool root)
{
    x->label = T->markbase + 2;
    if (!root && x->parent != nullptr) {
        list_add(x->parent->full_end, x, kFull, 0);
        x->parent->fullcount++;
    }
}

void mark_partial(KSpq_tree *T, PQ_node *x, bool root)
{
    x->label = T->markbase + 1;
    if (!root && x->parent != nullptr) {
        list_add(x->parent->partial_end, x, kPart, 0);
        x->parent->partialcount++;
    }
}

// ---- nodes ----

PQ_node *PQ_node_alloc(KSpq_tree *T, int type)
{
    // A node comes off the pool's free list, and the pool grows only when that list is empty; the
    // node is zeroed, numbered from the falling T->serial, and starts with parent type P, unmarked
    // and empty.
    if (T->pool.freelist == nullptr && KSpool_grow(&T->pool, 1, &PQ_node::setlink)) {
        fprintf(stderr, "PQ_node_alloc failed\n");
        return nullptr;
    }
    PQ_node *x = static_cast<PQ_node *>(T->pool.freelist);
    T->pool.freelist = x->setlink;
    memset(x, 0, sizeof(*x));
    x->number = T->serial--;
    x->type = type;
    x->mark = T->markbase;
    x->label = T->markbase;
    x->parenttype = KSpq_PQ_P;
    return x;
}

void PQ_node_free(KSpq_tree *T, PQ_node *x)
{
    // The node only goes back on the free list for the next PQ_node_alloc; its memory is released
    // with the pool in KSpq_tree_free.
    x->setlink = static_cast<PQ_node *>(T->pool.freelist);
    T->pool.freelist = x;
}

// nw takes old's parent, parent type and place in the sibling chain.
void replace_node(PQ_node *old, PQ_node *nw)
{
    nw->parent = old->parent;
    nw->parenttype = old->parenttype;
    nw->sibling[0] = old->sibling[0];
    nw->sibling[1] = old->sibling[1];
    for (int k = 0; k < 2; k++) {
        if (old->sibling[k] != nullptr) replace_link(old->sibling[k], old, nw, kSib);
    }
    // Only an end child is pointed at by its parent; an inner Q child's parent is stale.
    if ((old->sibling[0] == nullptr || old->sibling[1] == nullptr) && old->parent != nullptr) {
        for (int k = 0; k < 2; k++) {
            if (old->parent->child_end[k] == old) old->parent->child_end[k] = nw;
        }
    }
    // old keeps its parent and child lists; callers either free it or relink it themselves.
    old->sibling[0] = old->sibling[1] = nullptr;
}

// The end of a partial Q node that holds its full children.
int full_end_side(const KSpq_tree *T, const PQ_node *q)
{
    // A partial Q node keeps its full children as a run at one end. Example: children F F E give 0
    // because end 1 is empty; E F F give 1 because end 1 is not empty and end 0 is not full.
    if (is_empty(T, q->child_end[1]) || is_full(T, q->child_end[0])) return 0;
    return 1;
}

// Two or more full children of the P node x move under n (a new full P node), which becomes
// x's child; a single full child only takes the parent type v.
void collect_full_children(KSpq_tree *T, PQ_node *x, int v, PQ_node *n)
{
    // Afterwards x counts one full child, n, so take_full_group and the templates treat the full
    // children as a single group.
    if (x->fullcount >= 2) {
        n->label = T->markbase + 2;
        while (x->full_end[0] != nullptr) {
            PQ_node *c = x->full_end[0];
            list_remove(x->full_end, c, kFull);
            list_remove(x->child_end, c, kSib);
            x->childcount--;
            c->parent = n;
            c->parenttype = KSpq_PQ_P;
            list_add(n->child_end, c, kSib, 0);
            n->childcount++;
            list_add(n->full_end, c, kFull, 0);
            n->fullcount++;
        }
        n->parent = x;
        n->parenttype = v;
        list_add(x->child_end, n, kSib, 0);
        x->childcount++;
        list_add(x->full_end, n, kFull, 0);
        x->fullcount = 1;
    } else if (x->fullcount == 1) {
        x->full_end[0]->parenttype = v;
    }
}

// Moves the single full child of x (after collect_full_children) out of x.
PQ_node *take_full_group(PQ_node *x)
{
    // f->parent still names x until the caller relinks it.
    PQ_node *f = x->full_end[0];
    list_remove(x->full_end, f, kFull);
    list_remove(x->child_end, f, kSib);
    x->fullcount--;
    x->childcount--;
    return f;
}

// Links c at end e of the Q node q as a full child.
void add_full_at(PQ_node *q, PQ_node *c, int e)
{
    c->parent = q;
    c->parenttype = KSpq_PQ_Q;
    list_add(q->child_end, c, kSib, e);
    q->childcount++;
    list_add(q->full_end, c, kFull, 0);
    q->fullcount++;
}

// c, an end child of a spliced Q node, joins p's chain where k stood, beside s (none: p's end).
void attach_end(PQ_node *p, PQ_node *k, PQ_node *c, PQ_node *s)
{
    // Only c's parent changes: its parent type stays Q, since c was a Q child of k and p is a Q
    // node as well. c lies at an end of k, so one of its sibling slots is free for s.
    c->parent = p;
    if (s != nullptr) {
        replace_link(s, k, c, kSib);
        if (c->sibling[0] == nullptr) c->sibling[0] = s;
        else c->sibling[1] = s;
    } else {
        if (p->child_end[0] == k) p->child_end[0] = c;
        else if (p->child_end[1] == k) p->child_end[1] = c;
    }
}

// The partial Q child k of the Q node p dissolves into p, its full end toward the non-empty
// side.
void splice_partial(KSpq_tree *T, PQ_node *p, PQ_node *k)
{
    // kf is k's end child on its full side, ke the end child on its empty side.
    int fe = full_end_side(T, k);
    PQ_node *kf = k->child_end[fe];
    PQ_node *ke = k->child_end[1 - fe];
    // k's full children take p as parent and join p's full list; k's empty inner children keep
    // their old parent pointer, as inner Q children may, and ke gets p in attach_end.
    while (k->full_end[0] != nullptr) {
        PQ_node *c = k->full_end[0];
        list_remove(k->full_end, c, kFull);
        c->parent = p;
        list_add(p->full_end, c, kFull, 0);
        p->fullcount++;
    }
    PQ_node *s0 = k->sibling[0];
    PQ_node *s1 = k->sibling[1];
    // side picks the neighbour of k that is full or partial to sit beside kf. Example: k between
    // an empty s0 and a full s1 gives side 1, so kf joins s1 and ke joins s0; with s0 null and s1
    // empty, side 0 puts kf at p's end.
    int side;
    if (s0 != nullptr && !is_empty(T, s0)) side = 0;
    else if (s1 == nullptr || !is_empty(T, s1)) side = 1;
    else side = 0;
    attach_end(p, k, kf, k->sibling[side]);
    attach_end(p, k, ke, k->sibling[1 - side]);
    // k's place is taken by its children. Example: p with 5 children splicing a k of 3 ends up
    // with 7.
    p->childcount += k->childcount - 1;
    list_remove(p->partial_end, k, kPart);
    p->partialcount--;
    PQ_node_free(T, k);
}

// Counts consecutive full nodes from c, coming from prev; *after receives the first node that
// is not full (none at the end of the chain).
int count_full_run(const KSpq_tree *T, PQ_node *c, PQ_node *prev, PQ_node **after)
{
    int count = 0;
    while (c != nullptr && is_full(T, c)) {
        count++;
        PQ_node *next = step(c, prev, kSib);
        prev = c;
        c = next;
    }
    if (after != nullptr) *after = c;
    return count;
}

// ---- templates; each returns 1 when it matches, 0 when not, -1 when memory ran out ----

int template_l1_p1(KSpq_tree *T, PQ_node *x, bool root)
{
    // A leaf, or a P node whose children are all full, is full itself.
    if (x->type == KSpq_PQ_LEAF || (x->type == KSpq_PQ_P && x->fullcount == x->childcount)) {
        mark_full(T, x, root);
        return 1;
    }
    return 0;
}

int template_q1(KSpq_tree *T, PQ_node *x, bool root)
{
    // Q1 and Q2 skip the pseudonode; of the templates, only Q3 can match it.
    if (x->type != KSpq_PQ_Q || x == &T->pseudonode || x->partialcount != 0) return 0;
    PQ_node *after = nullptr;
    // All full: no child is partial, and the run from end 0 covers every full child and reaches
    // the far end of the chain.
    if (count_full_run(T, x->child_end[0], nullptr, &after) != x->fullcount || after != nullptr) return 0;
    mark_full(T, x, root);
    return 1;
}

int template_q2(KSpq_tree *T, PQ_node *x, bool root, bool apply)
{
    if (x->type != KSpq_PQ_Q || x == &T->pseudonode || x->partialcount > 1) return 0;
    // The full run must start at the full end and hold every full child; with one partial child,
    // that child must come right after the run. Example: F F K E E passes with a run of 2 and
    // after = K, and K's children are spliced in between the Fs and the Es.
    int fe = full_end_side(T, x);
    PQ_node *after = nullptr;
    if (count_full_run(T, x->child_end[fe], nullptr, &after) != x->fullcount) return 0;
    if (x->partialcount == 1) {
        if (after == nullptr || !is_partial(T, after)) return 0;
        // changed is set in check mode too, so the check pass reports the same status the applying
        // pass will.
        T->changed = 1;
        if (apply) splice_partial(T, x, after);
    }
    mark_partial(T, x, root);
    return 1;
}

int template_q3(KSpq_tree *T, PQ_node *x, bool apply)
{
    // Q3 is tried only at the pertinent root and also accepts the pseudonode: the full children
    // must be consecutive anywhere in the chain, with at most one partial child at each end of
    // their run.
    if (x->type != KSpq_PQ_Q || x->partialcount > 2) return 0;
    if (x->partialcount == 0) {
        // No partial child: counting the run both ways from any full child must reach every full
        // child. Example: E F F F E, counted from the middle F, gives 1 + 1 + 1 = 3. Nothing is
        // restructured, so the status is held.
        PQ_node *f = x->full_end[0];
        if (f == nullptr) return 0;
        int count = 1 + count_full_run(T, f->sibling[0], f, nullptr) + count_full_run(T, f->sibling[1], f, nullptr);
        return count == x->fullcount ? 1 : 0;
    }
    PQ_node *k1 = x->partial_end[0];
    PQ_node *k2 = x->partialcount == 2 ? x->partial_end[1] : nullptr;
    // s is k1's neighbour toward the full run: sibling 0 unless that is missing or empty.
    PQ_node *s = k1->sibling[0];
    if (s == nullptr || is_empty(T, s)) s = k1->sibling[1];
    PQ_node *after = nullptr;
    // Example: E K1 F F K2 E gives a run of 2 that ends at K2; both partial children are spliced,
    // with their full ends facing the run.
    if (count_full_run(T, s, k1, &after) != x->fullcount) return 0;
    if (k2 != nullptr && after != k2) return 0;
    if (k2 == nullptr && after != nullptr && is_partial(T, after)) return 0;
    T->changed = 1;
    if (apply) {
        splice_partial(T, x, k1);
        if (k2 != nullptr) splice_partial(T, x, k2);
    }
    return 1;
}

// Takes a pool node for a template when it will need one; -1 after the messages.
int take_node(KSpq_tree *T, bool needed, PQ_node **n, const char *collect, const char *name)
{
    *n = nullptr;
    if (!needed) return 0;
    *n = PQ_node_alloc(T, KSpq_PQ_P);
    if (*n == nullptr) {
        fprintf(stderr, "%s failed\n", collect);
        fprintf(stderr, "%s failed\n", name);
        return -1;
    }
    return 0;
}

int template_p2_root(KSpq_tree *T, PQ_node *x, bool apply)
{
    // P2: at the pertinent root, a P node with no partial child only needs its full children
    // grouped, and only two or more of them change the tree.
    if (x->type != KSpq_PQ_P || x->partialcount != 0) return 0;
    if (x->fullcount > 1) {
        T->changed = 1;
        if (apply) {
            PQ_node *n;
            if (take_node(T, true, &n, "collect_full_children", "template_p2_root")) return -1;
            collect_full_children(T, x, KSpq_PQ_P, n);
        }
    }
    return 1;
}

int template_p3_notroot(KSpq_tree *T, PQ_node **xp, bool apply)
{
    PQ_node *x = *xp;
    // P3 below the root: L1/P1 was tried first, so x has empty children besides full ones; it
    // turns into a partial Q node with the full group at one end and the empties at the other.
    if (x->type != KSpq_PQ_P || x->partialcount != 0) return 0;
    T->changed = 1;
    // In check mode x is only marked partial, so its parent sees x as it will be after the change.
    if (!apply) {
        mark_partial(T, x, false);
        return 1;
    }
    int empties = x->childcount - x->fullcount;
    PQ_node *n, *h;
    // Both nodes are taken before anything moves, so a failed allocation leaves x untouched.
    if (take_node(T, x->fullcount >= 2, &n, "collect_full_children", "template_p3_notroot")) return -1;
    if (take_node(T, empties >= 2, &h, "collect_empty_children", "template_p3_notroot")) {
        if (n != nullptr) PQ_node_free(T, n);
        return -1;
    }
    collect_full_children(T, x, KSpq_PQ_Q, n);
    // One empty child: x itself becomes a Q node with two children, the full group and that empty
    // child.
    if (empties == 1) {
        PQ_node *f = x->full_end[0];
        PQ_node *e = x->child_end[0] == f ? x->child_end[1] : x->child_end[0];
        x->type = KSpq_PQ_Q;
        e->parenttype = KSpq_PQ_Q;
    } else {
        // Two or more empties: a new Q node h takes x's place, with the full group at end 0 and x,
        // now an empty P node over the empties, at end 1; h copies x's pass state, and reduce goes
        // on with h through *xp.
        h->type = KSpq_PQ_Q;
        h->label = x->label;
        h->mark = x->mark;
        h->pertinent_leafcount = x->pertinent_leafcount;
        PQ_node *f = take_full_group(x);
        add_full_at(h, f, 0);
        replace_node(x, h);
        x->parent = h;
        x->parenttype = KSpq_PQ_Q;
        x->label = T->markbase;
        list_add(h->child_end, x, kSib, 1);
        h->childcount++;
        *xp = h;
        x = h;
    }
    mark_partial(T, x, false);
    return 1;
}

// P4 and P5: a P node with one partial child q.
int template_p4_p5(KSpq_tree *T, PQ_node **xp, bool root, bool apply)
{
    PQ_node *x = *xp;
    // P4 at the root, P5 below it: x has exactly one partial child q, whose full end receives x's
    // full group.
    if (x->type != KSpq_PQ_P || x->partialcount != 1) return 0;
    const char *name = root ? "template_p4_root" : "template_p5_notroot";
    if (!root || x->fullcount > 0) T->changed = 1;
    if (!apply) {
        if (!root) mark_partial(T, x, false);
        return 1;
    }
    PQ_node *q = x->partial_end[0];
    PQ_node *n;
    if (take_node(T, x->fullcount >= 2, &n, "collect_full_children", name)) return -1;
    // fe is read before the full group is added, and the group goes on that same end, so q's full
    // run grows in place. Example: q = F E with fe 0 receives group G at end 0 and becomes G F E.
    int fe = full_end_side(T, q);
    if (x->fullcount > 0) {
        collect_full_children(T, x, KSpq_PQ_Q, n);
        add_full_at(q, take_full_group(x), fe);
    }
    if (root) {
        // At the root, q replaces x only when q is x's last child.
        if (x->childcount == 1) {
            list_remove(x->child_end, q, kSib);
            list_remove(x->partial_end, q, kPart);
            replace_node(x, q);
            PQ_node_free(T, x);
            *xp = q;
        }
        return 1;
    }
    // Below the root, q takes x's place and x keeps whatever empty children are left.
    list_remove(x->child_end, q, kSib);
    list_remove(x->partial_end, q, kPart);
    x->childcount--;
    x->partialcount = 0;
    replace_node(x, q);
    q->pertinent_leafcount = x->pertinent_leafcount;
    // Example: x with q, a full group and two empties keeps two children once q leaves, so x stays
    // a P node and joins q at its empty end; a single remaining empty joins q directly and x goes
    // back to the pool.
    if (x->childcount >= 2) {
        x->parent = q;
        x->parenttype = KSpq_PQ_Q;
        x->label = T->markbase;
        list_add(q->child_end, x, kSib, 1 - fe);
        q->childcount++;
    } else {
        if (x->childcount == 1) {
            PQ_node *e = x->child_end[0];
            e->parent = q;
            e->parenttype = KSpq_PQ_Q;
            list_add(q->child_end, e, kSib, 1 - fe);
            q->childcount++;
        }
        PQ_node_free(T, x);
    }
    *xp = q;
    mark_partial(T, q, false);
    return 1;
}

int template_p6_root(KSpq_tree *T, PQ_node *x, bool apply)
{
    if (x->type != KSpq_PQ_P || x->partialcount != 2) return 0;
    // P6: the root P node has exactly two partial children; both full runs are joined inside q1,
    // so the full children end up consecutive in its middle.
    T->changed = 1;
    if (!apply) return 1;
    PQ_node *q1 = x->partial_end[0];
    PQ_node *q2 = x->partial_end[1];
    PQ_node *n;
    if (take_node(T, x->fullcount >= 2, &n, "collect_full_children", "template_p6_root")) return -1;
    int fe1 = full_end_side(T, q1);
    int fe2 = full_end_side(T, q2);
    if (x->fullcount > 0) {
        collect_full_children(T, x, KSpq_PQ_Q, n);
        add_full_at(q1, take_full_group(x), fe1);
    }
    // q2 is appended reversed: its full end f2 becomes the neighbour of q1's full end f1, and its
    // empty end e2 becomes q1's new end. Example: q1 = E F and q2 = F E make q1 = E F F E.
    PQ_node *f1 = q1->child_end[fe1];
    PQ_node *f2 = q2->child_end[fe2];
    PQ_node *e2 = q2->child_end[1 - fe2];
    link_beside(f1, f2, kSib);
    q1->child_end[fe1] = e2;
    // q2's full children take q1 as parent and join its full list; of q2's empty children, only
    // e2, the new end, is given q1 as parent.
    while (q2->full_end[0] != nullptr) {
        PQ_node *c = q2->full_end[0];
        list_remove(q2->full_end, c, kFull);
        c->parent = q1;
        list_add(q1->full_end, c, kFull, 0);
        q1->fullcount++;
    }
    e2->parent = q1;
    q1->childcount += q2->childcount;
    list_remove(x->child_end, q2, kSib);
    list_remove(x->partial_end, q2, kPart);
    x->childcount--;
    x->partialcount--;
    PQ_node_free(T, q2);
    // A root left with q1 as its only child is replaced by q1.
    if (x->childcount == 1) {
        list_remove(x->child_end, q1, kSib);
        list_remove(x->partial_end, q1, kPart);
        replace_node(x, q1);
        PQ_node_free(T, x);
    }
    return 1;
}

// ---- the two passes ----

// Gives every pertinent node a parent; status 1 when the set cannot be consecutive, 4 when
// reduce may go on.
void bubble(KSpq_tree *T, int *status)
{
    // Raising markbase by 4 puts every mark and label from earlier passes below b. Marks in this
    // pass: b when a node is first seen as a parent, b + 1 queued, b + 2 blocked (popped with no
    // known parent), b + 3 with a known parent.
    T->markbase += 4;
    const int b = T->markbase;
    PQ_node *q[2] = {nullptr, nullptr};
    PQ_node *bl[2] = {nullptr, nullptr};
    int size = 0;
    int blocked_count = 0;
    int off_top = 0;

    for (PQ_node *p = T->pending; p != nullptr; p = p->setlink) {
        list_add(q, p, kQueue, 1);
        p->mark = b + 1;
        size++;
    }
    // Runs until one piece of work is left among queued nodes, groups of blocked siblings and the
    // passed-the-top flag; an empty queue before that point is the conflict.
    while (size + blocked_count + off_top > 1) {
        if (q[0] == nullptr) {
            *status = KSpq_STATUS_CONFLICT;
            return;
        }
        PQ_node *x = q[0];
        list_remove(q, x, kQueue);
        size--;
        x->mark = b + 2;
        x->pertinent_leafcount = 0;
        clear_lists(x);
        // bs counts x's siblings that are already blocked.
        int bs = 0;
        for (int k = 0; k < 2; k++) {
            if (x->sibling[k] != nullptr && x->sibling[k]->mark == b + 2) bs++;
        }
        // x's parent pointer is usable when x is a P child or an end child of a Q node; an inner Q
        // child borrows it from a neighbour that already has a known parent.
        if (x->parenttype == KSpq_PQ_P || x->sibling[0] == nullptr || x->sibling[1] == nullptr) {
            x->mark = b + 3;
        } else {
            for (int k = 0; k < 2; k++) {
                if (x->sibling[k]->mark == b + 3) {
                    x->parent = x->sibling[k]->parent;
                    x->mark = b + 3;
                    break;
                }
            }
        }
        if (x->mark == b + 3) {
            // y's pertinent child count is reset the first time this pass reaches y, which a mark
            // from an earlier pass reveals.
            PQ_node *y = x->parent;
            if (y != nullptr && y->mark < b) {
                y->mark = b;
                y->pertinent_childcount = 0;
            }
            // Unblocking x also unblocks the runs of blocked siblings on both sides: they get y as
            // parent and count as pertinent children of y.
            for (int k = 0; k < 2; k++) {
                PQ_node *prev = x;
                PQ_node *c = x->sibling[k];
                while (c != nullptr && c->mark == b + 2) {
                    c->parent = y;
                    c->mark = b + 3;
                    if (y != nullptr) y->pertinent_childcount++;
                    if (bl[0] == nullptr) fprintf(stderr, "Error - attempt to delete from empty set\n");
                    else list_remove(bl, c, kBlocked);
                    PQ_node *next = step(c, prev, kSib);
                    prev = c;
                    c = next;
                }
            }
            if (y == nullptr) {
                off_top = 1;
            } else {
                // y is queued only once, by the first child that reaches it.
                y->pertinent_childcount++;
                if (y->mark == b) {
                    y->mark = b + 1;
                    list_add(q, y, kQueue, 1);
                    size++;
                }
            }
            // blocked_count counts groups of adjacent blocked siblings: a newly blocked node opens
            // a group and merges the bs groups beside it, changing the count by 1 - bs, and
            // unblocking x removes the bs groups beside it. Example: blocked A and C around x make
            // 2 groups; blocking x gives 2 + 1 - 2 = 1.
            blocked_count -= bs;
        } else {
            blocked_count += 1 - bs;
            list_add(bl, x, kBlocked, 0);
        }
    }
    // The one node still queued was never popped, so its counts and lists are reset here.
    if (q[1] != nullptr) {
        PQ_node *x = q[1];
        x->pertinent_leafcount = 0;
        if (x->pertinent_childcount == 1) x->pertinent_childcount = 0;
        clear_lists(x);
    }
    // A leftover group of blocked siblings gets the pseudonode, an empty Q node set up from zero,
    // as their common parent, and the pseudonode counts them as its pertinent children.
    if (blocked_count != 0) {
        PQ_node *ps = &T->pseudonode;
        memset(ps, 0, sizeof(*ps));
        ps->type = KSpq_PQ_Q;
        ps->mark = b;
        ps->label = b;
        for (PQ_node *c = bl[0], *prev = nullptr; c != nullptr;) {
            c->parent = ps;
            ps->pertinent_childcount++;
            PQ_node *next = step(c, prev, kBlocked);
            prev = c;
            c = next;
        }
    }
    *status = 4;
}

// The bottom-up pass: templates from the leaves to the pertinent root. Returns 0, or 1 when
// memory ran out (apply mode only).
int reduce(KSpq_tree *T, int *status, bool apply)
{
    PQ_node *q[2] = {nullptr, nullptr};
    int leafcount = 0;
    for (PQ_node *p = T->pending; p != nullptr; p = p->setlink) {
        // Each pending leaf carries one pertinent leaf; the first node whose count reaches the
        // size of the set is the pertinent root.
        p->pertinent_leafcount = 1;
        list_add(q, p, kQueue, 1);
        leafcount++;
    }
    // changed is cleared here and set only by templates, so the final status says whether the
    // matched templates restructure the tree.
    T->changed = 0;
    *status = KSpq_STATUS_CONFLICT;
    while (q[0] != nullptr) {
        PQ_node *x = q[0];
        list_remove(q, x, kQueue);
        int r;
        // At the pertinent root the root templates are tried in order; the first match ends the
        // pass, and no match leaves the conflict status.
        if (x->pertinent_leafcount >= leafcount) {
            r = template_l1_p1(T, x, true);
            if (r == 0) r = template_p2_root(T, x, apply);
            if (r == 0) r = template_p4_p5(T, &x, true, apply);
            if (r == 0) r = template_p6_root(T, x, apply);
            if (r == 0) r = template_q1(T, x, true);
            if (r == 0) r = template_q2(T, x, true, apply);
            if (r == 0) r = template_q3(T, x, apply);
            if (r < 0) {
                fprintf(stderr, "reduce failed\n");
                return 1;
            }
            if (r > 0) *status = T->changed ? KSpq_STATUS_CHANGED : KSpq_STATUS_HELD;
            return 0;
        }
        // The parent is read and its counts updated before the template runs, because the P
        // templates may replace x through &x; y is queued once the last of the pertinent children
        // bubble counted for it arrives.
        PQ_node *y = x->parent;
        // Reaching the top while leaves are still missing leaves the conflict status.
        if (y == nullptr) return 0;
        y->pertinent_leafcount += x->pertinent_leafcount;
        if (--y->pertinent_childcount == 0) list_add(q, y, kQueue, 1);
        r = template_l1_p1(T, x, false);
        if (r == 0) r = template_p3_notroot(T, &x, apply);
        if (r == 0) r = template_p4_p5(T, &x, false, apply);
        if (r == 0) r = template_q1(T, x, false);
        if (r == 0) r = template_q2(T, x, false, apply);
        if (r < 0) {
            fprintf(stderr, "reduce failed\n");
            return 1;
        }
        // A node below the root that matches no template ends the pass with the conflict status.
        if (r == 0) return 0;
    }
    return 0;
}

// A set holding the excluded leaf is replaced by its complement: every other leaf outside it,
// in decreasing node order.
void complement_if_needed(KSpq_tree *T)
{
    bool has_excluded = false;
    for (PQ_node *p = T->pending; p != nullptr; p = p->setlink) {
        if (p->type == KSpq_PQ_EXCLUDED) has_excluded = true;
    }
    if (!has_excluded) return;
    // Leaf labels serve as scratch flags here and are all 0 again afterwards, which reads as empty
    // because markbase only grows from 0.
    for (int i = 0; i < T->nodecount; i++) T->leaves[i].label = 0;
    for (PQ_node *p = T->pending; p != nullptr; p = p->setlink) p->label = 1;
    // Example: n = 5, excluded leaf 0, pending {0, 2}: leaves 1, 3 and 4 are pushed to the front
    // in turn, giving 4, 3, 1.
    PQ_node *list = nullptr;
    for (int i = 0; i < T->nodecount; i++) {
        PQ_node *p = &T->leaves[i];
        if (p->label != 0) {
            p->label = 0;
        } else {
            p->setlink = list;
            list = p;
        }
    }
    T->pending = list;
}

// Check or apply: the complement, bubble, then reduce in the given mode.
int offer(KSpq_tree *T, int *status, bool apply)
{
    *status = KSpq_STATUS_CONFLICT;
    // With no tree, or with an empty set after the complement, the status stays conflict and the
    // call still succeeds.
    if (T->leaves == nullptr) return 0;
    complement_if_needed(T);
    if (T->pending == nullptr) return 0;
    bubble(T, status);
    if (*status == KSpq_STATUS_CONFLICT) return 0;
    return reduce(T, status, apply);
}

}  // namespace

void KSpq_tree_init(KSpq_tree *T)
{
    // nodecount and excluded of -1 with null leaves mark an empty tree, which KSpq_tree_root
    // reports as nullptr.
    T->nodecount = -1;
    T->excluded = -1;
    T->leaves = nullptr;
    T->pending = nullptr;
    T->markbase = 0;
    memset(&T->pseudonode, 0, sizeof(T->pseudonode));
    T->serial = 0;
    T->changed = 0;
    KSutil_ptr_pool_setup(&T->pool);
}

void KSpq_tree_free(KSpq_tree *T)
{
    // The pool's chunks go back as a whole, internal nodes with them.
    KSutil_ptr_pool_drop(&T->pool);
    if (T->leaves != nullptr) KSutil_free_bytes(T->leaves);
    // T is set up again, ready for KSpq_tree_trivial or another build.
    KSpq_tree_init(T);
}

// Builds the tree that allows every order: one P root whose children are all the leaves except the
// excluded one, which gets no parent.
int KSpq_tree_trivial(KSpq_tree *T, int n, int excluded)
{
    KSpq_tree_free(T);
    if (n < 3) {
        fprintf(stderr, "Can't build PQ tree with %d nodes\n", n);
        return 1;
    }
    if (excluded < 0 || excluded >= n) {
        fprintf(stderr, "KSpq_tree_trivial: excluded leaf %d is not a node\n", excluded);
        return 1;
    }
    PQ_node *leaves = static_cast<PQ_node *>(KSutil_alloc_bytes(static_cast<size_t>(n) * sizeof(PQ_node)));
    if (leaves == nullptr) {
        fprintf(stderr, "Out of memory in KSpq_tree_trivial\n");
        return 1;
    }
    // Inner node numbers count down from -1, so the root gets -1.
    T->serial = -1;
    PQ_node *root = PQ_node_alloc(T, KSpq_PQ_P);
    if (root == nullptr) {
        // The leaf array is not yet in T, so it is freed here directly.
        KSutil_free_bytes(leaves);
        KSpq_tree_free(T);
        return 1;
    }
    memset(leaves, 0, static_cast<size_t>(n) * sizeof(PQ_node));
    for (int i = 0; i < n; i++) {
        PQ_node *p = &leaves[i];
        p->number = i;
        if (i == excluded) {
            p->type = KSpq_PQ_EXCLUDED;
            continue;
        }
        p->type = KSpq_PQ_LEAF;
        p->parent = root;
        p->parenttype = KSpq_PQ_P;
        list_add(root->child_end, p, kSib, 0);
        root->childcount++;
    }
    T->nodecount = n;
    T->excluded = excluded;
    T->leaves = leaves;
    return 0;
}

// Runs a pass that only sets labels: status tells whether the set fits and whether it would change
// the tree, and the tree's shape stays as it is.
int KSpq_check(KSpq_tree *T, int *status)
{
    if (offer(T, status, false)) {
        fprintf(stderr, "KSpq_check failed\n");
        return 1;
    }
    return 0;
}

int KSpq_apply(KSpq_tree *T, int *status)
{
    // Only a set that would restructure the tree leads to the second pass; a held or conflicting
    // set returns 0 with the tree as it was.
    if (KSpq_check(T, status)) return 1;
    if (*status != KSpq_STATUS_CHANGED) return 0;
    int checked = *status;
    // The second pass starts from the complement the check already stored in T->pending, which no
    // longer holds the excluded leaf, so it is not complemented again; its own bubble raises
    // markbase, so the check's labels read as empty.
    if (offer(T, status, true)) {
        fprintf(stderr, "apply_checked failed\n");
        return 1;
    }
    // Both passes must agree; -1 marks a disagreement, apart from the 1 returned on a failure.
    if (*status != checked) {
        fprintf(stderr, "ERROR: apply_checked status != KSpq_check status\n");
        return -1;
    }
    return 0;
}

void KSpq_pending_clear(KSpq_tree *T) { T->pending = nullptr; }

void KSpq_pending_add(KSpq_tree *T, int v)
{
    // v must be a leaf index in 0..nodecount-1; the leaf is pushed on the front of the pending
    // chain through setlink.
    PQ_node *p = &T->leaves[v];
    p->setlink = T->pending;
    T->pending = p;
}

namespace {

int clique_offer(KSpq_tree *T, const lpclique *c, int *status, bool apply)
{
    KSpq_pending_clear(T);
    // Each segment adds the leaves lo..hi inclusive. Example: segments [2,4] and [7,7] add 2, 3, 4
    // and 7. An index outside the tree stops with 1 before any pass runs.
    for (int s = 0; s < c->segcount; s++) {
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) {
            if (v < 0 || v >= T->nodecount) {
                fprintf(stderr, "clique node %d is not a node of the PQ tree\n", v);
                return 1;
            }
            KSpq_pending_add(T, v);
        }
    }
    return apply ? KSpq_apply(T, status) : KSpq_check(T, status);
}

}  // namespace

int KSpq_apply_clique(KSpq_tree *T, const lpclique *c, int *status)
{
    int rc = clique_offer(T, c, status, true);
    if (rc) fprintf(stderr, "KSpq_apply failed\n");
    return rc;
}

int KSpq_check_clique(KSpq_tree *T, const lpclique *c, int *status)
{
    int rc = clique_offer(T, c, status, false);
    if (rc) fprintf(stderr, "KSpq_check failed\n");
    return rc;
}

PQ_node *KSpq_tree_root(KSpq_tree *T)
{
    if (T->leaves == nullptr) return nullptr;
    // The climb starts from a leaf that is not the excluded one: leaf 1 when 0 is excluded,
    // otherwise leaf 0.
    PQ_node *x = &T->leaves[T->excluded == 0 ? 1 : 0];
    for (;;) {
        // A Q child's parent pointer may be stale, so the walk first follows the sibling chain to
        // an end child, whose parent is kept up to date.
        if (x->parenttype != KSpq_PQ_P) {
            PQ_node *prev = x;
            PQ_node *c = x->sibling[0];
            while (c != nullptr) {
                PQ_node *next = step(c, prev, kSib);
                prev = c;
                c = next;
            }
            x = prev;
        }
        // A null parent marks the root.
        if (x->parent == nullptr) return x;
        x = x->parent;
    }
}
