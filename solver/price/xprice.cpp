// The x sweep of complete-graph pricing.

#include "solver/price/xprice.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"

namespace {

// Key of the sentinel, larger than any real key, so scans in key order stop at it.
constexpr double KS_XPRICE_SENTINEL = 1e30;

// s times the x key of v, without pi: reset subtracts pi(v) for the list key, and xprice_node adds
// pi(u) for the threshold.
double scaled_key(const xprice *xp, int v)
{
    const int norm = xp->dat->norm;
    return KSutil_x_scale(norm) * KSutil_x_key(norm, xp->dat->x[v]);
}

}  // namespace

int xprice_build(int silent, xprice *xp, datagroup *dat, int ncount)
{
    int rc = 0;
    int norm = 0;
    double *keys = nullptr;
    const size_t slots = ncount > 0 ? ncount : 1;

    xp->dat = dat;
    xp->pi = nullptr;
    xp->perm = nullptr;
    xp->list = nullptr;
    xp->where = nullptr;
    xp->head = 0;
    xp->ncount = ncount;
    if (!silent) {
        printf("xprice_build\n");
        fflush(stdout);
    }
    KSutil_dat_norm_code(dat, &norm);
    if ((norm & KS_NORM_BITS) != KS_KD_NORM && (norm & KS_NORM_BITS) != KS_X_NORM) {
        fprintf(stderr, "cannot run xprice_build with norm %d\n", norm);
        return 1;
    }
    if (dat->ndepot > 0) {
        fprintf(stderr, "cannot run xprice_build with depotcosts\n");
        return 1;
    }
    xp->perm = static_cast<int *>(KSutil_alloc_bytes(slots * sizeof(int)));
    keys = static_cast<double *>(KSutil_alloc_bytes(slots * sizeof(double)));
    xp->pi = static_cast<double *>(KSutil_alloc_bytes(slots * sizeof(double)));
    // One entry per node plus the sentinel after the last.
    xp->list = static_cast<xprice_entry *>(KSutil_alloc_bytes((slots + 1) * sizeof(xprice_entry)));
    xp->where = static_cast<int *>(KSutil_alloc_bytes(slots * sizeof(int)));
    if (xp->perm == nullptr || keys == nullptr || xp->pi == nullptr || xp->list == nullptr || xp->where == nullptr) {
        fprintf(stderr, "out of memory in xprice_build\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        xp->perm[i] = i;
        keys[i] = KSutil_x_key(norm, dat->x[i]);
        xp->pi[i] = 0.0;
        xp->where[i] = -1;
    }
    // perm is sorted by increasing x key; sweep position i means node perm[i].
    KSutil_sort_perm_by_double(xp->perm, keys, ncount);
    // An empty list until the first reset.
    xp->list[0] = {KS_XPRICE_SENTINEL, -1, -1, -1};

CLEANUP:
    if (keys != nullptr) KSutil_free_bytes(keys);
    if (rc) xprice_free(xp);
    return rc;
}

void xprice_free(xprice *xp)
{
    if (xp->pi != nullptr) KSutil_free_bytes(xp->pi);
    if (xp->perm != nullptr) KSutil_free_bytes(xp->perm);
    if (xp->list != nullptr) KSutil_free_bytes(xp->list);
    if (xp->where != nullptr) KSutil_free_bytes(xp->where);
    xp->pi = nullptr;
    xp->perm = nullptr;
    xp->list = nullptr;
    xp->where = nullptr;
    xp->dat = nullptr;
}

int xprice_reset(const double *pi, xprice *xp, int silent, int p)
{
    const int ncount = xp->ncount;
    // Only positions p .. ncount - 1 are listed; every earlier node keeps where = -1.
    const int m = ncount - p;
    const size_t slots = ncount > 0 ? ncount : 1;
    if (!silent) {
        printf("xprice_reset (%d)\n", p);
        fflush(stdout);
    }
    int *order = static_cast<int *>(KSutil_alloc_bytes(slots * sizeof(int)));
    double *keys = static_cast<double *>(KSutil_alloc_bytes(slots * sizeof(double)));
    if (order == nullptr || keys == nullptr) {
        if (order != nullptr) KSutil_free_bytes(order);
        if (keys != nullptr) KSutil_free_bytes(keys);
        return 1;
    }
    // The copy is skipped when the record's own pi is passed, as xprice_node does.
    if (pi != xp->pi)
        for (int i = 0; i < ncount; i++) xp->pi[i] = pi[i];
    for (int i = 0; i < ncount; i++) xp->where[i] = -1;
    for (int i = 0; i < m; i++) {
        const int v = xp->perm[p + i];
        order[i] = v;
        keys[v] = scaled_key(xp, v) - xp->pi[v];
    }
    // Example: keys 3, 1, 2 for nodes a, b, c give the list b, c, a at entries 0, 1, 2, linked
    // onward to the sentinel at 3.
    KSutil_sort_perm_by_double(order, keys, m);
    for (int i = 0; i < m; i++) {
        const int v = order[i];
        // The last real entry's next is m, the sentinel; the first entry's prev is -1.
        xp->list[i] = {keys[v], i + 1, i - 1, v};
        xp->where[v] = i;
    }
    xp->list[m] = {KS_XPRICE_SENTINEL, -1, m - 1, -1};
    xp->head = 0;
    KSutil_free_bytes(order);
    KSutil_free_bytes(keys);
    return 0;
}

int xprice_node(xprice *xp, int *buf, int *count, int i)
{
    const int u = xp->perm[i];
    *count = 0;
    // An unlisted u means the list was built from a later position; it is rebuilt from i with the
    // stored duals.
    if (xp->where[u] < 0 && xprice_reset(xp->pi, xp, 1, i)) return 1;

    const int e = xp->where[u];
    xprice_entry *list = xp->list;
    // u is unlinked; the sentinel always follows, so list[e].next is a valid entry.
    if (list[e].prev >= 0) list[list[e].prev].next = list[e].next;
    else xp->head = list[e].next;
    list[list[e].next].prev = list[e].prev;
    xp->where[u] = -1;

    const double threshold = scaled_key(xp, u) + xp->pi[u];
    // Keys ascend along the links, so the scan stops at the first key at or above the threshold,
    // or at the sentinel.
    for (int f = xp->head; list[f].node >= 0 && list[f].key < threshold; f = list[f].next) buf[(*count)++] = list[f].node;
    return 0;
}
