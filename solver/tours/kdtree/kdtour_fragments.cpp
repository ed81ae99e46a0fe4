/*
 * Shared machinery for tours that grow disjoint paths. Init picks the caller's tree or builds a
 * local one and sets every point to degree 0 with no tail. Callers add edges through the header's
 * inline helpers until n - 1 edges form one path. Close joins the path's two degree-1 ends and
 * turns the edges into a cycle. Free undoes the tree removals or releases the local tree, and
 * callers reach it after init even when init fails.
 */
#include "solver/tours/kdtree/kdtour_fragments.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/edge_list.h"

void kdtour_progress_dot(int ecount)
{
    // ecount % 10000 equals 9999 once in every ten thousand edges.
    if (ecount % 10000 == 9999) {
        printf(".");
        fflush(stdout);
    }
}

int kdtour_fragments_init(kdtour_fragments *f, KSkdtree *kt, int ncount, datagroup *dat, random_state *rstate)
{
    f->kt = kt;
    f->dat = dat;
    f->degree = nullptr;
    f->tail = nullptr;
    f->elist = nullptr;
    f->ecount = 0;
    f->len = 0.0;
    if (kt == nullptr) {
        if (KSkdtree_build(&f->local, ncount, dat, nullptr, rstate)) {
            fprintf(stderr, "Unable to build KSkdtree\n");
            return 1;
        }
        // kt then points into f itself, so f must stay where it is while in use.
        f->kt = &f->local;
    }
    f->degree = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    f->tail = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    // n - 1 fragment edges and the closing one.
    f->elist = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(ncount) * sizeof(int)));
    // The arrays already allocated are left for free to release.
    if (f->degree == nullptr || f->tail == nullptr || f->elist == nullptr) return 1;
    for (int i = 0; i < ncount; i++) {
        f->degree[i] = 0;
        f->tail[i] = -1;
    }
    return 0;
}

int kdtour_fragments_close(kdtour_fragments *f, int ncount, int *outcycle, const char *name)
{
    int first = -1;
    int second = -1;
    // With n - 1 edges forming one path there are exactly two degree-1 points; for the path
    // 0-2-1-3 the degrees are 1, 2, 2, 1, so first is 0 and second is 3.
    for (int i = 0; i < ncount && second == -1; i++) {
        if (f->degree[i] != 1) continue;
        if (first == -1) {
            first = i;
        } else {
            second = i;
        }
    }
    // A single point has no degree-1 ends, and a stalled run leaves fewer than n - 1 edges.
    if (second == -1 || f->ecount != ncount - 1) {
        // Only a single point (or a broken run) leaves no two path ends to join.
        fprintf(stderr, "ERROR: %s tour is not a tour\n", name);
        return 1;
    }
    f->elist[2 * f->ecount] = first;
    f->elist[2 * f->ecount + 1] = second;
    f->ecount++;
    f->len += KSutil_dat_edgelen(first, second, f->dat);
    f->degree[first]++;
    f->degree[second]++;
    // The ends now have degree 2, so the tree again holds exactly the points below degree 2.
    KSkdtree_remove_point(f->kt, first);
    KSkdtree_remove_point(f->kt, second);

    if (outcycle != nullptr) {
        int yes = 0;
        // yes tells whether the n edges form one cycle.
        if (KSutil_edge_to_cycle(ncount, f->elist, &yes, outcycle)) {
            fprintf(stderr, "KSutil_edge_to_cycle failed\n");
            return 1;
        }
        if (!yes) {
            fprintf(stderr, "ERROR: %s tour is not a tour\n", name);
            return 1;
        }
    }
    return 0;
}

void kdtour_fragments_free(kdtour_fragments *f, KSkdtree *caller_tree, int ncount)
{
    if (f->kt != nullptr) {
        // A caller's tree gets every point put back; the local tree is released.
        if (caller_tree != nullptr) {
            KSkdtree_restore_all(caller_tree, ncount);
        } else {
            KSkdtree_release(&f->local);
        }
        f->kt = nullptr;
    }
    if (f->degree != nullptr) KSutil_free_bytes(f->degree);
    if (f->tail != nullptr) KSutil_free_bytes(f->tail);
    if (f->elist != nullptr) KSutil_free_bytes(f->elist);
    f->degree = nullptr;
    f->tail = nullptr;
    f->elist = nullptr;
}
