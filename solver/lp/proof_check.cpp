// The proof checker: every value is computed in integers on the records as stored, so that a
// check never depends on the floating-point paths it is checking.

#include "solver/lp/proof_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/datagroup.h"
#include "solver/lp/tsp_lp_record.h"

// next and prev are in the solve's numbering, while tour keeps the caller's. KStsp_proof_renumber
// rebuilds next and prev from tour whenever the numbering changes.
struct KStsp_proof {
    int ncount;               /* nodes of the tour */
    std::vector<int> tour;    /* the tour in the caller's numbering */
    std::vector<int> next;    /* per node of the solve's numbering: its successor on the tour */
    std::vector<int> prev;    /* its predecessor */
    long long length;         /* the tour's length */
    std::vector<int> mark;    /* scratch node marks */
    int stamp;                /* last mark value handed out */
    std::vector<int> coef;    /* scratch coefficient per tour edge (edge v = v, next[v]) */
    std::vector<char> listed; /* tour edges that a domino pass has given a coefficient */
    std::string step;         /* the step now running */
    std::string failure;      /* the first failure, empty while none */
};

// Only one check state exists at a time. Every function below except begin, end, failed, message
// and length dereferences it, so KStsp_proof_begin must have succeeded first.
KStsp_proof *KStsp_proof_state = nullptr;

namespace {

// Node sets are read segment by segment; the count of a node in overlapping segments counts,
// as it does when the LP row is built.
template <typename F>
void each_node(const lpclique *c, F f)
{
    // Segments are inclusive: lo through hi.
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) f(v);
}

bool clique_in_range(const KStsp_proof *p, const lpclique *c)
{
    // For example, with ncount 10, a segment 3-10 or 7-4 puts the set outside the problem.
    if (c->segcount < 0 || (c->segcount > 0 && c->nodes == nullptr)) return false;
    for (int s = 0; s < c->segcount; s++)
        if (c->nodes[s].lo < 0 || c->nodes[s].hi >= p->ncount || c->nodes[s].lo > c->nodes[s].hi) return false;
    return true;
}

int new_stamp(KStsp_proof *p)
{
    // Stamps spare clearing the marks for every set. Zero is never handed out, so unmarked nodes
    // never match. At the top of the int range the marks are cleared and counting restarts at 1,
    // so a stale mark can never equal a new stamp.
    if (++p->stamp == 0x7fffffff) {
        std::fill(p->mark.begin(), p->mark.end(), 0);
        p->stamp = 1;
    }
    return p->stamp;
}

void mark_clique(KStsp_proof *p, const lpclique *c, int stamp)
{
    each_node(c, [&](int v) { p->mark[v] = stamp; });
}

// The tour edge joining v and w (its number is the end whose successor is the other).
int tour_edge(const KStsp_proof *p, int v, int w)
{
    // v and w must be tour neighbours. For example, with next[4] = 7, both tour_edge(4, 7) and
    // tour_edge(7, 4) give 4.
    return p->next[v] == w ? v : w;
}

bool tour_has_edge(const KStsp_proof *p, int a, int b)
{
    // The range is checked before indexing, because the ends come from records. Either direction
    // counts, since the tour is undirected.
    return a >= 0 && b >= 0 && a < p->ncount && b < p->ncount && (p->next[a] == b || p->prev[a] == b);
}

// T's crossings of the set: the tour edges leaving it, counted from each inside end.
long long crossings(KStsp_proof *p, const lpclique *c)
{
    // For example, on a tour 0-1-2-3-4, the set {2, 3} is crossed by edges 1-2 and 3-4, giving 2.
    int st = new_stamp(p);
    long long n = 0;
    mark_clique(p, c, st);
    each_node(c, [&](int v) {
        if (p->mark[p->next[v]] != st) n++;
        if (p->mark[p->prev[v]] != st) n++;
    });
    return n;
}

void add_coef(KStsp_proof *p, int e, int value)
{
    p->coef[e] += value;
    p->listed[e] = 1;
}

// T's left-hand side of a domino cut, edge by edge as the LP row is built: the between pass of
// every domino, the parity pass of the handle, the union pass of every domino.
long long domino_lhs(KStsp_proof *p, const lpcut_in *cut)
{
    // coef and listed are shared scratch space, so they are cleared for each cut.
    std::fill(p->coef.begin(), p->coef.end(), 0);
    std::fill(p->listed.begin(), p->listed.end(), 0);
    // Between pass: each tour edge joining a node of sets[1] to a node of sets[0] gains 1.
    for (int i = 0; i < cut->dominocount; i++) {
        const lpdomino *d = &cut->dominos[i];
        int st = new_stamp(p);
        mark_clique(p, &d->sets[0], st);
        each_node(&d->sets[1], [&](int v) {
            for (int w : {p->next[v], p->prev[v]})
                if (p->mark[w] == st) add_coef(p, tour_edge(p, v, w), 1);
        });
    }
    const lpclique *h = &cut->cliques[0];
    int hs = new_stamp(p);
    mark_clique(p, h, hs);
    // Parity pass: a listed edge with an odd coefficient whose ends lie on the same side of the
    // handle is raised to even. For example, 1 becomes 2 when both ends are outside.
    for (int v = 0; v < p->ncount; v++) {
        if (!p->listed[v]) continue;
        bool in0 = p->mark[v] == hs, in1 = p->mark[p->next[v]] == hs;
        if (p->coef[v] > 0 && p->coef[v] % 2 == 1 && in0 == in1) p->coef[v]++;
    }
    // Handle pass: each edge crossing the handle gains 1 unless it is already listed with an odd
    // coefficient. So 1 stays 1, 2 becomes 3, and an unlisted edge becomes 1.
    each_node(h, [&](int v) {
        for (int w : {p->next[v], p->prev[v]}) {
            if (p->mark[w] == hs) continue;
            int e = tour_edge(p, v, w);
            if (!p->listed[e] || p->coef[e] % 2 == 0) add_coef(p, e, 1);
        }
    });
    // Union pass: each edge leaving the union of the domino's two sets gains 1, counted from its
    // inside end.
    for (int i = 0; i < cut->dominocount; i++) {
        const lpdomino *d = &cut->dominos[i];
        int st = new_stamp(p);
        mark_clique(p, &d->sets[0], st);
        mark_clique(p, &d->sets[1], st);
        for (int k = 0; k < 2; k++)
            each_node(&d->sets[k], [&](int v) {
                for (int w : {p->next[v], p->prev[v]})
                    if (p->mark[w] != st) add_coef(p, tour_edge(p, v, w), 1);
            });
    }
    long long sum = 0;
    // The left-hand side is the sum of the tour-edge coefficients, since T takes each tour edge at
    // 1.
    for (int v = 0; v < p->ncount; v++) sum += p->coef[v];
    return sum;
}

void append_clique(std::string *s, const lpclique *c)
{
    *s += "{";
    // Single-node segments print as "5", ranges as "3-7". Past 4000 characters the listing stops
    // with " ...".
    for (int k = 0; k < c->segcount; k++) {
        char buf[48];
        if (c->nodes[k].lo == c->nodes[k].hi) {
            snprintf(buf, sizeof buf, "%s%d", k ? " " : "", c->nodes[k].lo);
        } else {
            snprintf(buf, sizeof buf, "%s%d-%d", k ? " " : "", c->nodes[k].lo, c->nodes[k].hi);
        }
        *s += buf;
        if (s->size() > 4000) {
            *s += " ...";
            break;
        }
    }
    *s += "}";
}

std::string describe_cut(const lpcut_in *cut)
{
    std::string s;
    char buf[96];
    snprintf(buf, sizeof buf, "%d cliques, %d dominos, %c %d%s:", cut->cliquecount, cut->dominocount, cut->sense,
             cut->rhs, cut->branch ? " (branch cut)" : "");
    s = buf;
    for (int i = 0; i < cut->cliquecount; i++) {
        s += " ";
        append_clique(&s, &cut->cliques[i]);
    }
    for (int i = 0; i < cut->dominocount; i++) {
        s += " [";
        append_clique(&s, &cut->dominos[i].sets[0]);
        s += " | ";
        append_clique(&s, &cut->dominos[i].sets[1]);
        s += "]";
    }
    return s;
}

// The checker's messages, printf-style; long cut listings are cut at 1 KB.
std::string vformat(const char *fmt, va_list ap)
{
    // Output longer than 1023 characters is cut short by vsnprintf.
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

int fail(const char *fmt, ...)
{
    KStsp_proof *p = KStsp_proof_state;
    // Only the first failure is kept and reported. Later calls return 1 without overwriting it, so
    // the message names the earliest contradiction.
    if (!p->failure.empty()) return 1;
    va_list ap;
    va_start(ap, fmt);
    p->failure = vformat(fmt, ap);
    va_end(ap);
    // The label set by KStsp_proof_step tells where in the solve the failure arose.
    if (!p->step.empty()) p->failure += " (step: " + p->step + ")";
    fprintf(stderr, "proof check: %s\n", p->failure.c_str());
    fflush(stderr);
    return 1;
}

// The side of a branch that T lies on: 1 when T satisfies the recorded branch.
bool satisfies_branch(KStsp_proof *p, const KStsp_branchobj *b)
{
    // rhs 1 means the branch keeps the edge, so T satisfies it exactly when T uses the edge. A
    // clique outside the problem counts as not satisfied.
    if (b->clique == nullptr) return tour_has_edge(p, b->ends[0], b->ends[1]) == (b->rhs == 1);
    if (!clique_in_range(p, b->clique)) return false;
    long long x = crossings(p, b->clique);
    // 'L' bounds the crossings from above and any other sense from below. For example, with rhs 2,
    // 'L' is satisfied by 2 crossings but not 4.
    return b->sense == 'L' ? x <= b->rhs : x >= b->rhs;
}

}  // namespace

int KStsp_proof_begin(int ncount, const int *tour, datagroup *dat)
{
    // Any earlier state is dropped first, so a refused call leaves no state behind.
    KStsp_proof_end();
    if (ncount < 3 || tour == nullptr || dat == nullptr) {
        fprintf(stderr, "proof check needs a tour of at least 3 nodes and its problem\n");
        return 1;
    }
    std::vector<char> seen(ncount, 0);
    for (int i = 0; i < ncount; i++) {
        if (tour[i] < 0 || tour[i] >= ncount || seen[tour[i]]) {
            fprintf(stderr, "proof check: the tour is no permutation of %d nodes\n", ncount);
            return 1;
        }
        seen[tour[i]] = 1;
    }
    auto *p = new KStsp_proof;
    p->ncount = ncount;
    p->tour.assign(tour, tour + ncount);
    p->length = 0;
    // The closing edge from the last tour node back to the first is included through the modulo.
    for (int i = 0; i < ncount; i++) p->length += KSutil_dat_edgelen(tour[i], tour[(i + 1) % ncount], dat);
    p->mark.assign(ncount, 0);
    p->stamp = 0;
    p->coef.assign(ncount, 0);
    p->listed.assign(ncount, 0);
    KStsp_proof_state = p;
    std::vector<int> identity(ncount);
    for (int i = 0; i < ncount; i++) identity[i] = i;
    // Until the solve renumbers, the solve's numbering is the caller's.
    KStsp_proof_renumber(ncount, identity.data());
    return 0;
}

void KStsp_proof_end()
{
    delete KStsp_proof_state;
    KStsp_proof_state = nullptr;
}

int KStsp_proof_failed()
{
    return KStsp_proof_state != nullptr && !KStsp_proof_state->failure.empty();
}

const char *KStsp_proof_message()
{
    return KStsp_proof_state != nullptr ? KStsp_proof_state->failure.c_str() : "";
}

double KStsp_proof_length()
{
    return KStsp_proof_state != nullptr ? static_cast<double>(KStsp_proof_state->length) : 0.0;
}

// perm[i] is the caller's node for the solve's node i, and inv maps back. For example, perm {2, 0,
// 1} gives inv[2] = 0, inv[0] = 1, inv[1] = 2. The tour 0, 1, 2 then yields next[1] = 2, next[2] =
// 0, next[0] = 1.
int KStsp_proof_renumber(int ncount, const int *perm)
{
    KStsp_proof *p = KStsp_proof_state;
    if (ncount != p->ncount) return fail("the tour has %d nodes, the problem %d", p->ncount, ncount);
    std::vector<int> inv(ncount, -1);
    for (int i = 0; i < ncount; i++) {
        // A refused renumbering leaves next and prev as they were.
        if (perm[i] < 0 || perm[i] >= ncount || inv[perm[i]] != -1) return fail("the solve's renumbering is no permutation");
        inv[perm[i]] = i;
    }
    p->next.assign(ncount, 0);
    p->prev.assign(ncount, 0);
    for (int i = 0; i < ncount; i++) {
        int a = inv[p->tour[i]], b = inv[p->tour[(i + 1) % ncount]];
        p->next[a] = b;
        p->prev[b] = a;
    }
    return 0;
}

void KStsp_proof_step(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    KStsp_proof_state->step = vformat(fmt, ap);
    va_end(ap);
}

// T lies in the LP's subproblem when it satisfies every recorded branch. An empty history always
// holds.
int KStsp_proof_holds(const tsp_lp_record *lp)
{
    KStsp_proof *p = KStsp_proof_state;
    for (int k = 0; k < lp->branchdepth; k++)
        if (!satisfies_branch(p, &lp->branchhistory[k])) return 0;
    return 1;
}

int KStsp_proof_active(const tsp_lp_record *lp)
{
    // The LP must keep T only when T would improve its upper bound and lies in its subproblem. For
    // example, with an upper bound of 100, length 99 is active (99 < 99.5) but length 100 is not.
    return static_cast<double>(KStsp_proof_state->length) < lp->upperbound - 0.5 && KStsp_proof_holds(lp);
}

int KStsp_proof_cut(const lpcut_in *cut, int active, const char *where)
{
    KStsp_proof *p = KStsp_proof_state;
    // After the first failure, every check returns 1 at once.
    if (!p->failure.empty()) return 1;
    // Branch cuts bind only where the tour is kept.
    if (cut->branch && !active) return 0;
    if (cut->sense != 'G' && cut->sense != 'L' && cut->sense != 'E') {
        // A cleared record carries no row; anything else would be a row the checker cannot judge.
        if (cut->cliquecount == 0 && cut->dominocount == 0) return 0;
        return fail("%s: a cut has sense '%c', which is no row sense", where, cut->sense);
    }
    for (int i = 0; i < cut->cliquecount; i++)
        if (!clique_in_range(p, &cut->cliques[i])) return fail("%s: a cut has a node set outside the problem", where);
    for (int i = 0; i < cut->dominocount; i++)
        if (!clique_in_range(p, &cut->dominos[i].sets[0]) || !clique_in_range(p, &cut->dominos[i].sets[1]))
            return fail("%s: a cut has a domino outside the problem", where);
    long long lhs = 0;
    if (cut->dominocount > 0) {
        // The LP refuses a domino cut without exactly one handle; it never enters a row.
        if (cut->cliquecount != 1 || cut->dominos == nullptr) return 0;
        lhs = domino_lhs(p, cut);
    } else {
        // For a plain clique cut, the left-hand side is the sum of T's crossings of each clique.
        for (int i = 0; i < cut->cliquecount; i++) lhs += crossings(p, &cut->cliques[i]);
    }
    bool ok = cut->sense == 'G' ? lhs >= cut->rhs : cut->sense == 'L' ? lhs <= cut->rhs : lhs == cut->rhs;
    if (ok) return 0;
    return fail("%s: the tour of length %lld violates a cut (its left-hand side is %lld): %s", where, p->length, lhs,
                describe_cut(cut).c_str());
}

int KStsp_proof_cut_list(const lpcut_in *cuts, int active, const char *where)
{
    for (const lpcut_in *c = cuts; c != nullptr; c = c->next)
        if (KStsp_proof_cut(c, active, where)) return 1;
    return 0;
}

int KStsp_proof_stored_cut(cutpool *pool, const lpcut *cut, int active, const char *where)
{
    // A view of the stored cut on the pool's own slots: nothing is copied or freed.
    std::vector<lpclique> cliques(cut->cliquecount > 0 ? cut->cliquecount : 0);
    std::vector<lpdomino> dominos(cut->dominocount > 0 ? cut->dominocount : 0);
    for (int i = 0; i < cut->cliquecount; i++) {
        int k = cut->cliques[i];
        // Slots are checked against the pool's ends before they are read.
        if (k < 0 || k >= pool->cliqueend) return fail("%s: a stored cut names clique slot %d", where, k);
        cliques[i] = pool->cliques[k];
    }
    for (int i = 0; i < cut->dominocount; i++) {
        int k = cut->dominos[i];
        if (k < 0 || k >= pool->dominoend) return fail("%s: a stored cut names domino slot %d", where, k);
        dominos[i] = pool->dominos[k];
    }
    lpcut_in view;
    // The view starts from the cleared state, and only the fields below are set.
    KStsp_clear_lpcut_in(&view);
    view.cliquecount = cut->cliquecount;
    view.dominocount = cut->dominocount;
    view.rhs = cut->rhs;
    view.sense = cut->sense;
    view.branch = cut->branch;
    view.cliques = cliques.empty() ? nullptr : cliques.data();
    view.dominos = dominos.empty() ? nullptr : dominos.data();
    return KStsp_proof_cut(&view, active, where);
}

int KStsp_proof_lp(tsp_lp_record *lp, const char *where)
{
    KStsp_proof *p = KStsp_proof_state;
    if (!p->failure.empty()) return 1;
    // Cuts hold for every tour, branch cuts only where the tour is kept.
    int active = KStsp_proof_active(lp);
    char what[256];
    // Every stored cut is checked, even for an inactive LP. Inside KStsp_proof_cut, only branch
    // cuts are skipped then.
    for (int i = 0; i < lp->cuts.cutcount; i++) {
        snprintf(what, sizeof what, "%s: cut %d of LP %d", where, i, lp->id);
        if (KStsp_proof_stored_cut(&lp->cuts, &lp->cuts.cuts[i], active, what)) return 1;
    }
    // Fixed edges, edge bounds and eliminated edges constrain only the LP that must keep T.
    if (!active) return 0;
    for (int k = 0; k < lp->nfixededges; k++) {
        int a = lp->fixededges[2 * k], b = lp->fixededges[2 * k + 1];
        if (!tour_has_edge(p, a, b))
            return fail("%s: LP %d fixes edge (%d, %d) to 1, which the tour of length %lld does not use (upper bound "
                        "%.0f)",
                        where, lp->id, a, b, p->length, lp->upperbound);
    }
    for (int e = 0; e < lp->graph.ecount; e++) {
        const lpgraph_edge *ed = &lp->graph.edges[e];
        bool in = tour_has_edge(p, ed->ends[0], ed->ends[1]);
        // An edge forced to 1, by fixing or by a positive branch value, must be a tour edge. An
        // edge forced to 0 by a negative branch value must not be.
        if ((ed->fixed || ed->branch > 0) && !in)
            return fail("%s: LP %d holds edge (%d, %d) at 1 (fixed %d, branch %d); the tour does not use it", where,
                        lp->id, ed->ends[0], ed->ends[1], ed->fixed, ed->branch);
        if (ed->branch < 0 && in)
            return fail("%s: LP %d holds edge (%d, %d) at 0 (branch %d); the tour uses it", where, lp->id, ed->ends[0],
                        ed->ends[1], ed->branch);
    }
    // The full edge set stores each edge at its smaller end. For example, the tour edge (5, 2) is
    // looked for in fulladj[2] with end 5.
    if (lp->full_edges_valid && lp->fulladj != nullptr) {
        for (int v = 0; v < p->ncount; v++) {
            int a = v < p->next[v] ? v : p->next[v], b = v < p->next[v] ? p->next[v] : v;
            const genadj *g = &lp->fulladj[a];
            bool found = false;
            for (int k = 0; k < g->deg && !found; k++) found = g->list[k].end == b;
            if (!found)
                return fail("%s: LP %d has eliminated edge (%d, %d) of the tour of length %lld (upper bound %.0f)",
                            where, lp->id, a, b, p->length, lp->upperbound);
        }
    }
    return 0;
}

int KStsp_proof_exact_bound(tsp_lp_record *lp, bigguy bound, int infeasible, const char *where)
{
    KStsp_proof *p = KStsp_proof_state;
    if (!p->failure.empty()) return 1;
    // Cuts and edges are checked before the bound.
    if (KStsp_proof_lp(lp, where)) return 1;
    if (!KStsp_proof_active(lp)) return 0;
    if (infeasible) {
        // A positive phase-1 bound proves the LP has no tour, yet T lies in it.
        if (KSbigguy_compare(bound, KSbigguy_ZERO) > 0)
            return fail("%s: LP %d is proved infeasible (phase-1 bound %f) but holds the tour of length %lld", where,
                        lp->id, KSbigguy_to_double(bound), p->length);
        return 0;
    }
    // The comparison runs only when the length fits an int. Longer tours are not compared.
    if (p->length < 0x7fffffffLL && KSbigguy_compare(bound, KSbigguy_itobigguy(static_cast<int>(p->length))) > 0)
        return fail("%s: exact bound %f of LP %d exceeds the length %lld of a tour it holds", where,
                    KSbigguy_to_double(bound), lp->id, p->length);
    return 0;
}

int KStsp_proof_split(int parent_holds, const int child_holds[2], const KStsp_branchobj *b, int id)
{
    KStsp_proof *p = KStsp_proof_state;
    if (!p->failure.empty()) return 1;
    // The branch loses T only when the parent held it and neither child does.
    if (!parent_holds || child_holds[0] || child_holds[1]) return 0;
    // A clique branch is told apart by having a clique and ends of -1.
    if (b->clique != nullptr && b->ends[0] == -1)
        return fail("the clique branch of LP %d drops the tour of length %lld: neither child holds it", id, p->length);
    return fail("the branch on edge (%d, %d) of LP %d drops the tour of length %lld: neither child holds it",
                b->ends[0], b->ends[1], id, p->length);
}

int KStsp_proof_optimum(double optval)
{
    KStsp_proof *p = KStsp_proof_state;
    if (!p->failure.empty()) return 1;
    // The 0.5 allows for rounding. For example, with a tour of length 100, an optimum of 100.4
    // passes but 101 fails.
    if (optval <= static_cast<double>(p->length) + 0.5) return 0;
    return fail("the solve proved %.0f optimal, but the tour of length %lld exists", optval, p->length);
}
