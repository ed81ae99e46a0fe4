/*
 * Builds a comb cut from a handle by choosing an odd set of teeth with the least total cost. Each
 * tooth is either a big candidate clique or the two ends of a support edge leaving the handle.
 * optimal_pseudocomb keeps the cheapest even and odd choices for each group and records every
 * improvement in pooled parity_records. It folds the groups into group 0 and traces the odd total
 * back to a tooth list. When the resulting teeth overlap, clean_pseudocomb moves overlapping teeth
 * into or out of the handle. KStsp_teething_list runs these steps on pools seeded from fixed
 * storage and hands out the checked cut with its skeleton.
 */
#include "solver/cuts/teething.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/comb_tests.h"
#include "solver/cuts/cut_lists.h"
#include "solver/tours/intptr_pool.h"

namespace {

// Every odd entry starts at this value, so a group has no odd choice until an edge or a tooth sets
// one.
const double kInfinity = 1e30;

// Pushes a record onto the front of *list, so each group's records run newest first. The pool
// grows by one block when its free list is empty. An edge of -1 means that parity did not improve.
int add_to_record(ptr_pool *pool, parity_record **list, int evenedge, int oddedge)
{
    if (pool->freelist == nullptr && KSpool_grow(pool, 1, &parity_record::next)) {
        fprintf(stderr, "Rrecordalloc failed\n");
        return 1;
    }
    parity_record *r = static_cast<parity_record *>(pool->freelist);
    pool->freelist = r->next;
    r->evenedge = evenedge;
    r->oddedge = oddedge;
    r->next = *list;
    *list = r;
    return 0;
}

// Puts every record back on the pool's free list and leaves *list empty.
void free_records(ptr_pool *pool, parity_record **list)
{
    while (*list != nullptr) {
        parity_record *r = *list;
        *list = r->next;
        r->next = static_cast<parity_record *>(pool->freelist);
        pool->freelist = r;
    }
}

int clique_size(const lpclique *c)
{
    int n = 0;
    KStsp_clique_size(c, &n);
    return n;
}

// Back through a group's records: each change of the wanted parity gives its edge.
int collect_parity_path(ptr_pool *pool, int odd, intptr **chosen, const parity_record *r)
{
    for (; r != nullptr; r = r->next) {
        // A record with an oddedge made the odd value from the even value just before it, so the
        // walk takes that edge and then wants even. When a record's oddedge is taken, its own
        // evenedge is skipped, because that evenedge used the older odd value.
        if (odd && r->oddedge >= 0) {
            if (cut_list_push(pool, chosen, r->oddedge)) return 1;
            odd = 0;
        } else if (!odd && r->evenedge >= 0) {
            if (cut_list_push(pool, chosen, r->evenedge)) return 1;
            odd = 1;
        }
    }
    return 0;
}

}  // namespace

// The cut has handle H and an odd set of teeth. Group i > 0 holds the handle-leaving edges with
// both ends in cands[i] and competes with that whole tooth. Group 0 holds all the other edges.
// Returns 1 on failure with P cleared, and 0 otherwise.
int optimal_pseudocomb(lpgraph *g, const double *x, const lpclique *H, int q, lpclique **cands, lpcut_in *P,
                       teething_pools *pools)
{
    int rc = 0;
    int *inhandle = nullptr, *toothof = nullptr;
    double *even = nullptr, *odd = nullptr;
    parity_record **recs = nullptr;
    int *usetooth = nullptr, *oddodd = nullptr, *evenodd = nullptr;
    intptr *chosen = nullptr;
    int nteeth = 0;
    bool groups = false;

    KStsp_clear_lpcut_in(P);
    inhandle = KSutil_alloc_array_nonzero<int>(g->ncount);
    toothof = KSutil_alloc_array_nonzero<int>(g->ncount);
    if (inhandle == nullptr || toothof == nullptr) {
        fprintf(stderr, "out of memory in optimal_pseudocombn");
        rc = 1;
        goto CLEANUP;
    }
    even = KSutil_alloc_array_nonzero<double>(q + 1);
    odd = KSutil_alloc_array_nonzero<double>(q + 1);
    recs = KSutil_alloc_array_nonzero<parity_record *>(q + 1);
    usetooth = KSutil_alloc_array_nonzero<int>(q + 1);
    oddodd = KSutil_alloc_array_nonzero<int>(q + 1);
    evenodd = KSutil_alloc_array_nonzero<int>(q + 1);
    if (even == nullptr || odd == nullptr || recs == nullptr || usetooth == nullptr || oddodd == nullptr ||
        evenodd == nullptr) {
        fprintf(stderr, "out of memory in optimal_pseudocomb\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i <= q; i++) {
        even[i] = 0.0;
        odd[i] = kInfinity;
        recs[i] = nullptr;
        usetooth[i] = oddodd[i] = evenodd[i] = 0;
    }
    // Only from here are all of recs' entries set, so only from here may cleanup walk them.
    groups = true;
    // Labels are cleared on H, the candidates and their neighbours, which covers every node read
    // below. A node that lies in several candidates keeps the last candidate's index.
    KStsp_label_clique_and_neighbours(g, H, inhandle, 0);
    KStsp_label_clique_and_neighbours(g, H, toothof, 0);
    for (int i = 1; i <= q; i++) {
        KStsp_label_clique_and_neighbours(g, cands[i], inhandle, 0);
        KStsp_label_clique_and_neighbours(g, cands[i], toothof, 0);
    }
    KStsp_label_clique_nodes(H, inhandle, 1);
    for (int i = 1; i <= q; i++) KStsp_label_clique_nodes(cands[i], toothof, i);

    // Two-node teeth: the cheapest even and odd sets of each group's crossing edges.
    for (int s = 0; s < H->segcount; s++) {
        for (int v = H->nodes[s].lo; v <= H->nodes[s].hi; v++) {
            const lpgraph_node *n = &g->nodes[v];
            for (int k = 0; k < n->deg; k++) {
                const int w = n->adj[k].to, e = n->adj[k].edge;
                if (inhandle[w] == 1 || !(x[e] > 0.0)) continue;
                const int grp = (toothof[w] != 0 && toothof[w] == toothof[v]) ? toothof[w] : 0;
                // An edge as a two-node tooth costs 1 - 2x. For example, x = 0.8 gives -0.6. As
                // the group's first edge, it leaves even at 0, because kInfinity - 0.6 is not
                // below 0. It sets odd to -0.6 with the record (-1, e).
                const double c = 1.0 - 2.0 * x[e];
                const double E = even[grp], O = odd[grp];
                int evenedge = -1, oddedge = -1;
                // Both updates read the values from before this edge, so one edge is never counted
                // twice.
                if (O + c < E) {
                    even[grp] = O + c;
                    evenedge = e;
                }
                if (E + c < O) {
                    odd[grp] = E + c;
                    oddedge = e;
                }
                if (evenedge >= 0 || oddedge >= 0) {
                    if (add_to_record(&pools->records, &recs[grp], evenedge, oddedge)) {
                        fprintf(stderr, "add_to_record failed\n");
                        rc = 1;
                        goto CLEANUP;
                    }
                }
            }
        }
    }
    // Big teeth compete within their own group; the groups fold into group 0.
    for (int i = 1; i <= q; i++) {
        double d = 0.0;
        if (KStsp_clique_delta(g, x, cands[i], &d)) {
            fprintf(stderr, "KStsp_clique_delta failed\n");
            rc = 1;
            goto CLEANUP;
        }
        // A big tooth counts as a single odd tooth with cost x(delta) - 3. It wins only when it is
        // cheaper than the group's odd edge set. For example, a delta of 2.4 gives -0.6, which
        // beats -0.5.
        d -= 3.0;
        if (d < odd[i]) {
            odd[i] = d;
            usetooth[i] = 1;
        } else {
            usetooth[i] = 0;
        }
        // Group 0 absorbs group i. The new even total is odd+odd or even+even, and the new odd
        // total is even+odd or odd+even. oddodd[i] and evenodd[i] record whether group i supplied
        // the odd part in each case.
        const double E0 = even[0], O0 = odd[0];
        oddodd[i] = O0 + odd[i] < E0 + even[i] ? 1 : 0;
        even[0] = oddodd[i] ? O0 + odd[i] : E0 + even[i];
        evenodd[i] = E0 + odd[i] < O0 + even[i] ? 1 : 0;
        odd[0] = evenodd[i] ? E0 + odd[i] : O0 + even[i];
    }
    {
        // Undoes the folds in reverse, starting from group 0's odd total. A group that supplied
        // odd flips the parity wanted from the groups folded before it.
        int want_odd = 1;
        for (int i = q; i >= 1; i--) {
            const int give_odd = want_odd ? evenodd[i] : oddodd[i];
            if (give_odd) {
                // A whole tooth is stored as -i. Candidates start at index 1, so -i never equals
                // an edge index, which is 0 or more.
                if (usetooth[i])
                    rc = cut_list_push(&pools->items, &chosen, -i);
                else
                    rc = collect_parity_path(&pools->items, 1, &chosen, recs[i]);
                want_odd = !want_odd;
            } else {
                rc = collect_parity_path(&pools->items, 0, &chosen, recs[i]);
            }
            if (rc) goto CLEANUP;
        }
        rc = collect_parity_path(&pools->items, want_odd, &chosen, recs[0]);
        if (rc) goto CLEANUP;
    }
    for (intptr *p = chosen; p != nullptr; p = p->next) nteeth++;
    P->cliques = KSutil_alloc_array_nonzero<lpclique>(nteeth + 1);
    if (P->cliques == nullptr) {
        fprintf(stderr, "out of memory in optimal_pseudocombs\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i <= nteeth; i++) KStsp_clear_lpclique(&P->cliques[i]);
    P->cliquecount = nteeth + 1;
    if (KStsp_copy_lpclique(H, &P->cliques[0])) {
        fprintf(stderr, "KStsp_copy_lpclique failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        int k = 1;
        for (intptr *p = chosen; p != nullptr; p = p->next, k++) {
            if (p->value < 0) {
                if (KStsp_copy_lpclique(cands[-p->value], &P->cliques[k])) {
                    fprintf(stderr, "KStsp_copy_lpclique failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
            } else {
                int ends[2] = {g->edges[p->value].ends[0], g->edges[p->value].ends[1]};
                if (KStsp_array_to_lpclique(ends, 2, &P->cliques[k])) {
                    fprintf(stderr, "KStsp_array_to_lpclique failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
            }
        }
    }
    // For t teeth, cliquecount is t + 1 and the right-hand side is 3t + 1. For example, 3 teeth
    // give 3*4 - 2 = 10.
    P->rhs = 3 * P->cliquecount - 2;
    P->sense = 'G';

CLEANUP:
    // On failure P is emptied. Either way, the records and the chosen list go back to the pools.
    if (rc) {
        KStsp_release_lpcut_in(P);
        KStsp_clear_lpcut_in(P);
    }
    if (groups)
        for (int i = 0; i <= q; i++) free_records(&pools->records, &recs[i]);
    cut_list_free(&pools->items, &chosen);
    KSutil_free_if(inhandle);
    KSutil_free_if(toothof);
    KSutil_free_if(even);
    KSutil_free_if(odd);
    KSutil_free_if(recs);
    KSutil_free_if(usetooth);
    KSutil_free_if(oddodd);
    KSutil_free_if(evenodd);
    return rc;
}

namespace {

// Among the alive teeth on v's list (newest first), the one of most nodes when two or more hold
// v; -1 otherwise.
int biggest_overlap(const intptr *list, const int *alive, const int *size)
{
    int count = 0, best = -1;
    for (const intptr *p = list; p != nullptr; p = p->next) {
        if (!alive[p->value]) continue;
        count++;
        if (best == -1 || size[p->value] > size[best]) best = p->value;
    }
    return count >= 2 ? best : -1;
}

void kill_teeth_without(const lpcut_in *P, int *alive, const int *labels, int value)
{
    for (int i = 1; i < P->cliquecount; i++) {
        if (!alive[i]) continue;
        int has = 0;
        KStsp_clique_has_label(&P->cliques[i], labels, value, &has);
        if (!has) alive[i] = 0;
    }
}

// Reworks P's overlapping teeth into C. Leaves C cleared and returns 0 when no handle node or no
// tooth remains, and returns 1 on failure.
int clean_pseudocomb(lpgraph *g, const double *x, const lpcut_in *P, lpcut_in *C, ptr_pool *items)
{
    int rc = 0;
    const int k = P->cliquecount;
    int *labels = KSutil_alloc_array_nonzero<int>(g->ncount);
    intptr **lists = KSutil_alloc_array_nonzero<intptr *>(g->ncount);
    int *alive = KSutil_alloc_array_nonzero<int>(k);
    int *size = KSutil_alloc_array_nonzero<int>(k);
    int *handle = nullptr;
    int hcount = 0, nalive = 0;

    KStsp_clear_lpcut_in(C);
    // lists is reset on every node of P before the allocation check, so cleanup, which frees the
    // same entries, reads no unset pointer when another array failed.
    if (lists != nullptr)
        for (int i = 0; i < k; i++)
            for (int s = 0; s < P->cliques[i].segcount; s++)
                for (int v = P->cliques[i].nodes[s].lo; v <= P->cliques[i].nodes[s].hi; v++) lists[v] = nullptr;
    if (labels == nullptr || lists == nullptr || alive == nullptr || size == nullptr) {
        fprintf(stderr, "out of memory in clean_pseudocomb\n");
        rc = 1;
        goto CLEANUP;
    }
    // labels is 1 on the handle nodes and 0 on the rest of P's nodes. alive[0] is 0, so the handle
    // is never taken as a tooth.
    KStsp_label_cut_nodes(P, labels, 0);
    KStsp_label_clique_nodes(&P->cliques[0], labels, 1);
    alive[0] = 0;
    for (int i = 1; i < k; i++) {
        alive[i] = 1;
        size[i] = clique_size(&P->cliques[i]);
        for (int s = 0; s < P->cliques[i].segcount; s++)
            for (int v = P->cliques[i].nodes[s].lo; v <= P->cliques[i].nodes[s].hi; v++)
                if (cut_list_push(items, &lists[v], i)) {
                    rc = 1;
                    goto CLEANUP;
                }
    }
    // Outside overlaps: the biggest of the teeth sharing an outside node joins the handle.
    for (int i = 1; i < k; i++) {
        const lpclique *t = &P->cliques[i];
        for (int s = 0; s < t->segcount && alive[i]; s++) {
            for (int v = t->nodes[s].lo; v <= t->nodes[s].hi && alive[i]; v++) {
                if (labels[v] != 0) continue;
                const int big = biggest_overlap(lists[v], alive, size);
                if (big == -1) continue;
                // The largest tooth sharing this outside node joins the handle. Then every tooth
                // left with no outside node is dropped, that tooth included. The loop over tooth i
                // ends once i itself is dropped.
                KStsp_label_clique_nodes(&P->cliques[big], labels, 1);
                kill_teeth_without(P, alive, labels, 0);
            }
        }
    }
    // Inside overlaps: the biggest of the teeth sharing a handle node leaves the handle.
    {
        const lpclique *h = &P->cliques[0];
        for (int s = 0; s < h->segcount; s++) {
            for (int v = h->nodes[s].lo; v <= h->nodes[s].hi; v++) {
                if (labels[v] != 1) continue;
                const int big = biggest_overlap(lists[v], alive, size);
                if (big == -1) continue;
                // This is the mirror case: the tooth's nodes leave the handle, and teeth left with
                // no handle node are dropped.
                KStsp_label_clique_nodes(&P->cliques[big], labels, 0);
                kill_teeth_without(P, alive, labels, 1);
            }
        }
    }
    {
        // The new handle: the nodes labelled 1, each once (2 marks a node taken).
        int total = 0;
        // Every labelled node lies in some clique of P, so the summed sizes are enough room.
        for (int i = 0; i < k; i++) total += clique_size(&P->cliques[i]);
        handle = KSutil_alloc_array_nonzero<int>(total);
        if (handle == nullptr) {
            fprintf(stderr, "out of memory in clean_pseudocomb\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < k; i++)
            for (int s = 0; s < P->cliques[i].segcount; s++)
                for (int v = P->cliques[i].nodes[s].lo; v <= P->cliques[i].nodes[s].hi; v++)
                    if (labels[v] == 1) {
                        handle[hcount++] = v;
                        labels[v] = 2;
                    }
    }
    if (hcount == 0) goto CLEANUP;
    for (int i = 1; i < k; i++) nalive += alive[i];
    if (nalive == 0) goto CLEANUP;
    // An even count is made odd by dropping the alive tooth with the smallest boundary. For
    // example, 2.5, 2.1, 3.0 and 2.8 drop the second.
    if (nalive % 2 == 0) {
        double best = kInfinity;
        int worst = -1;
        for (int i = 1; i < k; i++) {
            if (!alive[i]) continue;
            double d = 0.0;
            if (KStsp_clique_delta(g, x, &P->cliques[i], &d)) {
                fprintf(stderr, "KStsp_clique_delta failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (d < best) {
                best = d;
                worst = i;
            }
        }
        alive[worst] = 0;
        nalive--;
    }
    if (KStsp_create_lpcliques(C, nalive + 1)) {
        rc = 1;
        goto CLEANUP;
    }
    if (KStsp_array_to_lpclique(handle, hcount, &C->cliques[0])) {
        fprintf(stderr, "KStsp_array_to_lpclique failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        int j = 1;
        for (int i = 1; i < k; i++) {
            if (!alive[i]) continue;
            if (KStsp_copy_lpclique(&P->cliques[i], &C->cliques[j++])) {
                fprintf(stderr, "KStsp_copy_lpclique failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
    }
    C->rhs = 3 * C->cliquecount - 2;
    C->sense = 'G';

CLEANUP:
    if (rc) {
        KStsp_release_lpcut_in(C);
        KStsp_clear_lpcut_in(C);
    }
    if (lists != nullptr)
        for (int i = 0; i < k; i++)
            for (int s = 0; s < P->cliques[i].segcount; s++)
                for (int v = P->cliques[i].nodes[s].lo; v <= P->cliques[i].nodes[s].hi; v++)
                    cut_list_free(items, &lists[v]);
    KSutil_free_if(labels);
    KSutil_free_if(lists);
    KSutil_free_if(alive);
    KSutil_free_if(size);
    KSutil_free_if(handle);
    return rc;
}

// Links seeds[0 .. kTeethingSeeds-1] into the pool's free list, in address order.
template <typename Rec>
void seed_pool(ptr_pool *pool, Rec *seeds, Rec *Rec::*link)
{
    for (int i = 0; i < kTeethingSeeds; i++) seeds[i].*link = i + 1 < kTeethingSeeds ? &seeds[i + 1] : nullptr;
    pool->freelist = seeds;
}

}  // namespace

// Each pool's free list starts on the struct's own seed array. Must be called before the pools are
// used and matched by teething_pools_release.
void teething_pools_setup(teething_pools *pools)
{
    KSutil_ptr_pool_setup(&pools->items);
    KSutil_ptr_pool_setup(&pools->records);
    seed_pool(&pools->items, pools->item_seeds, &intptr::next);
    seed_pool(&pools->records, pools->record_seeds, &parity_record::next);
}

// Warns about any item or record that is not back on a free list, then drops both pools.
void teething_pools_release(teething_pools *pools)
{
    int total = 0, nfree = 0;
    int n = KSpool_count_outstanding(&pools->items, &intptr::next, &intptr::value, &total, &nfree, kTeethingSeeds);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding intptrs in teething\n", n);
    n = KSpool_count_outstanding(&pools->records, &parity_record::next, &parity_record::evenedge, &total, &nfree,
                                 kTeethingSeeds);
    if (n != 0) fprintf(stderr, "WARNING: %d outstanding parity records in teething\n", n);
    KSutil_ptr_pool_drop(&pools->items);
    KSutil_ptr_pool_drop(&pools->records);
}

// On success *out is one allocated cut with its skeleton. It stays null when there are at most one
// tooth or no usable cleaned comb.
int KStsp_teething_list(lpgraph *g, const double *x, const lpclique *handle, int count, lpclique **cands,
                        lpcut_in **out)
{
    int rc = 0, yes = 0;
    teething_pools pools;
    lpcut_in P, C;
    lpcut_in *result = &P;
    lpcut_in *rec = nullptr;

    *out = nullptr;
    teething_pools_setup(&pools);
    KStsp_clear_lpcut_in(&P);
    KStsp_clear_lpcut_in(&C);
    rc = optimal_pseudocomb(g, x, handle, count, cands, &P, &pools);
    if (rc) {
        fprintf(stderr, "optimal_pseudocomb failed\n");
        goto CLEANUP;
    }
    // A cliquecount of 2 or less means at most one tooth, which gives no cut, and the result is 0.
    if (P.cliquecount <= 2) goto CLEANUP;
    rc = KStsp_test_pseudocomb(g->ncount, &P, 0, &yes);
    if (rc) {
        fprintf(stderr, "KStsp_test_pseudocomb failed\n");
        goto CLEANUP;
    }
    if (!yes) {
        fprintf(stderr, "Not a pseudocomb\n");
        KStsp_show_lpcut_in(&P);
        rc = 1;
        goto CLEANUP;
    }
    rc = KStsp_teeth_disjoint(g->ncount, &P, 0, &yes);
    if (rc) goto CLEANUP;
    if (!yes) {
        rc = clean_pseudocomb(g, x, &P, &C, &pools.items);
        if (rc) {
            fprintf(stderr, "clean_pseudocomb failed\n");
            goto CLEANUP;
        }
        if (C.cliquecount <= 2) goto CLEANUP;
        result = &C;
    }
    rec = KSutil_alloc_array_nonzero<lpcut_in>(1);
    if (rec == nullptr) {
        fprintf(stderr, "out of memory in KStsp_teething_list\n");
        rc = 1;
        goto CLEANUP;
    }
    *rec = *result;
    KStsp_clear_lpcut_in(result);
    rec->next = rec->prev = nullptr;
    rc = KStsp_construct_skeleton(rec, g->ncount);
    if (rc) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        KStsp_release_lpcut_in(rec);
        KSutil_free_bytes(rec);
        goto CLEANUP;
    }
    *out = rec;

CLEANUP:
    KStsp_release_lpcut_in(&P);
    KStsp_release_lpcut_in(&C);
    teething_pools_release(&pools);
    return rc;
}

int KStsp_teething(lpgraph *g, const double *x, const lpcut_in *cut, lpcut_in **out)
{
    int rc = 0, h = 0, count = 0;
    lpclique **cands = nullptr;

    *out = nullptr;
    // A single clique serves as the handle, with h left at 0. A pure comb gets its handle index
    // from KStsp_test_pure_comb, and any other cut returns 0 with no cut.
    if (cut->cliquecount < 1) return 0;
    if (cut->cliquecount >= 2) {
        int yes = 0;
        rc = KStsp_test_pure_comb(g->ncount, cut, &yes, &h);
        if (rc) {
            fprintf(stderr, "KStsp_test_pure_comb failed\n");
            return rc;
        }
        if (!yes) return 0;
    }
    // The array has one extra slot because candidates are stored from index 1. Two-node teeth are
    // not listed, since optimal_pseudocomb finds them again from the edges.
    cands = KSutil_alloc_array_nonzero<lpclique *>(cut->cliquecount + 1);
    if (cands == nullptr) {
        fprintf(stderr, "out of memory in KStsp_teething\n");
        return 1;
    }
    // list_big_teeth: the cliques other than the handle with three or more nodes.
    for (int i = 0; i < cut->cliquecount; i++)
        if (i != h && clique_size(&cut->cliques[i]) >= 3) cands[++count] = &cut->cliques[i];
    rc = KStsp_teething_list(g, x, &cut->cliques[h], count, cands, out);
    if (rc) fprintf(stderr, "KStsp_teething_list failed\n");
    KSutil_free_bytes(cands);
    return rc;
}
