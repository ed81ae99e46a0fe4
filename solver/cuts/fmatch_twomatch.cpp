// The primal-dual search of the fractional 2-matching: alternating trees grown over tight
// edges, augmentation along tree paths, odd circuits of half edges, and dual changes.

#include <cstdio>

#include "solver/cuts/fmatch.h"

namespace fmatch {

namespace {

fmatch_edge *half_edge_at(fmatch_node *p)
{
    for (edgeptr *c = p->adj; c != nullptr; c = c->next)
        if (c->this_edge->x2 == 1) return c->this_edge;
    return nullptr;
}

bool touches(const fmatch_edge *e, const fmatch_node *v)
{
    return e->end0 == v || e->end1 == v;
}

bool tight(const fmatch_edge *e)
{
    return static_cast<long long>(e->len2) == static_cast<long long>(e->end0->y) + e->end1->y;
}

void flip(fmatch_edge *e)
{
    e->x2 = static_cast<char>(2 - e->x2);
}

// Flips the tree path from v up to the root.
void flip_to_root(fmatch_node *v)
{
    while (v->parent_edge != nullptr) {
        fmatch_edge *e = v->parent_edge;
        flip(e);
        v = other_end(e, v);
    }
}

// Flips the tree path from v up to its ancestor top.
void flip_up_to(fmatch_node *v, fmatch_node *top)
{
    while (v != top) {
        fmatch_edge *e = v->parent_edge;
        flip(e);
        v = other_end(e, v);
    }
}

fmatch_node *parent_of(fmatch_node *v)
{
    return other_end(v->parent_edge, v);
}

// First node on the path from v up to top (both included) whose degree is not 2.
fmatch_node *deficient_on_path(fmatch_node *v, fmatch_node *top)
{
    for (;;) {
        if (v->degree != 2) return v;
        if (v == top) return nullptr;
        v = parent_of(v);
    }
}

}  // namespace

// Breaks the odd circuit through the half edge f at p: going round it from the circuit edge at
// p whose successor leads away from p, the edges get first, 2 - first, first, ..., so that both
// edges at p get first.
void break_circuit(fmatch_node *p, fmatch_edge *f, char first)
{
    fmatch_edge *start = touches(f->circuit_next, p) ? f->circuit_next : f;
    fmatch_edge *e = start;
    char v = first;
    do {
        fmatch_edge *next = e->circuit_next;
        e->x2 = v;
        e->circuit_next = nullptr;
        v = static_cast<char>(2 - v);
        e = next;
    } while (e != start);
}

namespace {

void join_outer_nodes(fmatch_node *a, fmatch_node *b, fmatch_edge *e)
{
    for (fmatch_node *v = a;; v = parent_of(v)) {
        v->mark = 0;
        if (v->parent_edge == nullptr) break;
    }
    for (fmatch_node *v = b;; v = parent_of(v)) {
        v->mark = 1;
        if (v->parent_edge == nullptr) break;
    }
    fmatch_node *r = a;
    while (r->mark != 1) r = parent_of(r);

    fmatch_node *s = deficient_on_path(a, r);
    if (s != nullptr) {
        s->degree++;
        flip_up_to(a, s);
        flip(e);
        flip_to_root(b);
        return;
    }
    s = deficient_on_path(b, r);
    if (s != nullptr) {
        s->degree++;
        flip_up_to(b, s);
        flip(e);
        flip_to_root(a);
        return;
    }
    // Both paths to r and e form an odd cycle: link it in cycle order, a's path upward, b's
    // path downward, then e.
    fmatch_edge *first = nullptr;
    fmatch_edge *last = nullptr;
    auto link = [&](fmatch_edge *f) {
        f->x2 = 1;
        if (last == nullptr) first = f;
        else last->circuit_next = f;
        last = f;
    };
    for (fmatch_node *v = a; v != r; v = parent_of(v)) link(v->parent_edge);
    fmatch_edge *down = nullptr;
    for (fmatch_node *v = b; v != r; v = parent_of(v)) {
        // Reverse b's path through the circuit links before linking it in.
        v->parent_edge->circuit_next = down;
        down = v->parent_edge;
    }
    while (down != nullptr) {
        fmatch_edge *next = down->circuit_next;
        link(down);
        down = next;
    }
    link(e);
    last->circuit_next = first;
    flip_to_root(r);
}

// Grows the current search from p depth first. 1 when the search delivered its unit.
int search_tree(fmatch_graph *G, fmatch_node *p)
{
    const int E = G->even_label;
    const int O = G->odd_label;
    walk_frame *stack = G->frames;
    int top = 0;

    // Entering a node: a node on a circuit ends the search by breaking it there.
    auto enter = [&](fmatch_node *v) -> bool {
        fmatch_edge *f = half_edge_at(v);
        if (f != nullptr) {
            break_circuit(v, f, v->label == E ? 2 : 0);
            flip_to_root(v);
            return true;
        }
        stack[top].node = v;
        stack[top].cell = v->adj;
        top++;
        return false;
    };

    if (enter(p)) return 1;
    while (top > 0) {
        walk_frame *fr = &stack[top - 1];
        edgeptr *c = fr->cell;
        if (c == nullptr) {
            top--;
            continue;
        }
        fr->cell = c->next;
        fmatch_node *u = fr->node;
        fmatch_edge *e = c->this_edge;
        fmatch_node *s = c->other;
        if (u->label == E) {
            if (e->x2 != 0 || !tight(e)) continue;
            if (s->label < E) {
                s->parent_edge = e;
                s->label = O;
                if (s->degree != 2) {
                    s->degree++;
                    flip_to_root(s);
                    return 1;
                }
                if (enter(s)) return 1;
            } else if (s->label == E) {
                join_outer_nodes(u, s, e);
                return 1;
            }
        } else {
            if (e->x2 != 2 || e->z != 0) continue;
            if (s->label < E) {
                s->parent_edge = e;
                s->label = E;
                if (enter(s)) return 1;
            } else if (s->label == O) {
                join_outer_nodes(u, s, e);
                return 1;
            }
        }
    }
    return 0;
}

// The dual change of the search tree at root. *list receives the nodes of least value (null
// when there is no candidate). 0, or 1 when a dual would leave its range.
int dual_change(fmatch_graph *G, fmatch_node *root, fmatch_node **list)
{
    const int E = G->even_label;
    const int O = G->odd_label;
    walk_frame *stack = G->frames;
    int top = 0;
    int count = 0;
    long long alpha = KS_FMATCH_INF;
    fmatch_node *head = nullptr;

    *list = nullptr;
    stack[top].node = root;
    stack[top].cell = root->adj;
    top++;
    while (top > 0) {
        walk_frame *fr = &stack[top - 1];
        fmatch_node *u = fr->node;
        edgeptr *c = fr->cell;
        if (c != nullptr) {
            fr->cell = c->next;
            fmatch_edge *e = c->this_edge;
            fmatch_node *w = c->other;
            bool child = u->label == E ? (e->x2 == 0 && w->label == O) : (e->x2 == 2 && w->label == E);
            if (child && w->parent_edge == e) {
                stack[top].node = w;
                stack[top].cell = w->adj;
                top++;
            }
            continue;
        }
        // Every child done: evaluate u.
        top--;
        G->order[count++] = u;
        long long val = KS_FMATCH_INF;
        for (edgeptr *d = u->adj; d != nullptr; d = d->next) {
            const fmatch_edge *e = d->this_edge;
            const fmatch_node *w = d->other;
            long long v = KS_FMATCH_INF;
            if (u->label == E) {
                if (e->x2 != 0) continue;
                const long long slack = static_cast<long long>(e->len2) - u->y - w->y;
                if (w->label < E) v = 2 * slack;
                else if (w->label == E) v = slack;
            } else {
                if (e->x2 != 2) continue;
                if (w->label < E) v = 2LL * e->z;
                else if (w->label == O) v = e->z;
            }
            if (v < val) val = v;
        }
        if (val < alpha) {
            alpha = val;
            u->tnext = nullptr;
            head = u;
        } else if (val == alpha) {
            u->tnext = head;
            head = u;
        }
    }

    if (alpha == KS_FMATCH_INF) {
        fprintf(stderr, "Dual change required, but no candidate edges\n");
        return 0;
    }
    if (alpha % 2 != 0) {
        fprintf(stderr, "Whoops, 2 * alpha = %d, not even\n", static_cast<int>(alpha));
        return 0;
    }
    const long long delta = alpha / 2;
    for (int i = 0; i < count; i++) {
        fmatch_node *u = G->order[i];
        const long long sign = u->label == E ? 1 : -1;
        const long long ny = u->y + sign * delta;
        if (!dual_in_range(ny)) {
            fprintf(stderr, "Dual of node %d out of range in dual_change\n", u->name);
            return 1;
        }
        u->y = static_cast<int>(ny);
        for (edgeptr *d = u->adj; d != nullptr; d = d->next) {
            fmatch_edge *e = d->this_edge;
            if (e->x2 != 2) continue;
            const long long nz = e->z + sign * delta;
            if (!dual_in_range(nz)) {
                fprintf(stderr, "Dual of edge %d-%d out of range in dual_change\n", e->end0->name, e->end1->name);
                return 1;
            }
            e->z = static_cast<int>(nz);
        }
    }
    *list = head;
    return 0;
}

}  // namespace

int augment(fmatch_graph *G, fmatch_node *p)
{
    G->even_label += 2;
    G->odd_label += 2;
    p->degree++;
    p->label = G->even_label;
    p->parent_edge = nullptr;
    if (search_tree(G, p)) return 0;
    for (;;) {
        fmatch_node *list = nullptr;
        if (dual_change(G, p, &list)) return 1;
        if (list == nullptr) {
            fprintf(stderr, "Error - dual change did not create new edges\n");
            return 1;
        }
        for (fmatch_node *u = list; u != nullptr; u = u->tnext)
            if (search_tree(G, u)) return 0;
    }
}

int twomatch(fmatch_graph *G)
{
    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) {
        while (n->degree != 2) {
            int rc = augment(G, n);
            if (rc) {
                fprintf(stderr, "augment failed - probably no fmatching\n");
                return rc;
            }
        }
    }
    return 0;
}

int check_matching(fmatch_graph *G, double *val)
{
    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) {
        int sum = 0;
        for (edgeptr *c = n->adj; c != nullptr; c = c->next) sum += c->this_edge->x2;
        if (sum != 4) {
            fprintf(stderr, "Not a matching, node %d has 2-degree %d\n", n->name, sum);
            return 1;
        }
    }
    // Both values as exact integers in quarter units: 4P = sum len2 x2, 4D = 4 sum y - 2 sum z.
    long long primal4 = 0;
    long long sumz = 0;
    long long sumy = 0;
    for (fmatch_edge *e = G->edge_list; e != nullptr; e = e->next) {
        const long long ysum = static_cast<long long>(e->end0->y) + e->end1->y;
        switch (e->x2) {
        case 0:
            if (e->z != 0 || e->len2 < ysum) {
                fprintf(stderr, "Error in dual solution - 0\n");
                return 1;
            }
            break;
        case 1:
            if (e->z != 0 || e->len2 != ysum) {
                fprintf(stderr, "Error in dual solution - 1\n");
                return 1;
            }
            break;
        case 2:
            if (e->z < 0 || static_cast<long long>(e->z) + e->len2 != ysum) {
                fprintf(stderr, "Error in dual solution - 2\n");
                return 1;
            }
            sumz += e->z;
            break;
        default:
            fprintf(stderr, "Error in matching values\n");
            return 1;
        }
        primal4 += static_cast<long long>(e->len2) * e->x2;
    }
    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) sumy += n->y;
    if (primal4 != 4 * sumy - 2 * sumz) {
        fprintf(stderr, "The primal and dual objective values differ.\n");
        return 1;
    }
    *val = static_cast<double>(primal4) / 4.0;
    return 0;
}

}  // namespace fmatch
