// The pricing edge generator: set-up, passes and batches.

#include "solver/price/price_edges.h"

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/junk/junk.h"

namespace {

// True for the two norms the x sweep accepts; the other bits of norm are masked off before
// comparing.
bool geometric_norm(int norm)
{
    return (norm & KS_NORM_BITS) == KS_KD_NORM || (norm & KS_NORM_BITS) == KS_X_NORM;
}

// Every owned pointer is nulled before anything is allocated, so KStsp_free_edgegenerator can run
// on a partly built generator after a failure.
void clear_generator(edgegenerator *eg)
{
    eg->node_piest = nullptr;
    eg->dat = nullptr;
    eg->supply = nullptr;
    eg->kdtree = nullptr;
    eg->xnear = nullptr;
    eg->sweep = nullptr;
    eg->adjspace = nullptr;
    eg->adj = nullptr;
    eg->ncount = 0;
    eg->nneighbors = 0;
    eg->start = 0;
    eg->current = 0;
    eg->next = 0;
    eg->count = 0;
}

// The k nearest of every node by full scans, which honour depot costs, as an edge list with
// each edge once (smaller end first). Returns 0 or 1.
int full_scan_k_nearest(int ncount, int k, datagroup *dat, int *ecount, int **elist)
{
    int rc = 0;
    int *nbrs = nullptr;
    int *stamp = nullptr;
    int *first = nullptr;
    int *larger = nullptr;
    int *out = nullptr;
    int count = 0;
    // Each node contributes k slots to nbrs; a k of zero or less gives no pairs at all.
    const size_t total = static_cast<size_t>(ncount) * (k > 0 ? k : 0);

    *ecount = 0;
    *elist = nullptr;
    nbrs = static_cast<int *>(KSutil_alloc_bytes((total > 0 ? total : 1) * sizeof(int)));
    stamp = static_cast<int *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(int)));
    // first has ncount + 1 entries: after the prefix sum, first[j] .. first[j + 1] - 1 is the
    // group of pairs whose smaller end is j.
    first = static_cast<int *>(KSutil_alloc_bytes((static_cast<size_t>(ncount) + 1) * sizeof(int)));
    larger = static_cast<int *>(KSutil_alloc_bytes((total > 0 ? total : 1) * sizeof(int)));
    if (nbrs == nullptr || stamp == nullptr || first == nullptr || larger == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        if (KSedgegen_junk_node_k_nearest(dat, nullptr, i, k, ncount, nbrs + static_cast<size_t>(i) * k)) {
            fprintf(stderr, "KSedgegen_junk_node_k_nearest failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }
    // Group every pair under its smaller end, then keep each larger end once per group.
    for (int i = 0; i <= ncount; i++) first[i] = 0;
    // Example with k = 2 and ncount = 3, lists 0:{1,2}, 1:{0,2}, 2:{0,1}: group 0 gets the larger
    // ends 1, 2, 1, 2 and group 1 gets 2, 2, which dedupe to the edges 0-1, 0-2 and 1-2.
    for (size_t t = 0; t < total; t++) {
        const int i = static_cast<int>(t / k), j = nbrs[t];
        first[(i < j ? i : j) + 1]++;
    }
    for (int i = 0; i < ncount; i++) first[i + 1] += first[i];
    // stamp serves here as the write cursor of each group.
    for (int i = 0; i < ncount; i++) stamp[i] = first[i];
    for (size_t t = 0; t < total; t++) {
        const int i = static_cast<int>(t / k), j = nbrs[t];
        larger[stamp[i < j ? i : j]++] = i < j ? j : i;
    }
    // stamp now holds the last group that emitted each larger end; -1 matches no group, so a first
    // appearance is always written.
    for (int i = 0; i < ncount; i++) stamp[i] = -1;
    // At most total distinct pairs survive, two ints each.
    out = static_cast<int *>(KSutil_alloc_bytes((total > 0 ? 2 * total : 1) * sizeof(int)));
    if (out == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        for (int t = first[i]; t < first[i + 1]; t++) {
            // Groups are visited in order, so stamp equal to i can only mean a repeat inside group
            // i.
            if (stamp[larger[t]] == i) continue;
            stamp[larger[t]] = i;
            out[2 * count] = i;
            out[2 * count + 1] = larger[t];
            count++;
        }
    }
    *elist = out;
    *ecount = count;
    // out now belongs to the caller; nulling it keeps CLEANUP from freeing the returned list.
    out = nullptr;

CLEANUP:
    if (nbrs != nullptr) KSutil_free_bytes(nbrs);
    if (stamp != nullptr) KSutil_free_bytes(stamp);
    if (first != nullptr) KSutil_free_bytes(first);
    if (larger != nullptr) KSutil_free_bytes(larger);
    if (out != nullptr) KSutil_free_bytes(out);
    return rc;
}

// The k-nearest edge set, computed once, as the generator's own adjacency.
int build_neighbor_adjacency(edgegenerator *eg, int norm, int silent, random_state *rstate)
{
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr;
    int *elen = nullptr;
    // k is at most ncount - 1, since KStsp_init_edgegenerator caps nneighbors before this runs.
    const int k = eg->nneighbors;
    datagroup *dat = eg->dat;

    if (dat->ndepot > 0) {
        // The x-sorted and kd-tree copies know nothing of depot costs.
        rc = full_scan_k_nearest(eg->ncount, k, dat, &ecount, &elist);
        if (rc) fprintf(stderr, "KSedgegen_junk_k_nearest failed\n");
    } else if ((norm & KS_NORM_BITS) == KS_KD_NORM) {
        KSkdtree kt;
        rc = KSkdtree_build(&kt, eg->ncount, dat, nullptr, rstate);
        if (rc) {
            fprintf(stderr, "KSkdtree_build failed\n");
        } else {
            // The tree lives only for this one query and is released whether or not the query
            // succeeds.
            rc = KSkdtree_k_nearest(&kt, eg->ncount, k, dat, nullptr, 1, &ecount, &elist, silent, rstate);
            if (rc) fprintf(stderr, "KSkdtree_k_nearest failed\n");
            KSkdtree_release(&kt);
        }
    } else {
        // Every norm other than the kd-tree norm reaches this call when there are no depots; only
        // the failure message depends on whether the norm is the x norm.
        rc = KSedgegen_x_k_nearest(eg->ncount, k, dat, nullptr, 1, &ecount, &elist, silent);
        if (rc) {
            fprintf(stderr, (norm & KS_NORM_BITS) == KS_X_NORM ? "KSedgegen_x_k_nearest failed\n"
                                                                : "KSedgegen_junk_k_nearest failed\n");
        }
    }
    if (rc) goto CLEANUP;

    elen = static_cast<int *>(KSutil_alloc_bytes((ecount > 0 ? ecount : 1) * sizeof(int)));
    if (elen == nullptr) {
        fprintf(stderr, "out of memory in KStsp_init_edgegenerator\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int e = 0; e < ecount; e++) {
        // Each pair is put smaller end first and its length is computed once here, so
        // generate_adjacency later prices from the stored len and never calls KSutil_dat_edgelen.
        if (elist[2 * e] > elist[2 * e + 1]) {
            const int t = elist[2 * e];
            elist[2 * e] = elist[2 * e + 1];
            elist[2 * e + 1] = t;
        }
        elen[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], dat);
    }
    // On success adjspace is set, which tells KStsp_free_edgegenerator that the generator owns
    // both adj and adjspace.
    rc = KStsp_edgelist_to_genadj(eg->ncount, ecount, elist, elen, &eg->adj, &eg->adjspace);
    if (rc) fprintf(stderr, "KStsp_edgelist_to_genadj failed\n");

CLEANUP:
    if (elist != nullptr) KSutil_free_bytes(elist);
    if (elen != nullptr) KSutil_free_bytes(elen);
    return rc;
}

// Per-node queries: the structure that answers them for a geometric norm without depots.
int build_query_structure(edgegenerator *eg, int norm, random_state *rstate)
{
    // supply receives one node's query answer, nneighbors node ids.
    eg->supply = static_cast<int *>(KSutil_alloc_bytes((eg->nneighbors > 0 ? eg->nneighbors : 1) * sizeof(int)));
    if (eg->supply == nullptr) {
        fprintf(stderr, "out of memory in KStsp_init_edgegenerator\n");
        return 1;
    }
    // With depots no structure is built; kdtree and xnear stay null and generate_queries falls
    // back to KSedgegen_junk_node_k_nearest for each node, as it also does for norms that are
    // neither kd-tree nor x.
    if (eg->dat->ndepot > 0) return 0;
    if ((norm & KS_NORM_BITS) == KS_KD_NORM) {
        eg->kdtree = static_cast<KSkdtree *>(KSutil_alloc_bytes(sizeof(KSkdtree)));
        if (eg->kdtree == nullptr) {
            fprintf(stderr, "out of memory in KStsp_init_edgegenerator\n");
            return 1;
        }
        if (KSkdtree_build(eg->kdtree, eg->ncount, eg->dat, nullptr, rstate)) {
            fprintf(stderr, "KSkdtree_build failed\n");
            KSutil_free_bytes(eg->kdtree);
            eg->kdtree = nullptr;
            return 1;
        }
    } else if ((norm & KS_NORM_BITS) == KS_X_NORM) {
        eg->xnear = static_cast<KSxnear *>(KSutil_alloc_bytes(sizeof(KSxnear)));
        if (eg->xnear == nullptr) {
            fprintf(stderr, "out of memory in KStsp_init_edgegenerator\n");
            return 1;
        }
        if (KSedgegen_xnear_build(eg->ncount, eg->dat, nullptr, eg->xnear)) {
            fprintf(stderr, "KSedgegen_xnear_build failed\n");
            KSutil_free_bytes(eg->xnear);
            eg->xnear = nullptr;
            return 1;
        }
    }
    return 0;
}

// Keeps (u, v) when its reduced cost is below the tolerance. Returns true when kept.
bool keep_edge(edgegenerator *eg, int u, int v, int len, int *count, int *elist, int *elen)
{
    // Reduced cost against the tolerance: length 10 with duals 4 and 6 gives 0, so the edge is
    // kept; duals 4 and 5 give 1, so it is dropped.
    if (len - eg->node_piest[u] - eg->node_piest[v] >= KS_PRICE_EDGE_TOLERANCE) return false;
    // Each generator checks *count against w before calling, so elist and elen need room for w
    // edges.
    elist[2 * *count] = u;
    elist[2 * *count + 1] = v;
    elen[*count] = len;
    (*count)++;
    return true;
}

// Moves to the next node (position); true when the pass is back at its start.
bool advance(edgegenerator *eg)
{
    // The position wraps to 0 after ncount - 1, so a pass visits each of the ncount positions
    // once; next = -1 makes the new node's candidates be looked up afresh.
    eg->current = (eg->current + 1) % eg->ncount;
    eg->next = -1;
    return eg->current == eg->start;
}

// Sweeps x positions: at each new position xprice_node takes the node out of the key list and
// fills supply with its candidates, which keep_edge then prices exactly. current and next survive
// between calls, so a batch that fills at w resumes inside the same list.
int generate_sweep(edgegenerator *eg, int w, int *count, int *elist, int *elen, int *finished, int silent)
{
    xprice *xp = eg->sweep;
    for (;;) {
        if (eg->next < 0) {
            // eg->count becomes the number of candidates placed in supply.
            if (xprice_node(xp, eg->supply, &eg->count, eg->current)) {
                fprintf(stderr, "xprice_node failed\n");
                return 1;
            }
            eg->next = 0;
        }
        // u is the node at x position current, not the position itself.
        const int u = xp->perm[eg->current];
        while (eg->next < eg->count) {
            if (*count == w) return 0;
            const int v = eg->supply[eg->next++];
            // A progress mark each time the number kept in this call reaches a multiple of 100000.
            if (keep_edge(eg, u, v, KSutil_dat_edgelen(u, v, eg->dat), count, elist, elen) && *count % 100000 == 0) {
                printf("Y[%d]", eg->current);
                fflush(stdout);
            }
        }
        if (*count == w) return 0;
        if (advance(eg)) {
            *finished = 1;
            return 0;
        }
        // On wrapping to position 0 the key list is rebuilt over every position, because nodes
        // before start were never listed; pairs between a position before start and one from start
        // on are seen only after this rebuild. A pass that began at 0 has already ended in
        // advance.
        if (eg->current == 0 && xprice_reset(eg->node_piest, xp, silent, 0)) {
            fprintf(stderr, "xprice_reset failed\n");
            return 1;
        }
    }
}

// Walks every pair (u, v) with v > u, row by row, so over one pass each unordered pair is offered
// once; ncount 4 gives 6 pairs.
int generate_pairs(edgegenerator *eg, int w, int *count, int *elist, int *elen, int *finished)
{
    for (;;) {
        const int u = eg->current;
        // -1 marks a node not yet started: its row begins at u + 1.
        if (eg->next < 0) eg->next = u + 1;
        while (eg->next < eg->ncount) {
            if (*count == w) return 0;
            const int v = eg->next++;
            keep_edge(eg, u, v, KSutil_dat_edgelen(u, v, eg->dat), count, elist, elen);
        }
        if (*count == w) return 0;
        if (advance(eg)) {
            *finished = 1;
            return 0;
        }
    }
}

// Per-node k-nearest queries, run only when a node is first reached with next at -1, so a batch
// that ends inside a node's list does not repeat its query.
int generate_queries(edgegenerator *eg, int w, int *count, int *elist, int *elen, int *finished,
                     random_state *rstate)
{
    for (;;) {
        const int u = eg->current;
        if (eg->next < 0) {
            const int k = eg->nneighbors;
            if (eg->kdtree != nullptr) {
                if (KSkdtree_node_k_nearest(eg->kdtree, eg->ncount, u, k, eg->dat, nullptr, eg->supply, rstate)) {
                    fprintf(stderr, "KSkdtree_node_k_nearest failed\n");
                    return 1;
                }
            } else if (eg->xnear != nullptr) {
                if (KSedgegen_x_node_k_nearest(eg->xnear, u, k, eg->ncount, eg->supply)) {
                    fprintf(stderr, "KSedgegen_x_node_k_nearest failed\n");
                    return 1;
                }
            } else if (KSedgegen_junk_node_k_nearest(eg->dat, nullptr, u, k, eg->ncount, eg->supply)) {
                fprintf(stderr, "KSedgegen_junk_node_k_nearest failed\n");
                return 1;
            }
            // All k slots are scanned; slots holding -1 are skipped below.
            eg->count = k;
            eg->next = 0;
        }
        while (eg->next < eg->count) {
            if (*count == w) return 0;
            const int v = eg->supply[eg->next++];
            // u < v offers each pair from its smaller end's query only, so a pair found from both
            // ends is offered once.
            if (v != -1 && u < v) keep_edge(eg, u, v, KSutil_dat_edgelen(u, v, eg->dat), count, elist, elen);
        }
        if (*count == w) return 0;
        if (advance(eg)) {
            *finished = 1;
            return 0;
        }
    }
}

// Walks each node's genadj slice and uses the stored lengths; in an adjacency built here every
// edge sits only at its smaller end, so each is offered once per pass.
int generate_adjacency(edgegenerator *eg, int w, int *count, int *elist, int *elen, int *finished)
{
    for (;;) {
        const int u = eg->current;
        if (eg->next < 0) {
            eg->count = eg->adj[u].deg;
            eg->next = 0;
        }
        while (eg->next < eg->count) {
            if (*count == w) return 0;
            const genadj_entry *a = &eg->adj[u].list[eg->next++];
            keep_edge(eg, u, a->end, a->len, count, elist, elen);
        }
        if (*count == w) return 0;
        if (advance(eg)) {
            *finished = 1;
            return 0;
        }
    }
}

}  // namespace

int KStsp_init_edgegenerator(edgegenerator *eg, int ncount, datagroup *dat, genadj *adj, int nneighbors,
                             int silent, random_state *rstate)
{
    int rc = 0;
    int norm = 0;

    // Everything is nulled first, so the KStsp_free_edgegenerator call at CLEANUP is valid on
    // every failure path.
    clear_generator(eg);
    eg->ncount = ncount;
    eg->dat = dat;
    eg->adj = adj;
    // With an adjacency the data group is not needed: a record may know only its edge set.
    if (nneighbors >= 0 && adj != nullptr) {
        // With a given adjacency the function jumps to CLEANUP before norm is consulted, so 0 only
        // fills the variable.
        norm = 0;
    } else if (dat == nullptr) {
        fprintf(stderr, "KStsp_init_edgegenerator: no data group and no adjacency\n");
        rc = 1;
        goto CLEANUP;
    } else {
        KSutil_dat_norm_code(dat, &norm);
    }
    if (!silent) {
        printf("KStsp_init_edgegenerator (%d)\n", nneighbors);
        fflush(stdout);
    }

    if (nneighbors < 0) {
        eg->nneighbors = -1;
        // dat is not null here, since a negative nneighbors with no data group already failed
        // above; without the kd-tree or x norm, or with depots, supply and sweep stay null and
        // generation walks all pairs.
        if (geometric_norm(norm) && dat->ndepot == 0) {
            eg->supply = static_cast<int *>(KSutil_alloc_bytes((ncount > 0 ? ncount : 1) * sizeof(int)));
            eg->sweep = static_cast<xprice *>(KSutil_alloc_bytes(sizeof(xprice)));
            if (eg->supply == nullptr || eg->sweep == nullptr) {
                fprintf(stderr, "out of memory in KStsp_init_edgegenerator\n");
                rc = 1;
                goto CLEANUP;
            }
            if (xprice_build(silent, eg->sweep, dat, ncount)) {
                fprintf(stderr, "xprice_build failed\n");
                // The sweep record is freed here and nulled, so KStsp_free_edgegenerator does not
                // call xprice_free on it.
                KSutil_free_bytes(eg->sweep);
                eg->sweep = nullptr;
                rc = 1;
                goto CLEANUP;
            }
        }
        goto CLEANUP;
    }

    // Example: nneighbors 10 with ncount 6 becomes 5; ncount 0 gives -1, which the next line
    // raises to 0.
    eg->nneighbors = nneighbors < ncount - 1 ? nneighbors : ncount - 1;
    if (eg->nneighbors < 0) eg->nneighbors = 0;
    // A given adjacency is used as it is, and nothing else is built.
    if (adj != nullptr) goto CLEANUP;
    // Above KS_PRICE_STORED_NEIGHBORS per node the candidates are queried per node during each
    // pass; at or below it all lists are built now.
    if (eg->nneighbors > KS_PRICE_STORED_NEIGHBORS) {
        rc = build_query_structure(eg, norm, rstate);
    } else {
        rc = build_neighbor_adjacency(eg, norm, silent, rstate);
    }

CLEANUP:
    if (rc) KStsp_free_edgegenerator(eg);
    return rc;
}

// The new pass begins where the previous call stopped, so after a partial pass the nodes not yet
// reached come first; pi is only borrowed and must stay valid until the next reset.
int KStsp_reset_edgegenerator(edgegenerator *eg, const double *pi, int silent)
{
    eg->node_piest = pi;
    eg->next = -1;
    eg->start = eg->current;
    // For the sweep the key list is rebuilt from the current position with the new duals.
    if (eg->sweep != nullptr && xprice_reset(pi, eg->sweep, silent, eg->current)) {
        fprintf(stderr, "xprice_reset failed\n");
        return 1;
    }
    return 0;
}

int KStsp_generate_edges(edgegenerator *eg, int w, int *count, int *elist, int *elen, int *finished, int silent,
                         random_state *rstate)
{
    *count = 0;
    *finished = 0;
    // node_piest stays null until the first reset and after a free.
    if (eg->node_piest == nullptr) {
        fprintf(stderr, "generate, but no node_piest\n");
        return 1;
    }
    if (!silent) {
        printf("KStsp_generate_edges (%d)\n", w);
        fflush(stdout);
    }
    // With no nodes the pass is finished at once; advance takes the position modulo ncount and
    // needs ncount above 0.
    if (eg->ncount <= 0) {
        *finished = 1;
        return 0;
    }
    // The complete graph uses the sweep when one was built, else all pairs; otherwise a stored
    // adjacency or per-node queries.
    if (eg->nneighbors == -1) {
        if (eg->sweep != nullptr) return generate_sweep(eg, w, count, elist, elen, finished, silent);
        return generate_pairs(eg, w, count, elist, elen, finished);
    }
    if (eg->adj != nullptr) return generate_adjacency(eg, w, count, elist, elen, finished);
    return generate_queries(eg, w, count, elist, elen, finished, rstate);
}

void KStsp_free_edgegenerator(edgegenerator *eg)
{
    if (eg->supply != nullptr) KSutil_free_bytes(eg->supply);
    if (eg->kdtree != nullptr) {
        KSkdtree_release(eg->kdtree);
        KSutil_free_bytes(eg->kdtree);
    }
    if (eg->xnear != nullptr) {
        KSedgegen_xnear_release(eg->xnear);
        KSutil_free_bytes(eg->xnear);
    }
    if (eg->sweep != nullptr) {
        xprice_free(eg->sweep);
        KSutil_free_bytes(eg->sweep);
    }
    if (eg->adjspace != nullptr) {
        // The generator built this adjacency; a given one stays the caller's.
        KSutil_free_bytes(eg->adjspace);
        if (eg->adj != nullptr) KSutil_free_bytes(eg->adj);
    }
    // The borrowed pointers are cleared too, so generating from a freed generator fails on the
    // node_piest check.
    eg->supply = nullptr;
    eg->kdtree = nullptr;
    eg->xnear = nullptr;
    eg->sweep = nullptr;
    eg->adjspace = nullptr;
    eg->adj = nullptr;
    eg->dat = nullptr;
    eg->node_piest = nullptr;
}
