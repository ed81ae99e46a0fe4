#include "solver/base/cutpool/tighten.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/util.h"

namespace {

// Cuts with more sets than this are copied, not tightened.
constexpr int kMaxTightenSets = 100;

// Gains within this of zero count as zero.
constexpr double kZeroGain = 1e-6;

// Initial capacity of the move queue.
constexpr int kQueueStart = 1000;

// Move states: bit 0 tells whether the node is inside the set.
constexpr int kOutAfterZeroRemoval = 0;
constexpr int kInside = 1;
constexpr int kOutside = 2;

struct tight_move {
    double gain;               /* x over the edges to active nodes across the set, minus 1 */
    int node;                  /* the node this move belongs to */
    int set;                   /* the set it crosses */
    int state;                 /* kInside, kOutside or kOutAfterZeroRemoval */
    int handle;                /* queue handle, -1 when not queued */
};

// A tree item: an inner item branches on one set (child 0 outside, child 1 inside); a leaf at
// depth cliquecount is one atom. The first word doubles as the pool's free-list link.
union atom_item {
    atom_item *child[2];       /* inner item */
    struct {
        int head;              /* first node of the atom's list, -1 when none */
        int number;            /* the atom's number */
    } leaf;
};

struct tight_node {
    int next;                  /* next node in its atom's list, -1 at the end */
    int prev;                  /* previous node in its atom's list, -1 at the head */
    atom_item *atom;           /* its atom's leaf, null when its membership matches no atom */
    tight_move *moves;         /* one per set, from activation on; null while inactive */
    int activenext;            /* next node of the active list, -1 at the end */
};

struct tight_work {
    lpgraph *g;                /* borrowed */
    const double *x;           /* borrowed, one value per edge */
    tight_node *nodes;         /* one per graph node */
    int cliquecount;           /* sets of the cut */
    atom_item *root;           /* the atom tree, null until the first atom */
    ptr_pool items;            /* the tree items */
    int atomcount;             /* leaves created */
    int activehead;            /* most recently activated node, -1 when none */
    priority_queue q;          /* the movable moves */
    int q_ready;               /* 1 once q is set up */
};

bool is_active(const tight_work *w, int v)
{
    return w->g->nodes[v].mark == w->g->nodemarker;
}

atom_item *take_item(tight_work *w)
{
    if (w->items.freelist == nullptr &&
        KSutil_ptr_pool_refill(&w->items, 1, sizeof(atom_item), offsetof(atom_item, child))) {
        return nullptr;
    }
    atom_item *it = static_cast<atom_item *>(w->items.freelist);
    w->items.freelist = it->child[0];
    return it;
}

// The leaf of v's membership vector; with create, missing items are made (a new leaf gets the
// next atom number). Null when absent, or when an item cannot be had (*rc then -1).
atom_item *find_leaf(tight_work *w, int v, bool create, int *rc)
{
    atom_item **slot = &w->root;
    const tight_move *m = w->nodes[v].moves;
    for (int j = 0; j <= w->cliquecount; j++) {
        if (*slot == nullptr) {
            if (!create) return nullptr;
            atom_item *it = take_item(w);
            if (it == nullptr) {
                *rc = -1;
                return nullptr;
            }
            if (j == w->cliquecount) {
                it->leaf.head = -1;
                it->leaf.number = w->atomcount++;
            } else {
                it->child[0] = it->child[1] = nullptr;
            }
            *slot = it;
        }
        if (j == w->cliquecount) break;
        slot = &(*slot)->child[m[j].state & 1];
    }
    return *slot;
}

void join_atom(tight_work *w, int v, atom_item *leaf)
{
    tight_node *n = &w->nodes[v];
    n->atom = leaf;
    n->prev = -1;
    n->next = leaf->leaf.head;
    if (n->next != -1) w->nodes[n->next].prev = v;
    leaf->leaf.head = v;
}

void leave_atom(tight_work *w, int v)
{
    tight_node *n = &w->nodes[v];
    if (n->prev != -1) {
        w->nodes[n->prev].next = n->next;
    } else {
        n->atom->leaf.head = n->next;
    }
    if (n->next != -1) w->nodes[n->next].prev = n->prev;
    n->atom = nullptr;
    n->next = n->prev = -1;
}

bool alone_in_atom(const tight_work *w, int v)
{
    const tight_node *n = &w->nodes[v];
    return n->atom != nullptr && n->prev == -1 && n->next == -1;
}

// Gives v its moves (gain -1, outside, unqueued) and puts it on the active list; with
// with_atom, also joins the leaf of its membership when one exists. 0 or -1.
int activate(tight_work *w, int v, bool with_atom)
{
    tight_node *n = &w->nodes[v];
    n->moves = static_cast<tight_move *>(KSutil_alloc_bytes(sizeof(tight_move) * (w->cliquecount ? w->cliquecount : 1)));
    if (n->moves == nullptr) return -1;
    for (int j = 0; j < w->cliquecount; j++) {
        n->moves[j].gain = -1.0;
        n->moves[j].node = v;
        n->moves[j].set = j;
        n->moves[j].state = kOutside;
        n->moves[j].handle = -1;
    }
    n->atom = nullptr;
    n->next = n->prev = -1;
    w->g->nodes[v].mark = w->g->nodemarker;
    n->activenext = w->activehead;
    w->activehead = v;
    if (with_atom) {
        int rc = 0;
        atom_item *leaf = find_leaf(w, v, false, &rc);
        if (leaf != nullptr) join_atom(w, v, leaf);
    }
    return 0;
}

// Puts m in the queue, moves it, or takes it out, as its gain, state and atom say. 0 or -1.
int requeue(tight_work *w, tight_move *m)
{
    bool blocked = alone_in_atom(w, m->node) || m->gain < -kZeroGain ||
                   (m->gain <= kZeroGain && m->state == kOutAfterZeroRemoval);
    if (blocked) {
        if (m->handle != -1) {
            KSutil_priority_remove(&w->q, m->handle);
            m->handle = -1;
        }
        return 0;
    }
    double priority = m->gain > kZeroGain ? m->gain + 3.0 : m->gain + m->state;
    if (m->handle != -1) {
        KSutil_priority_set_key(&w->q, m->handle, -priority);
        return 0;
    }
    m->handle = KSutil_priority_insert(&w->q, m, -priority);
    return m->handle == -1 ? -1 : 0;
}

int requeue_node(tight_work *w, int v)
{
    for (int j = 0; j < w->cliquecount; j++) {
        if (requeue(w, &w->nodes[v].moves[j])) return -1;
    }
    return 0;
}

int set_up(tight_work *w, const lpcut_in *cut)
{
    const int ncount = w->g->ncount;
    for (int j = 0; j < cut->cliquecount; j++) {
        const lpclique *c = &cut->cliques[j];
        for (int s = 0; s < c->segcount; s++) {
            if (c->nodes[s].lo < 0 || c->nodes[s].hi >= ncount) {
                fprintf(stderr, "cut in tighten has nodes outside the graph\n");
                return 1;
            }
            for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) {
                if (!is_active(w, v) && activate(w, v, false)) return -1;
                w->nodes[v].moves[j].state = kInside;
                const lpgraph_node *gn = &w->g->nodes[v];
                for (int a = 0; a < gn->deg; a++) {
                    int u = gn->adj[a].to;
                    if (!is_active(w, u) && activate(w, u, false)) return -1;
                }
            }
        }
    }

    if (cut->skel.atomcount == 0) {
        fprintf(stderr, "error, cut in tighten has empty skeleton\n");
        return 1;
    }
    for (int i = 0; i < cut->skel.atomcount; i++) {
        int r = cut->skel.atoms[i];
        if (r < 0 || r >= ncount) {
            fprintf(stderr, "cut in tighten has nodes outside the graph\n");
            return 1;
        }
        if (!is_active(w, r) && activate(w, r, false)) return -1;
        int rc = 0;
        find_leaf(w, r, true, &rc);
        if (rc) return rc;
    }

    for (int v = w->activehead; v != -1; v = w->nodes[v].activenext) {
        int rc = 0;
        atom_item *leaf = find_leaf(w, v, false, &rc);
        if (leaf != nullptr) join_atom(w, v, leaf);
    }

    for (int v = w->activehead; v != -1; v = w->nodes[v].activenext) {
        tight_move *mv = w->nodes[v].moves;
        const lpgraph_node *gn = &w->g->nodes[v];
        for (int a = 0; a < gn->deg; a++) {
            int u = gn->adj[a].to;
            if (!is_active(w, u)) continue;
            const tight_move *mu = w->nodes[u].moves;
            double xe = w->x[gn->adj[a].edge];
            for (int j = 0; j < w->cliquecount; j++) {
                if ((mv[j].state & 1) != (mu[j].state & 1)) mv[j].gain += xe;
            }
        }
        if (requeue_node(w, v)) return -1;
    }
    return 0;
}

int make_moves(tight_work *w, tighten_info *stats, double *total)
{
    tight_move *m;
    while ((m = static_cast<tight_move *>(KSutil_priority_pop_min(&w->q, nullptr))) != nullptr) {
        m->handle = -1;
        const int v = m->node;
        const int j = m->set;
        const double gain = m->gain;
        if (m->state == kInside) {
            stats->removals++;
            stats->removal_gain += gain;
            if (gain <= kZeroGain) stats->zero_removals++;
            m->state = gain > kZeroGain ? kOutside : kOutAfterZeroRemoval;
        } else {
            stats->adds++;
            stats->add_gain += gain;
            if (gain <= kZeroGain) stats->zero_adds++;
            m->state = kInside;
        }
        *total += gain;

        if (w->nodes[v].atom != nullptr) {
            atom_item *old = w->nodes[v].atom;
            leave_atom(w, v);
            int h = old->leaf.head;
            if (h != -1 && w->nodes[h].next == -1 && requeue_node(w, h)) return -1;
        }
        int rc = 0;
        atom_item *leaf = find_leaf(w, v, false, &rc);
        if (leaf != nullptr) {
            int h = leaf->leaf.head;
            bool was_alone = h != -1 && w->nodes[h].next == -1;
            join_atom(w, v, leaf);
            if (was_alone && requeue_node(w, h)) return -1;
        }

        m->gain = -m->gain;
        if (requeue(w, m)) return -1;

        const int inside = m->state & 1;
        const lpgraph_node *gn = &w->g->nodes[v];
        for (int a = 0; a < gn->deg; a++) {
            int u = gn->adj[a].to;
            if (!is_active(w, u) && activate(w, u, true)) return -1;
            tight_move *mu = &w->nodes[u].moves[j];
            double xe = w->x[gn->adj[a].edge];
            if ((mu->state & 1) == inside) {
                mu->gain -= xe;
            } else {
                mu->gain += xe;
            }
            if (requeue(w, mu)) return -1;
        }
    }
    return 0;
}

// Gives each atom the smallest node of its list, child 0 before child 1 at every level.
int collect_atoms(const tight_work *w, const atom_item *it, int depth, int *atoms)
{
    if (it == nullptr) return 0;
    if (depth == w->cliquecount) {
        int best = -1;
        for (int v = it->leaf.head; v != -1; v = w->nodes[v].next) {
            if (best == -1 || v < best) best = v;
        }
        atoms[it->leaf.number] = best;
        return 0;
    }
    collect_atoms(w, it->child[0], depth + 1, atoms);
    collect_atoms(w, it->child[1], depth + 1, atoms);
    return 0;
}

int collect_skeleton(const tight_work *w, skeleton *sk)
{
    int *atoms = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (w->atomcount ? w->atomcount : 1)));
    if (atoms == nullptr) {
        fprintf(stderr, "Out of memory in collect_skeleton\n");
        return 1;
    }
    for (int i = 0; i < w->atomcount; i++) atoms[i] = -1;
    collect_atoms(w, w->root, 0, atoms);
    for (int i = 0; i < w->atomcount; i++) {
        if (atoms[i] == -1) {
            fprintf(stderr, "collect_atomfinder didn't find atom %d\n", i);
            KSutil_free_bytes(atoms);
            return 1;
        }
    }
    KSutil_sort_ints(atoms, w->atomcount);
    sk->atomcount = w->atomcount;
    sk->atoms = atoms;
    return 0;
}

int build_result(tight_work *w, const lpcut_in *cut, lpcut_in *newcut)
{
    int rc = 0;
    int *list = nullptr;
    int nactive = 0;
    for (int v = w->activehead; v != -1; v = w->nodes[v].activenext) nactive++;

    KStsp_clear_lpcut_in(newcut);
    newcut->rhs = cut->rhs;
    if (KStsp_create_lpcliques(newcut, cut->cliquecount)) return 1;
    list = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (nactive ? nactive : 1)));
    if (list == nullptr) return -1;
    for (int j = 0; j < cut->cliquecount; j++) {
        int k = 0;
        for (int v = w->activehead; v != -1; v = w->nodes[v].activenext) {
            if (w->nodes[v].moves[j].state == kInside) list[k++] = v;
        }
        rc = KStsp_array_to_lpclique(list, k, &newcut->cliques[j]);
        if (rc) goto CLEANUP;
    }
    rc = collect_skeleton(w, &newcut->skel);
    if (rc) goto CLEANUP;
    newcut->sense = cut->sense;
    newcut->branch = cut->branch;

CLEANUP:
    KSutil_free_bytes(list);
    return rc;
}

void release_work(tight_work *w)
{
    if (w->nodes != nullptr) {
        for (int v = w->activehead; v != -1; v = w->nodes[v].activenext) KSutil_free_bytes(w->nodes[v].moves);
        KSutil_free_bytes(w->nodes);
    }
    KSutil_ptr_pool_drop(&w->items);
    if (w->q_ready) KSutil_priority_release(&w->q);
}

}  // namespace

void KStsp_init_tighten_info(tighten_info *s)
{
    s->calls = 0;
    s->failures = 0;
    s->adds = 0;
    s->zero_adds = 0;
    s->removals = 0;
    s->zero_removals = 0;
    s->add_gain = 0.0;
    s->removal_gain = 0.0;
    s->time = 0.0;
}

int KStsp_tighten_lpcut_in(lpgraph *g, const lpcut_in *cut, const double *x, lpcut_in *newcut,
                           tighten_info *stats, double *improvement)
{
    int rc = 0;
    double total = 0.0;
    double start;
    tight_work w;

    if (improvement) *improvement = 0.0;
    if (cut->branch) {
        fprintf(stderr, "try to tighten a branch cut\n");
        return 1;
    }
    if (cut->sense != 'G') {
        fprintf(stderr, "try to tighten a <= cut\n");
        return 1;
    }
    if (cut->cliquecount > kMaxTightenSets) {
        rc = KStsp_copy_lpcut_in(cut, newcut);
        if (rc) fprintf(stderr, "KStsp_copy_lpcut_in failed\n");
        return rc;
    }

    start = KSutil_now_seconds();
    w.g = g;
    w.x = x;
    w.cliquecount = cut->cliquecount;
    w.root = nullptr;
    w.atomcount = 0;
    w.activehead = -1;
    w.q_ready = 0;
    KSutil_ptr_pool_setup(&w.items);
    g->nodemarker++;
    w.nodes = static_cast<tight_node *>(KSutil_alloc_bytes(sizeof(tight_node) * (g->ncount ? g->ncount : 1)));
    if (w.nodes == nullptr) {
        rc = -1;
        goto CLEANUP;
    }
    for (int v = 0; v < g->ncount; v++) w.nodes[v].moves = nullptr;
    if (KSutil_priority_init(&w.q, kQueueStart)) {
        rc = -1;
        goto CLEANUP;
    }
    w.q_ready = 1;

    rc = set_up(&w, cut);
    if (rc) goto CLEANUP;
    rc = make_moves(&w, stats, &total);
    if (rc) goto CLEANUP;
    rc = build_result(&w, cut, newcut);
    if (rc) goto CLEANUP;
    if (improvement) *improvement = total;

CLEANUP:
    stats->calls++;
    if (rc) stats->failures++;
    stats->time += KSutil_now_seconds() - start;
    release_work(&w);
    return rc;
}
