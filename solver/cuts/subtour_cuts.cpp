/*
 * Finds subtour cuts x(delta(S)) >= 2 in an LP support in three ways: from connected components,
 * from path segments found by KScut_linsub, and from the sets KScut_violated_cuts reports. The two
 * searches hand each set to add_segment or add_exact, which build the cut and prepend it to a
 * subtour_collector started on the caller's list. The list and count are copied back from the
 * collector even after a failure.
 */
#include "solver/cuts/subtour_cuts.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/connect_components.h"
#include "solver/cuts/linsub.h"
#include "solver/cuts/violated_cuts.h"

namespace {

// The searches report only sets whose cut value is below this, which is just under 2.
const double kSubtourCutoff = 1.9999;
// Beyond this a reported set is not violated at all; rounding in the searches can bring one.
const double kSubtourRhs = 2.0;
// An edge at least this high counts as one when choosing segment ends.
const double kOneEdge = 0.999999;

// Callback data of add_segment and add_exact.
struct subtour_collector {
    int ncount;                /* node count */
    int count;                 /* cuts made so far */
    lpcut_in *list;            /* head of the cut list; new cuts go in front */
};

void prepend(subtour_collector *col, lpcut_in *c)
{
    c->next = col->list;
    col->list = c;
    col->count++;
}

int add_segment(double value, int a, int b, void *data)
{
    subtour_collector *col = static_cast<subtour_collector *>(data);
    // A value above 2 is logged and dropped, and the callback still returns 0.
    if (value > kSubtourRhs) {
        printf("Warning: Cut of value %f in add_segment\n", value);
        fflush(stdout);
        return 0;
    }
    lpcut_in *c = nullptr;
    if (KStsp_segment_to_subtour(&c, a, b, col->ncount)) {
        fprintf(stderr, "KStsp_segment_to_subtour failed\n");
        return 1;
    }
    prepend(col, c);
    return 0;
}

int add_exact(double value, int count, int *nodes, void *data)
{
    subtour_collector *col = static_cast<subtour_collector *>(data);
    // A set of all ncount nodes has no boundary, so it gives no cut.
    if (count >= col->ncount) return 0;
    if (value > kSubtourRhs) {
        printf("Warning: Cut of value %f in add_exact\n", value);
        fflush(stdout);
        return 0;
    }
    lpcut_in *c = nullptr;
    if (KStsp_array_to_subtour(&c, nodes, count, col->ncount)) {
        fprintf(stderr, "KStsp_array_to_subtour failed\n");
        return 1;
    }
    prepend(col, c);
    return 0;
}

}  // namespace

int KStsp_connect_cuts(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x)
{
    int rc = 0;
    int ncomp = 0;
    int *compscount = nullptr, *comps = nullptr;

    *cutcount = 0;
    if (KScut_connect_components(ncount, ecount, elist, x, &ncomp, &compscount, &comps)) {
        fprintf(stderr, "KScut_connect_components failed\n");
        return 1;
    }
    // comps holds the components back to back, compscount[k] nodes each, and start tracks the
    // offset. For example, sizes 4, 2 and 5 give cuts on comps[0..3] and comps[4..5]. The last
    // component gets no cut, and one component gives no cut at all.
    if (ncomp >= 2) {
        int start = 0;
        for (int k = 0; k < ncomp - 1; k++) {
            lpcut_in *c = nullptr;
            if (KStsp_array_to_subtour(&c, comps + start, compscount[k], ncount)) {
                fprintf(stderr, "KStsp_array_to_subtour failed\n");
                rc = 1;
                // Cuts prepended before the failure stay in *cuts and are counted in *cutcount.
                goto CLEANUP;
            }
            c->next = *cuts;
            *cuts = c;
            (*cutcount)++;
            start += compscount[k];
        }
    }

CLEANUP:
    KSutil_free_if(compscount);
    KSutil_free_if(comps);
    return rc;
}

int KStsp_segment_cuts(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x)
{
    int rc = 0;
    subtour_collector col = {ncount, 0, *cuts};
    int *endmark = nullptr;

    *cutcount = 0;
    // The allocation is at least one int, so a node count of zero still gets a buffer.
    endmark = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount > 0 ? ncount : 1) * sizeof(int)));
    if (endmark == nullptr) {
        fprintf(stderr, "Out of memory in KStsp_segment_cuts\n");
        return 1;
    }
    for (int i = 0; i < ncount; i++) endmark[i] = 0;
    // endmark first counts the edges at value one on each node. A count of exactly 2 becomes 0
    // below, and any other count becomes START|END.
    for (int e = 0; e < ecount; e++)
        if (x[e] >= kOneEdge) {
            endmark[elist[2 * e]]++;
            endmark[elist[2 * e + 1]]++;
        }
    // A node inside a path of ones neither starts nor ends a segment worth reporting.
    for (int i = 0; i < ncount; i++)
        endmark[i] = endmark[i] == 2 ? 0 : (KScut_LINSUB_START | KScut_LINSUB_END);

    rc = KScut_linsub(ncount, ecount, endmark, elist, x, kSubtourCutoff, &col, add_segment);
    if (rc) fprintf(stderr, "KScut_linsub failed\n");
    // Any nonzero result is reduced to 1, and the cuts built so far are still handed back.
    rc = rc ? 1 : 0;

    *cutcount = col.count;
    *cuts = col.list;
    KSutil_free_bytes(endmark);
    return rc;
}

int KStsp_exact_subtours(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist,
                         const double *x)
{
    *cutcount = 0;
    int rc = KStsp_connect_cuts(cuts, cutcount, ncount, ecount, elist, x);
    if (rc) {
        fprintf(stderr, "KStsp_connect_cuts failed\n");
        return rc;
    }
    // The violated-set search runs only when the component cuts found nothing, so *cutcount is 0
    // here, which matches col.count's start.
    if (*cutcount > 0) return 0;

    subtour_collector col = {ncount, 0, *cuts};
    rc = KScut_violated_cuts(ncount, ecount, elist, x, kSubtourCutoff, add_exact, &col);
    if (rc) fprintf(stderr, "KScut_violated_cuts failed\n");
    *cutcount = col.count;
    *cuts = col.list;
    return rc;
}
