/*
 * Turns a pure comb into clique trees with two handles. For each tooth with more than one node
 * outside the handle, a second handle X is grown greedily from one of that tooth's outside nodes,
 * and two new edge teeth are taken from the heaviest x edges leaving X. The result is built,
 * checked by test_pure_simple_cliquetree and pushed onto the caller's list.
 * KStsp_comb_to_cliquetree splits the comb into handle and teeth, comb_to_cliquetree does the
 * search, and build_cliquetree lays out the cut as H, X, then the teeth. The greedy-cut graph gc
 * belongs to the caller: H and every tooth are marked in it during the search and unmarked on
 * every exit.
 */
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/comb_shapes.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/greedy_cut.h"

namespace {

// Starting bound for the best greedy-cut value; any value found below it replaces it.
const double kBestStart = 1000.0;
// A candidate second handle is used only when its greedy-cut value is below this.
const double kHandleLimit = 2.5;
// Each new edge tooth needs x at least this; below it the long tooth is skipped.
const double kNewToothMin = 0.1;

bool has_label(const lpclique *c, const int *labels, int value)
{
    int flag = 0;
    KStsp_clique_has_label(c, labels, value, &flag);
    return flag != 0;
}

// Allocates a cut with t + 2 cliques (cliques[0] = H, cliques[1] = X, then the t teeth), sets rhs
// 3t + 3 and sense 'G', and builds its skeleton. On any failure the partial cut is released, *out
// stays null and 1 is returned. With q = 3 comb teeth plus two new edges, t = 5 and rhs = 18.
int build_cliquetree(lpcut_in **out, int t, lpclique **teeth, const lpclique *H, const lpclique *X, int ncount)
{
    *out = nullptr;
    lpcut_in *c = KSutil_alloc_array_nonzero<lpcut_in>(1);
    if (c == nullptr) {
        fprintf(stderr, "out of memory in build_cliquetree\n");
        return 1;
    }
    KStsp_clear_lpcut_in(c);
    if (KStsp_create_lpcliques(c, t + 2)) {
        fprintf(stderr, "out of memory in build_cliquetree\n");
        KSutil_free_bytes(c);
        return 1;
    }
    int rc = KStsp_copy_lpclique(H, &c->cliques[0]) || KStsp_copy_lpclique(X, &c->cliques[1]);
    for (int i = 0; i < t && !rc; i++) rc = KStsp_copy_lpclique(teeth[i], &c->cliques[i + 2]);
    if (rc) {
        fprintf(stderr, "KStsp_copy_lpclique failed\n");
    } else {
        c->rhs = 3 * t + 3;
        c->sense = 'G';
        rc = KStsp_construct_skeleton(c, ncount);
        if (rc) fprintf(stderr, "KStsp_construct_skeleton failed\n");
    }
    if (rc) {
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        return 1;
    }
    *out = c;
    return 0;
}

// The heaviest edge from a node labelled 1 (in X, in set order) to a node labelled 0; *a -1 when
// none.
void heaviest_leaving(const lpgraph *g, const double *x, const int *set, int size, const int *labels, int *a,
                      int *b, double *best)
{
    *a = *b = -1;
    *best = -1.0;
    for (int i = 0; i < size; i++) {
        const int v = set[i];
        if (labels[v] != 1) continue;
        const lpgraph_node *n = &g->nodes[v];
        for (int k = 0; k < n->deg; k++) {
            const int u = n->adj[k].to;
            // Strict > keeps the first edge met in set order on ties; best starts at -1, so any
            // edge to a 0-labelled node is taken.
            if (labels[u] == 0 && x[n->adj[k].edge] > *best) {
                *best = x[n->adj[k].edge];
                *a = v;
                *b = u;
            }
        }
    }
}

// Sets label 0 on H, on every tooth and on all their neighbours, so every node the later steps
// read gets a label set here.
void label_parts(const lpgraph *g, const lpclique *H, int q, lpclique **teeth, int *labels)
{
    KStsp_label_clique_and_neighbours(g, H, labels, 0);
    for (int i = 0; i < q; i++) KStsp_label_clique_and_neighbours(g, teeth[i], labels, 0);
}

// Each accepted clique tree is pushed at the front of *list. On any failure rc is 1 and the search
// stops, and trees pushed so far stay in the list.
int comb_to_cliquetree(lpgraph *g, greedy_cut_graph *gc, const lpclique *H, int q, lpclique **teeth,
                       const double *x, lpcut_in **list)
{
    int rc = 0;
    int *labels = KSutil_alloc_array_nonzero<int>(g->ncount);
    int *set = KSutil_alloc_array_nonzero<int>(g->ncount);
    lpclique **all = KSutil_alloc_array_nonzero<lpclique *>(q + 2);
    char *islong = KSutil_alloc_array_nonzero<char>(q);
    lpclique X, e1, e2;
    KStsp_clear_lpclique(&X);
    KStsp_clear_lpclique(&e1);
    KStsp_clear_lpclique(&e2);
    if (labels == nullptr || set == nullptr || all == nullptr || islong == nullptr) {
        fprintf(stderr, "out of memory in comb_to_cliquetree\n");
        rc = 1;
        goto CLEANUP;
    }
    label_parts(g, H, q, teeth, labels);
    // With H at 1 over a 0 background, a tooth's count of 0 labels is its number of nodes outside
    // the handle; islong needs two or more.
    KStsp_label_clique_nodes(H, labels, 1);
    for (int i = 0; i < q; i++) {
        int o = 0;
        KStsp_clique_label_count(teeth[i], labels, 0, &o);
        islong[i] = o > 1;
    }
    // The marks stay for the whole loop and are cleared at CLEANUP on every path, since gc belongs
    // to the caller.
    mark_gc_clique(1, H, gc);
    for (int i = 0; i < q; i++) mark_gc_clique(1, teeth[i], gc);
    for (int L = 0; L < q; L++) {
        if (!islong[L]) continue;
        // Relabel for each long tooth: 2 for the handle, 1 for tooth nodes outside it, 0 for
        // neighbours, so only tooth L's outside nodes seed the greedy search.
        label_parts(g, H, q, teeth, labels);
        for (int i = 0; i < q; i++) KStsp_label_clique_nodes(teeth[i], labels, 1);
        KStsp_label_clique_nodes(H, labels, 2);
        int start = -1;
        double best = kBestStart;
        for (int s = 0; s < teeth[L]->segcount; s++) {
            for (int v = teeth[L]->nodes[s].lo; v <= teeth[L]->nodes[s].hi; v++) {
                if (labels[v] != 1) continue;
                int size = 1;
                double val = 0.0;
                set[0] = v;
                // Greedy cut from the single node v; a result with at least three nodes and the
                // lowest value wins, the first v on ties.
                if (KScombs_greedy_cut(gc, &size, set, 1, 2, 0, 2, nullptr, &val)) {
                    fprintf(stderr, "KScombs_greedy_cut failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
                if (size >= 3 && val < best) {
                    best = val;
                    start = v;
                }
            }
        }
        // No seed, or the best set is not below 2.5: this tooth gives no tree.
        if (start == -1 || best >= kHandleLimit) continue;
        int size = 1;
        double val = 0.0;
        set[0] = start;
        // The winner's set was overwritten by later seeds, so it is recomputed from start.
        if (KScombs_greedy_cut(gc, &size, set, 1, 2, 0, 2, nullptr, &val)) {
            fprintf(stderr, "KScombs_greedy_cut failed\n");
            rc = 1;
            goto CLEANUP;
        }
        {
            // The set array is needed again in set order below.
            int *copy = KSutil_alloc_array_nonzero<int>(size);
            if (copy == nullptr) {
                fprintf(stderr, "out of memory in comb_to_cliquetree\n");
                rc = 1;
                goto CLEANUP;
            }
            for (int i = 0; i < size; i++) copy[i] = set[i];
            rc = KStsp_array_to_lpclique(copy, size, &X);
            KSutil_free_bytes(copy);
            if (rc) {
                fprintf(stderr, "KStsp_array_to_lpclique failed\n");
                goto CLEANUP;
            }
        }
        // Afterwards, 1 marks nodes of X outside H and every tooth, 2 marks H and the teeth, and 0
        // marks other nodes next to X, H or a tooth, so heaviest_leaving only finds edges from X
        // to nodes in none of them.
        KStsp_label_clique_and_neighbours(g, &X, labels, 0);
        KStsp_label_clique_nodes(&X, labels, 1);
        KStsp_label_clique_nodes(H, labels, 2);
        for (int i = 0; i < q; i++) KStsp_label_clique_nodes(teeth[i], labels, 2);
        int a1, b1, a2, b2;
        double w1, w2;
        heaviest_leaving(g, x, set, size, labels, &a1, &b1, &w1);
        if (a1 == -1 || w1 < kNewToothMin) {
            KStsp_release_lpclique(&X);
            continue;
        }
        // Labelling both ends 2 keeps the second edge disjoint from the first, because neither end
        // can be picked again.
        labels[a1] = labels[b1] = 2;
        heaviest_leaving(g, x, set, size, labels, &a2, &b2, &w2);
        if (a2 == -1 || w2 < kNewToothMin) {
            KStsp_release_lpclique(&X);
            continue;
        }
        {
            int p1[2] = {a1, b1}, p2[2] = {a2, b2};
            if (KStsp_array_to_lpclique(p1, 2, &e1) || KStsp_array_to_lpclique(p2, 2, &e2)) {
                fprintf(stderr, "KStsp_array_to_lpclique failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
        // Original teeth first, then the two edges; build_cliquetree puts H and X ahead of them.
        for (int i = 0; i < q; i++) all[i] = teeth[i];
        all[q] = &e1;
        all[q + 1] = &e2;
        lpcut_in *cut = nullptr;
        if (build_cliquetree(&cut, q + 2, all, H, &X, g->ncount)) {
            fprintf(stderr, "build_cliquegtee failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // X, e1 and e2 are released so the next long tooth can rebuild them.
        KStsp_release_lpclique(&X);
        KStsp_release_lpclique(&e1);
        KStsp_release_lpclique(&e2);
        int yes = 0;
        // A tree that fails the test, or a test error, ends the whole search with rc 1; the built
        // cut is freed first.
        if (test_pure_simple_cliquetree(g->ncount, cut, &yes)) {
            fprintf(stderr, "test_pure_simple_cliquetree failed\n");
            yes = -1;
        } else if (!yes) {
            fprintf(stderr, "clique tree did not pass test\n");
        }
        if (yes != 1) {
            KStsp_release_lpcut_in(cut);
            KSutil_free_bytes(cut);
            rc = 1;
            goto CLEANUP;
        }
        cut->next = *list;
        *list = cut;
    }

CLEANUP:
    mark_gc_clique(0, H, gc);
    for (int i = 0; i < q; i++) mark_gc_clique(0, teeth[i], gc);
    KStsp_release_lpclique(&X);
    KStsp_release_lpclique(&e1);
    KStsp_release_lpclique(&e2);
    KSutil_free_if(labels);
    KSutil_free_if(set);
    KSutil_free_if(all);
    KSutil_free_if(islong);
    return rc;
}

}  // namespace

// Checks that cut is a clique tree whose handles are cliques[0] and cliques[1]. It requires
// pairwise disjoint teeth, disjoint handles, a node outside both handles in each tooth, each
// handle meeting an odd number (at least three) of teeth, exactly one tooth meeting both, and rhs
// = 3k - 3 for k cliques. *yes is 1 only when all hold. A failed check prints its reason and still
// returns 0; 1 means only that labels could not be allocated.
int test_pure_simple_cliquetree(int ncount, const lpcut_in *cut, int *yes)
{
    const int k = cut->cliquecount;
    *yes = 0;
    // Fewer than two cliques, or a node at or past ncount that would overrun labels, gives *yes =
    // 0 without a message.
    if (k < 2 || KStsp_cut_largest_node(cut) >= ncount) return 0;
    int *labels = KSutil_alloc_array_nonzero<int>(ncount);
    if (labels == nullptr) {
        fprintf(stderr, "out of memory in test_pure_simple_cliquetree\n");
        return 1;
    }
    const lpclique *h0 = &cut->cliques[0], *h1 = &cut->cliques[1];
    // Labels every node of the cut 0 so that has_label can then test membership by value.
    KStsp_label_cut_nodes(cut, labels, 0);
    // Each tooth is checked against the 1s left by earlier teeth before it adds its own.
    for (int i = 2; i < k; i++) {
        if (has_label(&cut->cliques[i], labels, 1)) {
            fprintf(stderr, "teeth are not disjoint\n");
            goto CLEANUP;
        }
        KStsp_label_clique_nodes(&cut->cliques[i], labels, 1);
    }
    for (int i = 2; i < k; i++) KStsp_label_clique_nodes(&cut->cliques[i], labels, 0);
    KStsp_label_clique_nodes(h0, labels, 1);
    if (has_label(h1, labels, 1)) {
        fprintf(stderr, "handles are not disjoint\n");
        goto CLEANUP;
    }
    KStsp_label_clique_nodes(h1, labels, 1);
    for (int i = 2; i < k; i++) {
        if (!has_label(&cut->cliques[i], labels, 0)) {
            fprintf(stderr, "tooth has no cavity\n");
            goto CLEANUP;
        }
    }
    // Each pass clears both handles and labels one of them 1, so m counts the teeth meeting that
    // handle.
    for (int hi = 0; hi < 2; hi++) {
        KStsp_label_clique_nodes(h0, labels, 0);
        KStsp_label_clique_nodes(h1, labels, 0);
        KStsp_label_clique_nodes(&cut->cliques[hi], labels, 1);
        int m = 0;
        for (int i = 2; i < k; i++)
            if (has_label(&cut->cliques[i], labels, 1)) m++;
        if (m % 2 == 0) {
            fprintf(stderr, "handle meets even number of teeth\n");
            goto CLEANUP;
        }
        if (m < 3) {
            fprintf(stderr, "handle meets only %d teeth\n", m);
            goto CLEANUP;
        }
    }
    // 1 marks the first handle and 2 the second; since the handles are disjoint, a tooth holding
    // both labels meets both handles.
    KStsp_label_clique_nodes(h0, labels, 1);
    KStsp_label_clique_nodes(h1, labels, 2);
    {
        int both = 0;
        for (int i = 2; i < k; i++)
            if (has_label(&cut->cliques[i], labels, 1) && has_label(&cut->cliques[i], labels, 2)) both++;
        if (both != 1) {
            fprintf(stderr, "%d nonpendent teeth\n", both);
            goto CLEANUP;
        }
    }
    // rhs must be 3k - 3: for a tree from comb_to_cliquetree with q = 3, k = 7 and rhs = 18.
    if (3 * k != cut->rhs + 3) {
        fprintf(stderr, "rhs value is wrong\n");
        goto CLEANUP;
    }
    *yes = 1;

CLEANUP:
    KSutil_free_bytes(labels);
    return 0;
}

// Does nothing and returns 0 when comb is not a pure comb; otherwise h is the handle's index and
// every other clique becomes a tooth. *list is not cleared here, so trees are added in front of
// whatever it holds.
int KStsp_comb_to_cliquetree(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb,
                             lpcut_in **list)
{
    int yes = 0, h = -1, q = 0;
    int rc = KStsp_test_pure_comb(g->ncount, comb, &yes, &h);
    if (rc) {
        fprintf(stderr, "KStsp_test_pure_comb failed\n");
        return rc;
    }
    if (!yes) return 0;
    lpclique **teeth = KSutil_alloc_array_nonzero<lpclique *>(comb->cliquecount);
    if (teeth == nullptr) {
        fprintf(stderr, "out of memory in KStsp_comb_to_cliquetree\n");
        return 1;
    }
    for (int i = 0; i < comb->cliquecount; i++)
        if (i != h) teeth[q++] = &comb->cliques[i];
    rc = comb_to_cliquetree(g, gc, &comb->cliques[h], q, teeth, x, list);
    if (rc) fprintf(stderr, "comb_to_cliquetree failed\n");
    KSutil_free_bytes(teeth);
    return rc;
}
