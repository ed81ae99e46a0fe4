// k-nearest searches of one point: plain and by quadrant.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/dheap.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tours/kdtree/kdtree_search.h"

namespace {

// Below this many neighbours a sorted array with a sentinel keeps the candidates, from this
// many on a heap.
constexpr int KS_KDTREE_HEAP_K = 100;

// State of one k-nearest search from point p; r stays infinite until k candidates are held and
// then equals the distance of the farthest one kept, so the pruning tests compare gaps with it.
struct ksearch {
    KSkdtree *kt;
    datagroup *dat;
    const double *w;
    const kdbnd *box;          /* quadrant box, or null */
    int p;
    double px;
    double py;
    double pw;                 /* p's weight, 0 without weights */
    int k;
    double r;                  /* distance a candidate must beat */
    // k < KS_KDTREE_HEAP_K: slots 0..k-1 by decreasing distance, slot k the sentinel.
    int spt[KS_KDTREE_HEAP_K + 1];
    double sdist[KS_KDTREE_HEAP_K + 1];
    // k >= KS_KDTREE_HEAP_K: heap keyed by minus the distance, points by heap entry number.
    dheap heap;
    int *hpt;
    int held;
};

// Offers q at distance d; only a d strictly below r can enter, so a tie with the farthest kept
// candidate stays out.
void offer(ksearch *s, int q, double d)
{
    if (s->k < KS_KDTREE_HEAP_K) {
        if (!(d < s->r)) return;
        // Slot 0 drops out; entries farther than d move up one slot; equal ones stay nearer.
        int i = 0;
        // The minus-infinity sentinel at slot k stops the shift by slot k-1; with k 3, distances
        // {9,5,2}, and d 4, the 5 moves to slot 0, the loop stops at the 2, giving {5,4,2} and r
        // 5.
        while (s->sdist[i + 1] > d) {
            s->sdist[i] = s->sdist[i + 1];
            s->spt[i] = s->spt[i + 1];
            i++;
        }
        s->sdist[i] = d;
        s->spt[i] = q;
        s->r = s->sdist[0];
        return;
    }
    // Until k candidates are held, every offer enters; keys are negated distances, so the heap's
    // minimum is the farthest candidate.
    if (s->held < s->k) {
        s->hpt[s->held] = q;
        s->heap.key[s->held] = -d;
        KSutil_dheap_insert(&s->heap, s->held);
        s->held++;
        // r stays infinite until the heap holds k entries.
        if (s->held == s->k) s->r = -s->heap.key[KSutil_dheap_peek_min(&s->heap)];
        return;
    }
    if (!(d < s->r)) return;
    // The farthest candidate's entry number is reused for q, keeping hpt indexed by heap entry.
    const int e = KSutil_dheap_pop_min(&s->heap);
    s->hpt[e] = q;
    s->heap.key[e] = -d;
    KSutil_dheap_insert(&s->heap, e);
    s->r = -s->heap.key[KSutil_dheap_peek_min(&s->heap)];
}

bool in_box(const kdbnd *b, double x, double y)
{
    // The box is closed, so a point on its edge counts as inside.
    return b->x_low <= x && x <= b->x_high && b->y_low <= y && y <= b->y_high;
}

void search_bucket(ksearch *s, const kdnode *b)
{
    const int *order = s->kt->point_order;
    const double *x = s->dat->x;
    const double *y = s->dat->y;
    for (int i = b->first; i <= b->last; i++) {
        const int q = order[i];
        if (q == s->p) continue;
        if (s->box != nullptr && !in_box(s->box, x[q], y[q])) continue;
        offer(s, q, kdtree_dist(s->p, q, s->dat, s->w));
    }
}

// Searches the side of each cut holding p first, so r can shrink before the far side is tested.
void search_down(ksearch *s, const kdnode *n)
{
    // An empty subtree has nothing to offer.
    if (n->is_empty) return;
    if (n->is_bucket) {
        search_bucket(s, n);
        return;
    }
    const double c = n->cut_value;
    // A weight cut gives no position to compare, so the low child is always searched and the high
    // child only while the cut plus p's weight is below r.
    if (n->cut_dim == KS_KDTREE_CUT_W) {
        search_down(s, n->low_child);
        if (c + s->pw < s->r) search_down(s, n->high_child);
        return;
    }
    const bool on_x = (n->cut_dim == KS_KDTREE_CUT_X);
    const double t = on_x ? s->px : s->py;
    if (t < c) {
        search_down(s, n->low_child);
        // In a quadrant search the far side is also skipped when the box ends short of the cut on
        // that side.
        if (kdtree_gap(c - t) < s->r && (s->box == nullptr || (on_x ? s->box->x_high : s->box->y_high) >= c))
            search_down(s, n->high_child);
    } else {
        search_down(s, n->high_child);
        if (kdtree_gap(t - c) < s->r && (s->box == nullptr || (on_x ? s->box->x_low : s->box->y_low) <= c))
            search_down(s, n->low_child);
    }
}

// Starts at p's bucket and climbs, searching at each ancestor the child p's path did not come
// through.
void search_up(ksearch *s)
{
    const kdnode *n = s->kt->bucket_of[s->p];
    search_down(s, n);
    for (const kdnode *par = n->parent; par != nullptr; n = par, par = par->parent) {
        const double c = par->cut_value;
        const bool from_low = (n == par->low_child);
        if (par->cut_dim == KS_KDTREE_CUT_W) {
            // Coming from the high side of a weight cut, the low side is always searched.
            if (!from_low) {
                search_down(s, par->low_child);
            } else if (c + s->pw < s->r) {
                search_down(s, par->high_child);
            }
        } else {
            const bool on_x = (par->cut_dim == KS_KDTREE_CUT_X);
            const double t = on_x ? s->px : s->py;
            if (from_low) {
                if (kdtree_gap(c - t) < s->r && (s->box == nullptr || c <= (on_x ? s->box->x_high : s->box->y_high)))
                    search_down(s, par->high_child);
            } else {
                if (kdtree_gap(t - c) < s->r && (s->box == nullptr || c >= (on_x ? s->box->x_low : s->box->y_low)))
                    search_down(s, par->low_child);
            }
        }
        // Only the unweighted search stops short of the root.
        if (s->w == nullptr && par->box != nullptr && kdtree_cell_covers(par->box, s->px, s->py, s->r)) break;
    }
}

// Builds a temporary tree for a query made without one.
int temp_tree(KSkdtree *local, int ncount, datagroup *dat, const double *wcoord, random_state *rstate)
{
    if (KSkdtree_build(local, ncount, dat, wcoord, rstate)) {
        fprintf(stderr, "Unable to build KSkdtree\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Writes the k nearest active points to p, restricted to box when one is given, into list[0..k-1],
// padding with -1; returns 1 only when the heap or its point array cannot be allocated.
int kdtree_node_k_search(KSkdtree *kt, int p, datagroup *dat, const double *wcoord, int *list, int k,
                         const kdbnd *box)
{
    int rc = 0;
    int found = 0;
    ksearch store;
    ksearch *s = &store;
    s->kt = kt;
    s->dat = dat;
    s->w = wcoord;
    s->box = box;
    s->p = p;
    s->px = dat->x[p];
    s->py = dat->y[p];
    s->pw = (wcoord != nullptr) ? wcoord[p] : 0.0;
    s->k = k;
    s->r = KS_KDTREE_INFINITY;
    s->hpt = nullptr;
    s->held = 0;
    s->heap.key = nullptr;
    s->heap.entry = nullptr;
    s->heap.loc = nullptr;

    if (k < KS_KDTREE_HEAP_K) {
        // Infinite slots let each early offer slide up past them, so the first candidates fill
        // from slot k-1 downward.
        for (int i = 0; i < k; i++) {
            s->sdist[i] = KS_KDTREE_INFINITY;
            s->spt[i] = -1;
        }
        s->sdist[k] = -KS_KDTREE_INFINITY;
        s->spt[k] = -1;
    } else {
        if (KSutil_dheap_create(&s->heap, k)) {
            rc = 1;
            goto CLEANUP;
        }
        s->hpt = static_cast<int *>(KSutil_alloc_bytes(k * sizeof(int)));
        if (s->hpt == nullptr) {
            rc = 1;
            goto CLEANUP;
        }
    }

    search_up(s);

    // Sorted mode lists the farthest candidate first and skips slots still infinite; heap mode
    // lists candidates in heap entry order.
    if (k < KS_KDTREE_HEAP_K) {
        for (int i = 0; i < k; i++)
            if (s->sdist[i] < KS_KDTREE_INFINITY) list[found++] = s->spt[i];
    } else {
        for (int i = 0; i < s->held; i++) list[found++] = s->hpt[i];
    }
    // The shortage warning is printed only for a search without a box, since a quadrant often
    // holds fewer than k points.
    if (found < k) {
        for (int i = found; i < k; i++) list[i] = -1;
        if (box == nullptr) fprintf(stderr, "WARNING: There do not exist %d neighbors\n", k);
    }

CLEANUP:
    if (s->hpt != nullptr) KSutil_free_bytes(s->hpt);
    if (s->heap.key != nullptr) KSutil_dheap_destroy(&s->heap);
    return rc;
}

int KSkdtree_node_k_nearest(KSkdtree *kt, int ncount, int p, int k, datagroup *dat, const double *wcoord,
                            int *list, random_state *rstate)
{
    KSkdtree local;
    KSkdtree *t = kt;
    if (t == nullptr) {
        if (temp_tree(&local, ncount, dat, wcoord, rstate)) return 1;
        t = &local;
    }
    int rc = kdtree_node_k_search(t, p, dat, wcoord, list, k, nullptr);
    if (rc) fprintf(stderr, "kdtree_node_k_search failed\n");
    if (t == &local) KSkdtree_release(&local);
    return rc;
}

// Runs four box-restricted searches from p and concatenates their results into list[0..4k-1],
// padding the rest with -1.
int KSkdtree_node_quadrant_k_nearest(KSkdtree *kt, int ncount, int p, int k, datagroup *dat,
                                     const double *wcoord, int *list, random_state *rstate)
{
    int rc = 0;
    int found = 0;
    KSkdtree local;
    KSkdtree *t = kt;
    int *work = nullptr;
    const double px = dat->x[p];
    const double py = dat->y[p];
    const double inf = KS_KDTREE_INFINITY;
    const kdbnd boxes[4] = {
        {px, inf, py, inf, nullptr},
        {px, inf, -inf, py, nullptr},
        {-inf, px, -inf, py, nullptr},
        {-inf, px, py, inf, nullptr},
    };

    if (t == nullptr) {
        if (temp_tree(&local, ncount, dat, wcoord, rstate)) return 1;
        t = &local;
    }
    work = static_cast<int *>(KSutil_alloc_bytes(k * sizeof(int)));
    if (work == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int b = 0; b < 4; b++) {
        if (kdtree_node_k_search(t, p, dat, wcoord, work, k, &boxes[b])) {
            fprintf(stderr, "run_kdtree_node_k_nearest failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < k; i++) {
            const int q = work[i];
            if (q == -1) continue;
            // Only a point on one of p's two axis lines lies in more than one box.
            bool seen = false;
            // The scan of earlier entries runs only for points on p's axis lines, so most points
            // skip it.
            if (dat->x[q] == px || dat->y[q] == py) {
                for (int j = 0; j < found && !seen; j++) seen = (list[j] == q);
            }
            if (!seen) list[found++] = q;
        }
    }
    for (int i = found; i < 4 * k; i++) list[i] = -1;

CLEANUP:
    if (work != nullptr) KSutil_free_bytes(work);
    if (t == &local) KSkdtree_release(&local);
    return rc;
}
