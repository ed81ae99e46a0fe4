// Cuts of the tiny LP as rows: checks of their shape and the crossing counts.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/localcuts/tinylp.h"

namespace {

// A node is marked when its stamp equals the current marker, so raising marker unmarks every node
// at once without a clearing pass.
void mark(tinylp *t, int v) { t->nodes[v].stamp = t->marker; }

bool marked(const tinylp *t, int v) { return t->nodes[v].stamp == t->marker; }

// Adds 1 to the count of every edge at v that leaves the marked set.
void count_leaving(tinylp *t, int v, int *head)
{
    const tinynode *nv = &t->nodes[v];
    for (int k = 0; k < nv->degree; k++) {
        if (marked(t, nv->adj[k].other)) continue;
        tinyedge *e = &t->edges[nv->adj[k].edge];
        // A count of 0 means the edge is not yet on the list. This relies on every count resting
        // at 0 between cut builds.
        if (e->count == 0) {
            e->link = *head;
            *head = nv->adj[k].edge;
        }
        e->count++;
    }
}

}  // namespace

// Marks the handle under one marker and counts its boundary edges. Each tooth then gets a fresh
// marker, so only that tooth's two nodes count as inside. For a tooth {a,b} with a in the handle
// and b outside it, edge ab gets 1 (it crosses the handle but not the tooth). An edge from a to a
// node c outside both gets 2 (it crosses both).
int tinycut_crossings(tinylp *t, const tinycut *c)
{
    int head = -1;
    t->marker++;
    for (int k = 0; k < c->handlesize; k++) mark(t, c->handle[k]);
    for (int k = 0; k < c->handlesize; k++) count_leaving(t, c->handle[k], &head);
    for (int i = 0; i < c->nteeth; i++) {
        t->marker++;
        mark(t, c->teeth[2 * i]);
        mark(t, c->teeth[2 * i + 1]);
        count_leaving(t, c->teeth[2 * i], &head);
        count_leaving(t, c->teeth[2 * i + 1], &head);
    }
    return head;
}

// Drops malformed cuts by returning 0 with *added left at 0. A handle needs at least 3 nodes. A
// blossom needs an odd number of teeth, at least 3, with no tooth whose two ends both appeared in
// earlier teeth, and exactly one end of each tooth in the handle. It returns 1 only when
// allocation or adding the row fails.
int add_tinycut(tinylp *t, const tinycut *c, int *added)
{
    int rc = 0;
    int *ind = nullptr;
    double *val = nullptr;
    int nz = 0;
    int head = -1;
    double rhs = 0.0;
    const char sense = 'G';
    const int beg = 0;

    *added = 0;
    if (c->handlesize < 3) {
        fprintf(stderr, "TT Warning: Handle with less than 3 nodes\n");
        fprintf(stderr, "TT HANDLE: ");
        for (int k = 0; k < c->handlesize; k++) printf("%d ", c->handle[k]);
        printf("  Depot = %d  ", t->depot);
        if (c->nteeth > 0)
            printf(" Nteeth = %d\n", c->nteeth);
        else
            printf("\n");
        fflush(stdout);
        return 0;
    }
    if (c->nteeth > 0) {
        if (c->nteeth % 2 == 0) {
            fprintf(stderr, "TT Warning: Even number of teeth\n");
            return 0;
        }
        // A single tooth is dropped without a warning.
        if (c->nteeth == 1) return 0;
        t->marker++;
        for (int i = 0; i < c->nteeth; i++) {
            const int a = c->teeth[2 * i];
            const int b = c->teeth[2 * i + 1];
            // Both ends already marked by earlier teeth drops the cut silently.
            if (marked(t, a) && marked(t, b)) return 0;
            mark(t, a);
            mark(t, b);
        }
        // A fresh marker, so only the handle's nodes are marked for the inside-count test.
        t->marker++;
        for (int k = 0; k < c->handlesize; k++) mark(t, c->handle[k]);
        for (int i = 0; i < c->nteeth; i++) {
            const int inside = marked(t, c->teeth[2 * i]) + marked(t, c->teeth[2 * i + 1]);
            if (inside == 0) {
                fprintf(stderr, "TT Warning: Tooth outside of Handle\n");
                return 0;
            }
            if (inside == 2) {
                fprintf(stderr, "TT Warning: Tooth inside of Handle\n");
                return 0;
            }
        }
    }

    head = tinycut_crossings(t, c);
    for (int e = head; e != -1; e = t->edges[e].link) nz++;
    ind = static_cast<int *>(KSutil_alloc_bytes((nz > 0 ? nz : 1) * sizeof(int)));
    val = static_cast<double *>(KSutil_alloc_bytes((nz > 0 ? nz : 1) * sizeof(double)));
    if (ind == nullptr || val == nullptr) {
        fprintf(stderr, "out of memory in add_tinycut\n");
        rc = 1;
    }
    nz = 0;
    // Counts are put back to 0 on every path, including after a failed allocation, which keeps the
    // rest-at-0 rule for the next cut.
    for (int e = head; e != -1; e = t->edges[e].link) {
        if (rc == 0) {
            ind[nz] = e;
            val[nz] = t->edges[e].count;
            nz++;
        }
        t->edges[e].count = 0;
    }
    if (rc) goto CLEANUP;
    // For example, 3 teeth give a right-hand side of 10; a subtour row has 2.
    rhs = c->nteeth > 0 ? 3.0 * c->nteeth + 1.0 : 2.0;
    if (KSlp_addrows(t->lp, 1, nz, &rhs, &sense, &beg, ind, val)) {
        fprintf(stderr, "KSlp_addrows failed\n");
        rc = 1;
        goto CLEANUP;
    }
    *added = 1;

CLEANUP:
    if (ind != nullptr) KSutil_free_bytes(ind);
    if (val != nullptr) KSutil_free_bytes(val);
    return rc;
}

// Pops every cell of the list. After the first failure the remaining cells are still popped and
// freed but are no longer offered. Without a depot, a handle larger than ncount/2 is skipped: with
// ncount 9, a handle of 5 nodes is skipped and one of 4 is kept. Room in t->cuts is reserved
// before the row is added, so row order and the order of t->cuts stay aligned.
int add_tinycut_list(tinylp *t, int *count)
{
    int rc = 0;
    *count = 0;
    while (t->comp.list != nullptr) {
        tinycut *c = t->comp.list;
        t->comp.list = c->next;
        c->next = nullptr;
        int added = 0;
        if (rc == 0 && !(t->depot == -1 && c->handlesize > t->ncount / 2)) {
            // Room first, so that every row in the LP has its cut.
            if (t->cutcount + 1 > t->cutspace &&
                KSutil_reallocrus_scale(&t->cuts, &t->cutspace, t->cutcount + 1, 1.3, sizeof(tinycut))) {
                fprintf(stderr, "KSutil_reallocrus_scale failed\n");
                rc = 1;
            } else if (add_tinycut(t, c, &added)) {
                fprintf(stderr, "add_tinycut failed\n");
                rc = 1;
            }
        }
        if (added) {
            // The copy takes over the handle and teeth arrays, so only the cell itself is freed.
            t->cuts[t->cutcount++] = *c;
            (*count)++;
            KSutil_free_bytes(c);
        } else {
            free_tinycut_list(&c);
        }
    }
    return rc;
}
