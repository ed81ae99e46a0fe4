// A basic optimum of the fractional 2-matching: every component of basic edges holds exactly one
// odd circuit, so that ncount edges are basic. The circuits of half edges are kept; every other
// node grows a tree over tight edges, with dual changes that keep the optimum, until its
// component closes an odd circuit or joins a finished component.

#include <cstdio>

#include "solver/cuts/fmatch.h"

namespace fmatch {

namespace {

bool tight(const fmatch_edge *e)
{
    return static_cast<long long>(e->len2) == static_cast<long long>(e->end0->y) + e->end1->y;
}

void new_labels(fmatch_graph *G)
{
    G->even_label += 2;
    G->odd_label += 2;
}

int opposite(const fmatch_graph *G, int label)
{
    return label == G->even_label ? G->odd_label : G->even_label;
}

void print_edge_line(const fmatch_edge *e)
{
    printf("Circuit forming edge: %d-%d\n", e->end0->name, e->end1->name);
    fflush(stdout);
}

void print_two_edges_line(const fmatch_edge *e, const fmatch_edge *f)
{
    printf("Circuit forming edges: %d-%d  %d-%d\n", e->end0->name, e->end1->name, f->end0->name, f->end1->name);
    fflush(stdout);
}

// Labels the component of v (labelled, with its parent edge set) alternately over the half
// edges (half = true, making each basic) or over the basic edges. *circuit receives the
// component's odd-circuit edge, null when it has none. 0, or 1 after an even circuit or a
// second odd circuit.
int label_alternating(fmatch_graph *G, fmatch_node *v, bool half, fmatch_edge **circuit)
{
    const int E = G->even_label;
    walk_frame *stack = G->frames;
    int top = 0;
    *circuit = nullptr;
    stack[top].node = v;
    stack[top].cell = v->adj;
    top++;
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
        fmatch_node *w = c->other;
        if (half ? e->x2 != 1 : !e->basic) continue;
        if (w->label < E) {
            w->label = opposite(G, u->label);
            w->parent_edge = e;
            if (half) e->basic = 1;
            stack[top].node = w;
            stack[top].cell = w->adj;
            top++;
        } else if (e == u->parent_edge) {
            continue;
        } else if (w->label == u->label) {
            if (*circuit == nullptr) {
                *circuit = e;
                if (half) e->basic = 1;
            } else if (*circuit != e) {
                fprintf(stderr, half ? "ERROR: Two odd circuits in 1-graph\n" : "ERROR: Two odd circuits in basish\n");
                print_two_edges_line(*circuit, e);
                return 1;
            }
        } else {
            fprintf(stderr, half ? "ERROR: Even circuit in 1-graph\n" : "ERROR: Even circuit in basis\n");
            print_edge_line(e);
            return 1;
        }
    }
    return 0;
}

// Sets mark on v and on every node reachable from it over basic edges.
void mark_basic_component(fmatch_graph *G, fmatch_node *v)
{
    walk_frame *stack = G->frames;
    int top = 0;
    v->mark = 1;
    stack[top].node = v;
    stack[top].cell = v->adj;
    top++;
    while (top > 0) {
        walk_frame *fr = &stack[top - 1];
        edgeptr *c = fr->cell;
        if (c == nullptr) {
            top--;
            continue;
        }
        fr->cell = c->next;
        fmatch_node *w = c->other;
        if (!c->this_edge->basic || w->mark) continue;
        w->mark = 1;
        stack[top].node = w;
        stack[top].cell = w->adj;
        top++;
    }
}

// Labels v with label and its component over basic edges alternately among nodes outside the
// current component, setting parent edges and marks. Runs inside a growth, on its own stack.
void label_basic(fmatch_graph *G, fmatch_node *v, int label)
{
    const int E = G->even_label;
    walk_frame *stack = G->frames2;
    int top = 0;
    v->label = label;
    v->mark = 1;
    stack[top].node = v;
    stack[top].cell = v->adj;
    top++;
    while (top > 0) {
        walk_frame *fr = &stack[top - 1];
        edgeptr *c = fr->cell;
        if (c == nullptr) {
            top--;
            continue;
        }
        fr->cell = c->next;
        fmatch_node *u = fr->node;
        fmatch_node *w = c->other;
        if (!c->this_edge->basic || w->label >= E) continue;
        w->label = opposite(G, u->label);
        w->mark = 1;
        w->parent_edge = c->this_edge;
        stack[top].node = w;
        stack[top].cell = w->adj;
        top++;
    }
}

// Grows the component depth first from u over basic and tight edges. 1 when it is complete:
// it closed an odd circuit or joined a finished component.
int grow(fmatch_graph *G, fmatch_node *u)
{
    const int E = G->even_label;
    walk_frame *stack = G->frames;
    int top = 0;
    stack[top].node = u;
    stack[top].cell = u->adj;
    top++;
    while (top > 0) {
        walk_frame *fr = &stack[top - 1];
        edgeptr *c = fr->cell;
        if (c == nullptr) {
            top--;
            continue;
        }
        fr->cell = c->next;
        fmatch_node *x = fr->node;
        fmatch_edge *e = c->this_edge;
        fmatch_node *w = c->other;
        if (e == x->parent_edge) continue;
        if (e->basic) {
            w->parent_edge = e;
            stack[top].node = w;
            stack[top].cell = w->adj;
            top++;
            continue;
        }
        if (!tight(e)) continue;
        if (w->label >= E) {
            if (w->label == x->label) {
                e->basic = 1;
                return 1;
            }
            continue;
        }
        e->basic = 1;
        if (w->mark) return 1;
        w->parent_edge = e;
        label_basic(G, w, opposite(G, x->label));
        stack[top].node = w;
        stack[top].cell = w->adj;
        top++;
    }
    return 0;
}

// The nodes of root's component tree in evaluation order (children first), into G->order.
int component_postorder(fmatch_graph *G, fmatch_node *root)
{
    const int E = G->even_label;
    walk_frame *stack = G->frames;
    int top = 0;
    int count = 0;
    stack[top].node = root;
    stack[top].cell = root->adj;
    top++;
    while (top > 0) {
        walk_frame *fr = &stack[top - 1];
        edgeptr *c = fr->cell;
        if (c != nullptr) {
            fr->cell = c->next;
            fmatch_node *u = fr->node;
            fmatch_node *w = c->other;
            if (w->label >= E && w->parent_edge == c->this_edge && c->this_edge != u->parent_edge) {
                stack[top].node = w;
                stack[top].cell = w->adj;
                top++;
            }
            continue;
        }
        top--;
        G->order[count++] = fr->node;
    }
    return count;
}

// Evaluates the component's nodes for one direction (0: outer nodes rise, 1: odd nodes rise).
// Returns the least value, with the nodes that reach it in *list.
long long basis_evaluate(fmatch_graph *G, int count, int direction, fmatch_node **list)
{
    const int E = G->even_label;
    long long best = KS_FMATCH_INF;
    fmatch_node *head = nullptr;
    auto rising = [&](const fmatch_node *v) { return (v->label == E) == (direction == 0); };
    for (int i = 0; i < count; i++) {
        fmatch_node *u = G->order[i];
        const bool up = rising(u);
        long long val = KS_FMATCH_INF;
        for (edgeptr *d = u->adj; d != nullptr; d = d->next) {
            const fmatch_edge *e = d->this_edge;
            const fmatch_node *w = d->other;
            const bool outside = w->label < E;
            long long v = KS_FMATCH_INF;
            if (up) {
                if (e->x2 == 2) continue;
                const long long slack = static_cast<long long>(e->len2) - u->y - w->y;
                if (outside) v = 2 * slack;
                else if (rising(w)) v = slack;
            } else {
                if (e->x2 != 2) continue;
                if (outside) v = 2LL * e->z;
                else if (!rising(w)) v = e->z;
            }
            if (v < val) val = v;
        }
        if (val < best) {
            best = val;
            u->tnext = nullptr;
            head = u;
        } else if (val == best) {
            u->tnext = head;
            head = u;
        }
    }
    *list = head;
    return best;
}

// The dual change of root's component. *list receives the nodes to grow from, null when no
// change is possible. 0, or 1 when a dual would leave its range.
int basis_dual_change(fmatch_graph *G, fmatch_node *root, fmatch_node **list)
{
    const int E = G->even_label;
    const int count = component_postorder(G, root);
    int direction = 0;
    long long best = basis_evaluate(G, count, 0, list);
    if (best == KS_FMATCH_INF) {
        direction = 1;
        best = basis_evaluate(G, count, 1, list);
    }
    if (best == KS_FMATCH_INF) {
        printf("Basic dual change required, but no candidate edges\n");
        fflush(stdout);
        *list = nullptr;
        return 0;
    }
    const long long delta = best / 2;
    for (int i = 0; i < count; i++) {
        fmatch_node *u = G->order[i];
        const long long sign = ((u->label == E) == (direction == 0)) ? 1 : -1;
        const long long ny = u->y + sign * delta;
        if (!dual_in_range(ny)) {
            fprintf(stderr, "Dual of node %d out of range in basis_component\n", u->name);
            *list = nullptr;
            return 1;
        }
        u->y = static_cast<int>(ny);
        for (edgeptr *d = u->adj; d != nullptr; d = d->next) {
            fmatch_edge *e = d->this_edge;
            if (e->x2 != 2) continue;
            const long long nz = e->z + sign * delta;
            if (!dual_in_range(nz)) {
                fprintf(stderr, "Dual of edge %d-%d out of range in basis_component\n", e->end0->name, e->end1->name);
                *list = nullptr;
                return 1;
            }
            e->z = static_cast<int>(nz);
        }
    }
    return 0;
}

int basis_component(fmatch_graph *G, fmatch_node *root)
{
    new_labels(G);
    label_basic(G, root, G->even_label);
    root->parent_edge = nullptr;
    if (grow(G, root)) return 0;
    for (;;) {
        fmatch_node *list = nullptr;
        if (basis_dual_change(G, root, &list)) return 1;
        if (list == nullptr) {
            fprintf(stderr, "ERROR: No dual change in basis finding code\n");
            return 1;
        }
        for (fmatch_node *u = list; u != nullptr; u = u->tnext)
            if (grow(G, u)) return 0;
    }
}

}  // namespace

int find_basis(fmatch_graph *G)
{
    G->even_label = 1;
    G->odd_label = 2;
    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) {
        n->label = 0;
        n->mark = 0;
    }
    for (fmatch_edge *e = G->edge_list; e != nullptr; e = e->next) e->basic = 0;

    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) {
        if (n->label != 0) continue;
        new_labels(G);
        n->parent_edge = nullptr;
        n->label = G->even_label;
        fmatch_edge *circuit = nullptr;
        if (label_alternating(G, n, true, &circuit)) return 1;
        if (circuit != nullptr) mark_basic_component(G, n);
    }

    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) {
        if (n->mark == 0 && basis_component(G, n)) return 1;
    }

    // Every component of basic edges must hold exactly one odd circuit.
    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) n->label = 0;
    for (fmatch_node *n = G->node_list; n != nullptr; n = n->next) {
        if (n->label != 0) continue;
        new_labels(G);
        n->parent_edge = nullptr;
        n->label = G->even_label;
        fmatch_edge *circuit = nullptr;
        if (label_alternating(G, n, false, &circuit)) return 1;
        if (circuit == nullptr) {
            printf("No odd circuit\n");
            fflush(stdout);
            return 1;
        }
    }
    return 0;
}

}  // namespace fmatch
