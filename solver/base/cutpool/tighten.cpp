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

// A node's membership in the cut's sets, one bit per set (at most kMaxTightenSets of them).
struct member_bits {
    unsigned long long w[2];   /* bit j of the pair: the node is inside set j */
};

// An atom: the nodes whose membership is its key. Made for the skeleton's atoms only.
struct atom_slot {
    member_bits key;           /* the membership of its nodes */
    int head;                  /* first node of the atom's list, -1 when none */
    int number;                /* the atom's number, -1 while the slot is empty */
};

struct tight_node {
    int next;                  /* next node in its atom's list, -1 at the end */
    int prev;                  /* previous node in its atom's list, -1 at the head */
    atom_slot *atom;           /* its atom, null when its membership matches no atom */
    tight_move *moves;         /* one per set, from activation on; null while inactive */
    member_bits in;            /* the sets it is inside, as the moves' states say */
    int activenext;            /* next node of the active list, -1 at the end */
};

// A block of moves handed out to activated nodes; blocks never move, as the queue holds
// pointers to the moves.
struct move_block {
    move_block *next;          /* the block made before this one */
    int used;                  /* moves handed out from it */
    int size;                  /* moves it holds */
    tight_move moves[1];       /* the moves (size of them) */
};

struct tight_work {
    lpgraph *g;                /* borrowed */
    const double *x;           /* borrowed, one value per edge */
    tight_node *nodes;         /* one per graph node */
    int cliquecount;           /* sets of the cut */
    atom_slot *atoms;          /* open-addressed table of the atoms, by membership */
    int atomspace;             /* slots of the table, a power of two above twice the atoms */
    int atomcount;             /* atoms made */
    move_block *blocks;        /* the newest block of moves, null when none */
    int activehead;            /* most recently activated node, -1 when none */
    priority_queue q;          /* the movable moves */
    int q_ready;               /* 1 once q is set up */
};

bool is_active(const tight_work *w, int v)
{
    return w->g->nodes[v].mark == w->g->nodemarker;
}

void flip_member(member_bits *b, int j)
{
    b->w[j >> 6] ^= 1ULL << (j & 63);
}

bool same_members(const member_bits &a, const member_bits &b)
{
    return a.w[0] == b.w[0] && a.w[1] == b.w[1];
}

int first_slot(const tight_work *w, const member_bits &b)
{
    unsigned long long h = b.w[0] * 0x9E3779B97F4A7C15ULL ^ (b.w[1] + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    return static_cast<int>(h & static_cast<unsigned long long>(w->atomspace - 1));
}

// The atom of v's membership; with create, a missing one is made with the next atom number.
// Null when absent.
atom_slot *find_leaf(tight_work *w, int v, bool create)
{
    const member_bits &b = w->nodes[v].in;
    for (int i = first_slot(w, b);; i = (i + 1) & (w->atomspace - 1)) {
        atom_slot *a = &w->atoms[i];
        if (a->number == -1) {
            if (!create) return nullptr;
            a->key = b;
            a->head = -1;
            a->number = w->atomcount++;
            return a;
        }
        if (same_members(a->key, b)) return a;
    }
}

void join_atom(tight_work *w, int v, atom_slot *leaf)
{
    tight_node *n = &w->nodes[v];
    n->atom = leaf;
    n->prev = -1;
    n->next = leaf->head;
    if (n->next != -1) w->nodes[n->next].prev = v;
    leaf->head = v;
}

void leave_atom(tight_work *w, int v)
{
    tight_node *n = &w->nodes[v];
    if (n->prev != -1) {
        w->nodes[n->prev].next = n->next;
    } else {
        n->atom->head = n->next;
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

// Room for one node's moves, from the newest block or a new one; null when out of memory.
tight_move *take_moves(tight_work *w)
{
    const int need = w->cliquecount ? w->cliquecount : 1;
    move_block *b = w->blocks;
    if (b == nullptr || b->size - b->used < need) {
        const int size = need * 64;
        b = static_cast<move_block *>(KSutil_alloc_bytes(offsetof(move_block, moves) + sizeof(tight_move) * size));
        if (b == nullptr) return nullptr;
        b->next = w->blocks;
        b->used = 0;
        b->size = size;
        w->blocks = b;
    }
    tight_move *m = &b->moves[b->used];
    b->used += need;
    return m;
}

// Gives v its moves (gain -1, outside, unqueued) and puts it on the active list; with
// with_atom, also joins the leaf of its membership when one exists. 0 or -1.
int activate(tight_work *w, int v, bool with_atom)
{
    tight_node *n = &w->nodes[v];
    n->moves = take_moves(w);
    if (n->moves == nullptr) return -1;
    n->in.w[0] = n->in.w[1] = 0;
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
        atom_slot *leaf = find_leaf(w, v, false);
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
                w->nodes[v].in.w[j >> 6] |= 1ULL << (j & 63);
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
    w->atomspace = 4;
    while (w->atomspace < 2 * cut->skel.atomcount) w->atomspace *= 2;
    w->atoms = static_cast<atom_slot *>(KSutil_alloc_bytes(sizeof(atom_slot) * w->atomspace));
    if (w->atoms == nullptr) return -1;
    for (int i = 0; i < w->atomspace; i++) w->atoms[i].number = -1;
    for (int i = 0; i < cut->skel.atomcount; i++) {
        int r = cut->skel.atoms[i];
        if (r < 0 || r >= ncount) {
            fprintf(stderr, "cut in tighten has nodes outside the graph\n");
            return 1;
        }
        if (!is_active(w, r) && activate(w, r, false)) return -1;
        find_leaf(w, r, true);
    }

    for (int v = w->activehead; v != -1; v = w->nodes[v].activenext) {
        atom_slot *leaf = find_leaf(w, v, false);
        if (leaf != nullptr) join_atom(w, v, leaf);
    }

    for (int v = w->activehead; v != -1; v = w->nodes[v].activenext) {
        tight_move *mv = w->nodes[v].moves;
        const lpgraph_node *gn = &w->g->nodes[v];
        for (int a = 0; a < gn->deg; a++) {
            int u = gn->adj[a].to;
            if (!is_active(w, u)) continue;
            double xe = w->x[gn->adj[a].edge];
            // The sets that the edge crosses, in increasing order.
            for (int k = 0; k < 2; k++) {
                unsigned long long diff = w->nodes[v].in.w[k] ^ w->nodes[u].in.w[k];
                while (diff != 0) {
                    mv[64 * k + __builtin_ctzll(diff)].gain += xe;
                    diff &= diff - 1;
                }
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
            flip_member(&w->nodes[v].in, j);
        } else {
            stats->adds++;
            stats->add_gain += gain;
            if (gain <= kZeroGain) stats->zero_adds++;
            m->state = kInside;
            flip_member(&w->nodes[v].in, j);
        }
        *total += gain;

        if (w->nodes[v].atom != nullptr) {
            atom_slot *old = w->nodes[v].atom;
            leave_atom(w, v);
            int h = old->head;
            if (h != -1 && w->nodes[h].next == -1 && requeue_node(w, h)) return -1;
        }
        atom_slot *leaf = find_leaf(w, v, false);
        if (leaf != nullptr) {
            int h = leaf->head;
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

// Gives each atom the smallest node of its list (-1 when the list is empty).
void collect_atoms(const tight_work *w, int *atoms)
{
    for (int i = 0; i < w->atomspace; i++) {
        const atom_slot *a = &w->atoms[i];
        if (a->number == -1) continue;
        int best = -1;
        for (int v = a->head; v != -1; v = w->nodes[v].next) {
            if (best == -1 || v < best) best = v;
        }
        atoms[a->number] = best;
    }
}

int collect_skeleton(const tight_work *w, skeleton *sk)
{
    int *atoms = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (w->atomcount ? w->atomcount : 1)));
    if (atoms == nullptr) {
        fprintf(stderr, "Out of memory in collect_skeleton\n");
        return 1;
    }
    for (int i = 0; i < w->atomcount; i++) atoms[i] = -1;
    collect_atoms(w, atoms);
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
    KSutil_free_if(w->nodes);
    while (w->blocks != nullptr) {
        move_block *next = w->blocks->next;
        KSutil_free_bytes(w->blocks);
        w->blocks = next;
    }
    KSutil_free_if(w->atoms);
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
    w.atoms = nullptr;
    w.atomspace = 0;
    w.atomcount = 0;
    w.blocks = nullptr;
    w.activehead = -1;
    w.q_ready = 0;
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
