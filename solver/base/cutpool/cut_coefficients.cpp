// Cut rows on the LP graph: crossing, domino between/union, handle parity and mod passes.

#include "solver/base/cutpool/cut_coefficients.h"

#include <cassert>
#include <cstdio>

#include "solver/base/lp/lpgraph.h"

namespace {

// coefnext -2 means the edge is not listed. The first coefficient on an edge pushes it on the
// front of the list at *head; later ones only add to coef, so each edge is listed once however
// many passes reach it.
void add_coef(lpgraph *g, int *head, int e, int value)
{
    lpgraph_edge *edge = &g->edges[e];
    if (edge->coefnext == -2) {
        edge->coefnext = *head;
        *head = e;
    }
    edge->coef += value;
}

// Each pass takes a fresh marker, so marks left by earlier passes never count as members and no
// node marks need clearing.
int next_marker(lpgraph *g)
{
    return ++g->nodemarker;
}

// Segments are inclusive ranges lo..hi; a range with lo greater than hi marks nothing.
void mark_set(lpgraph *g, const lpclique *c, int marker)
{
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) {
            assert(v >= 0 && v < g->ncount);
            g->nodes[v].mark = marker;
        }
}

// Edges leaving the marked nodes of c get +1.
void add_leaving(lpgraph *g, int *head, const lpclique *c, int marker)
{
    // Example: for S = {1,2} with edges 1-2 and 2-3, only 2-3 gets +1, since both ends of 1-2 are
    // marked.
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) {
            const lpgraph_node *n = &g->nodes[v];
            for (int k = 0; k < n->deg; k++)
                if (g->nodes[n->adj[k].to].mark != marker) add_coef(g, head, n->adj[k].edge, 1);
        }
}

void crossing_pass(lpgraph *g, int *head, const lpclique *c)
{
    int marker = next_marker(g);
    mark_set(g, c, marker);
    add_leaving(g, head, c, marker);
}

// Gives +1 to each edge, seen from a node of the second set, whose other end is marked as a node
// of the first set.
void between_pass(lpgraph *g, int *head, const lpdomino *d)
{
    int marker = next_marker(g);
    mark_set(g, &d->sets[0], marker);
    const lpclique *b = &d->sets[1];
    for (int s = 0; s < b->segcount; s++)
        for (int v = b->nodes[s].lo; v <= b->nodes[s].hi; v++) {
            const lpgraph_node *n = &g->nodes[v];
            for (int k = 0; k < n->deg; k++)
                if (g->nodes[n->adj[k].to].mark == marker) add_coef(g, head, n->adj[k].edge, 1);
        }
}

// One marker covers both sets, so only edges leaving their union get +1; edges between the two
// sets get nothing here.
void union_pass(lpgraph *g, int *head, const lpdomino *d)
{
    int marker = next_marker(g);
    mark_set(g, &d->sets[0], marker);
    mark_set(g, &d->sets[1], marker);
    add_leaving(g, head, &d->sets[0], marker);
    add_leaving(g, head, &d->sets[1], marker);
}

// Afterwards every listed edge crossing the handle has an odd coefficient, every other listed
// edge an even one.
void parity_pass(lpgraph *g, int *head, const lpclique *h)
{
    int marker = next_marker(g);
    mark_set(g, h, marker);
    // An odd positive coefficient on an edge with both ends inside the handle or both outside is
    // raised by one to even; for example 1 on an edge inside h becomes 2.
    for (int e = *head; e != -1; e = g->edges[e].coefnext) {
        lpgraph_edge *edge = &g->edges[e];
        bool in0 = g->nodes[edge->ends[0]].mark == marker;
        bool in1 = g->nodes[edge->ends[1]].mark == marker;
        if (edge->coef > 0 && edge->coef % 2 == 1 && in0 == in1) edge->coef++;
    }
    // Each edge leaving the handle that is unlisted or even gets +1 and turns odd, so an unlisted
    // one gets 1 and one at 2 gets 3; an odd one is left.
    for (int s = 0; s < h->segcount; s++)
        for (int v = h->nodes[s].lo; v <= h->nodes[s].hi; v++) {
            const lpgraph_node *n = &g->nodes[v];
            for (int k = 0; k < n->deg; k++) {
                if (g->nodes[n->adj[k].to].mark == marker) continue;
                const lpgraph_edge *edge = &g->edges[n->adj[k].edge];
                if (edge->coefnext == -2 || edge->coef % 2 == 0) add_coef(g, head, n->adj[k].edge, 1);
            }
        }
}

void mod_pass(lpgraph *g, int *head, int modcount, const lpcut_mod *mods)
{
    for (int i = 0; i < modcount; i++) {
        // Each mod adds its multiplier to every edge at its node, so an edge with both ends modded
        // gets both multipliers.
        int v = KStsp_mod_node(mods[i]);
        int m = KStsp_mod_mult(mods[i]);
        assert(v >= 0 && v < g->ncount);
        const lpgraph_node *n = &g->nodes[v];
        for (int k = 0; k < n->deg; k++) add_coef(g, head, n->adj[k].edge, m);
    }
}

}  // namespace

// With dominos the passes run between, handle parity, then union, in that order, since the parity
// pass reads what the between passes left; without dominos each clique gets one crossing pass. The
// checks fail before any pass, so a failure leaves no edge listed, and no mods are applied here.
int KStsp_lpcut_in_coefficients(lpgraph *g, const lpcut_in *cut)
{
    int head = -1;
    if (cut->dominocount > 0) {
        if (cut->cliquecount != 1) {
            fprintf(stderr, "Yipes! Domino without a handle\n");
            return KStsp_COEFFICIENTS_FAILED;
        }
        if (cut->dominos == nullptr) {
            fprintf(stderr, "Yipes! Dominocount with no dominos\n");
            return KStsp_COEFFICIENTS_FAILED;
        }
        for (int i = 0; i < cut->dominocount; i++) between_pass(g, &head, &cut->dominos[i]);
        parity_pass(g, &head, &cut->cliques[0]);
        for (int i = 0; i < cut->dominocount; i++) union_pass(g, &head, &cut->dominos[i]);
    } else {
        for (int i = 0; i < cut->cliquecount; i++) crossing_pass(g, &head, &cut->cliques[i]);
    }
    // The caller must pass this head to KStsp_clear_coefficients before the next build, since
    // listed edges keep their coef and link.
    return head;
}

// The same row as above, but the cut's cliques and dominos are indices into the given arrays, and
// do_mods adds the node multipliers last.
int KStsp_lpcut_coefficients(lpgraph *g, const lpcut *cut, const lpclique *cliques, const lpdomino *dominos,
                             int do_mods)
{
    int head = -1;
    if (cut->dominocount > 0) {
        if (cut->cliquecount != 1) {
            fprintf(stderr, "Yipes! Domino without a handle\n");
            return KStsp_COEFFICIENTS_FAILED;
        }
        if (cut->dominos == nullptr || dominos == nullptr) {
            fprintf(stderr, "Yipes! Dominocount with no dominos\n");
            return KStsp_COEFFICIENTS_FAILED;
        }
        for (int i = 0; i < cut->dominocount; i++) between_pass(g, &head, &dominos[cut->dominos[i]]);
        parity_pass(g, &head, &cliques[cut->cliques[0]]);
        for (int i = 0; i < cut->dominocount; i++) union_pass(g, &head, &dominos[cut->dominos[i]]);
    } else {
        for (int i = 0; i < cut->cliquecount; i++) crossing_pass(g, &head, &cliques[cut->cliques[i]]);
    }
    if (do_mods) mod_pass(g, &head, cut->modcount, cut->mods);
    return head;
}

void KStsp_clear_coefficients(int head, lpgraph *g)
{
    // The next link is read before the edge is reset to coef 0 and unlisted (-2); a negative head
    // does nothing.
    while (head >= 0) {
        lpgraph_edge *edge = &g->edges[head];
        head = edge->coefnext;
        edge->coef = 0;
        edge->coefnext = -2;
    }
}

// Builds the row, sums coef times x over the listed edges, clears the row and subtracts rhs.
// Example: coefficients 1 and 1 at x 1 and 0.5 with rhs 2 give -0.5. A failed build returns 1e30.
double KStsp_cut_slack_at_x(lpgraph *g, const lpcut_in *cut, const double *x)
{
    int head = KStsp_lpcut_in_coefficients(g, cut);
    if (head == KStsp_COEFFICIENTS_FAILED) {
        fprintf(stderr, "KStsp_lpcut_in_coefficients failed\n");
        return 1e30;
    }
    double sum = 0.0;
    // x is indexed by edge number, the same index the list links use.
    for (int e = head; e != -1; e = g->edges[e].coefnext) sum += g->edges[e].coef * x[e];
    KStsp_clear_coefficients(head, g);
    return sum - cut->rhs;
}
