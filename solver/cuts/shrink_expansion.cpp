/*
 * Maps the nodes of a shrunk graph back to input nodes through a shrink_expansion. Its members
 * array holds input node numbers grouped per shrunk node, memindex[i] to memindex[i+1] bounds
 * shrunk node i's run, and memindex[ncount] is the total. The runs follow the active list order,
 * and the edge export numbers the shrunk nodes in that same order, so a shrunk node number from
 * the exported graph indexes its run directly. Storage comes from the project allocator and goes
 * back through KScut_SRK_expand_free, which leaves the struct empty again.
 */
#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/shrink.h"

namespace {

}  // namespace

void KScut_SRK_expand_init(shrink_expansion *exp)
{
    // The empty state: no runs and no arrays, as after a free.
    exp->ncount = 0;
    exp->members = nullptr;
    exp->memindex = nullptr;
}

void KScut_SRK_expand_free(shrink_expansion *exp)
{
    // Freeing resets every field, so a second free, or a fill after a free, starts from empty.
    if (exp == nullptr) return;
    if (exp->members != nullptr) KSutil_free_bytes(exp->members);
    if (exp->memindex != nullptr) KSutil_free_bytes(exp->memindex);
    KScut_SRK_expand_init(exp);
}

int KScut_SRK_expand_size(const shrink_expansion *exp)
{
    // The sentinel entry is the total member count; for a trivial expansion of 5 nodes it is 5.
    return exp->memindex[exp->ncount];
}

int KScut_SRK_grab_nodes(shrink_graph *G, shrink_expansion *exp)
{
    if (exp == nullptr) {
        fprintf(stderr, "KScut_SRK_grab_nodes called without an expand struct\n");
        return 1;
    }
    int count = 0;
    for (shrink_node *n = G->active_head; n != nullptr; n = n->next) count++;

    exp->ncount = 0;
    // The member chains of the active nodes partition the input nodes, so G->ncount slots hold
    // every run.
    exp->members = KSutil_alloc_array_nonzero<int>(G->ncount);
    // One entry per active node plus the sentinel that closes the last run.
    exp->memindex = KSutil_alloc_array_nonzero<int>(count + 1);
    if (exp->members == nullptr || exp->memindex == nullptr) {
        fprintf(stderr, "out of memory in grab_nodes\n");
        KScut_SRK_expand_free(exp);
        return 1;
    }
    int pos = 0;
    int i = 0;
    // A run starts with the representative and follows its chain: node 2 with chain 5, 9 gives the
    // run 2, 5, 9.
    for (shrink_node *n = G->active_head; n != nullptr; n = n->next, i++) {
        exp->memindex[i] = pos;
        exp->members[pos++] = n->num;
        for (shrink_node *m = n->members; m != nullptr; m = m->members) exp->members[pos++] = m->num;
    }
    exp->memindex[count] = pos;
    exp->ncount = count;
    return 0;
}

int grab_edges(shrink_graph *G, int *out_ncount, int *out_ecount, int **out_elist, double **out_x,
               shrink_expansion *exp)
{
    int rc = 0;
    int nodes = 0;
    int records = 0;
    int emitted = 0;
    int *elist = nullptr;
    double *x = nullptr;

    *out_ncount = 0;
    *out_ecount = 0;
    *out_elist = nullptr;
    *out_x = nullptr;

    // newnum is numbered in list order, the order KScut_SRK_grab_nodes uses, so shrunk node i in
    // elist is run i of exp.
    for (shrink_node *n = G->active_head; n != nullptr; n = n->next) {
        n->newnum = nodes++;
        for (shrink_edge *e = n->adj; e != nullptr; e = e->next) records++;
    }
    // Each edge has one record at each end, so an odd total means the lists are broken.
    if (records % 2 != 0) {
        fprintf(stderr, "Error in grab_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    // No records: the outputs keep the zeros set above and nothing is allocated.
    if (records == 0) return 0;

    elist = KSutil_alloc_array_nonzero<int>(records);
    x = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(records / 2) * sizeof(double)));
    if (elist == nullptr || x == nullptr) {
        fprintf(stderr, "out of memory in grab_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    for (shrink_node *n = G->active_head; n != nullptr; n = n->next) {
        for (shrink_edge *e = n->adj; e != nullptr; e = e->next) {
            // Each edge is emitted once, from the end with the smaller number: of the records 0 to
            // 3 and 3 to 0, only the one at 0 writes [0, 3].
            if (e->end->newnum <= n->newnum) continue;
            // More emitted than half the records means the records are inconsistent.
            if (emitted == records / 2) {
                emitted = -1;
                break;
            }
            elist[2 * emitted] = n->newnum;
            elist[2 * emitted + 1] = e->end->newnum;
            x[emitted] = e->weight;
            emitted++;
        }
        if (emitted < 0) break;
    }
    // Fewer than half also fails; this happens when a pair of records does not give two distinct
    // numbered ends.
    if (emitted != records / 2) {
        fprintf(stderr, "Error in grab_edges\n");
        rc = 1;
        goto CLEANUP;
    }
    // The expansion is filled only after the edges succeed, and a failure here also frees it in
    // CLEANUP.
    if (exp != nullptr && KScut_SRK_grab_nodes(G, exp)) {
        fprintf(stderr, "KScut_SRK_grab_nodes failed\n");
        rc = 1;
        goto CLEANUP;
    }
    *out_ncount = nodes;
    *out_ecount = emitted;
    *out_elist = elist;
    *out_x = x;
    return 0;

// The outputs still hold the null and zero values set at the start.
CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (x != nullptr) KSutil_free_bytes(x);
    if (exp != nullptr) KScut_SRK_expand_free(exp);
    return rc;
}

int KScut_SRK_expand(const shrink_expansion *exp, const int *shrunk_nodes, int count, int **out_list,
                     int *out_count)
{
    int total = 0;
    *out_list = nullptr;
    *out_count = 0;
    // The total is the sum of the run lengths: with runs [0,2) and [2,5), listing both shrunk
    // nodes gives 5.
    for (int i = 0; i < count; i++) total += exp->memindex[shrunk_nodes[i] + 1] - exp->memindex[shrunk_nodes[i]];
    int *list = KSutil_alloc_array_nonzero<int>(total);
    if (list == nullptr) {
        fprintf(stderr, "Out of memory in KScut_SRK_expand\n");
        return -1;
    }
    int k = 0;
    for (int i = 0; i < count; i++)
        for (int j = exp->memindex[shrunk_nodes[i]]; j < exp->memindex[shrunk_nodes[i] + 1]; j++)
            list[k++] = exp->members[j];
    *out_list = list;
    *out_count = total;
    return 0;
}

int KScut_SRK_trivial(int ncount, shrink_expansion *exp)
{
    KScut_SRK_expand_init(exp);
    exp->members = KSutil_alloc_array_nonzero<int>(ncount);
    exp->memindex = KSutil_alloc_array_nonzero<int>(ncount + 1);
    if (exp->members == nullptr || exp->memindex == nullptr) {
        fprintf(stderr, "Out of memory in KScut_SRK_trivial\n");
        KScut_SRK_expand_free(exp);
        return -1;
    }
    // Node i is a run of length one holding only itself.
    for (int i = 0; i < ncount; i++) {
        exp->members[i] = i;
        exp->memindex[i] = i;
    }
    exp->memindex[ncount] = ncount;
    exp->ncount = ncount;
    return 0;
}
