// Greedy and Quick-Boruvka tours from candidate edges, completed by nearest-unmarked scans.

#include "solver/tours/junk/candidate_tours.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/edge_list.h"
#include "solver/base/util/sort.h"

namespace {

struct fragments {
    char *degree;              /* tour edges at each node, 0..2 */
    int *tail;                 /* for a path end, the other end of its path; -1 without edges */
    char *marks;               /* nodes the nearest-unmarked scans pass over */
    int *tour;                 /* the tour edges so far, as pairs (n of them at the end) */
    int ecount;                /* edges in tour */
    double len;                /* their total length */
};

int fragments_init(fragments *f, int ncount)
{
    f->degree = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    f->tail = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    f->marks = static_cast<char *>(KSutil_alloc_bytes(ncount * sizeof(char)));
    f->tour = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(ncount) * sizeof(int)));
    f->ecount = 0;
    f->len = 0.0;
    if (f->degree == nullptr || f->tail == nullptr || f->marks == nullptr || f->tour == nullptr) return 1;
    for (int i = 0; i < ncount; i++) {
        f->degree[i] = 0;
        f->tail[i] = -1;
        f->marks[i] = 0;
    }
    return 0;
}

void fragments_free(fragments *f)
{
    if (f->degree != nullptr) KSutil_free_bytes(f->degree);
    if (f->tail != nullptr) KSutil_free_bytes(f->tail);
    if (f->marks != nullptr) KSutil_free_bytes(f->marks);
    if (f->tour != nullptr) KSutil_free_bytes(f->tour);
    f->degree = nullptr;
    f->tail = nullptr;
    f->marks = nullptr;
    f->tour = nullptr;
}

// Edge (a, b) may join two paths: both ends free, distinct, and not the two ends of one path.
bool feasible(const fragments *f, int a, int b)
{
    return a != b && f->degree[a] < 2 && f->degree[b] < 2 && f->tail[a] != b;
}

// Adds edge (a, b) and joins the two paths: their outer ends learn each other.
void add_edge(fragments *f, int a, int b, datagroup *dat)
{
    const int end_a = (f->tail[a] == -1) ? a : f->tail[a];
    const int end_b = (f->tail[b] == -1) ? b : f->tail[b];
    f->tail[end_a] = end_b;
    f->tail[end_b] = end_a;
    f->degree[a]++;
    f->degree[b]++;
    f->tour[2 * f->ecount] = a;
    f->tour[2 * f->ecount + 1] = b;
    f->ecount++;
    f->len += KSutil_dat_edgelen(a, b, dat);
}

// The candidate indices, shortest first. Returns null when memory runs out.
int *sorted_candidates(int ecount, const int *elist, datagroup *dat)
{
    int *len = static_cast<int *>(KSutil_alloc_bytes((ecount > 0 ? ecount : 1) * sizeof(int)));
    int *perm = static_cast<int *>(KSutil_alloc_bytes((ecount > 0 ? ecount : 1) * sizeof(int)));
    if (len == nullptr || perm == nullptr) {
        if (len != nullptr) KSutil_free_bytes(len);
        if (perm != nullptr) KSutil_free_bytes(perm);
        return nullptr;
    }
    for (int e = 0; e < ecount; e++) {
        len[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], dat);
        perm[e] = e;
    }
    KSutil_sort_perm_by_int(perm, len, ecount);
    KSutil_free_bytes(len);
    return perm;
}

// Joins the two path ends (the first two nodes of degree 1) and, with outcycle, turns the
// n edges into a node order. Returns 0 or 1.
int close_tour(fragments *f, int ncount, datagroup *dat)
{
    int first = -1;
    int second = -1;
    for (int i = 0; i < ncount && second == -1; i++) {
        if (f->degree[i] != 1) continue;
        if (first == -1) first = i;
        else second = i;
    }
    if (second == -1 || f->ecount != ncount - 1) {
        fprintf(stderr, "ERROR: greedy tour is not a tour\n");
        return 1;
    }
    f->tour[2 * f->ecount] = first;
    f->tour[2 * f->ecount + 1] = second;
    f->ecount++;
    f->len += KSutil_dat_edgelen(first, second, dat);
    return 0;
}

int to_cycle(fragments *f, int ncount, int *outcycle)
{
    if (outcycle == nullptr) return 0;
    int yes = 0;
    if (KSutil_edge_to_cycle(ncount, f->tour, &yes, outcycle)) {
        fprintf(stderr, "KSutil_edge_to_cycle failed\n");
        return 1;
    }
    if (!yes) {
        fprintf(stderr, "ERROR: greedy tour is not a tour\n");
        return 1;
    }
    return 0;
}

}  // namespace

int candidate_greedy_tour(const candidate_tour_kind *kind, int ncount, datagroup *dat, int *outcycle, double *val,
                          int ecount, const int *elist, int silent)
{
    int rc = 0;
    fragments f;
    int *perm = nullptr;

    *val = 0.0;
    if (fragments_init(&f, ncount)) {
        rc = 1;
        goto CLEANUP;
    }
    perm = sorted_candidates(ecount, elist, dat);
    if (perm == nullptr) {
        fprintf(stderr, "%s", kind->oom_message);
        rc = 1;
        goto CLEANUP;
    }

    for (int e = 0; e < ecount && f.ecount < ncount - 1; e++) {
        const int a = elist[2 * perm[e]];
        const int b = elist[2 * perm[e] + 1];
        if (feasible(&f, a, b)) add_edge(&f, a, b, dat);
    }

    if (f.ecount < ncount - 1) {
        // One path grows from the first free node; the other end of the growing path is
        // marked so that no scan can close it into a cycle.
        int k = 0;
        for (int i = 0; i < ncount; i++)
            if (f.degree[i] == 2) f.marks[i] = 1;
        while (f.degree[k] == 2) k++;
        if (f.tail[k] != -1) f.marks[f.tail[k]] = 1;
        while (f.ecount < ncount - 1) {
            f.marks[k] = 1;
            const int e = kind->nearest_unmarked(kind->ctx, ncount, k, f.marks);
            const bool e_was_end = f.degree[e] >= 1;
            const int h = f.tail[e];
            if (e_was_end) f.marks[e] = 1;
            add_edge(&f, k, e, dat);
            k = e_was_end ? h : e;
        }
    }

    rc = close_tour(&f, ncount, dat);
    if (rc) goto CLEANUP;
    *val = f.len;
    if (!silent) {
        printf("Length of Greedy Tour: %.2f\n", f.len);
        fflush(stdout);
    }
    rc = to_cycle(&f, ncount, outcycle);

CLEANUP:
    if (perm != nullptr) KSutil_free_bytes(perm);
    fragments_free(&f);
    return rc;
}

int candidate_qboruvka_tour(const candidate_tour_kind *kind, int ncount, datagroup *dat, int *outcycle,
                            double *val, int ecount, const int *elist)
{
    int rc = 0;
    fragments f;
    int *perm = nullptr;
    int *first = nullptr;      /* node i's candidates are nbr[first[i] .. first[i + 1] - 1] */
    int *cursor = nullptr;     /* node i's first candidate that may still be feasible */
    int *nbr = nullptr;

    *val = 0.0;
    if (fragments_init(&f, ncount)) {
        rc = 1;
        goto CLEANUP;
    }
    perm = sorted_candidates(ecount, elist, dat);
    first = static_cast<int *>(KSutil_alloc_bytes((static_cast<size_t>(ncount) + 1) * sizeof(int)));
    cursor = static_cast<int *>(KSutil_alloc_bytes(ncount * sizeof(int)));
    nbr = static_cast<int *>(KSutil_alloc_bytes((2 * static_cast<size_t>(ecount) + 1) * sizeof(int)));
    if (perm == nullptr || first == nullptr || cursor == nullptr || nbr == nullptr) {
        fprintf(stderr, "%s", kind->oom_message);
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i <= ncount; i++) first[i] = 0;
    for (int e = 0; e < ecount; e++) {
        first[elist[2 * e] + 1]++;
        first[elist[2 * e + 1] + 1]++;
    }
    for (int i = 0; i < ncount; i++) {
        first[i + 1] += first[i];
        cursor[i] = first[i];
    }
    for (int e = 0; e < ecount; e++) {
        const int a = elist[2 * perm[e]];
        const int b = elist[2 * perm[e] + 1];
        nbr[cursor[a]++] = b;
        nbr[cursor[b]++] = a;
    }
    for (int i = 0; i < ncount; i++) cursor[i] = first[i];

    while (f.ecount < ncount - 1) {
        for (int i = 0; i < ncount && f.ecount < ncount - 1; i++) {
            if (f.degree[i] == 2) continue;
            // A candidate that is infeasible now stays so while i is a path end: its degree
            // only grows, and i's other end stays in i's path.
            while (cursor[i] < first[i + 1] && !feasible(&f, i, nbr[cursor[i]])) cursor[i]++;
            int g;
            if (cursor[i] < first[i + 1]) {
                g = nbr[cursor[i]];
            } else {
                const int other = f.tail[i];
                if (other != -1) f.marks[other] = 1;
                g = kind->nearest_unmarked(kind->ctx, ncount, i, f.marks);
                // Only nodes of degree 2 stay marked, and a path end has degree 1 at most.
                if (other != -1) f.marks[other] = 0;
            }
            if (f.degree[i] >= 1) f.marks[i] = 1;
            if (f.degree[g] >= 1) f.marks[g] = 1;
            add_edge(&f, i, g, dat);
            if (f.ecount % 10000 == 9999) {
                printf(".");
                fflush(stdout);
            }
        }
    }

    rc = close_tour(&f, ncount, dat);
    if (rc) goto CLEANUP;
    *val = f.len;
    if (ncount > 9999) printf("\n");
    printf("Length of Quick-Boruvka Tour: %.2f\n", f.len);
    rc = to_cycle(&f, ncount, outcycle);

CLEANUP:
    if (perm != nullptr) KSutil_free_bytes(perm);
    if (first != nullptr) KSutil_free_bytes(first);
    if (cursor != nullptr) KSutil_free_bytes(cursor);
    if (nbr != nullptr) KSutil_free_bytes(nbr);
    fragments_free(&f);
    return rc;
}
