// Build, release and point removal of the kd-tree.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_select.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/kdtree/kdtree.h"

// Adds n kdnode entries to the pool, linked through pool_link, the field take_node follows; a
// nonzero return means the growth failed, which take_node turns into a null result.
int kdnode_pool_grow(int n, ptr_pool *pool)
{
    return KSpool_grow(pool, n, &kdnode::pool_link);
}

// Counts kdnode entries of the pool with is_empty given as the member to inspect; KSkdtree_release
// reports a nonzero result as kdnodes that were taken and never given back.
int kdnode_pool_count_outstanding(ptr_pool *pool, int *total, int *nfree)
{
    return KSpool_count_outstanding(pool, &kdnode::pool_link, &kdnode::is_empty, total, nfree);
}

int kdbnd_pool_grow(int n, ptr_pool *pool)
{
    return KSpool_grow(pool, n, &kdbnd::pool_link);
}

// Box counterpart of the count above, with x_low given as the member to inspect.
int kdbnd_pool_count_outstanding(ptr_pool *pool, int *total, int *nfree)
{
    return KSpool_count_outstanding(pool, &kdbnd::pool_link, &kdbnd::x_low, total, nfree);
}

namespace {

// Pops the head of the pool's free list, growing the pool by one entry first when the list is
// empty; the result is null only when that growth fails.
kdnode *take_node(ptr_pool *pool)
{
    if (pool->freelist == nullptr && kdnode_pool_grow(1, pool)) return nullptr;
    kdnode *n = static_cast<kdnode *>(pool->freelist);
    pool->freelist = n->pool_link;
    return n;
}

// Pushes n back on the free list; only pool_link is written, so its other fields stay as they were
// until the node is taken again.
void give_node(ptr_pool *pool, kdnode *n)
{
    n->pool_link = static_cast<kdnode *>(pool->freelist);
    pool->freelist = n;
}

// Box counterpart of take_node, with the same null result when the pool cannot grow.
kdbnd *take_box(ptr_pool *pool)
{
    if (pool->freelist == nullptr && kdbnd_pool_grow(1, pool)) return nullptr;
    kdbnd *b = static_cast<kdbnd *>(pool->freelist);
    pool->freelist = b->pool_link;
    return b;
}

void give_box(ptr_pool *pool, kdbnd *b)
{
    b->pool_link = static_cast<kdbnd *>(pool->freelist);
    pool->freelist = b;
}

// State shared by one whole build; depth is raised on entry to each node, so the root has depth 1
// and siblings see the same depth.
struct build_args {
    KSkdtree *kt;
    const double *x;
    const double *y;
    const double *w;
    random_state *rstate;
    kdbnd cell;                /* the current cell, narrowed on the way down */
    int depth;
};

// Ties go to x, then y, then the weight.
char kdtree_choose_cut_dim(const build_args *a, int lo, int hi)
{
    // Only point_order[lo..hi] is scanned, so the spreads are those of the current subtree;
    // perm[lo] seeds the bounds, so lo <= hi is assumed.
    const int *perm = a->kt->point_order;
    double xmin = a->x[perm[lo]], xmax = xmin;
    double ymin = a->y[perm[lo]], ymax = ymin;
    for (int i = lo + 1; i <= hi; i++) {
        const int p = perm[i];
        if (a->x[p] < xmin) xmin = a->x[p];
        if (a->x[p] > xmax) xmax = a->x[p];
        if (a->y[p] < ymin) ymin = a->y[p];
        if (a->y[p] > ymax) ymax = a->y[p];
    }
    const double xspread = xmax - xmin;
    const double yspread = ymax - ymin;
    // With no weight array the weight never competes, so KS_KDTREE_CUT_W appears only in trees
    // built with weights.
    if (a->w == nullptr) return (xspread >= yspread) ? KS_KDTREE_CUT_X : KS_KDTREE_CUT_Y;

    double wmin = a->w[perm[lo]], wmax = wmin;
    for (int i = lo + 1; i <= hi; i++) {
        const double v = a->w[perm[i]];
        if (v < wmin) wmin = v;
        if (v > wmax) wmax = v;
    }
    const double wspread = wmax - wmin;
    if (xspread >= yspread && xspread >= wspread) return KS_KDTREE_CUT_X;
    if (yspread >= wspread) return KS_KDTREE_CUT_Y;
    return KS_KDTREE_CUT_W;
}

kdnode *kdtree_build_node(build_args *a, int lo, int hi);

// Builds the child over lo..hi with the cell side *side set to cut while it is built.
kdnode *build_child(build_args *a, int lo, int hi, double *side, double cut)
{
    // Saving and restoring the one side lets both children share the single cell in build_args;
    // after the low child returns, the cell is again the parent's, so the high child narrows the
    // parent's cell and not the low child's.
    const double saved = *side;
    *side = cut;
    kdnode *child = kdtree_build_node(a, lo, hi);
    *side = saved;
    return child;
}

// Builds the subtree over point_order[lo..hi] and returns its root, or null when a pool cannot
// grow, with depth and the cell restored either way.
kdnode *kdtree_build_node(build_args *a, int lo, int hi)
{
    KSkdtree *kt = a->kt;
    a->depth++;
    kdnode *node = take_node(&kt->node_pool);
    if (node == nullptr) {
        a->depth--;
        return nullptr;
    }
    node->is_empty = 0;
    node->parent = nullptr;
    node->low_child = nullptr;
    node->high_child = nullptr;
    node->box = nullptr;

    // A range smaller than KS_KDTREE_BUCKET_SPLIT becomes a bucket over point_order[lo..hi];
    // bucket_of maps each of its points to it, which is where the searches and point removal
    // start.
    if (hi - lo + 1 < KS_KDTREE_BUCKET_SPLIT) {
        node->is_bucket = 1;
        node->first = lo;
        node->last = hi;
        for (int i = lo; i <= hi; i++) kt->bucket_of[kt->point_order[i]] = node;
        a->depth--;
        return node;
    }

    node->is_bucket = 0;
    // Only nodes whose depth is a multiple of KS_KDTREE_BOX_DEPTH keep a copy of their cell; the
    // searches test these boxes to stop climbing before the root.
    if (a->depth % KS_KDTREE_BOX_DEPTH == 0) {
        node->box = take_box(&kt->box_pool);
        if (node->box == nullptr) {
            give_node(&kt->node_pool, node);
            a->depth--;
            return nullptr;
        }
        *node->box = a->cell;
        node->box->pool_link = nullptr;
    }

    node->cut_dim = kdtree_choose_cut_dim(a, lo, hi);
    const double *key = (node->cut_dim == KS_KDTREE_CUT_X) ? a->x : (node->cut_dim == KS_KDTREE_CUT_Y) ? a->y : a->w;
    // The low half gets the extra point: lo 0, hi 9 gives m 4, low 0..4 and high 5..9; hi 10 gives
    // m 5, so low 0..5 holds six points and high 6..10 holds five.
    const int m = (lo + hi) / 2;
    // The split into lo..m and m+1..hi rests on this selection leaving the key of rank m at
    // position m; cut_value is that key.
    KSutil_random_select(kt->point_order, lo, hi, m, key, a->rstate);
    node->cut_value = key[kt->point_order[m]];

    // The low child's cell has its upper bound set to the cut and the high child's its lower
    // bound; an x cut at 5 in a cell from 0 to 10 gives cells 0..5 and 5..10.
    double *low_side = nullptr;   // the cell side the low child narrows
    double *high_side = nullptr;  // and the one the high child narrows
    double weight_dummy = 0.0;
    if (node->cut_dim == KS_KDTREE_CUT_X) {
        low_side = &a->cell.x_high;
        high_side = &a->cell.x_low;
    } else if (node->cut_dim == KS_KDTREE_CUT_Y) {
        low_side = &a->cell.y_high;
        high_side = &a->cell.y_low;
    } else {
        // A weight cut leaves the cell as it is.
        low_side = &weight_dummy;
        high_side = &weight_dummy;
    }
    // The high child is built only when the low one succeeded, so a failure stops the build at
    // once.
    node->low_child = build_child(a, lo, m, low_side, node->cut_value);
    if (node->low_child != nullptr) node->high_child = build_child(a, m + 1, hi, high_side, node->cut_value);
    if (node->low_child == nullptr || node->high_child == nullptr) {
        // The built subtree stays in the pool's chunks until the pool is dropped.
        if (node->box != nullptr) give_box(&kt->box_pool, node->box);
        give_node(&kt->node_pool, node);
        a->depth--;
        return nullptr;
    }
    // Parent links are set only once both children exist; KSkdtree_build clears the root's link
    // afterwards.
    node->low_child->parent = node;
    node->high_child->parent = node;
    a->depth--;
    return node;
}

// Gives back every node and box of the subtree, children first; it relies on each inner node
// having both children, which holds after a successful build.
void release_node(KSkdtree *kt, kdnode *node)
{
    if (!node->is_bucket) {
        release_node(kt, node->low_child);
        release_node(kt, node->high_child);
    }
    if (node->box != nullptr) give_box(&kt->box_pool, node->box);
    give_node(&kt->node_pool, node);
}

}  // namespace

// Returns 0 with root, point_order and bucket_of set, or 1 with all three null and both pools
// dropped.
int KSkdtree_build(KSkdtree *kt, int ncount, datagroup *dat, const double *wcoord, random_state *rstate)
{
    kt->root = nullptr;
    kt->bucket_of = nullptr;
    kt->point_order = nullptr;
    // The pools are set up before any check, so the FAILURE path can drop them whichever step
    // failed.
    KSutil_ptr_pool_setup(&kt->node_pool);
    KSutil_ptr_pool_setup(&kt->box_pool);

    if (wcoord != nullptr) {
        for (int i = 0; i < ncount; i++) {
            if (wcoord[i] < KS_KDTREE_WEIGHT_TOLERANCE) {
                fprintf(stderr, "Cannot build with negative node weights\n");
                goto FAILURE;
            }
        }
    }

    kt->point_order = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    if (kt->point_order == nullptr) goto FAILURE;
    // Starts from the identity order; the build permutes it in place so that each bucket's points
    // lie together in one range.
    for (int i = 0; i < ncount; i++) kt->point_order[i] = i;
    kt->bucket_of = static_cast<kdnode **>(KSutil_alloc_bytes(ncount * sizeof(kdnode *)));
    if (kt->bucket_of == nullptr) goto FAILURE;

    {
        build_args a;
        a.kt = kt;
        a.x = dat->x;
        a.y = dat->y;
        a.w = wcoord;
        a.rstate = rstate;
        a.cell.x_low = -KS_KDTREE_INFINITY;
        a.cell.x_high = KS_KDTREE_INFINITY;
        a.cell.y_low = -KS_KDTREE_INFINITY;
        a.cell.y_high = KS_KDTREE_INFINITY;
        a.cell.pool_link = nullptr;
        a.depth = 0;
        kt->root = kdtree_build_node(&a, 0, ncount - 1);
    }
    if (kt->root == nullptr) {
        fprintf(stderr, "Unable to build KSkdtree\n");
        goto FAILURE;
    }
    kt->root->parent = nullptr;
    return 0;

FAILURE:
    // Nothing of a failed build is used again: its pools go too, so that no release is needed.
    if (kt->point_order != nullptr) KSutil_free_bytes(kt->point_order);
    if (kt->bucket_of != nullptr) KSutil_free_bytes(kt->bucket_of);
    kt->point_order = nullptr;
    kt->bucket_of = nullptr;
    kt->root = nullptr;
    KSutil_ptr_pool_drop(&kt->node_pool);
    KSutil_ptr_pool_drop(&kt->box_pool);
    return 1;
}

void KSkdtree_release(KSkdtree *kt)
{
    if (kt->point_order != nullptr) {
        KSutil_free_bytes(kt->point_order);
        kt->point_order = nullptr;
    }
    if (kt->bucket_of != nullptr) {
        KSutil_free_bytes(kt->bucket_of);
        kt->bucket_of = nullptr;
    }
    // release_node reads only node fields, so the arrays may be freed before the tree is walked.
    if (kt->root != nullptr) release_node(kt, kt->root);
    kt->root = nullptr;

    // A nonzero count means entries were taken from a pool and not given back; the pools are
    // dropped in either case.
    int total, nfree;
    int left = kdnode_pool_count_outstanding(&kt->node_pool, &total, &nfree);
    if (left != 0) fprintf(stderr, "WARNING: %d outstanding kdnodes\n", left);
    left = kdbnd_pool_count_outstanding(&kt->box_pool, &total, &nfree);
    if (left != 0) fprintf(stderr, "WARNING: %d outstanding kdbnds\n", left);
    KSutil_ptr_pool_drop(&kt->node_pool);
    KSutil_ptr_pool_drop(&kt->box_pool);
}

// Swaps p to the end of its bucket's active range and shrinks that range, so removed points stay
// in point_order just past last; with first 4, last 7 and p at 5, order[5] gets order[7], p moves
// to 7 and last becomes 6.
void KSkdtree_remove_point(KSkdtree *kt, int p)
{
    kdnode *b = kt->bucket_of[p];
    int *order = kt->point_order;
    int i = b->first;
    while (order[i] != p) i++;
    order[i] = order[b->last];
    order[b->last] = p;
    b->last--;
    // Once the bucket is empty, emptiness spreads upward while both children of an ancestor are
    // empty, so the searches can skip whole subtrees.
    if (b->last < b->first) {
        b->is_empty = 1;
        for (kdnode *n = b->parent; n != nullptr; n = n->parent) {
            if (!(n->low_child->is_empty && n->high_child->is_empty)) break;
            n->is_empty = 1;
        }
    }
}

// Puts p back into its bucket's active range; the scan goes from first past last into the removed
// slots, and a p found at or before last is already active, so nothing changes.
void KSkdtree_restore_point(KSkdtree *kt, int p)
{
    kdnode *b = kt->bucket_of[p];
    int *order = kt->point_order;
    int i = b->first;
    while (order[i] != p) i++;
    if (i <= b->last) return;
    // With first 4, last 6 and p found at 7, last becomes 7 and order[7] is swapped with itself.
    b->last++;
    order[i] = order[b->last];
    order[b->last] = p;
    // Clears the empty mark on the bucket and on each marked ancestor, stopping at the first node
    // not marked empty.
    for (kdnode *n = b; n != nullptr && n->is_empty; n = n->parent) n->is_empty = 0;
}

// Restores points 0 to ncount-1 in turn; restore_point leaves points that are already active
// untouched.
void KSkdtree_restore_all(KSkdtree *kt, int ncount)
{
    for (int i = 0; i < ncount; i++) KSkdtree_restore_point(kt, i);
}
