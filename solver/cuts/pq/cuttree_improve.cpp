// Brings the cut tree up to date with an LP solution: drops sets no longer tight, adds tight
// edges, intervals of the node order, pool cliques and unions of siblings joined at one, all
// through a PQ tree that keeps only sets that fit together.

#include "solver/cuts/pq/cuttree_improve.h"

#include <cstdio>

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/linsub.h"
#include "solver/cuts/pq/cutgrtree.h"
#include "solver/cuts/pq/pq_convert.h"
#include "solver/cuts/pq/pq_tree.h"

namespace {

// Tolerance for tightness. Node sets and pool cliques must lie within it of 2, and intervals may
// reach 2 plus it. Walks at one and edges at one use half of it.
constexpr double kTol = 0.001;

// Kept per thread, so figures installed on one thread never collect calls made on another. Every
// counting and timing helper does nothing while it is none.
thread_local KSpq_improve_stats *g_stats = nullptr;

// Adds one to a source's count of offered sets when figures are on.
void count_offer(long KSpq_improve_stats::*source)
{
    if (g_stats != nullptr) (g_stats->*source)++;
}

// A complement of a sibling chain, counted as offered.
int offer_complement(cutgrtree *G, cutgrnode *leave_out, cutgrnode *parent)
{
    count_offer(&KSpq_improve_stats::sibling_sets);
    return add_node_complement(G, leave_out, parent);
}

// Gives 0.0 when the figures or the clock are off. Such values only ever reach stats_lap, which
// ignores them in that state.
double stats_now() { return g_stats != nullptr && g_stats->clock != nullptr ? g_stats->clock() : 0.0; }

// Adds the time since start to a field when figures are on; returns the new start.
double stats_lap(double start, double KSpq_improve_stats::*field)
{
    if (g_stats == nullptr || g_stats->clock == nullptr) return 0.0;
    double now = g_stats->clock();
    g_stats->*field += now - start;
    return now;
}

// A closed band around 1. With t = 0.0005, weights of 0.9996 and 1.0004 count, and 0.9994 does
// not.
bool at_one(double w, double t) { return w >= 1.0 - t && w <= 1.0 + t; }

// Returns the first adjacency, in list order, whose weight is at one and which does not lead to
// avoid; avoid none accepts any. Walks pass the node they came from, so they never step straight
// back.
cutgradj *first_at_one(cutgrnode *g, const cutgrnode *avoid, double t)
{
    for (cutgradj *a = g->adj; a != nullptr; a = a->next) {
        if (at_one(a->weight, t) && a->to != avoid) return a;
    }
    return nullptr;
}

// Returns the first adjacency of g that leads to to, or none. It is used to test whether the two
// far ends of a walk are joined by an edge.
cutgradj *first_to(cutgrnode *g, const cutgrnode *to)
{
    for (cutgradj *a = g->adj; a != nullptr; a = a->next) {
        if (a->to == to) return a;
    }
    return nullptr;
}

// A walk at one that runs longer than the node count has met a node with three adjacencies at
// one: the weights are inconsistent.
int walk_too_long(cutgrtree *G, int steps)
{
    if (steps > G->nodecount) {
        fprintf(stderr, "Whoa, path does not end\n");
        return 1;
    }
    return 0;
}

// Follows adjacencies at one from from until it reaches to, never stepping back to previous (none
// at the start allows any), and offers each consecutive pair of nodes on the way. Every node
// reached, from included, gets mark 1, so PQ_add_tight_edges starts no walk there again. Returns
// -1 when no adjacency at one leads on or the walk grows too long, and 1 when an offer fails.
int add_tight_path(cutgrtree *G, cutgrnode *previous, cutgrnode *from, cutgrnode *to, double t)
{
    int steps = 0;
    from->mark = 1;
    while (from != to) {
        cutgradj *a = first_at_one(from, previous, t);
        if (a == nullptr) {
            fprintf(stderr, "Whoa, path vanished in add_tight_path\n");
            return -1;
        }
        if (walk_too_long(G, ++steps)) return -1;
        count_offer(&KSpq_improve_stats::sibling_sets);
        if (add_node_pair(G, from, a->to)) {
            fprintf(stderr, "add_tight_path failed\n");
            return 1;
        }
        previous = from;
        from = a->to;
        from->mark = 1;
    }
    return 0;
}

// Walks at one from start, having come from prev, to the node where no further adjacency at
// one leads on; *before receives the node before the end (prev when no step was taken). With
// ring set, stops on coming back to ring and says so.
int walk_at_one(cutgrtree *G, cutgrnode *prev, cutgrnode *start, const cutgrnode *ring, double t, cutgrnode **end,
                cutgrnode **before, int *steps, bool *returned)
{
    cutgrnode *cur = start;
    *returned = false;
    for (;;) {
        cutgradj *a = first_at_one(cur, prev, t);
        if (a == nullptr) break;
        // steps belongs to the caller and keeps counting across walks, so the bound in
        // walk_too_long applies to their total.
        if (walk_too_long(G, ++*steps)) return -1;
        prev = cur;
        cur = a->to;
        // The ring test comes after the step. A walk that starts beside ring therefore ends when
        // it closes the cycle, not at once.
        if (ring != nullptr && cur == ring) {
            *returned = true;
            break;
        }
    }
    *end = cur;
    *before = prev;
    return 0;
}

// Looks at the chain of adjacencies at one through n. It walks forward from n's first neighbour at
// one to f, then backward from n to b, and offers the pairs along the chain starting from f.
// Returns 0 at once when n has no adjacency at one.
int check_tight_path(cutgrtree *G, cutgrnode *n, double t)
{
    cutgradj *first = first_at_one(n, nullptr, t);
    if (first == nullptr) return 0;
    int steps = 1;
    bool returned = false;
    cutgrnode *f = nullptr, *fprev = nullptr;
    if (walk_at_one(G, n, first->to, n, t, &f, &fprev, &steps, &returned)) return -1;
    // The forward walk came back to n, so the adjacencies at one close a cycle. Pairs are offered
    // along it from n's first neighbour to fprev, the node just before n, which leaves out both
    // pairs that contain n.
    if (returned) {
        int r = add_tight_path(G, n, first->to, fprev, t);
        if (r) fprintf(stderr, "check_tight_path failed\n");
        return r;
    }
    cutgrnode *b = nullptr, *bnext = nullptr;
    bool unused = false;
    // The backward walk starts at n as if it had come from first->to. Since steps began at 1 and
    // keeps counting, after both walks it equals the number of edges on the chain.
    if (walk_at_one(G, first->to, n, nullptr, t, &b, &bnext, &steps, &unused)) return -1;
    // A chain whose end has outside weight at one is rejected here with -1.
    if (at_one(f->outside, t) || at_one(b->outside, t)) {
        fprintf(stderr, "Whoa, unexpected external path\n");
        return -1;
    }
    cutgrnode *end = b;
    // With at least two edges on the chain, ends joined by an edge above t make b drop out: it is
    // marked, and the offered pairs stop at its neighbour. For example, chain f-u-v-b with x(f,b)
    // = 0.5 offers only (f,u) and (u,v).
    if (steps > 1) {
        cutgradj *fb = first_to(f, b);
        if (fb != nullptr && fb->weight > t) {
            b->mark = 1;
            // B's neighbour on the path: the node the backward walk left last, or n's first
            // neighbour when B is n itself.
            end = (b == n) ? first->to : bnext;
        }
    }
    // previous none is enough here. f ended a walk, so its only adjacency at one is the one it was
    // reached by.
    int r = add_tight_path(G, nullptr, f, end, t);
    if (r) fprintf(stderr, "check_tight_path failed\n");
    return r;
}

// Works on the children of p whose outside weight is at one; only the first two, a and z, are
// used. It walks from each to the far end of its chain at one (e from a, d from z), then offers
// the pairs on both chains and the complements of a and z among p's children. Returns 0, -1 on
// inconsistent walks, or the failing offer's code.
int check_tight_ext(cutgrtree *G, cutgrnode *p, double t)
{
    cutgrnode *a = nullptr, *z = nullptr;
    for (cutgrnode *c = p->child; c != nullptr; c = c->sibling) {
        if (!at_one(c->outside, t)) continue;
        if (a == nullptr) a = c;
        else if (z == nullptr) z = c;
    }
    if (a == nullptr) return 0;
    int steps = 0;
    bool unused = false;
    cutgrnode *e = a, *eprev = nullptr;
    cutgradj *first = first_at_one(a, nullptr, t);
    if (first != nullptr && walk_at_one(G, a, first->to, nullptr, t, &e, &eprev, &steps, &unused)) return -1;
    cutgrnode *d = nullptr, *dprev = nullptr;
    if (z != nullptr) {
        d = z;
        steps = 0;
        cutgradj *zf = first_at_one(z, nullptr, t);
        if (zf != nullptr && walk_at_one(G, z, zf->to, nullptr, t, &d, &dprev, &steps, &unused)) return -1;
        // When no step was taken, the walk left dprev at z itself; clearing it records that z's
        // chain has no second node.
        if (d == z) dprev = nullptr;
    }
    // Offers a's chain from its far end e back to a. When a has no adjacency at one, e is a and
    // nothing is offered.
    int r = add_tight_path(G, nullptr, e, a, t);
    if (r) goto FAIL;
    if (z == nullptr) {
        // With a single child at one, its complement is offered only when its chain is a lone node
        // or ends in a node whose outside weight is at most t.
        if (e == a || !(e->outside > t)) {
            if ((r = offer_complement(G, a, p))) goto FAIL;
        }
        return 0;
    }
    // z is the far end of a's chain. That chain's pairs are already offered, and no complement is
    // offered.
    if (z == e) return 0;
    // The walk from z ended at a while the walk from a did not end at z; this is reported as an
    // error.
    if (d == a) {
        fprintf(stderr, "Whoa, assymetric path\n");
        return -1;
    }
    {
        cutgradj *ed = first_to(e, d);
        // The far ends e and d are joined by an edge above t. If z's chain is z alone, only a's
        // complement is offered. Otherwise d is marked and dropped, so z's pairs stop one node
        // short of it.
        if (ed != nullptr && ed->weight > t) {
            if (d == z) {
                if ((r = offer_complement(G, a, p))) goto FAIL;
                return 0;
            }
            d->mark = 1;
            d = dprev;
        }
    }
    if ((r = add_tight_path(G, nullptr, z, d, t))) goto FAIL;
    if ((r = offer_complement(G, a, p))) goto FAIL;
    if ((r = offer_complement(G, z, p))) goto FAIL;
    return 0;

FAIL:
    fprintf(stderr, "check_tight_ext failed\n");
    return r;
}

int PQ_add_tight_nodes(cutgrtree *G, KSpq_tree *T, double tol)
{
    int rc = 0, count = 0;
    cutgrnode **order = nullptr;
    // Both the leaf lists and the order must succeed; otherwise 1 is returned with nothing
    // offered.
    if (cutgrtree_leaflists(G, T) || cutgrtree_order(G, false, &order, &count)) return 1;
    for (int i = 0; i < count; i++) {
        cutgrnode *g = order[i];
        // The root, the leaves and the extra leaf are never offered.
        if (g->type != KSpq_CUTNODE_P && g->type != KSpq_CUTNODE_Q) continue;
        // For example, 5 leaves with inside 4.0 give v = 2.0, which is offered. With inside 3.9, v
        // = 2.2, which is skipped at tol 0.001.
        double v = 2.0 * (g->leafcount - g->inside);
        if (!(v >= 2.0 - tol && v <= 2.0 + tol)) continue;
        count_offer(&KSpq_improve_stats::tight_sets);
        if (add_node(G, g)) {
            fprintf(stderr, "add_tight_nodes_work failed\n");
            rc = 1;
            break;
        }
    }
    if (order != nullptr) KSutil_free_bytes(order);
    return rc;
}

int PQ_add_tight_edges(cutgrtree *G, KSpq_tree *T, double t)
{
    int rc = 0, count = 0;
    cutgrnode **order = nullptr;
    if (cutgrtree_leaflists(G, T) || cutgrtree_order(G, false, &order, &count)) return 1;
    // Marks are cleared for all nodes before any walk, because add_tight_path marks nodes later in
    // the order. A marked node starts no chain of its own, so check_tight_path walks a chain only
    // once.
    for (int i = 0; i < count; i++) order[i]->mark = 0;
    for (int i = 0; i < count && rc == 0; i++) {
        cutgrnode *g = order[i];
        if (g->mark == 0) {
            rc = check_tight_path(G, g, t);
            g->mark = 1;
        }
        // check_tight_ext runs for every node, marked or not, since it looks at the node's
        // children rather than at the node itself.
        if (rc == 0) rc = check_tight_ext(G, g, t);
    }
    if (rc) fprintf(stderr, "add_tight_edges_work failed\n");
    if (order != nullptr) KSutil_free_bytes(order);
    return rc;
}

// The local record's fields move into the caller's, whose old tree is disposed.
void replace_tree(KSpq_cuttree *ct, KSpq_cuttree *fresh)
{
    KSpq_cuttree_dispose(ct);
    *ct = *fresh;
    KSpq_cuttree_setup(fresh);
}

struct segment_data {
    KSpq_tree *tree;           /* the tree the intervals are offered to */
};

// Offers the nodes first to last of one interval as a single set. The double argument is not used,
// and KSpq_apply's status is ignored.
int segment_callback(double, int first, int last, void *data)
{
    segment_data *sd = static_cast<segment_data *>(data);
    if (first == last) return 0;
    count_offer(&KSpq_improve_stats::intervals);
    int status = 0;
    KSpq_pending_clear(sd->tree);
    for (int v = first; v <= last; v++) KSpq_pending_add(sd->tree, v);
    if (KSpq_apply(sd->tree, &status)) {
        fprintf(stderr, "KSpq_apply failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

int PQ_tree_load_segments(KSpq_tree *T, double tol, int ecount, const int *elist, const double *x)
{
    int rc = 0;
    int n = T->nodecount;
    // marks gets at least one slot, so an n of 0 still allocates.
    int *marks = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
    if (marks == nullptr) {
        fprintf(stderr, "Out of memory in PQ_tree_load_segments\n");
        return -1;
    }
    for (int v = 0; v < n; v++) marks[v] = 0;
    for (int e = 0; e < ecount; e++) {
        // An edge counts as at one from 1 - tol/2 upward, with no upper bound. With tol 0.001, x =
        // 0.9996 and x = 1.2 both count, and 0.9994 does not.
        if (x[e] < 1.0 - tol / 2.0) continue;
        int a = elist[2 * e], b = elist[2 * e + 1];
        // marks counts each node's edges at one; the ends in elist are taken as node numbers below
        // n.
        marks[a]++;
        marks[b]++;
        int status = 0;
        count_offer(&KSpq_improve_stats::edges_at_one);
        KSpq_pending_clear(T);
        KSpq_pending_add(T, a);
        KSpq_pending_add(T, b);
        if (KSpq_apply(T, &status)) {
            fprintf(stderr, "KSpq_apply failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // Nodes on exactly two edges at one get 0, and every other node gets 3, before marks goes to
    // KScut_linsub_allcuts. For example, a node on one or on three edges at one gets 3.
    for (int v = 0; v < n; v++) marks[v] = marks[v] == 2 ? 0 : 3;
    {
        segment_data sd{T};
        // Intervals are searched with 2 + tol as the bound, and each one found reaches T through
        // segment_callback.
        if (KScut_linsub_allcuts(n, ecount, nullptr, marks, elist, x, 2.0 + tol, &sd, segment_callback)) {
            fprintf(stderr, "libsub_allcuts failed\n");
            rc = 1;
        }
    }

CLEANUP:
    KSutil_free_bytes(marks);
    return rc;
}

int PQ_tree_load_pool(KSpq_tree *T, double tol, int ecount, const int *elist, const double *x, cutpool *pool)
{
    int rc = 0;
    int count = 0;
    int *nums = nullptr;
    // With no pool, nothing is offered and the call succeeds.
    if (pool == nullptr) return 0;
    // Collects the numbers of pool cliques whose price on x lies within tol of 2. The loop then
    // stops at the first clique that cannot be fetched or applied.
    if (KStsp_get_clique_prices(pool, &nums, nullptr, 2.0 - tol, 2.0 + tol, &count, T->nodecount, ecount, elist, x)) {
        fprintf(stderr, "KStsp_get_clique_prices failed\n");
        return 1;
    }
    for (int i = 0; i < count; i++) {
        lpclique *c = nullptr;
        int status = 0;
        if (KStsp_get_clique(pool, nums[i], &c)) {
            fprintf(stderr, "KStsp_get_clique failed\n");
            rc = 1;
            break;
        }
        count_offer(&KSpq_improve_stats::pool_cliques);
        if (KSpq_apply_clique(T, c, &status)) {
            fprintf(stderr, "KSpq_apply_clique failed\n");
            rc = 1;
            break;
        }
    }
    if (nums != nullptr) KSutil_free_bytes(nums);
    return rc;
}

// Makes two passes through a graph tree. The first keeps the sets of ct that are still tight; the
// second walks adjacencies at one over the tree of kept sets and adds the pairs and complements it
// finds. ct is replaced only when every step succeeded.
int KSpq_cuttree_update_clean(KSpq_cuttree *ct, int ecount, const int *elist, const double *x)
{
    int rc = 0;
    const double tol = kTol;
    KSpq_tree T;
    cutgrtree G;
    KSpq_cuttree tmp, fresh;
    KSpq_tree_init(&T);
    cutgrtree_init(&G);
    KSpq_cuttree_setup(&tmp);
    KSpq_cuttree_setup(&fresh);

    // T starts trivial over ct's nodes, so it ends up holding only the sets offered below.
    if (KSpq_tree_trivial(&T, ct->nodecount, ct->extranode)) {
        fprintf(stderr, "KSpq_tree_trivial failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (cuttree_to_cutgrtree(&G, ct)) {
        fprintf(stderr, "cuttree_to_cutgrtree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (cutgrtree_loadx(&G, ecount, elist, x, 1)) {
        fprintf(stderr, "cutgrtree_loadx failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if ((rc = PQ_add_tight_nodes(&G, &T, tol))) {
        fprintf(stderr, "PQ_add_tight_nodes failed\n");
        goto CLEANUP;
    }
    // Rebuilding G from T, through tmp, lets the second pass see the tree without the dropped
    // sets.
    cutgrtree_free(&G);
    if (PQ_tree_to_cuttree(&T, &tmp)) {
        fprintf(stderr, "PQ_tree_to_cuttree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (cuttree_to_cutgrtree(&G, &tmp)) {
        fprintf(stderr, "cuttree_to_cutgrtree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // tmp is emptied and set up again at once, so the cleanup dispose finds an empty record.
    KSpq_cuttree_dispose(&tmp);
    KSpq_cuttree_setup(&tmp);
    if (cutgrtree_loadx(&G, ecount, elist, x, 1)) {
        fprintf(stderr, "cutgrtree_loadx failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // Edges at one are judged with half the tolerance.
    if ((rc = PQ_add_tight_edges(&G, &T, tol / 2.0))) {
        fprintf(stderr, "PQ_add_tight_edges failed\n");
        goto CLEANUP;
    }
    cutgrtree_free(&G);
    if (PQ_tree_to_cuttree(&T, &fresh)) {
        fprintf(stderr, "PQ_tree_to_cuttree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    replace_tree(ct, &fresh);

CLEANUP:
    cutgrtree_free(&G);
    KSpq_cuttree_dispose(&tmp);
    KSpq_cuttree_dispose(&fresh);
    KSpq_tree_free(&T);
    return rc;
}

// The steps run in this order: clean ct, move its sets into a PQ tree, add edges at one, intervals
// and pool cliques, turn the result back into a tree, and clean that tree again. Each timing lap
// starts after a conversion, so conversion time shows only in total_secs.
int KSpq_cuttree_improve_quick(KSpq_cuttree *ct, cutpool *pool, int ecount, const int *elist, const double *x)
{
    int rc = 0;
    const double tol = kTol;
    const double start = stats_now();
    double lap = start;
    KSpq_tree T;
    KSpq_cuttree fresh;
    KSpq_tree_init(&T);
    KSpq_cuttree_setup(&fresh);

    // A failure here leaves ct as it was. Later failures leave ct cleaned but without the new
    // sets.
    if ((rc = KSpq_cuttree_update_clean(ct, ecount, elist, x))) {
        fprintf(stderr, "KSpq_cuttree_update_clean failed\n");
        goto CLEANUP;
    }
    stats_lap(lap, &KSpq_improve_stats::clean_secs);
    if (KSpq_cuttree_to_pq(ct, &T)) {
        fprintf(stderr, "KSpq_cuttree_to_pq failed\n");
        rc = 1;
        goto CLEANUP;
    }
    lap = stats_now();
    if ((rc = PQ_tree_load_segments(&T, tol, ecount, elist, x))) {
        fprintf(stderr, "PQ_tree_load_segments failed\n");
        goto CLEANUP;
    }
    lap = stats_lap(lap, &KSpq_improve_stats::interval_secs);
    if ((rc = PQ_tree_load_pool(&T, tol, ecount, elist, x, pool))) {
        fprintf(stderr, "PQ_tree_load_pool failed\n");
        goto CLEANUP;
    }
    stats_lap(lap, &KSpq_improve_stats::pool_secs);
    if (PQ_tree_to_cuttree(&T, &fresh)) {
        fprintf(stderr, "PQ_tree_to_cuttree failed\n");
        rc = 1;
        goto CLEANUP;
    }
    lap = stats_now();
    if ((rc = KSpq_cuttree_update_clean(&fresh, ecount, elist, x))) {
        fprintf(stderr, "KSpq_cuttree_update_clean failed\n");
        goto CLEANUP;
    }
    stats_lap(lap, &KSpq_improve_stats::clean_secs);
    replace_tree(ct, &fresh);

CLEANUP:
    KSpq_cuttree_dispose(&fresh);
    KSpq_tree_free(&T);
    // calls and total_secs are added even when the call failed.
    if (g_stats != nullptr) {
        g_stats->calls++;
        stats_lap(start, &KSpq_improve_stats::total_secs);
    }
    return rc;
}

void KSpq_improve_stats_set(KSpq_improve_stats *stats) { g_stats = stats; }
