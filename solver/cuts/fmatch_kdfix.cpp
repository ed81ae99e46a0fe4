// Price repair for the kd-tree norms. With node weights (H - y) / 2 the weighted distance of a
// pair is its reduced cost / 2 + H, so one weighted nearest-neighbour query per node finds its
// most negative pair. Nodes of extreme dual would make the weights useless for pruning: the few
// of them stay out of the tree and are compared by intervals on x instead.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/fmatch.h"
#include "solver/tours/kdtree/kdtree.h"

namespace fmatch {

namespace {

// Sorts the nodes by y ascending: the middle element is the pivot, swapped to the front; scans
// from both ends stop at keys not below and not above it. Subarrays wait on an explicit stack,
// so adversarial orders cannot exhaust the thread stack.
int sort_by_dual(fmatch_node **a, int n)
{
    // Zero or one node is already sorted; otherwise the range stack is the only allocation, and if
    // it fails the function returns 1 with the array unchanged.
    if (n < 2) return 0;
    int *stack = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(n) * sizeof(int)));
    if (stack == nullptr) return 1;
    int top = 0;
    // The stack holds (lo, hi) pairs pushed lo first, so each pair is popped hi first.
    stack[top++] = 0;
    stack[top++] = n - 1;
    while (top > 0) {
        const int hi = stack[--top];
        const int lo = stack[--top];
        // Empty and single-node ranges, pushed unfiltered below, are dropped here.
        if (hi <= lo) continue;
        fmatch_node *t = a[lo];
        // A middle pivot keeps already sorted input from splitting off one node at a time.
        a[lo] = a[(lo + hi) / 2];
        a[(lo + hi) / 2] = t;
        const int pivot = a[lo]->y;
        int i = lo;
        int j = hi + 1;
        for (;;) {
            // Both scans stop on keys equal to the pivot, so runs of equal duals split evenly
            // instead of all going to one side.
            do i++;
            while (i <= hi && a[i]->y < pivot);
            // This scan needs no lower bound, because a[lo] holds the pivot itself and stops it
            // there at the latest.
            do j--;
            while (a[j]->y > pivot);
            // Once the scans cross, a[lo+1..j] hold keys not above the pivot and a[j+1..hi] hold
            // keys not below it.
            if (j < i) break;
            t = a[i];
            a[i] = a[j];
            a[j] = t;
        }
        // The pivot moves into slot j, its final place, which lies in neither pushed range.
        t = a[lo];
        a[lo] = a[j];
        a[j] = t;
        stack[top++] = lo;
        stack[top++] = j - 1;
        stack[top++] = j + 1;
        stack[top++] = hi;
    }
    KSutil_free_bytes(stack);
    return 0;
}

// Chooses the window [*alo, *ahi] of the sorted nodes to keep: batches of removals from the
// extreme end are accepted while each halves the spread, and at most about ncount / 100 nodes
// are left out.
void truncation_window(fmatch_node **s, int n, int *alo, int *ahi)
{
    // At most n / 100 nodes, rounded down, may leave the tree, so below 100 nodes nothing is
    // truncated and the window is the whole array.
    const int limit = n / 100;
    int lo = 0;
    int hi = n - 1;
    *alo = lo;
    *ahi = hi;
    // S is the spread of the last accepted window.
    int S = s[hi]->y - s[lo]->y;
    int accepted = 0;
    do {
        int removed = 0;
        // A window of one node has nothing left to remove.
        while (removed < 100 && accepted + removed < limit && hi > lo) {
            // The end farther from zero goes, with the high end weighed at half: duals -10 and 30
            // drop hi (30 > 20), while -10 and 15 drop lo.
            if (s[hi]->y > -2 * s[lo]->y) hi--;
            else lo++;
            removed++;
        }
        // Without a removal the next batch would repeat this one for ever.
        if (removed == 0) break;
        const int S2 = s[hi]->y - s[lo]->y;
        // A batch is kept only when it cuts the spread by more than half: S = 1000 falling to 400
        // is kept (600 > 500), but falling to 500 is not.
        if (S - S2 > S / 2) {
            *alo = lo;
            *ahi = hi;
            S = S2;
            // This is the count of nodes outside the accepted window, which the limit is checked
            // against.
            accepted = n - (hi - lo + 1);
        } else if (S2 != S) {
            break;
        }
    } while (accepted < limit);
}

// Pushes the candidate (u, v) when its reduced cost is negative and it is no edge yet; *got
// counts it. 0, or 1 when no record can be had.
int collect_candidate(fmatch_graph *G, fmatch_node *u, fmatch_node *v, datagroup *dat, shortedge **list, int *got)
{
    // wbar is twice the reduced cost, in the half-length units of y: length 5 with duals 6 and 7
    // gives 10 - 13 = -3.
    const long long wbar = 2LL * KSutil_dat_edgelen(u->name, v->name, dat) - u->y - v->y;
    if (wbar >= 0) return 0;
    fmatch_edge *e = find_edge(u, v);
    // A pair already in the graph is never queued again; its z is expected to equal -wbar, and a
    // mismatch is only reported.
    if (e != nullptr) {
        if (e->z != -wbar) {
            printf("Hmmm.  edge (%d-%d) has z %d, wbar %d\n", e->end0->name, e->end1->name, e->z,
                   static_cast<int>(wbar));
            fflush(stdout);
        }
        return 0;
    }
    shortedge *s = shortedge_take(G);
    // Only failure to get a record returns 1; candidates already queued stay on the list for the
    // caller to give back.
    if (s == nullptr) return 1;
    s->n1 = u;
    s->n2 = v;
    s->next = *list;
    *list = s;
    (*got)++;
    return 0;
}

bool overlaps(double lo1, double hi1, double lo2, double hi2)
{
    // The intervals are open, so [1, 3] and [3, 5] do not overlap.
    return hi1 > lo2 && lo1 < hi2;
}

}  // namespace

int kd_fixmatch(fmatch_graph *G, datagroup *dat, int *added, random_state *rstate)
{
    int rc = 0;
    const int n = G->nnodes;
    int norm = 0;
    int total = 0;
    int alo = 0;
    int ahi = 0;
    int kn = 0;
    int tn = 0;
    bool shared = false;
    bool tree_built = false;
    datagroup pdat;
    KSkdtree kt;
    fmatch_node **sorted = nullptr;
    fmatch_node **kept = nullptr;
    fmatch_node **trunc = nullptr;
    int *kept_pos = nullptr;
    double *weights = nullptr;
    double *tlo = nullptr;
    double *thi = nullptr;
    char *removed = nullptr;
    int *removed_list = nullptr;
    shortedge *cands = nullptr;

    *added = 0;
    KSutil_datagroup_setup(&pdat);
    // The caller's norm goes into the private group pdat, which holds only the coordinates the
    // tree sees.
    KSutil_dat_norm_code(dat, &norm);
    if (KSutil_dat_choose_norm(&pdat, norm)) return 1;
    if (dat->x == nullptr || dat->y == nullptr || rstate == nullptr) {
        fprintf(stderr, "kd_fixmatch needs coordinates and a random state\n");
        return 1;
    }

    {
        // The dual range found here is only reported and is not used further.
        int least = KS_FMATCH_INF;
        int greatest = -KS_FMATCH_INF;
        for (fmatch_node *v = G->node_list; v != nullptr; v = v->next) {
            if (v->y < least) least = v->y;
            if (v->y > greatest) greatest = v->y;
        }
        printf("Node weight spread: (%d, %d)\n", least, greatest);
        fflush(stdout);
    }

    sorted = static_cast<fmatch_node **>(KSutil_alloc_bytes(n * sizeof(fmatch_node *)));
    kept_pos = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    weights = static_cast<double *>(KSutil_alloc_bytes(n * sizeof(double)));
    removed = static_cast<char *>(KSutil_alloc_bytes(n));
    removed_list = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    if (sorted == nullptr || kept_pos == nullptr || weights == nullptr || removed == nullptr ||
        removed_list == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    // removed flags tree points taken out during one node's query; each query restores the ones it
    // took out.
    for (int i = 0; i < n; i++) {
        sorted[i] = G->node_array[i];
        removed[i] = 0;
    }
    if (sort_by_dual(sorted, n)) {
        rc = 1;
        goto CLEANUP;
    }
    truncation_window(sorted, n, &alo, &ahi);
    kn = ahi - alo + 1;
    tn = n - kn;
    printf("Truncated %d nodes to get spread: (%d, %d)\n", tn, sorted[alo]->y, sorted[ahi]->y);
    fflush(stdout);

    // With nothing truncated, the tree covers the nodes in node_array order and reads the caller's
    // coordinates; shared keeps cleanup from freeing them.
    if (tn == 0) {
        kept = G->node_array;
        pdat.x = dat->x;
        pdat.y = dat->y;
        shared = true;
    } else {
        // Otherwise tree point i is kept[i], a node of the sorted window, and its coordinates are
        // copied in that order.
        kept = sorted + alo;
        trunc = static_cast<fmatch_node **>(KSutil_alloc_bytes(tn * sizeof(fmatch_node *)));
        tlo = static_cast<double *>(KSutil_alloc_bytes(tn * sizeof(double)));
        thi = static_cast<double *>(KSutil_alloc_bytes(tn * sizeof(double)));
        pdat.x = static_cast<double *>(KSutil_alloc_bytes(kn * sizeof(double)));
        pdat.y = static_cast<double *>(KSutil_alloc_bytes(kn * sizeof(double)));
        if (trunc == nullptr || tlo == nullptr || thi == nullptr || pdat.x == nullptr || pdat.y == nullptr) {
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < kn; i++) {
            pdat.x[i] = dat->x[kept[i]->name];
            pdat.y[i] = dat->y[kept[i]->name];
        }
        int t = 0;
        // trunc gets the low tail first, then the high tail.
        for (int i = 0; i < alo; i++) trunc[t++] = sorted[i];
        for (int i = ahi + 1; i < n; i++) trunc[t++] = sorted[i];
    }
    // kept_pos maps a node name to its tree point, with -1 for truncated nodes, which the
    // adjacency loop must skip.
    for (int i = 0; i < n; i++) kept_pos[i] = -1;
    for (int i = 0; i < kn; i++) kept_pos[kept[i]->name] = i;

    for (int pass = 0;; pass++) {
        int ncand = 0;
        int saved = 0;
        int checked = 0;
        int pass_added = 0;

        // H is the largest kept dual, so every weight (H - y) / 2 is zero or positive; the weights
        // and the tree are rebuilt each pass from the current duals.
        int H = -KS_FMATCH_INF;
        for (int i = 0; i < kn; i++)
            if (kept[i]->y > H) H = kept[i]->y;
        for (int i = 0; i < kn; i++) weights[i] = (static_cast<double>(H) - kept[i]->y) * 0.5;
        if (KSkdtree_build(&kt, kn, &pdat, weights, rstate)) {
            fprintf(stderr, "Unable to build KSkdtree\n");
            rc = 1;
            goto CLEANUP;
        }
        tree_built = true;
        // A truncated node's interval reaches y / 2 + 1 to either side of its x, and a kept node's
        // reaches y / 2. For x = 10 and y = 6 the kept interval is [7, 13], while a truncated node
        // at x = 20 with y = 4 gets [17, 23], so that pair is skipped and counted as saved.
        for (int j = 0; j < tn; j++) {
            const double x = dat->x[trunc[j]->name];
            tlo[j] = x - trunc[j]->y / 2.0 - 1.0;
            thi[j] = x + trunc[j]->y / 2.0 + 1.0;
        }

        for (int i = 0; i < kn; i++) {
            fmatch_node *N = kept[i];
            // A node labelled -1 found no candidate in an earlier pass and is not queried again.
            if (N->label == -1) continue;
            int nrem = 0;
            int got = 0;
            int nb = -1;
            // Neighbours joined by an edge of nonzero x2 leave the tree for this query, so the
            // nearest point is never one of them; removed keeps a neighbour listed twice from
            // being taken out twice.
            for (edgeptr *c = N->adj; c != nullptr; c = c->next) {
                if (c->this_edge->x2 == 0) continue;
                const int k = kept_pos[c->other->name];
                if (k < 0 || removed[k]) continue;
                KSkdtree_remove_point(&kt, k);
                removed[k] = 1;
                removed_list[nrem++] = k;
            }
            checked++;
            // The query asks for one nearest point to i under the weights, and nb stays -1 when it
            // finds none.
            if (KSkdtree_node_k_nearest(&kt, kn, i, 1, &pdat, weights, &nb, rstate)) {
                fprintf(stderr, "node nearest failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (nb >= 0) rc = collect_candidate(G, N, kept[nb], dat, &cands, &got);
            if (rc == 0) {
                const double x = dat->x[N->name];
                const double nlo = x - N->y / 2.0;
                const double nhi = x + N->y / 2.0;
                for (int j = 0; j < tn && rc == 0; j++) {
                    // Truncated nodes that are still active are skipped here, because the loop
                    // over trunc below pairs each of them with every kept node.
                    if (trunc[j]->label != -1) continue;
                    if (overlaps(nlo, nhi, tlo[j], thi[j])) rc = collect_candidate(G, N, trunc[j], dat, &cands, &got);
                    else saved++;
                }
            }
            // On failure the removed points are not put back, since cleanup releases the whole
            // tree.
            if (rc) goto CLEANUP;
            for (int r = 0; r < nrem; r++) {
                KSkdtree_restore_point(&kt, removed_list[r]);
                removed[removed_list[r]] = 0;
            }
            ncand += got;
            // A node that yielded nothing is marked -1, so later passes skip it.
            if (got == 0) N->label = -1;
        }

        for (int j = 0; j < tn; j++) {
            fmatch_node *T = trunc[j];
            if (T->label == -1) continue;
            int got = 0;
            checked++;
            for (int i = 0; i < kn && rc == 0; i++) {
                const double x = dat->x[kept[i]->name];
                if (overlaps(x - kept[i]->y / 2.0, x + kept[i]->y / 2.0, tlo[j], thi[j]))
                    rc = collect_candidate(G, T, kept[i], dat, &cands, &got);
                else saved++;
            }
            for (int j2 = 0; j2 < tn && rc == 0; j2++) {
                // Each pair of active truncated nodes is checked once, from the larger index: j
                // skips active j2 above it, and j2 later meets j below it. Inactive truncated
                // nodes are checked by every active one.
                if (j2 == j || (j2 > j && trunc[j2]->label != -1)) continue;
                if (overlaps(tlo[j2], thi[j2], tlo[j], thi[j])) rc = collect_candidate(G, T, trunc[j2], dat, &cands, &got);
                else saved++;
            }
            if (rc) goto CLEANUP;
            ncand += got;
            if (got == 0) T->label = -1;
        }

        printf("Need to check %d edges (saved %d checks)\n", ncand, saved);
        fflush(stdout);
        // The tree is released before any edge is added, and the next pass rebuilds it.
        KSkdtree_release(&kt);
        tree_built = false;

        while (cands != nullptr) {
            shortedge *s = cands;
            cands = s->next;
            fmatch_node *u = s->n1;
            fmatch_node *v = s->n2;
            // The record goes back to the pool before checkoutedge runs, with u and v already read
            // out.
            shortedge_give(G, s);
            int a = 0;
            if (checkoutedge(G, u, v, dat, &a)) {
                fprintf(stderr, "checkoutedge failed\n");
                rc = 1;
                goto CLEANUP;
            }
            pass_added += a;
        }
        total += pass_added;
        printf("Pass %d: %d edges added (%d total), %d nodes checked\n", pass, pass_added, total, checked);
        fflush(stdout);
        // Passes repeat until one adds no edge, and only then is *added set to the total.
        if (pass_added == 0) break;
    }
    *added = total;

CLEANUP:
    if (tree_built) KSkdtree_release(&kt);
    while (cands != nullptr) {
        shortedge *s = cands;
        cands = s->next;
        shortedge_give(G, s);
    }
    // The shared coordinate arrays belong to the caller's group.
    if (shared) {
        pdat.x = nullptr;
        pdat.y = nullptr;
    }
    KSutil_datagroup_release(&pdat);
    if (sorted != nullptr) KSutil_free_bytes(sorted);
    if (trunc != nullptr) KSutil_free_bytes(trunc);
    if (tlo != nullptr) KSutil_free_bytes(tlo);
    if (thi != nullptr) KSutil_free_bytes(thi);
    if (kept_pos != nullptr) KSutil_free_bytes(kept_pos);
    if (weights != nullptr) KSutil_free_bytes(weights);
    if (removed != nullptr) KSutil_free_bytes(removed);
    if (removed_list != nullptr) KSutil_free_bytes(removed_list);
    return rc;
}

}  // namespace fmatch
