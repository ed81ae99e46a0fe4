// Separation of one chunk: a column-generation LP over the chunk's tours, whose duals give a
// hyperplane that the oracle either confirms (a fault) or refutes with a new tour.

#include <cstdio>

#include "solver/base/lp/lp_basis.h"
#include "solver/base/lp/lp_handle.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/localcuts/chunk.h"

// LP state for one chunk. Row 0 is the scale row, and LP row r ≥ 1 belongs to the r-th position
// that is still active, so each position that KSchunk_lprelaxrow drops moves the later rows down
// by one. The columns are the scale column, then one unit column per position, then one column per
// added tour in the order the tours were added.
struct chunk_lp {
    lp_handle *lp;
    int *active;    /* per active-edge position, 1 while its row is in the LP */
    int *cind;      /* column buffer: indices */
    double *cval;   /* column buffer: values */
    double *pi;     /* duals, row 0 first */
    int n;          /* active edges */
    int nfixed;     /* scale and unit columns */
    // Equals nfixed until the first tour is added; KSchunk_lpsolve uses that to return its start
    // hyperplane without solving.
    int ncols;      /* columns in the LP */
};

namespace {

// Tours kept per chunk; as many as the iterations, so the store never overflows.
constexpr int SEPARATE_MAX_ITER = 200;
// Node limit for every oracle call made by get_signature; going over it makes separation of the
// chunk fail with an error.
constexpr int SIGNATURE_NODE_LIMIT = 200;

// After graph_build, deg is the node's degree (it serves as the fill cursor while building). mark
// is the DFS state: 0 means an unvisited inner node, 1 an unvisited non-inner node, and 3 or 2 the
// two colours of visited nodes.
struct sep_node {
    int deg;
    int adj;    /* start in the adjacency array */
    int inner;
    int mark;
};

// mark is -1 until the DFS reaches the edge, then 0 for an edge without an LP row and 1 for an
// edge with one.
struct sep_edge {
    int end0, end1, fixed, mark;
};

// One entry per edge end: the neighbour node and the edge index.
struct sep_adj {
    int other, edge;
};

// Working copy of the chunk: CSR adjacency in adjspace, the chunk's edge weights in x, and in
// nactive the number of edges that get an LP row.
struct separation_graph {
    int ncount, ecount, nactive;
    sep_node *nodes;
    sep_edge *edges;
    sep_adj *adjspace;
    double *x;
    chunk_lp *lp;
    KSchunk_graph *chunk;
};

// Frees whatever graph_build managed to allocate, so it also cleans up after a failed build.
void graph_free(separation_graph *g)
{
    KSutil_free_if(g->nodes);
    KSutil_free_if(g->edges);
    KSutil_free_if(g->adjspace);
    KSutil_free_if(g->x);
    if (g->lp != nullptr) KSchunk_lpfree(&g->lp);
}

// Copies the chunk's ends, fixed values, inner flags and weights. Returns -1 on memory failure; by
// then lp is already null for graph_free.
int graph_build(separation_graph *g, KSchunk_graph *c)
{
    g->ncount = c->ncount;
    g->ecount = c->ecount;
    g->nactive = 0;
    g->lp = nullptr;
    g->chunk = c;
    g->nodes = KSutil_alloc_array_nonzero<sep_node>(c->ncount);
    g->edges = KSutil_alloc_array_nonzero<sep_edge>(c->ecount);
    g->adjspace = KSutil_alloc_array_nonzero<sep_adj>(2 * c->ecount);
    g->x = KSutil_alloc_array_nonzero<double>(c->ecount);
    if (g->nodes == nullptr || g->edges == nullptr || g->adjspace == nullptr || g->x == nullptr) {
        fprintf(stderr, "Out of memory in graph_build\n");
        return -1;
    }
    for (int i = 0; i < c->ncount; i++) {
        g->nodes[i].deg = 0;
        g->nodes[i].inner = c->inner[i];
        g->nodes[i].mark = 0;
    }
    for (int e = 0; e < c->ecount; e++) {
        g->edges[e] = {c->end0[e], c->end1[e], c->fixed[e], 0};
        g->x[e] = c->weight[e];
        g->nodes[c->end0[e]].deg++;
        g->nodes[c->end1[e]].deg++;
    }
    // Prefix sums turn degrees into start offsets, and deg is reset to serve as an insertion
    // cursor. For degrees 2, 1, 1 the starts are 0, 2, 3, and each deg climbs back to its degree
    // in the next loop.
    int start = 0;
    for (int i = 0; i < c->ncount; i++) {
        g->nodes[i].adj = start;
        start += g->nodes[i].deg;
        g->nodes[i].deg = 0;
    }
    for (int e = 0; e < c->ecount; e++) {
        sep_node &a = g->nodes[c->end0[e]], &b = g->nodes[c->end1[e]];
        g->adjspace[a.adj + a.deg++] = {c->end1[e], e};
        g->adjspace[b.adj + b.deg++] = {c->end0[e], e};
    }
    return 0;
}

// Spanning trees through the nodes (two-coloured), plus one odd-cycle edge per inner component,
// are implied by the degree equations and need no row. The budget is the whole component's: a
// second odd-cycle edge is not implied and keeps its row.
void mark_active_dfs(separation_graph *g, int v, int *budget)
{
    sep_node &nv = g->nodes[v];
    for (int k = 0; k < nv.deg; k++) {
        const sep_adj &a = g->adjspace[nv.adj + k];
        sep_edge &e = g->edges[a.edge];
        sep_node &w = g->nodes[a.other];
        // Fixed edges never get a row and are never crossed, so nodes joined only through them end
        // up in separate trees.
        if (e.fixed == 0 || e.fixed == 1) {
            e.mark = 0;
        } else if (w.mark == 0) {
            w.mark = 5 - nv.mark;
            e.mark = 0;
            mark_active_dfs(g, a.other, budget);
        } else if (*budget > 0 && w.mark == nv.mark) {
            e.mark = 0;
            (*budget)--;
        } else if (e.mark == -1) {
            e.mark = 1;
        }
    }
}

// Runs two passes. Each non-inner node roots its own DFS with budget 0 and takes in the inner
// nodes it reaches. Inner nodes still unvisited after that root a DFS with budget 1 each. Every
// node is expanded once, so every edge ends at 0 or 1, and nactive counts the 1s.
void mark_active_edges(separation_graph *g)
{
    for (int i = 0; i < g->ncount; i++) g->nodes[i].mark = g->nodes[i].inner ? 0 : 1;
    for (int e = 0; e < g->ecount; e++) g->edges[e].mark = -1;
    for (int i = 0; i < g->ncount; i++)
        if (g->nodes[i].mark == 1) {
            int budget = 0;
            g->nodes[i].mark = 3;
            mark_active_dfs(g, i, &budget);
        }
    for (int i = 0; i < g->ncount; i++)
        if (g->nodes[i].mark == 0) {
            int budget = 1;
            g->nodes[i].mark = 3;
            mark_active_dfs(g, i, &budget);
        }
    g->nactive = 0;
    for (int e = 0; e < g->ecount; e++)
        if (g->edges[e].mark != 0) g->nactive++;
}

// Asks the oracle about the inequality (coef, rhs). Oracle result 0 sets found and leaves a tour
// in tour, and 2 clears found. Result 1 (node limit) or any other value gives return value 1. The
// inequality points at a private copy of coef, freed after the call.
int get_signature(KSchunk_graph *c, const int *coef, int rhs, int *tour, int *found, KSchunk_oracle_timing *timer)
{
    int *copy = KSutil_alloc_array_nonzero<int>(c->ecount);
    if (copy == nullptr) {
        fprintf(stderr, "Out of memory in get_signature\n");
        return 1;
    }
    for (int e = 0; e < c->ecount; e++) copy[e] = coef[e];
    chunk_inequality ineq = {copy, rhs};
    const int r = KSchunk_oracle(c, &ineq, tour, nullptr, 1, SIGNATURE_NODE_LIMIT, timer);
    KSutil_free_bytes(copy);
    if (r == 2) {
        *found = 0;
        return 0;
    }
    if (r == 0) {
        *found = 1;
        return 0;
    }
    if (r == 1)
        fprintf(stderr, "KSchunk_oracle node limit exceeded\n");
    else
        fprintf(stderr, "KSchunk_oracle failed\n");
    return 1;
}

// Returns in *tight, row-major with ecount entries per tour, the stored tours whose LP columns
// KSchunk_lpbasis flags. Store row j matches the j-th tour column because separate appends both in
// the same step. The caller frees *tight; with no stored tour or no flagged column it stays null
// and *ntight is 0.
int collect_solutions(chunk_lp *lp, int ecount, const int *store, int s, int **tight, int *ntight)
{
    *tight = nullptr;
    *ntight = 0;
    if (s == 0) return 0;
    int *basic = KSutil_alloc_array_nonzero<int>(s);
    if (basic == nullptr) {
        fprintf(stderr, "Out of memory in collect_solutions\n");
        return 1;
    }
    if (KSchunk_lpbasis(lp, s, basic)) {
        fprintf(stderr, "KSchunk_lpbasis failed\n");
        KSutil_free_bytes(basic);
        return 1;
    }
    int cnt = 0;
    for (int j = 0; j < s; j++) cnt += basic[j];
    if (cnt > 0) {
        *tight = KSutil_alloc_array_nonzero<int>(cnt * ecount);
        if (*tight == nullptr) {
            fprintf(stderr, "Out of memory in collect_solutions\n");
            KSutil_free_bytes(basic);
            return 1;
        }
        int k = 0;
        for (int j = 0; j < s; j++)
            if (basic[j]) {
                for (int e = 0; e < ecount; e++) (*tight)[k * ecount + e] = store[j * ecount + e];
                k++;
            }
    }
    *ntight = cnt;
    KSutil_free_bytes(basic);
    return 0;
}

// Column generation on the chunk: solve the LP, round its hyperplane to integers and ask the
// oracle. A returned tour becomes a new column. No tour means a fault, which goes to the callback;
// after that the first row with a nonzero coefficient is dropped and the loop goes on. Returns 0
// when the LP gives no hyperplane, stop is set, every coefficient is zero, or the iteration limit
// is reached. Returns -1 on memory failure and nonzero on other errors.
int separate(separation_graph *g, KSchunk_graph *c, KSchunk_separate_timing *timer,
             KSchunk_fault_callback *callback)
{
    mark_active_edges(g);
    const int n = g->nactive, m = c->ecount;
    // With no active edge there is no LP row to build, and KSchunk_lpinit would reject n = 0.
    if (n == 0) return 0;

    int rval = -1, nstore = 0;
    int *tight = nullptr, ntight = 0;
    double *hyper = KSutil_alloc_array_nonzero<double>(n + 1);
    int *ihyper = KSutil_alloc_array_nonzero<int>(n + 1);
    int *full = KSutil_alloc_array_nonzero<int>(m + 1);
    double *col = KSutil_alloc_array_nonzero<double>(n);
    int *tour = KSutil_alloc_array_nonzero<int>(m);
    int *tourcol = KSutil_alloc_array_nonzero<int>(n);
    int *fcoef = KSutil_alloc_array_nonzero<int>(m);
    int *store = KSutil_alloc_array_nonzero<int>(SEPARATE_MAX_ITER * m);
    int *pos = KSutil_alloc_array_nonzero<int>(n); /* chunk edge of each active position */
    if (hyper == nullptr || ihyper == nullptr || full == nullptr || col == nullptr || tour == nullptr ||
        tourcol == nullptr || fcoef == nullptr || store == nullptr || pos == nullptr) {
        fprintf(stderr, "Out of memory in separate\n");
        goto CLEANUP;
    }
    // Active positions follow edge order: pos[k] is the k-th edge with a row, and col gathers its
    // weight for the scale column.
    for (int e = 0, k = 0; e < m; e++)
        if (g->edges[e].mark != 0) {
            pos[k] = e;
            col[k++] = g->x[e];
        }
    KSutil_stopwatch_begin(&timer->lpsolver);
    rval = KSchunk_lpinit(&g->lp, "firstlp", n, col);
    KSutil_stopwatch_end(&timer->lpsolver, 0);
    if (rval) {
        fprintf(stderr, "KSchunk_lpinit failed\n");
        goto CLEANUP;
    }

    for (int iter = 0;;) {
        int status = 0;
        KSutil_stopwatch_begin(&timer->lpsolver);
        rval = KSchunk_lpsolve(g->lp, &status, hyper, &hyper[n]);
        KSutil_stopwatch_end(&timer->lpsolver, 0);
        if (rval) {
            fprintf(stderr, "KSchunk_lpsolve failed\n");
            goto CLEANUP;
        }
        // No hyperplane; rval is already 0 from the solve, so this is a normal end.
        if (status == 0) goto CLEANUP;

        // Coefficients are placed on their chunk edges. Edges without a row get 0, and full[m]
        // holds the right-hand side.
        integerize_vector(n + 1, hyper, ihyper);
        for (int e = 0; e < m; e++) full[e] = 0;
        for (int k = 0; k < n; k++) full[pos[k]] = ihyper[k];
        full[m] = ihyper[n];

        int found = 0;
        if (get_signature(c, full, full[m], tour, &found, &timer->oracle_timing)) {
            fprintf(stderr, "get_signature failed\n");
            rval = 1;
            goto CLEANUP;
        }
        if (found) {
            // The LP column keeps only the tour's entries on active positions; store keeps the
            // full tour for collect_solutions.
            for (int k = 0; k < n; k++) tourcol[k] = tour[pos[k]];
            rval = KSchunk_lpaddcol(g->lp, tourcol);
            if (rval) {
                fprintf(stderr, "KSchunk_lpaddcol failed\n");
                goto CLEANUP;
            }
            for (int e = 0; e < m; e++) store[nstore * m + e] = tour[e];
            nstore++;
        } else {
            // fcoef gives the fault its own coefficient array, apart from full.
            for (int e = 0; e < m; e++) fcoef[e] = full[e];
            if (collect_solutions(g->lp, m, store, nstore, &tight, &ntight)) {
                fprintf(stderr, "collect_solutions failed\n");
                rval = 1;
                goto CLEANUP;
            }
            KSchunk_fault fault = {{fcoef, full[m]}, ntight, tight};
            int stop = 0;
            // The callback's time, lifting included, is kept out of separation's total.
            KSutil_stopwatch_pause(&timer->all);
            rval = callback->func(c, &fault, &stop, callback->u_data);
            KSutil_stopwatch_continue(&timer->all);
            KSutil_free_if(tight);
            // Cleared so that CLEANUP does not free it a second time.
            tight = nullptr;
            if (rval) {
                fprintf(stderr, "fault callback failed\n");
                goto CLEANUP;
            }
            if (stop == 1) goto CLEANUP;
            // The first active position with a nonzero integer coefficient loses its row. If every
            // coefficient is zero, nothing can be relaxed and separation ends.
            int k = 0;
            while (k < n && ihyper[k] == 0) k++;
            if (k == n) goto CLEANUP;
            rval = KSchunk_lprelaxrow(g->lp, k);
            if (rval) {
                fprintf(stderr, "KSchunk_lprelaxrow failed\n");
                goto CLEANUP;
            }
        }
        // iter counts every pass, with or without a tour. Reaching the limit is not an error; the
        // chunk ends with rval 0.
        if (++iter >= SEPARATE_MAX_ITER) {
            printf("ITERATION LIMIT %d exceeded in separate\n", SEPARATE_MAX_ITER);
            rval = 0;
            goto CLEANUP;
        }
    }

CLEANUP:
    KSutil_free_if(hyper);
    KSutil_free_if(ihyper);
    KSutil_free_if(full);
    KSutil_free_if(col);
    KSutil_free_if(tour);
    KSutil_free_if(tourcol);
    KSutil_free_if(fcoef);
    KSutil_free_if(store);
    KSutil_free_if(pos);
    KSutil_free_if(tight);
    return rval;
}

} // namespace

// Builds the working graph, separates, and frees the graph on every path. The whole run goes on
// timer->all, except time spent in the fault callback.
int KSchunk_separate_chunk(KSchunk_graph *c, KSchunk_separate_timing *timer, KSchunk_fault_callback *callback)
{
    KSutil_stopwatch_begin(&timer->all);
    // Zeroed so that graph_free finds null pointers whatever graph_build manages.
    separation_graph g = {};
    int rval = graph_build(&g, c);
    if (rval) {
        fprintf(stderr, "graph_build failed\n");
    } else {
        rval = separate(&g, c, timer, callback);
        if (rval) fprintf(stderr, "separate failed\n");
    }
    KSutil_stopwatch_end(&timer->all, 0);
    graph_free(&g);
    return rval;
}

// Builds the LP for n positions with weights x. It has n + 1 empty equality rows with right-hand
// side 0. The scale column has objective -1, bounds 0 to 200, -1 in row 0 and -x[i] in row i + 1.
// There are n unit columns with bounds -1 to 1 and a 1 in row i + 1. On any failure the partial LP
// is freed, *out stays null, and 1 is returned.
int KSchunk_lpinit(chunk_lp **out, const char *name, int n, const double *x)
{
    *out = nullptr;
    chunk_lp *lp = static_cast<chunk_lp *>(KSutil_alloc_bytes(sizeof(chunk_lp)));
    if (lp == nullptr) {
        fprintf(stderr, "lp_p allocation failed\n");
        return 1;
    }
    *lp = chunk_lp{};
    lp->n = n;
    int rval = 1;
    if (KSlp_init(&lp->lp)) {
        fprintf(stderr, "KSlp_init failed\n");
        goto FAIL;
    }
    if (KSlp_create(lp->lp, name)) {
        fprintf(stderr, "KSlp_create failed\n");
        goto FAIL;
    }
    if (KSlp_tune_small(lp->lp)) {
        fprintf(stderr, "KSlp_tune_small failed\n");
        goto FAIL;
    }
    if (KSlp_disable_presolve(lp->lp)) {
        fprintf(stderr, "KSlp_disable_presolve failed\n");
        goto FAIL;
    }
    // n is checked only after the LP exists, so FAIL releases that too.
    if (n <= 0) {
        fprintf(stderr, "lp_nrows <= 0\n");
        goto FAIL;
    }
    lp->active = KSutil_alloc_array_nonzero<int>(n);
    lp->cind = KSutil_alloc_array_nonzero<int>(n + 1);
    lp->cval = KSutil_alloc_array_nonzero<double>(n + 1);
    lp->pi = KSutil_alloc_array_nonzero<double>(n + 1);
    if (lp->active == nullptr || lp->cind == nullptr || lp->cval == nullptr || lp->pi == nullptr) {
        fprintf(stderr, "Not enough memory\n");
        goto FAIL;
    }
    for (int i = 0; i < n; i++) lp->active[i] = 1;
    {
        // The n + 1 rows and the n + 1 fixed columns go in one batch each: one at a time, the
        // LP layer regrows every array per call, which cost more than the chunk's solves.
        double *rhs = KSutil_alloc_array_nonzero<double>(n + 1);
        char *sense = KSutil_alloc_array_nonzero<char>(n + 1);
        int *beg = KSutil_alloc_array_nonzero<int>(n + 1);
        // Nonzeros: 1 + n in the scale column plus one per unit column, 2n + 1 in all.
        int *ind = KSutil_alloc_array_nonzero<int>(2 * n + 1);
        double *val = KSutil_alloc_array_nonzero<double>(2 * n + 1);
        double *obj = KSutil_alloc_array_nonzero<double>(n + 1);
        double *lo = KSutil_alloc_array_nonzero<double>(n + 1);
        double *up = KSutil_alloc_array_nonzero<double>(n + 1);
        bool built = rhs != nullptr && sense != nullptr && beg != nullptr && ind != nullptr && val != nullptr &&
                     obj != nullptr && lo != nullptr && up != nullptr;
        if (!built) {
            fprintf(stderr, "Not enough memory\n");
        } else {
            for (int r = 0; r <= n; r++) {
                rhs[r] = 0.0;
                sense[r] = 'E';
                beg[r] = 0;
            }
            if (KSlp_addrows(lp->lp, n + 1, 0, rhs, sense, beg, nullptr, nullptr)) {
                fprintf(stderr, "KSlp_addrows failed\n");
                built = false;
            }
        }
        if (built) {
            /* the scale column */
            int nz = 0;
            beg[0] = 0;
            ind[nz] = 0;
            val[nz++] = -1.0;
            for (int i = 0; i < n; i++) {
                ind[nz] = i + 1;
                val[nz++] = -x[i];
            }
            obj[0] = -1.0;
            lo[0] = 0.0;
            up[0] = 200.0;
            for (int i = 0; i < n; i++) {
                beg[i + 1] = nz;
                ind[nz] = i + 1;
                val[nz++] = 1.0;
                obj[i + 1] = 0.0;
                lo[i + 1] = -1.0;
                up[i + 1] = 1.0;
            }
            if (KSlp_addcols(lp->lp, n + 1, nz, obj, beg, ind, val, lo, up)) {
                fprintf(stderr, "KSlp_addcols failed\n");
                built = false;
            }
        }
        KSutil_free_if(rhs);
        KSutil_free_if(sense);
        KSutil_free_if(beg);
        KSutil_free_if(ind);
        KSutil_free_if(val);
        KSutil_free_if(obj);
        KSutil_free_if(lo);
        KSutil_free_if(up);
        if (!built) goto FAIL;
    }
    lp->nfixed = 1 + n;
    lp->ncols = 1 + n;
    *out = lp;
    return 0;
FAIL:
    KSchunk_lpfree(&lp);
    return rval;
}

// Adds a tour column with 1 in row 0 and col[i] in the LP row of each active position i, leaving
// out zeros and inactive positions. Bounds are 0 to 1e10 and the objective is 0. For active
// {1,0,1} and col {2,5,0}, only row 1 with value 2 is written besides row 0.
int KSchunk_lpaddcol(chunk_lp *lp, const int *col)
{
    int nz = 0, row = 0;
    lp->cind[nz] = 0;
    lp->cval[nz++] = 1.0;
    for (int i = 0; i < lp->n; i++) {
        if (!lp->active[i]) continue;
        row++;
        if (col[i] != 0) {
            lp->cind[nz] = row;
            lp->cval[nz++] = col[i];
        }
    }
    double obj = 0.0, lo = 0.0, up = 1e10;
    int beg = 0;
    if (KSlp_addcols(lp->lp, 1, nz, &obj, &beg, lp->cind, lp->cval, &lo, &up)) {
        fprintf(stderr, "KSlp_addcols failed\n");
        return 1;
    }
    lp->ncols++;
    return 0;
}

// The LP row of position k is the number of active positions up to and including k, since row 0 is
// the scale row. For active {1,0,1,1} and k = 3 that is row 3. The row is counted afresh each time
// because every deletion shifts the later rows down. An already inactive row is reported, not
// treated as an error.
int KSchunk_lprelaxrow(chunk_lp *lp, int k)
{
    if (k < 0 || k >= lp->n) {
        fprintf(stderr, "Illegal row index %d\n", k);
        return 1;
    }
    if (!lp->active[k]) {
        fprintf(stderr, "Row %d already inactive\n", k);
        return 0;
    }
    int r = 0;
    for (int i = 0; i <= k; i++) r += lp->active[i];
    if (KSlp_delete_row(lp->lp, r)) {
        fprintf(stderr, "KSlp_delete_row failed\n");
        return 1;
    }
    lp->active[k] = 0;
    return 0;
}

// Derives the hyperplane c, b from the objective value z through t = -1/z, or t = 0.02 when z is
// 0. With z = -50, t is 0.02: each c is 0.02 times an active row's dual and b is -0.02 times the
// row-0 dual. With z = -200, or any positive z, t ≤ 0.01 and status stays 0.
int KSchunk_lpsolve(chunk_lp *lp, int *status, double *c, double *b)
{
    const int n = lp->n;
    // Before any tour column the LP is not solved; the start hyperplane is 1 on every active
    // position with b = -1.
    if (lp->ncols == lp->nfixed) {
        *b = -1.0;
        for (int i = 0; i < n; i++) c[i] = lp->active[i] ? 1.0 : 0.0;
        *status = 1;
        return 0;
    }
    *status = 0;
    *b = 0.0;
    // status, b and c all start at 0, so every return before the duals are read leaves no
    // hyperplane.
    for (int i = 0; i < n; i++) c[i] = 0.0;
    int r = KSlp_opt(lp->lp, 2);
    if (r) {
        fprintf(stderr, "KSlp_opt failed, rval %d\n", r);
        return 1;
    }
    double z = 0.0;
    r = KSlp_objval(lp->lp, &z);
    if (r) {
        fprintf(stderr, "KSlp_objval failed, rval %d\n", r);
        return 1;
    }
    const double t = (z == 0.0) ? 0.02 : -1.0 / z;
    if (t <= 0.01) return 0;
    if (KSlp_pi(lp->lp, lp->pi)) {
        fprintf(stderr, "KSlp_pi failed\n");
        return 1;
    }
    *b = -t * lp->pi[0];
    // Inactive positions have no dual; row tracks the LP row of each active one.
    for (int i = 0, row = 0; i < n; i++) {
        if (lp->active[i]) {
            row++;
            c[i] = t * lp->pi[row];
        } else {
            c[i] = 0.0;
        }
    }
    *status = 1;
    return 0;
}

// Flags tour j when KSlp_info_basic_or_upper reports column nfixed + j. Tours sit after the fixed
// columns, in the order they were added.
int KSchunk_lpbasis(chunk_lp *lp, int ntours, int *basic)
{
    lp_basis_info *info = nullptr;
    if (KSlp_get_info(lp->lp, &info)) {
        fprintf(stderr, "KSlp_get_info failed\n");
        return 1;
    }
    for (int j = 0; j < ntours; j++) basic[j] = KSlp_info_basic_or_upper(info, lp->nfixed + j) ? 1 : 0;
    KSlp_release_info(&info);
    return 0;
}

// Accepts a null handle and leaves *lp null, so a second call does nothing.
void KSchunk_lpfree(chunk_lp **lp)
{
    if (*lp == nullptr) return;
    KSutil_free_if((*lp)->active);
    KSutil_free_if((*lp)->cind);
    KSutil_free_if((*lp)->cval);
    KSutil_free_if((*lp)->pi);
    if ((*lp)->lp != nullptr) KSlp_release(&(*lp)->lp);
    KSutil_free_bytes(*lp);
    *lp = nullptr;
}
