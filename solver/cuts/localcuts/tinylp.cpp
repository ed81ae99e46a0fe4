// Set-up, solving and freeing of the tiny LP.

#include "solver/cuts/localcuts/tinylp.h"

#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// The node limit meant by a negative argument.
constexpr int TINY_DEFAULT_LIMIT = 1048576;
// The value of a record before its first solve.
constexpr double TINY_UNSOLVED = -1e15;

// Builds the adjacency in two passes over elist: the first counts each node's degree, the prefix
// sums carve adjspace into one slice per node, and the second fills the slices. Each node's
// entries therefore come out in edge order. On an allocation failure it returns 1 and leaves
// whatever was allocated in t, for free_tinylp to release.
int build_graph(tinylp *t, int ncount, int ecount, const int *elist, const int *elen, int objsense)
{
    t->ncount = ncount;
    t->ecount = ecount;
    // At least one element is requested, so zero nodes or edges still get an allocation.
    t->nodes = static_cast<tinynode *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(tinynode)));
    t->edges = static_cast<tinyedge *>(KSutil_alloc_bytes((ecount > 0 ? ecount : 1) * sizeof(tinyedge)));
    t->adjspace = static_cast<tinyadj *>(KSutil_alloc_bytes((ecount > 0 ? 2 * ecount : 1) * sizeof(tinyadj)));
    if (t->nodes == nullptr || t->edges == nullptr || t->adjspace == nullptr) {
        fprintf(stderr, "out of memory in build_graph\n");
        return 1;
    }
    for (int v = 0; v < ncount; v++) {
        t->nodes[v].degree = 0;
        t->nodes[v].label = 0;
        t->nodes[v].stamp = 0;
        t->nodes[v].parity = 0;
    }
    // Degree counting only; for edges (0,1),(1,2) the degrees become 1, 2, 1.
    for (int e = 0; e < ecount; e++) {
        t->nodes[elist[2 * e]].degree++;
        t->nodes[elist[2 * e + 1]].degree++;
    }
    // Prefix sums: with degrees 1, 2, 1, node 0 starts at adjspace+0, node 1 at +1 and node 2 at
    // +3, using all 2*ecount entries.
    int used = 0;
    for (int v = 0; v < ncount; v++) {
        t->nodes[v].adj = t->adjspace + used;
        used += t->nodes[v].degree;
        // Reset so the second pass can use degree as the fill cursor; it ends at the same count it
        // had here.
        t->nodes[v].degree = 0;
    }
    for (int e = 0; e < ecount; e++) {
        const int a = elist[2 * e];
        const int b = elist[2 * e + 1];
        tinynode *na = &t->nodes[a];
        tinynode *nb = &t->nodes[b];
        na->adj[na->degree].edge = e;
        na->adj[na->degree++].other = b;
        nb->adj[nb->degree].edge = e;
        nb->adj[nb->degree++].other = a;
        t->edges[e].count = 0;
        t->edges[e].link = -1;
        t->edges[e].ends[0] = a;
        t->edges[e].ends[1] = b;
        // Negating for maximisation lets the LP always minimise: a length of 5 under objsense -1
        // becomes -5.
        t->edges[e].obj = objsense == -1 ? -elen[e] : elen[e];
        t->edges[e].rc = KSbigguy_ZERO;
    }
    // With every stamp at 0, every node reads as marked until marker is first raised; each marking
    // pass raises it before marking.
    t->marker = 0;
    return 0;
}

// comp and stack need only one slot per node, because label_from pushes a node only while its
// label is still 0.
int init_tinycomp(tinylp *t)
{
    const int n = t->ncount > 0 ? t->ncount : 1;
    t->comp.list = nullptr;
    t->comp.ncomp = 0;
    t->comp.comp = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    t->comp.stack = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    if (t->comp.comp == nullptr || t->comp.stack == nullptr) {
        fprintf(stderr, "out of memory in init_tinycomp\n");
        return 1;
    }
    return 0;
}

// Adds one 'E' row with right-hand side 2 per node, in node order, so row v is node v's degree
// row. It then adds one column per edge, in edge order, with coefficient 1 in its two end rows. It
// needs the edges' obj and the lower and upper arrays already filled.
int load_tinylp(tinylp *t)
{
    if (KSlp_create(t->lp, "tinylp")) {
        fprintf(stderr, "KSlp_create failed\n");
        return 1;
    }
    for (int v = 0; v < t->ncount; v++) {
        if (KSlp_new_row(t->lp, 'E', 2.0)) {
            fprintf(stderr, "KSlp_new_row failed\n");
            return 1;
        }
    }
    // The depot's row index equals its node number because the rows were added in node order; its
    // degree becomes at least 2.
    if (t->depot != -1 && KSlp_change_sense(t->lp, t->depot, 'G')) {
        fprintf(stderr, "KSlp_change_sense failed\n");
        return 1;
    }
    // Column e is edge e, which the indices of x and of the cut rows built in add_tinycut rely on.
    for (int e = 0; e < t->ecount; e++) {
        const double obj = t->edges[e].obj;
        const int beg = 0;
        const int ind[2] = {t->edges[e].ends[0], t->edges[e].ends[1]};
        const double val[2] = {1.0, 1.0};
        if (KSlp_addcols(t->lp, 1, 2, &obj, &beg, ind, val, &t->lower[e], &t->upper[e])) {
            fprintf(stderr, "KSlp_addcols failed\n");
            return 1;
        }
    }
    return 0;
}

}  // namespace

// Nulls every pointer so free_tinylp can run after an init that failed partway. The bound of 1e15
// lets any tour count as better.
void tinylp_fresh(tinylp *t)
{
    t->nodes = nullptr;
    t->adjspace = nullptr;
    t->edges = nullptr;
    t->ncount = 0;
    t->ecount = 0;
    t->marker = 0;
    t->comp.list = nullptr;
    t->comp.comp = nullptr;
    t->comp.stack = nullptr;
    t->comp.ncomp = 0;
    t->lp = nullptr;
    t->upper = nullptr;
    t->lower = nullptr;
    t->x = nullptr;
    t->bestx = nullptr;
    t->lpvalue = TINY_UNSOLVED;
    t->bound = TINY_INFEASIBLE;
    t->cuts = nullptr;
    t->cutspace = 0;
    t->cutcount = 0;
    t->nodecount = 0;
    t->nodelimit = 0;
    t->limitflag = 0;
    t->foundflag = 0;
    t->nodepi = nullptr;
    t->cutpi = nullptr;
    t->cutpispace = 0;
    t->pi = nullptr;
    t->pispace = 0;
    t->exactcheck = 0;
    t->depot = -1;
    t->objsense = 0;
}

// Expects a record just made fresh; bound keeps its fresh value when no bound is given. Steps run
// in a fixed order: graph, component workspace, bound arrays, exact-check arrays, then the LP,
// which reads the edges' obj and the bound arrays. Any failure returns 1 and leaves the partial
// state for free_tinylp.
int init_tinylp(tinylp *t, int ncount, int ecount, const int *elist, const int *elen, const int *lower,
                const int *upper, const double *bound, int objsense, int depot, int exactcheck, int nodelimit)
{
    const size_t m = ecount > 0 ? static_cast<size_t>(ecount) : 1;
    t->objsense = objsense;
    // The bound is negated with the objective so that all comparisons stay in the minimising
    // sense; a bound of 100 while maximising is stored as -100.
    if (bound != nullptr) t->bound = objsense == -1 ? -*bound : *bound;
    if (build_graph(t, ncount, ecount, elist, elen, objsense)) {
        fprintf(stderr, "build_graph failed\n");
        return 1;
    }
    if (init_tinycomp(t)) {
        fprintf(stderr, "init_tinycomp failed\n");
        return 1;
    }
    t->upper = static_cast<double *>(KSutil_alloc_bytes(m * sizeof(double)));
    t->lower = static_cast<double *>(KSutil_alloc_bytes(m * sizeof(double)));
    t->x = static_cast<double *>(KSutil_alloc_bytes(m * sizeof(double)));
    t->bestx = static_cast<double *>(KSutil_alloc_bytes(m * sizeof(double)));
    if (t->upper == nullptr || t->lower == nullptr || t->x == nullptr || t->bestx == nullptr) {
        fprintf(stderr, "out of memory in init_tinylp\n");
        return 1;
    }
    for (int e = 0; e < ecount; e++) {
        // Bounds are used only when both arrays are present; a lone lower or upper array is
        // ignored.
        const bool given = lower != nullptr && upper != nullptr;
        t->lower[e] = given ? lower[e] : 0.0;
        t->upper[e] = given ? upper[e] : 1.0;
        t->x[e] = 0.0;
        t->bestx[e] = 0.0;
    }
    if (exactcheck) {
        t->exactcheck = 1;
        // Both arrays have one entry per node. pispace records ncount, which covers the degree
        // rows only.
        t->nodepi = static_cast<bigguy *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(bigguy)));
        t->pi = static_cast<double *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(double)));
        if (t->nodepi == nullptr || t->pi == nullptr) {
            fprintf(stderr, "out of memory in init_tinylp\n");
            return 1;
        }
        t->pispace = ncount;
    }
    t->depot = depot;
    // Only negative values take the default; a limit of 0 stays 0.
    t->nodelimit = nodelimit < 0 ? TINY_DEFAULT_LIMIT : nodelimit;
    if (KSlp_init(&t->lp)) {
        fprintf(stderr, "KSlp_init failed\n");
        return 1;
    }
    if (load_tinylp(t)) {
        fprintf(stderr, "load_tinylp failed\n");
        return 1;
    }
    if (KSlp_tune_small(t->lp)) {
        fprintf(stderr, "KSlp_tune_small failed\n");
        return 1;
    }
    return 0;
}

// Reads next before freeing each cell; *list ends null.
void free_tinycut_list(tinycut **list)
{
    while (*list != nullptr) {
        tinycut *c = *list;
        *list = c->next;
        if (c->handle != nullptr) KSutil_free_bytes(c->handle);
        if (c->teeth != nullptr) KSutil_free_bytes(c->teeth);
        KSutil_free_bytes(c);
    }
}

// Cuts in t->cuts are held by value, because their cells were freed when they were added. Only
// their handle and teeth arrays are freed here, and the cuts array itself goes with the other
// arrays. The record is made fresh at the end, so it can be set up again.
void free_tinylp(tinylp *t)
{
    for (int k = 0; k < t->cutcount; k++) {
        if (t->cuts[k].handle != nullptr) KSutil_free_bytes(t->cuts[k].handle);
        if (t->cuts[k].teeth != nullptr) KSutil_free_bytes(t->cuts[k].teeth);
    }
    free_tinycut_list(&t->comp.list);
    void *arrays[] = {t->nodes, t->adjspace, t->edges, t->comp.comp, t->comp.stack, t->upper, t->lower,
                      t->x, t->bestx, t->cuts, t->nodepi, t->cutpi, t->pi};
    for (void *a : arrays)
        if (a != nullptr) KSutil_free_bytes(a);
    KSlp_release(&t->lp);
    tinylp_fresh(t);
}

int optimize_tinylp(tinylp *t)
{
    const int rc = KSlp_opt(t->lp, 1);
    // On an infeasible solve x is not read, so t->x keeps the previous solve's values.
    if (rc == 2) {
        t->lpvalue = TINY_INFEASIBLE;
        return 2;
    }
    if (rc) {
        fprintf(stderr, "KSlp_opt failed\n");
        return 1;
    }
    if (KSlp_objval(t->lp, &t->lpvalue)) {
        fprintf(stderr, "KSlp_objval failed\n");
        return 1;
    }
    if (KSlp_x(t->lp, t->x)) {
        fprintf(stderr, "KSlp_x failed\n");
        return 1;
    }
    return 0;
}
