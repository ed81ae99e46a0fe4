// The local-cut driver: shrinking, chunk finding, separation and lifting glued together, and
// the lifted inequalities built into cut records over the LP graph.

#include "solver/cuts/localcuts/local_cuts.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/shrink.h"

namespace {

// Bits 6 and 7 of flags give nolift. Value 0 lifts faults into cuts, and any other value only
// reports them. Value 2 also prints the chunk and fault, and 3 adds the tight tours. For example,
// flags 0xC0 gives 3.
constexpr int NOLIFT_SHIFT = 6;
// Parameters passed to KScut_SRK_pr_heavy_edge in shrink_ones.
constexpr double HEAVY_EPS = 0.001;
constexpr double HEAVY_BOUND = 2.0;

// State shared by the lifting callbacks: current is the cut between begin and finish or abandon,
// cuts is the head of the output list, and cutcount is the caller's counter.
struct localcut_collector {
    shrink_expansion expansion;
    lpcut_in **cuts;
    lpcut_in *current;
    int *cutcount;
};

struct fault_data {
    localcut_collector *collector;
    KSchunk_lift_timing *lift_timing;
    int nolift;
};

struct chunk_data {
    fault_data fault;
    KSchunk_separate_timing *separate_timing;
};

// finished counts cuts finished while one fault is lifted; it decides whether separation of the
// chunk stops.
struct lift_data {
    localcut_collector *collector;
    int finished;
};

// Shrinks the LP graph before chunk finding. It writes the shrunk node and edge counts, edge list
// and x, and in exp the expansion that localcut_add_clique uses later. The shrink graph is
// released on every path after it is built; the caller frees *selist and *sx.
int shrink_ones(int ncount, int ecount, const int *elist, const double *x, int *sncount, int *secount,
                int **selist, double **sx, shrink_expansion *exp)
{
    shrink_graph G;
    KScut_SRK_graph_zero(&G);
    if (KScut_SRK_buildgraph(&G, ncount, ecount, elist, x)) {
        fprintf(stderr, "buildgraph failed in shrink_ones\n");
        return 1;
    }
    KScut_SRK_next_marker(&G);
    if (KScut_SRK_defluff(&G)) {
        fprintf(stderr, "KScut_SRK_defluff failed in shrink_ones\n");
        KScut_SRK_graph_release(&G);
        return 1;
    }
    int n = 0;
    KScut_SRK_merge_one_paths(&G, &n, 0);
    KScut_SRK_pr_heavy_edge(&G, nullptr, nullptr, HEAVY_EPS, HEAVY_BOUND, 0);
    const int rc = grab_edges(&G, sncount, secount, selist, sx, exp);
    KScut_SRK_graph_release(&G);
    if (rc) {
        fprintf(stderr, "grab edges failed in shrink_ones\n");
        return 1;
    }
    return 0;
}

void drop_current(localcut_collector *col)
{
    if (col->current == nullptr) return;
    KStsp_release_lpcut_in(col->current);
    KSutil_free_bytes(col->current);
    col->current = nullptr;
}

// Starts a cut with room for 5 cliques; on allocation failure it returns -1 and leaves current as
// it was.
int localcut_begin_cut(void *u)
{
    localcut_collector *col = static_cast<lift_data *>(u)->collector;
    lpcut_in *c = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    if (c == nullptr) return -1;
    KStsp_clear_lpcut_in(c);
    c->cliques = static_cast<lpclique *>(KSutil_alloc_bytes(5 * sizeof(lpclique)));
    if (c->cliques == nullptr) {
        KSutil_free_bytes(c);
        return -1;
    }
    col->current = c;
    return 0;
}

int localcut_abandon_cut(void *u)
{
    drop_current(static_cast<lift_data *>(u)->collector);
    return 0;
}

// Expands the shrunk nodes through the collector's expansion and appends them as one more clique.
// Any failure drops the whole current cut, so a later finish_cut finds no cut and returns -1.
int localcut_add_clique(int *nodes, int count, void *u)
{
    localcut_collector *col = static_cast<lift_data *>(u)->collector;
    lpcut_in *c = col->current;
    if (c == nullptr) {
        fprintf(stderr, "Trying to add to nonexistent clique\n");
        return -1;
    }
    int *expanded = nullptr, ecount = 0;
    int rc = KScut_SRK_expand(&col->expansion, nodes, count, &expanded, &ecount);
    if (rc) {
        fprintf(stderr, "KScut_SRK_expand failed\n");
        drop_current(col);
        return rc;
    }
    rc = KSutil_reallocrus_count(&c->cliques, c->cliquecount + 1, sizeof(lpclique));
    if (rc) {
        fprintf(stderr, "couldn't realloc cliques\n");
    } else {
        KStsp_clear_lpclique(&c->cliques[c->cliquecount]);
        rc = KStsp_array_to_lpclique(expanded, ecount, &c->cliques[c->cliquecount]);
        if (rc)
            fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        else
            c->cliquecount++;
    }
    KSutil_free_if(expanded);
    if (rc) drop_current(col);
    return rc;
}

// Completes the current cut as a 'G' inequality with the lift's rhs and builds its skeleton over
// the expanded node count. It then pushes the cut onto the head of *cuts and sets *enough to 1.
int localcut_finish_cut(int rhs, int *enough, void *u)
{
    lift_data *ld = static_cast<lift_data *>(u);
    localcut_collector *col = ld->collector;
    lpcut_in *c = col->current;
    if (c == nullptr) return -1;
    c->rhs = rhs;
    c->sense = 'G';
    c->branch = 0;
    const int rc = KStsp_construct_skeleton(c, KScut_SRK_expand_size(&col->expansion));
    if (rc) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        return rc;
    }
    c->next = *col->cuts;
    *col->cuts = c;
    col->current = nullptr;
    (*col->cutcount)++;
    ld->finished++;
    *enough = 1;
    return 0;
}

// Lifts one fault through the four cut callbacks. stop becomes 1 once at least one cut is
// finished, which ends separation of this chunk; otherwise separation relaxes a row and goes on.
int localcut_lift_fault(KSchunk_graph *c, KSchunk_fault *f, int *stop, void *u)
{
    fault_data *fd = static_cast<fault_data *>(u);
    lift_data ld = {fd->collector, 0};
    KSchunk_lift_callbacks cb = {localcut_begin_cut, localcut_add_clique, localcut_abandon_cut,
                                 localcut_finish_cut, &ld};
    const int rc = KSchunk_lift(c, f, fd->lift_timing, &cb);
    if (rc) return rc;
    *stop = ld.finished > 0 ? 1 : 0;
    return 0;
}

// Used when nolift is not 0: no cut is made and stop is always 1. For nolift 2 or 3 it prints each
// edge's end nodes, weight and fixed value, then the inner flags and the fault as coef <= rhs.
// Next come the tight tours (3) or a 0 (2), and last viol = coef·weight - rhs.
int localcut_dump_fault(KSchunk_graph *c, KSchunk_fault *f, int *stop, void *u)
{
    fault_data *fd = static_cast<fault_data *>(u);
    *stop = 1;
    KSutil_stopwatch_begin(&fd->lift_timing->all);
    KSutil_stopwatch_end(&fd->lift_timing->all, 0);
    if (fd->nolift == 2 || fd->nolift == 3) {
        printf("faulty chunk\n");
        printf("%d %d\n", c->ncount, c->ecount);
        for (int e = 0; e < c->ecount; e++)
            printf("%d %d %.16f %d\n", c->end0[e], c->end1[e], c->weight[e], c->fixed[e]);
        for (int i = 0; i < c->ncount; i++) printf(i ? " %d" : "%d", c->inner[i]);
        printf("\n");
        for (int e = 0; e < c->ecount; e++) printf("%d ", f->c.coef[e]);
        printf("<= %d\n", f->c.rhs);
        if (fd->nolift == 3) {
            printf("%d\n", f->ntight);
            for (int t = 0; t < f->ntight; t++) {
                for (int e = 0; e < c->ecount; e++) printf("%d ", f->tight[t * c->ecount + e]);
                printf("\n");
            }
        } else {
            printf("0\n");
        }
        double viol = 0.0;
        for (int e = 0; e < c->ecount; e++) viol += f->c.coef[e] * c->weight[e];
        printf("viol %.6f\n", viol - f->c.rhs);
        fflush(stdout);
    }
    return 0;
}

// Separates each chunk the finder hands over, lifting or dumping its faults as nolift selects;
// *out is always 0.
int localcut_chunk_callback(KSchunk_graph *c, int *out, void *u)
{
    chunk_data *cd = static_cast<chunk_data *>(u);
    KSchunk_fault_callback fcb = {cd->fault.nolift == 0 ? localcut_lift_fault : localcut_dump_fault, &cd->fault};
    const int rc = KSchunk_separate_chunk(c, cd->separate_timing, &fcb);
    *out = 0;
    return rc;
}

} // namespace

// Shrinks the LP graph unless flags bit 32 is set, then runs the chunk finder on the result. Each
// chunk is separated and its faults are lifted into cuts, collected in *cuts with the count in
// *cutcount. timing->localcuts covers the whole call, and temporary state is freed on every path.
int KSchunk_run_local_cuts(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist,
                           const double *x, double chunk_threshold, int flags, KSchunk_timing *timing, int silent,
                           random_state *rstate)
{
    KSutil_stopwatch_begin(&timing->localcuts);
    const int nolift = (flags >> NOLIFT_SHIFT) & 3;
    if (nolift != 0) {
        printf("WARNING: nolift %d is turned on.  Will not lift faults\n", nolift);
        fflush(stdout);
    }
    localcut_collector col;
    KScut_SRK_expand_init(&col.expansion);
    col.cuts = cuts;
    col.current = nullptr;
    col.cutcount = cutcount;
    *cutcount = 0;
    // Bits 8-15 and 16-23 of flags; for flags 0x140C00, chunk is 12 and sphere is 20.
    const unsigned chunk = (flags >> 8) & 0xff, sphere = (flags >> 16) & 0xff;
    if (!silent) {
        printf("localcuts");
        if (flags & 32) printf(" noshrink");
        if (flags & 16) printf(" uncivilized");
        if (flags & 1)
            printf(" dummy(%ud/%ud)", sphere, chunk);
        else if (flags & 2)
            printf(" permuted spheres(%ud/%ud)", sphere, chunk);
        else if (flags & 4)
            printf(" weighted spheres(%ud/%ud)", sphere, chunk);
        else if (flags & 8)
            printf(" spheres(%ud/%ud)", sphere, chunk);
        else
            printf(" classes(%ud)", chunk);
        printf("...");
        fflush(stdout);
    }

    int sn = ncount, sm = ecount, rc = 0;
    int *selist = nullptr;
    double *sx = nullptr;
    const int *use_elist = elist;
    const double *use_x = x;
    KSutil_stopwatch_begin(&timing->find_shrink);
    // With noshrink, the original edge list and x are used, with an expansion that
    // KScut_SRK_trivial builds for ncount nodes.
    if (flags & 32) {
        rc = KScut_SRK_trivial(ncount, &col.expansion);
        if (rc) fprintf(stderr, "KScut_SRK_trivial failed\n");
    } else {
        rc = shrink_ones(ncount, ecount, elist, x, &sn, &sm, &selist, &sx, &col.expansion);
        if (rc) {
            fprintf(stderr, "shrink_ones failed\n");
        } else {
            use_elist = selist;
            use_x = sx;
        }
    }
    KSutil_stopwatch_end(&timing->find_shrink, 0);
    if (rc == 0) {
        if (!silent) printf(" %d nodes %d edges\n", sn, sm);
        chunk_data cd = {{&col, &timing->lift_timing, nolift}, &timing->separate_timing};
        KSchunk_chunk_callback cb = {localcut_chunk_callback, &cd};
        rc = KSchunk_finder(sn, sm, use_elist, use_x, chunk_threshold, flags, timing, &cb, rstate);
        if (rc) fprintf(stderr, "KSchunk_finder failed\n");
    }
    // localcuts is stopped on both paths; only success reports its time.
    if (rc == 0) {
        const double secs = KSutil_stopwatch_end(&timing->localcuts, 0);
        if (!silent) {
            printf("localcuts done in %.2f seconds\n", secs);
            fflush(stdout);
        }
    } else {
        KSutil_stopwatch_end(&timing->localcuts, 0);
    }
    // Frees a cut that lifting began but never finished.
    drop_current(&col);
    KScut_SRK_expand_free(&col.expansion);
    KSutil_free_if(selist);
    KSutil_free_if(sx);
    return rc;
}
