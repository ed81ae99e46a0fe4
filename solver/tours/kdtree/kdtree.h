#pragma once
// The kd-tree over the points of a datagroup under a two-dimensional norm of the kd-tree class,
// optionally with a nonnegative weight per point acting as a third dimension. Points can be
// removed and put back; the queries then ignore removed points.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/ptr_pool.h"
#include "solver/base/util/random_state.h"

// Runs of fewer points than this become buckets.
constexpr int KS_KDTREE_BUCKET_SPLIT = 5;
// Inner nodes at every depth divisible by this carry their cell.
constexpr int KS_KDTREE_BOX_DEPTH = 5;
// The open sides of a cell and the radius of a search that has not yet found enough points.
constexpr double KS_KDTREE_INFINITY = 1e30;
// Weights below this are refused.
constexpr double KS_KDTREE_WEIGHT_TOLERANCE = -1e-8;

// Cut dimensions.
constexpr char KS_KDTREE_CUT_X = 0;
constexpr char KS_KDTREE_CUT_Y = 1;
constexpr char KS_KDTREE_CUT_W = 2;

struct kdbnd {
    double x_low;              /* the cell's sides; -1e30 or 1e30 where no ancestor bounds it */
    double x_high;
    double y_low;
    double y_high;
    kdbnd *pool_link;          /* free-list link while the record lies in the box pool */
};

struct kdnode {
    double cut_value;          /* split value of an inner node */
    kdnode *low_child;         /* points of at most cut_value in cut_dim (inner node) */
    kdnode *high_child;        /* points of at least cut_value in cut_dim (inner node) */
    kdnode *parent;            /* the node above; null at the root */
    kdnode *pool_link;         /* free-list link while the record lies in the node pool */
    kdbnd *box;                /* the node's cell at every fifth depth, otherwise null; null for buckets */
    int first;                 /* bucket: first position of its active points in point_order */
    int last;                  /* bucket: last active position; removed points follow up to the run's end */
    char is_bucket;            /* 1 for a leaf bucket */
    char is_empty;             /* 1 when no point below is active */
    char cut_dim;              /* KS_KDTREE_CUT_X, _Y or _W */
};

struct KSkdtree {
    kdnode *root;              /* null before the build and after the release */
    kdnode **bucket_of;        /* per point: the bucket whose run holds it, active or removed */
    int *point_order;          /* permutation of the points; each bucket owns one run of positions */
    ptr_pool node_pool;        /* the kdnode records */
    ptr_pool box_pool;         /* the kdbnd records */
};

// Builds the tree over points 0..ncount-1 of dat (x and y only), splitting on the weights as a
// third dimension when wcoord is given. Returns 0, or 1 after "Cannot build with negative node
// weights\n" or an allocation failure ("Unable to build KSkdtree\n" when inside the tree); a
// failed build leaves nothing to release. Cost: O(n log n) expected, draws from rstate.
int KSkdtree_build(KSkdtree *kt, int ncount, datagroup *dat, const double *wcoord, random_state *rstate);

// Frees the tree of a successful build and warns about pooled records not given back.
void KSkdtree_release(KSkdtree *kt);

// The point, which must be active, is no longer found by the queries. Cost: a scan of its bucket
// and a walk towards the root that stops at the first node that keeps an active point.
void KSkdtree_remove_point(KSkdtree *kt, int p);

// The point is found again; nothing happens for an active point. Cost as for the removal.
void KSkdtree_restore_point(KSkdtree *kt, int p);

// Restores the points 0..ncount-1 in ascending order.
void KSkdtree_restore_all(KSkdtree *kt, int ncount);

// Pooled-record growth and leak counts of the two record types, as for intptr.
int kdnode_pool_grow(int n, ptr_pool *pool);
int kdnode_pool_count_outstanding(ptr_pool *pool, int *total, int *nfree);
int kdbnd_pool_grow(int n, ptr_pool *pool);
int kdbnd_pool_count_outstanding(ptr_pool *pool, int *total, int *nfree);

// ---- Queries. A removed point is never returned, nor the query point itself. Distances are
// KSutil_dat_edgelen, plus both points' weights when weights are given (they must be those the
// tree was built with). ----

// The k nearest active points of p in list (k entries), farthest first for k < 100, in the
// heap's slot order otherwise; among equal distances the point found first counts as nearer.
// Missing entries are -1, after "WARNING: There do not exist %d neighbors\n". With a null kt a
// temporary tree is built over the ncount points and released. Returns 0 or 1.
int KSkdtree_node_k_nearest(KSkdtree *kt, int ncount, int p, int k, datagroup *dat, const double *wcoord,
                            int *list, random_state *rstate);

// The k nearest of p in each of the four closed quadrants around it, merged without repeats
// into list (4k entries, padded with -1 without a warning). Returns 0 or 1.
int KSkdtree_node_quadrant_k_nearest(KSkdtree *kt, int ncount, int p, int k, datagroup *dat,
                                     const double *wcoord, int *list, random_state *rstate);

// The edge set joining every point to its k nearest points; with wantlist, *ecount and a new
// list *elist of 2 * *ecount ints (smaller end first, grouped by smaller end ascending), which
// the caller frees. Returns 0 or 1 (then *elist stays null). Cost: n searches plus, per edge, a
// scan of the smaller end's list.
int KSkdtree_k_nearest(KSkdtree *kt, int ncount, int k, datagroup *dat, const double *wcoord, int wantlist,
                       int *ecount, int **elist, int silent, random_state *rstate);

// The same with the quadrant neighbours (up to 4k per point).
int KSkdtree_quadrant_k_nearest(KSkdtree *kt, int ncount, int k, datagroup *dat, const double *wcoord,
                                int wantlist, int *ecount, int **elist, int silent, random_state *rstate);

// The nearest active point to p other than p (the first found among equals); p itself when
// there is none, or after "ERROR: kt cannot be NULL in KSkdtree_node_nearest)\n" for a null kt.
int KSkdtree_node_nearest(KSkdtree *kt, int p, datagroup *dat, const double *wcoord);

typedef int (*KSkdtree_radius_fn)(int p, int q, void *userdata);

// Calls doit(p, q, userdata) for every active q other than p at distance below rad, in search
// order. Returns 1 as soon as a call returns nonzero, else 0; 0 after "ERROR:
// KSkdtree_fixed_radius_nearest needs a KSkdtree\n" for a null kt.
int KSkdtree_fixed_radius_nearest(KSkdtree *kt, datagroup *dat, const double *wcoord, int p, double rad,
                                  KSkdtree_radius_fn doit, void *userdata);
