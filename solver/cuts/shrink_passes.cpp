// The parameterised identification passes of the comb and local-cut separators. Each visit of
// a node u merges at most once; the first qualifying partner in adjacency order wins. x(u, w)
// is read from prweight(w) after u's records have written their weights into their ends;
// x between two other nodes a and b is read from hit after a's records have been registered
// there, so every lookup is constant time.

#include "solver/cuts/shrink.h"
#include "solver/cuts/shrink_queue.h"

namespace {

// Sentinel for prweight between visits, far below any bound. pr_heavy_edge and pr_triangle rely on
// every prweight holding it when they start, so a node not adjacent to u fails the prweight +
// weight test. The quad, braced-triangle and edge-pair passes instead set every prweight to 0 for
// their duration, so a non-neighbour adds nothing to their sums, and put this sentinel back at the
// end.
const double kPrEmpty = -1e30;

// State of one pass: pass_start fills it, pass_next takes each node, merge_into and merged_at
// record every merge, and pass_finish reports the count.
struct pass_state {
    shrink_graph *G;
    srk_queue Q;
    int marked_only;           /* restrict the pass to nodes not merged since the last marker step */
    int append_in_marked;      /* re-queue after a merge even in marked-only mode */
    int merges;                /* nodes merged away */
};

// With queue_start the caller's chain is taken whole and marked_only is not applied to it here;
// pass_next still skips barred nodes.
void pass_start(pass_state *S, shrink_graph *G, shrink_node *queue_start, int marked_only, int append_in_marked)
{
    S->G = G;
    S->marked_only = marked_only;
    S->append_in_marked = append_in_marked;
    S->merges = 0;
    if (queue_start != nullptr) srk_queue_chain(&S->Q, queue_start);
    else srk_queue_all(G, &S->Q, marked_only);
}

void pass_finish(pass_state *S, int *merges)
{
    if (merges != nullptr) *merges = S->merges;
}

bool is_marked(const pass_state *S, const shrink_node *n)
{
    // merged_at stamps this, so in marked-only mode a node merged during the pass is neither
    // visited nor merged again.
    return n->mark == S->G->marker;
}

// A marked node may not be merged in marked-only mode.
bool barred(const pass_state *S, const shrink_node *n)
{
    return S->marked_only && is_marked(S, n);
}

// The next node to visit, or null when the queue is empty.
shrink_node *pass_next(pass_state *S)
{
    shrink_node *u;
    while ((u = srk_queue_pop(&S->Q)) != nullptr) {
        // Skips nodes absorbed into another by an earlier merge, and barred ones.
        if (u->parent != u || barred(S, u)) continue;
        return u;
    }
    return nullptr;
}

void merge_into(pass_state *S, shrink_node *u, shrink_node *v)
{
    shrink_merge_nodes(S->G, u, v);
    // Counts absorbed nodes, so a triangle merge adds 2 and a quad merge 3.
    S->merges++;
}

void merged_at(pass_state *S, shrink_node *u)
{
    u->mark = S->G->marker;
    // In marked-only mode u itself is now barred, so re-queueing there (done only by
    // pr_heavy_edge) matters only for u's unmarked neighbours.
    if (!S->marked_only || S->append_in_marked) srk_queue_after_merge(&S->Q, u);
}

void write_prweights(shrink_node *u)
{
    for (shrink_edge *e = u->adj; e != nullptr; e = e->next) e->end->prweight = e->weight;
}

void reset_prweights(shrink_node *u, double value)
{
    for (shrink_edge *e = u->adj; e != nullptr; e = e->next) e->end->prweight = value;
}

void set_all_prweights(shrink_graph *G, double value)
{
    for (int i = 0; i < G->ncount; i++) G->nodes[i].prweight = value;
}

void register_hits(shrink_graph *G, shrink_node *a)
{
    // hit is indexed by node number and must hold null outside a register/clear pair, since
    // hit_weight reads null as no edge.
    for (shrink_edge *e = a->adj; e != nullptr; e = e->next) G->hit[e->end->num] = e;
}

void clear_hits(shrink_graph *G, shrink_node *a)
{
    for (shrink_edge *e = a->adj; e != nullptr; e = e->next) G->hit[e->end->num] = nullptr;
}

// x(a, b) for the node a whose records are registered in hit; 0 when b is no neighbour.
double hit_weight(const shrink_graph *G, const shrink_node *b)
{
    const shrink_edge *e = G->hit[b->num];
    return e != nullptr ? e->weight : 0.0;
}

shrink_edge *first_heavy(shrink_node *u, double eps)
{
    // With eps 0.01 an edge of weight 0.99 or more counts as heavy; the first one in adjacency
    // order is used.
    for (shrink_edge *e = u->adj; e != nullptr; e = e->next)
        if (e->weight >= 1.0 - eps) return e;
    return nullptr;
}

}  // namespace

void KScut_SRK_pr_heavy_edge(shrink_graph *G, int *merges, shrink_node *queue_start, double eps, double bound,
                             int marked_only)
{
    pass_state S;
    shrink_node *u;
    pass_start(&S, G, queue_start, marked_only, 1);
    while ((u = pass_next(&S)) != nullptr) {
        shrink_edge *heavy = first_heavy(u, eps);
        if (heavy == nullptr) continue;
        shrink_node *v = heavy->end;
        bool found = false;
        write_prweights(u);
        for (shrink_edge *f = v->adj; f != nullptr && !found; f = f->next) {
            shrink_node *w = f->end;
            // With bound 3 and eps 0 this needs x(u, w) + x(v, w) >= 2, or x(v, w) >= 2 alone when
            // w is not u; the second clause covers a w with no edge to u, whose prweight holds
            // kPrEmpty.
            if (w->prweight + f->weight >= bound - 1.0 - eps || (f->weight >= bound - 1.0 - eps && w != u))
                found = true;
        }
        reset_prweights(u, kPrEmpty);
        if (!found) continue;
        merge_into(&S, u, v);
        merged_at(&S, u);
    }
    pass_finish(&S, merges);
}

void KScut_SRK_pr_triangle(shrink_graph *G, int *merges, double bound, int marked_only)
{
    pass_state S;
    shrink_node *u;
    pass_start(&S, G, nullptr, marked_only, 0);
    while ((u = pass_next(&S)) != nullptr) {
        shrink_node *v = nullptr, *w = nullptr;
        write_prweights(u);
        for (shrink_edge *e = u->adj; e != nullptr && w == nullptr; e = e->next) {
            if (barred(&S, e->end)) continue;
            // need is what the other two edges must add, so the triangle u, v, c has x(u,v) +
            // x(u,c) + x(v,c) >= bound; e.g. bound 2 is met by x(u,v) 1 and x(v,c) = x(u,c) = 0.5.
            double need = bound - e->weight;
            for (shrink_edge *f = e->end->adj; f != nullptr; f = f->next) {
                shrink_node *c = f->end;
                if (barred(&S, c)) continue;
                if (c->prweight + f->weight >= need || (f->weight >= need && c != u)) {
                    v = e->end;
                    w = c;
                    break;
                }
            }
        }
        reset_prweights(u, kPrEmpty);
        if (w == nullptr) continue;
        merge_into(&S, u, v);
        merge_into(&S, u, w);
        merged_at(&S, u);
    }
    pass_finish(&S, merges);
}

void KScut_SRK_pr_quad(shrink_graph *G, int *merges, double bound, int marked_only)
{
    pass_state S;
    shrink_node *u;
    // All prweights start at 0 here, so a node not adjacent to u adds nothing to the sum; the
    // per-visit reset also uses 0 to keep that baseline, and the sentinel is restored when the
    // pass ends.
    set_all_prweights(G, 0.0);
    pass_start(&S, G, nullptr, marked_only, 0);
    while ((u = pass_next(&S)) != nullptr) {
        shrink_node *r = nullptr, *p = nullptr, *s = nullptr;
        write_prweights(u);
        for (shrink_edge *e = u->adj; e != nullptr && s == nullptr; e = e->next) {
            shrink_node *cr = e->end;
            if (barred(&S, cr)) continue;
            register_hits(G, cr);
            for (shrink_edge *f = cr->adj; f != nullptr && s == nullptr; f = f->next) {
                shrink_node *cp = f->end;
                if (cp == u || barred(&S, cp)) continue;
                for (shrink_edge *g = cp->adj; g != nullptr; g = g->next) {
                    shrink_node *cs = g->end;
                    if (cs == u || cs == cr || barred(&S, cs)) continue;
                    // The six terms are every edge weight inside {u, r, p, s}: x(u,r), x(u,p),
                    // x(u,s), x(r,p), x(r,s) from r's registered records, and x(p,s).
                    double sum = e->weight + cp->prweight + cs->prweight + f->weight + hit_weight(G, cs) + g->weight;
                    if (sum >= bound) {
                        r = cr;
                        p = cp;
                        s = cs;
                        break;
                    }
                }
            }
            clear_hits(G, cr);
        }
        reset_prweights(u, 0.0);
        if (s == nullptr) continue;
        merge_into(&S, u, r);
        merge_into(&S, u, p);
        merge_into(&S, u, s);
        merged_at(&S, u);
    }
    set_all_prweights(G, kPrEmpty);
    pass_finish(&S, merges);
}

void KScut_SRK_pr_braced_triangle(shrink_graph *G, int *merges, double eps, int marked_only)
{
    pass_state S;
    shrink_node *u;
    set_all_prweights(G, 0.0);
    pass_start(&S, G, nullptr, marked_only, 0);
    while ((u = pass_next(&S)) != nullptr) {
        shrink_node *s = nullptr, *w = nullptr;
        write_prweights(u);
        for (shrink_edge *e = u->adj; e != nullptr && w == nullptr; e = e->next) {
            shrink_node *cs = e->end;
            if (barred(&S, cs)) continue;
            register_hits(G, cs);
            for (shrink_edge *f = cs->adj; f != nullptr; f = f->next) {
                shrink_node *cw = f->end;
                if (cw == u || barred(&S, cw)) continue;
                // The triangle u, s, w must carry at least 2 - eps in total before a brace is
                // sought.
                if (!(e->weight + cw->prweight + f->weight >= 2.0 - eps)) continue;
                // The brace: a fourth node h tied to the triangle with weight about one.
                bool braced = false;
                for (shrink_edge *g = cw->adj; g != nullptr && !braced; g = g->next) {
                    shrink_node *h = g->end;
                    if (h == u || h == cs) continue;
                    // Via w's edges, h counts if x(u,h) + x(s,h) + x(w,h) >= 1 - eps; the loop
                    // over s's edges below uses only x(u,h) + x(s,h). h itself is not merged.
                    if (h->prweight + hit_weight(G, h) + g->weight >= 1.0 - eps) braced = true;
                }
                for (shrink_edge *g = cs->adj; g != nullptr && !braced; g = g->next) {
                    shrink_node *h = g->end;
                    if (h == u || h == cw) continue;
                    if (h->prweight + g->weight >= 1.0 - eps) braced = true;
                }
                if (braced) {
                    s = cs;
                    w = cw;
                    break;
                }
            }
            clear_hits(G, cs);
        }
        reset_prweights(u, 0.0);
        if (w == nullptr) continue;
        merge_into(&S, u, s);
        merge_into(&S, u, w);
        merged_at(&S, u);
    }
    set_all_prweights(G, kPrEmpty);
    pass_finish(&S, merges);
}

void KScut_SRK_pr_edge_pair(shrink_graph *G, int *merges, double eps, double bound, int marked_only)
{
    pass_state S;
    shrink_node *u;
    set_all_prweights(G, 0.0);
    pass_start(&S, G, nullptr, marked_only, 0);
    while ((u = pass_next(&S)) != nullptr) {
        shrink_edge *heavy = first_heavy(u, eps);
        if (heavy == nullptr) continue;
        // Here e names the node at the far end of u's heavy edge, not an edge.
        shrink_node *e = heavy->end;
        if (barred(&S, e)) continue;
        shrink_node *w = nullptr, *h = nullptr;
        write_prweights(u);
        register_hits(G, e);
        for (shrink_edge *f = e->adj; f != nullptr; f = f->next) {
            shrink_node *cw = f->end;
            if (cw == u || barred(&S, cw)) continue;
            shrink_edge *wh = first_heavy(cw, eps);
            if (wh == nullptr) continue;
            shrink_node *ch = wh->end;
            if (ch == u || ch == e || barred(&S, ch)) continue;
            // Sums x(u,h) + x(e,h) + x(u,w) + x(e,w), the weight between the pairs {u, e} and {w,
            // h}, where h is at the end of w's first heavy edge.
            if (ch->prweight + hit_weight(G, ch) + cw->prweight + f->weight >= bound) {
                w = cw;
                h = ch;
                break;
            }
        }
        clear_hits(G, e);
        reset_prweights(u, 0.0);
        if (w == nullptr) continue;
        // Two separate merges: u absorbs e and w absorbs h, so merges grows by 2. w is stamped
        // directly and queued again only outside marked-only mode.
        merge_into(&S, u, e);
        merge_into(&S, w, h);
        w->mark = G->marker;
        merged_at(&S, u);
        if (!marked_only) srk_queue_after_merge(&S.Q, w);
    }
    set_all_prweights(G, kPrEmpty);
    pass_finish(&S, merges);
}
