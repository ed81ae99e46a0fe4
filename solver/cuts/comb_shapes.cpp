/*
 * Derives double and triple deckers from a pure comb and provides the clique helpers they share.
 * KStsp_comb_to_double_decker checks the comb and runs comb_to_ddecker on its teeth, then again on
 * teeth stretched by the greedy cut. comb_to_ddecker scores nodes by their x weight into the
 * handle and picks, per tooth, an outside node to add or an inside node to remove. It hands these
 * choices to ddecker_variant and tdecker_variant, which build a second (and third) handle,
 * assemble the cut with build_star and push it on the list. KStsp_test_pure_double_decker checks
 * the shape and rhs of double deckers; triple deckers are pushed untested.
 */
#include "solver/cuts/comb_shapes.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/greedy_cut.h"

namespace {

// build_star makes no cut when handles and teeth, counted with multiplicity, exceed this many
// cliques.
const int kStarCliqueLimit = 100;
// A node is grown when its weight, or shrunk when 2 minus its weight, is 0.5 or more; the low
// variants accept 0.1 or more.
const double kGrowHigh = 0.5;
const double kGrowLow = 0.1;

bool has_label(const lpclique *c, const int *labels, int value)
{
    int flag = 0;
    KStsp_clique_has_label(c, labels, value, &flag);
    return flag != 0;
}

int label_count(const lpclique *c, const int *labels, int value)
{
    int n = 0;
    KStsp_clique_label_count(c, labels, value, &n);
    return n;
}

// Releases count cliques and frees the array; null returns at once, so cleanup can call it whether
// or not teeth were made.
void release_teeth(lpclique *teeth, int count)
{
    if (teeth == nullptr) return;
    for (int i = 0; i < count; i++) KStsp_release_lpclique(&teeth[i]);
    KSutil_free_bytes(teeth);
}

// x of v's edges added to (sign 1) or taken from (sign -1) its neighbours' weights.
void spread_weight(double *weights, const lpgraph *g, const double *x, int v, double sign)
{
    const lpgraph_node *n = &g->nodes[v];
    for (int k = 0; k < n->deg; k++) weights[n->adj[k].to] += sign * x[n->adj[k].edge];
}

// One double decker from the handle and its variant H' of the per-tooth nodes `first` (added or
// taken away), tested and put on the list.
int ddecker_variant(lpgraph *g, const lpclique *H, int q, lpclique **teeth, const int *first, int subtract,
                    lpcut_in **list)
{
    int rc = 0;
    lpclique Hp;
    int *tmult = KSutil_alloc_array_nonzero<int>(q);
    lpcut_in *cut = nullptr;
    KStsp_clear_lpclique(&Hp);
    if (tmult == nullptr) {
        fprintf(stderr, "out of memory in comb_to_ddecker\n");
        return 1;
    }
    // A tooth with a chosen node meets the ring between H and H', so it appears once; any other
    // tooth appears twice, which is what KStsp_test_pure_double_decker demands.
    for (int i = 0; i < q; i++) tmult[i] = first[i] != -1 ? 1 : 2;
    if (add_or_subtract_nodes(q, H, &Hp, first, subtract)) {
        fprintf(stderr, "add_or_subtract_nodes failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        lpclique *handles[2] = {const_cast<lpclique *>(H), &Hp};
        const int hmult[2] = {1, 1};
        // H and H' appear once each; a null cut means the star was over the clique limit, and the
        // variant is dropped with rc 0.
        if (build_star(&cut, 2, handles, hmult, q, teeth, tmult, g->ncount)) {
            fprintf(stderr, "build_star failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (cut != nullptr) {
        int yes = 0;
        if (KStsp_test_pure_double_decker(cut, &yes, nullptr, nullptr)) {
            fprintf(stderr, "KStsp_test_pure_double_decker failed\n");
            rc = 1;
        } else if (!yes) {
            // An invalid result counts as a failure: rc is 1, and comb_to_ddecker stops its
            // remaining variants.
            printf("ddecker is not valid\n");
            KStsp_show_lpcut_in(cut);
            rc = 1;
        } else {
            cut->next = *list;
            *list = cut;
            // Ownership passes to the list; clearing cut keeps CLEANUP from freeing it.
            cut = nullptr;
        }
    }

CLEANUP:
    if (cut != nullptr) {
        KStsp_release_lpcut_in(cut);
        KSutil_free_bytes(cut);
    }
    KStsp_release_lpclique(&Hp);
    KSutil_free_if(tmult);
    return rc;
}

// A triple decker H, H' = H +- first, H'' = H' +- second; not tested.
int tdecker_variant(lpgraph *g, const lpclique *H, int q, lpclique **teeth, const int *first, const int *second,
                    int subtract, lpcut_in **list)
{
    int rc = 0;
    lpclique H1, H2;
    int *tmult = KSutil_alloc_array_nonzero<int>(q);
    lpcut_in *cut = nullptr;
    KStsp_clear_lpclique(&H1);
    KStsp_clear_lpclique(&H2);
    if (tmult == nullptr) {
        fprintf(stderr, "out of memory in comb_to_ddecker\n");
        return 1;
    }
    // A tooth with no chosen node appears three times, one with a first node only twice, and one
    // with two nodes once; second[i] is set only where first[i] is. With q = 3 and tmult 1, 3, 3:
    // N = 7, M = 3, rhs = 2(7 + 3*2) = 26.
    for (int i = 0; i < q; i++) tmult[i] = first[i] == -1 ? 3 : (second[i] == -1 ? 2 : 1);
    if (add_or_subtract_nodes(q, H, &H1, first, subtract) || add_or_subtract_nodes(q, &H1, &H2, second, subtract)) {
        fprintf(stderr, "add_or_subtract_nodes failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        lpclique *handles[3] = {const_cast<lpclique *>(H), &H1, &H2};
        const int hmult[3] = {1, 1, 1};
        if (build_star(&cut, 3, handles, hmult, q, teeth, tmult, g->ncount)) {
            fprintf(stderr, "build_star failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    if (cut != nullptr) {
        cut->next = *list;
        *list = cut;
    }

CLEANUP:
    KStsp_release_lpclique(&H1);
    KStsp_release_lpclique(&H2);
    KSutil_free_if(tmult);
    return rc;
}

// Fails with 1 when the teeth are even in number or overlap, or when a tooth misses the handle or
// lies wholly inside it. Otherwise it tries up to four double deckers and two triple deckers, each
// pushed at the front of *list. The first variant that fails stops the rest, and cuts already
// pushed stay.
int comb_to_ddecker(lpgraph *g, const lpclique *H, int q, lpclique **teeth, const double *x, lpcut_in **list)
{
    int rc = 0;
    int *labels = KSutil_alloc_array_nonzero<int>(g->ncount);
    double *weights = KSutil_alloc_array_nonzero<double>(g->ncount);
    // One block of 6q ints split into six arrays of q; freeing grow1 frees all of them.
    int *grow1 = KSutil_alloc_array_nonzero<int>(6LL * q);
    int *grow2 = grow1 + q, *growlow = grow1 + 2 * q, *shrink1 = grow1 + 3 * q, *shrink2 = grow1 + 4 * q,
        *shrinklow = grow1 + 5 * q;
    int ngrow1 = 0, ngrowlow = 0, nshrink1 = 0, nshrinklow = 0, ngrow2 = 0, nshrink2 = 0;

    if (labels == nullptr || weights == nullptr || grow1 == nullptr) {
        fprintf(stderr, "out of memory in comb_to_ddecker\n");
        rc = 1;
        goto CLEANUP;
    }
    // Labels and weights are set only on the handle, the teeth and their neighbours; every node
    // read or written below is among them.
    KStsp_label_clique_and_neighbours(g, H, labels, 0);
    for (int i = 0; i < q; i++) KStsp_label_clique_and_neighbours(g, teeth[i], labels, 0);
    if (q % 2 == 0) {
        fprintf(stderr, "even number of teeth\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < q; i++) {
        if (has_label(teeth[i], labels, 1)) {
            fprintf(stderr, "teeth are not disjoint\n");
            rc = 1;
            goto CLEANUP;
        }
        KStsp_label_clique_nodes(teeth[i], labels, 1);
    }
    for (int i = 0; i < q; i++) KStsp_label_clique_nodes(teeth[i], labels, 0);
    KStsp_label_clique_nodes(H, labels, 1);
    for (int i = 0; i < q; i++) {
        if (!has_label(teeth[i], labels, 1)) {
            fprintf(stderr, "tooth does not meet handle\n");
            printf("Tooth %d: ", i);
            KStsp_show_lpclique(teeth[i]);
            printf("Handle: ");
            KStsp_show_lpclique(H);
            rc = 1;
            goto CLEANUP;
        }
        if (!has_label(teeth[i], labels, 0)) {
            fprintf(stderr, "tooth does not have a cavity\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    KStsp_label_clique_nodes(H, labels, 0);

    // weights[v] becomes the x of v's edges into the handle, halved for the handle's own nodes.
    // For example, an outside node with edges of x 0.4 and 0.3 into H gets 0.7 and is grown.
    KStsp_label_clique_and_neighbours_dbl(g, H, weights, 0.0);
    for (int i = 0; i < q; i++) KStsp_label_clique_and_neighbours_dbl(g, teeth[i], weights, 0.0);
    clique_attach_weights(weights, g, x, H);
    for (int s = 0; s < H->segcount; s++)
        for (int v = H->nodes[s].lo; v <= H->nodes[s].hi; v++) weights[v] *= 0.5;

    for (int i = 0; i < 6 * q; i++) grow1[i] = -1;
    KStsp_label_clique_nodes(H, labels, 1);
    // Growth: each tooth's outside node most attached to the handle and the teeth grown before.
    for (int i = 0; i < q; i++) {
        const int o = label_count(teeth[i], labels, 0);
        // A tooth with one outside node cannot grow, or it would lose its node outside both
        // handles.
        if (o <= 1) continue;
        double w = 0.0, w2 = 0.0;
        int v = -1, v2 = -1;
        max_labelled_node(&w, weights, teeth[i], labels, 0, &v);
        if (w >= kGrowHigh) {
            grow1[i] = v;
            ngrow1++;
            // A second node needs a third outside node so the tooth keeps one outside; v is
            // labelled 1 just long enough to be skipped.
            if (o > 2) {
                labels[v] = 1;
                max_labelled_node(&w2, weights, teeth[i], labels, 0, &v2);
                labels[v] = 0;
                if (v2 != -1 && w2 >= kGrowHigh) {
                    grow2[i] = v2;
                    ngrow2++;
                }
            }
        }
        // When both are set, growlow holds the same v as grow1, so it differs only by extra teeth
        // with weight in [0.1, 0.5).
        if (w >= kGrowLow) {
            growlow[i] = v;
            ngrowlow++;
        }
        // Adding v's edges lets later teeth count a link to this grown node.
        if (grow1[i] != -1) spread_weight(weights, g, x, v, 1.0);
    }
    // The grown nodes' contributions are taken back out, so shrinking sees handle weights alone.
    for (int i = 0; i < q; i++)
        if (grow1[i] != -1) spread_weight(weights, g, x, grow1[i], -1.0);
    // Shrinking: each tooth's inside node least attached.
    for (int i = 0; i < q; i++) {
        const int in = label_count(teeth[i], labels, 1);
        // A tooth with one node in the handle cannot shrink, or it would no longer meet H'.
        if (in <= 1) continue;
        double w = 0.0, w2 = 0.0;
        int v = -1, v2 = -1;
        min_labelled_node(&w, weights, teeth[i], labels, 1, &v);
        // For example, a handle node with weight 0.3 has s = 1.7 and is shrunk; s drops below 0.5
        // only when w exceeds 1.5.
        const double s = 2.0 - w;
        if (s >= kGrowHigh) {
            shrink1[i] = v;
            nshrink1++;
            if (in > 2) {
                labels[v] = 0;
                min_labelled_node(&w2, weights, teeth[i], labels, 1, &v2);
                labels[v] = 1;
                if (v2 != -1 && 2.0 - w2 >= kGrowHigh) {
                    shrink2[i] = v2;
                    nshrink2++;
                }
            }
        }
        if (s >= kGrowLow) {
            shrinklow[i] = v;
            nshrinklow++;
        }
        // Taking away the shrunk node's edges lowers the weights of its neighbours, including
        // handle nodes in later teeth.
        if (shrink1[i] != -1) spread_weight(weights, g, x, v, -1.0);
    }
    KStsp_label_clique_nodes(H, labels, 0);

    // Each variant runs only when it has a node to move. The low variants run only when they pick
    // more teeth than the strict ones, since otherwise they would give the same cut.
    if (ngrow1 > 0 && (rc = ddecker_variant(g, H, q, teeth, grow1, 0, list))) goto CLEANUP;
    if (nshrink1 > 0 && (rc = ddecker_variant(g, H, q, teeth, shrink1, 1, list))) goto CLEANUP;
    if (ngrowlow > ngrow1 && (rc = ddecker_variant(g, H, q, teeth, growlow, 0, list))) goto CLEANUP;
    if (nshrinklow > nshrink1 && (rc = ddecker_variant(g, H, q, teeth, shrinklow, 1, list))) goto CLEANUP;
    if (nshrink2 > 0 && (rc = tdecker_variant(g, H, q, teeth, shrink1, shrink2, 1, list))) goto CLEANUP;
    if (ngrow2 > 0 && (rc = tdecker_variant(g, H, q, teeth, grow1, grow2, 0, list))) goto CLEANUP;

CLEANUP:
    KSutil_free_if(labels);
    KSutil_free_if(weights);
    KSutil_free_if(grow1);
    return rc;
}

}  // namespace

// Adds, for every node of c, the x of each of its edges to the weight of the edge's other end.
void clique_attach_weights(double *weights, const lpgraph *g, const double *x, const lpclique *c)
{
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) spread_weight(weights, g, x, v, 1.0);
}

// Finds the largest weight among c's nodes with the given label, keeping the first in segment
// order on ties; *node is -1 and *best -1e30 when no node has the label.
void max_labelled_node(double *best, const double *weights, const lpclique *c, const int *labels, int label,
                       int *node)
{
    *best = -1e30;
    *node = -1;
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++)
            if (labels[v] == label && weights[v] > *best) {
                *best = weights[v];
                *node = v;
            }
}

// Mirror of max_labelled_node: the smallest weight, with *node -1 and *best 1e30 when no node has
// the label.
void min_labelled_node(double *best, const double *weights, const lpclique *c, const int *labels, int label,
                       int *node)
{
    *best = 1e30;
    *node = -1;
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++)
            if (labels[v] == label && weights[v] < *best) {
                *best = weights[v];
                *node = v;
            }
}

// Sets the mark of every node of c in gc to value; callers set 1 before greedy cuts and 0
// afterwards.
void mark_gc_clique(int value, const lpclique *c, greedy_cut_graph *gc)
{
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) gc->nodes[v].mark = value;
}

// Gathers the entries of nodes that are not -1 and removes them from, or adds them to, in, giving
// out.
int add_or_subtract_nodes(int n, const lpclique *in, lpclique *out, const int *nodes, int subtract)
{
    int *list = KSutil_alloc_array_nonzero<int>(n);
    if (list == nullptr) {
        fprintf(stderr, "out of memory in add_or_subtract_nodes\n");
        return 1;
    }
    int k = 0;
    for (int i = 0; i < n; i++)
        if (nodes[i] != -1) list[k++] = nodes[i];
    int rc;
    if (subtract) {
        rc = KStsp_delete_nodes_from_lpclique(in, out, k, list);
        if (rc) fprintf(stderr, "KStsp_delete_nodes_from_lpclique failed\n");
    } else {
        rc = KStsp_add_nodes_to_lpclique(in, out, k, list);
        if (rc) fprintf(stderr, "KStsp_add_nodes_to_lpclique failed\n");
    }
    KSutil_free_bytes(list);
    return rc;
}

// Lays out the cliques as each handle hmult[i] times, then each tooth tmult[i] times, with rhs 2(N
// + M(tcount/2 + 1)) for M handle copies and N tooth copies. For two handles, q = 3 and tooth
// multiplicities 1, 2, 2: N = 5, rhs = 2(5 + 2*2) = 18. Returns 0 with *out null over the clique
// limit, and 1 with *out null on failure.
int build_star(lpcut_in **out, int hcount, lpclique **handles, const int *hmult, int tcount, lpclique **teeth,
               const int *tmult, int ncount)
{
    int M = 0, N = 0;
    *out = nullptr;
    for (int i = 0; i < hcount; i++) M += hmult[i];
    for (int i = 0; i < tcount; i++) N += tmult[i];
    if (M + N > kStarCliqueLimit) return 0;
    lpcut_in *c = KSutil_alloc_array_nonzero<lpcut_in>(1);
    if (c == nullptr) {
        fprintf(stderr, "out of memory in build_star\n");
        return 1;
    }
    KStsp_clear_lpcut_in(c);
    if (KStsp_create_lpcliques(c, M + N)) {
        fprintf(stderr, "out of memory in build_star\n");
        KSutil_free_bytes(c);
        return 1;
    }
    int k = 0;
    for (int i = 0; i < hcount; i++)
        for (int j = 0; j < hmult[i]; j++)
            if (KStsp_copy_lpclique(handles[i], &c->cliques[k++])) goto COPY_FAILED;
    for (int i = 0; i < tcount; i++)
        for (int j = 0; j < tmult[i]; j++)
            if (KStsp_copy_lpclique(teeth[i], &c->cliques[k++])) goto COPY_FAILED;
    c->rhs = 2 * (N + M * (tcount / 2 + 1));
    c->sense = 'G';
    if (KStsp_construct_skeleton(c, ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        return 1;
    }
    *out = c;
    return 0;

COPY_FAILED:
    fprintf(stderr, "KStsp_copy_lpclique failed\n");
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
    return 1;
}

// Grows each tooth by a greedy cut of steps steps from its own nodes; when mask is given, teeth
// with mask[i] == 0 are copied unchanged instead. The result is a new array of count cliques
// returned through *newteeth. The handle, the teeth and each finished new tooth are marked in gc
// while later teeth grow. A tooth the greedy cut reports as not ok gives 0 with *newteeth null and
// *success 0; errors give 1 with *newteeth null.
int stretch_teeth(lpgraph *g, greedy_cut_graph *gc, const lpclique *handle, int count, lpclique **teeth,
                  lpclique **newteeth, int steps, const int *mask, int *success)
{
    int rc = 0;
    int made = 0;
    lpclique *out = KSutil_alloc_array_nonzero<lpclique>(count);
    int *set = KSutil_alloc_array_nonzero<int>(gc->ncount);
    (void)g;

    *newteeth = nullptr;
    if (success != nullptr) *success = 1;
    if (out == nullptr || set == nullptr) {
        fprintf(stderr, "out of memory in stretch_teeth\n");
        KSutil_free_if(out);
        KSutil_free_if(set);
        return 1;
    }
    for (int i = 0; i < count; i++) KStsp_clear_lpclique(&out[i]);
    mark_gc_clique(1, handle, gc);
    for (int i = 0; i < count; i++) mark_gc_clique(1, teeth[i], gc);
    for (int i = 0; i < count; i++) {
        if (mask != nullptr && mask[i] == 0) {
            if (KStsp_copy_lpclique(teeth[i], &out[i])) {
                fprintf(stderr, "KStsp_copy_lpclique failed\n");
                rc = 1;
                goto FAILED;
            }
            made++;
            continue;
        }
        int *nodes = nullptr, size = 0, ok = 0;
        double val = 0.0;
        if (KStsp_clique_to_array(teeth[i], &nodes, &size)) {
            fprintf(stderr, "KStsp_clique_to_array failed\n");
            rc = 1;
            goto FAILED;
        }
        for (int k = 0; k < size; k++) set[k] = nodes[k];
        KSutil_free_if(nodes);
        if (KScombs_greedy_cut(gc, &size, set, 1, steps, 0, steps, &ok, &val)) {
            fprintf(stderr, "KScombs_greedy_cut failed\n");
            rc = 1;
            goto FAILED;
        }
        if (!ok) {
            // A tooth that cannot grow ends the stretching; the marks set so far are undone
            // (the greedy graph is shared by every comb of the caller).
            if (success != nullptr) *success = 0;
            goto FAILED;
        }
        if (KStsp_array_to_lpclique(set, size, &out[i])) {
            fprintf(stderr, "KStsp_array_to_lpclique failed\n");
            rc = 1;
            goto FAILED;
        }
        made++;
        mark_gc_clique(1, &out[i], gc);
    }
    mark_gc_clique(0, handle, gc);
    for (int i = 0; i < count; i++) mark_gc_clique(0, &out[i], gc);
    KSutil_free_if(set);
    *newteeth = out;
    return 0;

FAILED:
    mark_gc_clique(0, handle, gc);
    for (int i = 0; i < count; i++) mark_gc_clique(0, teeth[i], gc);
    // Only out[0..made) hold cliques, and the rest are still clear; release_teeth then releases
    // every entry.
    for (int i = 0; i < made; i++) mark_gc_clique(0, &out[i], gc);
    release_teeth(out, count);
    KSutil_free_if(set);
    return rc;
}

// Checks that cut is a double decker. It needs at least five cliques, an odd number of distinct
// ones with none repeated more than twice, and two nested handles. The teeth must be pairwise
// disjoint, each meeting the inner handle and reaching outside both, and doubled exactly when it
// misses the ring; rhs must match. *yes is 1 only then, with *inner and *outer set. Reasons for a
// no go to stdout and the return is 0; 1 is only for lack of memory.
int KStsp_test_pure_double_decker(const lpcut_in *cut, int *yes, int *inner, int *outer)
{
    int rc = 0;
    const int k = cut->cliquecount;
    int *perm = nullptr, *keys = nullptr, *dist = nullptr, *mult = nullptr;
    int *labels = nullptr, *toothlab = nullptr;
    int d = 0, first = -1, second = -1, in_h = -1, out_h = -1, N = 0;

    *yes = 0;
    if (inner != nullptr) *inner = -1;
    if (outer != nullptr) *outer = -1;
    if (k <= 4 || cut->sense != 'G') {
        printf("wrong ccount or sense in ddecker\n");
        fflush(stdout);
        return 0;
    }
    perm = KSutil_alloc_array_nonzero<int>(k);
    keys = KSutil_alloc_array_nonzero<int>(k);
    dist = KSutil_alloc_array_nonzero<int>(k);
    mult = KSutil_alloc_array_nonzero<int>(k);
    const int size = KStsp_cut_largest_node(cut) + 1;
    labels = KSutil_alloc_array_nonzero<int>(size);
    toothlab = KSutil_alloc_array_nonzero<int>(size);
    if (perm == nullptr || keys == nullptr || dist == nullptr || mult == nullptr || labels == nullptr ||
        toothlab == nullptr) {
        fprintf(stderr, "out of memory in KStsp_test_pure_double_decker\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < k; i++) {
        perm[i] = i;
        keys[i] = static_cast<int>(KStsp_clique_hash(&cut->cliques[i]));
    }
    // Sorting by hash puts equal cliques next to each other. The inner scan walks back over
    // distinct cliques with the same key and uses KStsp_clique_equal to tell equal cliques from
    // hash clashes.
    KSutil_sort_perm_by_int(perm, keys, k);
    for (int a = 0; a < k; a++) {
        const int i = perm[a];
        int found = -1;
        for (int j = d - 1; j >= 0 && keys[dist[j]] == keys[i]; j--) {
            int eq = 0;
            KStsp_clique_equal(&cut->cliques[dist[j]], &cut->cliques[i], &eq);
            if (eq) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            mult[found]++;
        } else {
            dist[d] = i;
            mult[d] = 1;
            d++;
        }
    }
    if (d % 2 == 0 || d <= 4) {
        printf("either an even number of distinct cliques or too few: %d\n", d);
        for (int j = 0; j < d; j++) {
            printf("Clique %d [%d]: ", j, keys[dist[j]]);
            KStsp_show_lpclique(&cut->cliques[dist[j]]);
        }
        goto NO;
    }
    for (int j = 0; j < d; j++) {
        if (mult[j] > 2) {
            printf("some clique appears more than twice\n");
            goto NO;
        }
    }
#define DC(j) (&cut->cliques[dist[j]])
    for (int j = 0; j < d; j++) KStsp_label_clique_nodes(DC(j), labels, 0);
    // Handles are nested and every tooth meets the inner one, while teeth are disjoint, so a
    // handle meets every other clique and a tooth meets only the handles. If DC(0) meets DC(1),
    // then DC(0) is a handle when it also meets DC(2) and DC(3), else DC(1) is; otherwise DC(0) is
    // a tooth and the first clique it meets is a handle.
    KStsp_label_clique_nodes(DC(0), labels, 1);
    if (has_label(DC(1), labels, 1)) {
        first = (has_label(DC(2), labels, 1) && has_label(DC(3), labels, 1)) ? 0 : 1;
    } else {
        for (int j = 2; j < d && first == -1; j++)
            if (has_label(DC(j), labels, 1)) first = j;
    }
    if (first == -1) {
        printf("no potential handle in ddecker\n");
        goto NO;
    }
    for (int j = 0; j < d; j++) KStsp_label_clique_nodes(DC(j), labels, 0);
    KStsp_label_clique_nodes(DC(first), labels, 1);
    {
        int fsize = 0;
        KStsp_clique_size(DC(first), &fsize);
        // The second handle is the first clique that lies inside first (first is then outer) or
        // contains it (first is then inner).
        for (int j = 0; j < d && second == -1; j++) {
            if (j == first) continue;
            int lsize = 0;
            KStsp_clique_size(DC(j), &lsize);
            const int ones = label_count(DC(j), labels, 1);
            if (ones == lsize) {
                second = j;
                in_h = j;
                out_h = first;
            } else if (ones == fsize) {
                second = j;
                in_h = first;
                out_h = j;
            }
        }
    }
    if (second == -1) {
        printf("no second handle in ddecker\n");
        goto NO;
    }
    // Labels: 0 outside, 1 in the ring, 2 in the inner handle.
    for (int j = 0; j < d; j++) {
        KStsp_label_clique_nodes(DC(j), labels, 0);
        KStsp_label_clique_nodes(DC(j), toothlab, 0);
    }
    KStsp_label_clique_nodes(DC(out_h), labels, 1);
    KStsp_label_clique_nodes(DC(in_h), labels, 2);
    for (int j = 0; j < d; j++) {
        if (j == in_h || j == out_h) continue;
        if (!has_label(DC(j), labels, 2)) {
            printf("tooth does not meet inner handle\n");
            goto NO;
        }
        if (!has_label(DC(j), labels, 0)) {
            printf("tooth does not have node outside handles\n");
            goto NO;
        }
        if (has_label(DC(j), toothlab, 1)) {
            printf("teeth are not disjoint\n");
            goto NO;
        }
        KStsp_label_clique_nodes(DC(j), toothlab, 1);
        // A tooth reaching into the ring must appear once, any other tooth twice.
        const int want = has_label(DC(j), labels, 1) ? 1 : 2;
        if (mult[j] != want) {
            printf("duplicated tooth has an extra cavity\n");
            goto NO;
        }
        N += mult[j];
    }
    {
        // There are d - 2 distinct teeth, an odd count, so (d - 3)/2 is half of it rounded down.
        // With d = 5 and N = 5, expect = 2(5 + 2 + 2) = 18, matching build_star.
        const int expect = 2 * (N + 2 * ((d - 3) / 2) + 2);
        if (cut->rhs != expect) {
            printf("bad rhs in ddecker: %d instead of %d\n", cut->rhs, expect);
            goto NO;
        }
    }
#undef DC
    *yes = 1;
    if (inner != nullptr) *inner = in_h;
    if (outer != nullptr) *outer = out_h;
    goto CLEANUP;

NO:
    fflush(stdout);
CLEANUP:
    KSutil_free_if(perm);
    KSutil_free_if(keys);
    KSutil_free_if(dist);
    KSutil_free_if(mult);
    KSutil_free_if(labels);
    KSutil_free_if(toothlab);
    return rc;
}

// Sets *list to null, then fills it with the double and triple deckers from the comb's own teeth
// and from the teeth stretched by two greedy steps. Returns 0 with an empty list when comb is not
// a pure comb; on failure, cuts already in the list stay there.
int KStsp_comb_to_double_decker(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb,
                                lpcut_in **list)
{
    int rc = 0, yes = 0, h = -1, q = 0;
    lpclique **teeth = nullptr;
    lpclique *stretched = nullptr;
    lpclique **sptrs = nullptr;

    *list = nullptr;
    rc = KStsp_test_pure_comb(g->ncount, comb, &yes, &h);
    if (rc) {
        fprintf(stderr, "KStsp_test_pure_comb failed\n");
        return rc;
    }
    if (!yes) return 0;
    teeth = KSutil_alloc_array_nonzero<lpclique *>(comb->cliquecount);
    sptrs = KSutil_alloc_array_nonzero<lpclique *>(comb->cliquecount);
    if (teeth == nullptr || sptrs == nullptr) {
        fprintf(stderr, "out of memory in KStsp_comb_to_double_decker\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < comb->cliquecount; i++)
        if (i != h) teeth[q++] = &comb->cliques[i];
    rc = comb_to_ddecker(g, &comb->cliques[h], q, teeth, x, list);
    if (rc) {
        fprintf(stderr, "comb_to_ddecker failed\n");
        goto CLEANUP;
    }
    rc = stretch_teeth(g, gc, &comb->cliques[h], q, teeth, &stretched, 2, nullptr, nullptr);
    if (rc) {
        fprintf(stderr, "strech_teeth failed\n");
        goto CLEANUP;
    }
    // No stretched teeth: a tooth could not grow, and the second pass is skipped.
    if (stretched != nullptr) {
        for (int i = 0; i < q; i++) sptrs[i] = &stretched[i];
        rc = comb_to_ddecker(g, &comb->cliques[h], q, sptrs, x, list);
        if (rc) fprintf(stderr, "comb_to_ddecker failed\n");
    }

CLEANUP:
    release_teeth(stretched, q);
    KSutil_free_if(teeth);
    KSutil_free_if(sptrs);
    return rc;
}
