/*
 * Prices edges outside the LP against its current duals and adds those with negative reduced cost.
 * pricing_duals folds row duals into two per-node arrays: node_pi, which price_list corrects to
 * exact reduced costs, and node_piest, an overestimate used to screen candidates. Candidates come
 * from an edge generator or, in phase 1, from the resumable sweep of phase1_generate_edges.
 * KStsp_addbad_variables adds the most negative in batches, re-optimizes, reprices the rest and
 * restarts generation from the new duals. KStsp_infeas_recover runs the phase 1 form, with zero
 * objective, to regain feasibility.
 */
#include "solver/lp/lp_pricing.h"

#include <cstdio>

#include "solver/base/cutpool/cut_coefficients.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/edgehash.h"
#include "solver/base/util/random_select.h"
#include "solver/lp/lp_build.h"
#include "solver/lp/price_list_graph.h"

namespace {

// A domino sum below this is an error; between it and 0 it is noise and ignored.
constexpr double kDominoNoise = -0.001;
// Bad edges collected before a batch is added while generation goes on.
constexpr int kBadBeforeAdding = 1000;
// Edges added per solve.
constexpr int kBatch = 100;
// Growth factor for the LP edge array when add_priced_edges outgrows it.
constexpr double kEdgeGrowth = 1.3;

// Calls f on each node of c, segment by segment, lo through hi inclusive.
template <typename F>
void for_clique_nodes(const lpclique *c, F f)
{
    for (int s = 0; s < c->segcount; s++)
        for (int v = c->nodes[s].lo; v <= c->nodes[s].hi; v++) f(v);
}

}  // namespace

// Fetches degree-row duals into node_pi and cut duals into cut_pi, then pushes each cut's dual
// onto its mods' nodes (times the multiplier), its clique slots and its domino slots. node_pi then
// gets every clique dual at each member node; node_piest gets only the positive ones. A positive
// dual counted at both ends overstates an inside edge's true 0, and leaving out a negative one
// only raises the sum, so for clique terms node_piest[u] + node_piest[v] is never below an edge's
// true dual sum. Dominos add twice their dual to every node of both halves in both arrays.
int pricing_duals(tsp_lp_record *lp, double *node_pi, double *node_piest, double *cut_pi, double *clique_pi,
                  double *domino_pi)
{
    cutpool *cl = &lp->cuts;
    int ncount = lp->graph.ncount;
    if (get_pi(lp, node_pi, cut_pi)) {
        fprintf(stderr, "get_pi failed\n");
        return 1;
    }
    for (int c = 0; c < cl->cliqueend; c++) clique_pi[c] = 0.0;
    for (int d = 0; d < cl->dominoend; d++) domino_pi[d] = 0.0;
    for (int i = 0; i < cl->cutcount; i++) {
        const lpcut *cut = &cl->cuts[i];
        double d = cut_pi[i];
        for (int k = 0; k < cut->modcount; k++) node_pi[KStsp_mod_node(cut->mods[k])] += d * KStsp_mod_mult(cut->mods[k]);
        for (int k = 0; k < cut->cliquecount; k++) clique_pi[cut->cliques[k]] += d;
        for (int k = 0; k < cut->dominocount; k++) domino_pi[cut->dominos[k]] += d;
    }
    for (int v = 0; v < ncount; v++) node_piest[v] = node_pi[v];
    for (int c = 0; c < cl->cliqueend; c++) {
        double p = clique_pi[c];
        if (p == 0.0) continue;
        for_clique_nodes(&cl->cliques[c], [&](int v) {
            node_pi[v] += p;
            if (p > 0.0) node_piest[v] += p;
        });
    }
    for (int d = 0; d < cl->dominoend; d++) {
        double p = 2.0 * domino_pi[d];
        if (p < kDominoNoise) {
            fprintf(stderr, "YIPES: We have a negative domino: %f\n", p);
            return 1;
        }
        if (p <= 0.0) continue;
        for (int h = 0; h < 2; h++)
            for_clique_nodes(&cl->dominos[d].sets[h], [&](int v) {
                node_pi[v] += p;
                node_piest[v] += p;
            });
    }
    return 0;
}

// Sets list[k].rc to each edge's reduced cost, with objective 0 in phase 1. It takes node duals at
// both ends, applies a +2p correction for each edge inside a clique with dual p, then prices
// domino cuts through their exact coefficients. count <= 0 returns 0 before allocating. It returns
// 1 on memory failure, a negative domino dual, a domino cut whose handle is not one clique, or a
// coefficient failure.
int price_list(tsp_lp_record *lp, int count, priced_edge *list, const double *node_pi, const double *cut_pi,
               const double *clique_pi, const double *domino_pi, int phase1)
{
    int rc = 0;
    cutpool *cl = &lp->cuts;
    int ncount = lp->graph.ncount;
    double *pi = nullptr;
    double *cpi = nullptr;
    int *deg = nullptr, *start = nullptr, *adj = nullptr, *mark = nullptr;
    lpgraph tmp;
    // Cleared first so CLEANUP can release it on every path, including the early failures.
    KStsp_clear_lpgraph(&tmp);

    if (count <= 0) return 0;
    pi = KSutil_alloc_array_nonzero<double>(ncount);
    cpi = KSutil_alloc_array_nonzero<double>(cl->cliqueend);
    deg = KSutil_alloc_array_nonzero<int>(ncount + 1);
    start = KSutil_alloc_array_nonzero<int>(ncount + 1);
    adj = KSutil_alloc_array_nonzero<int>(2LL * count);
    mark = KSutil_alloc_array_nonzero<int>(ncount);
    if (pi == nullptr || cpi == nullptr || deg == nullptr || start == nullptr || adj == nullptr || mark == nullptr) {
        fprintf(stderr, "out of memory in price_list\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int v = 0; v < ncount; v++) pi[v] = node_pi[v];
    for (int c = 0; c < cl->cliqueend; c++) cpi[c] = clique_pi[c];

    // Domino cuts are priced through their coefficients below: take out what the node duals
    // hold of them.
    for (int d = 0; d < cl->dominoend; d++) {
        double p = 2.0 * domino_pi[d];
        if (p < kDominoNoise) {
            fprintf(stderr, "YIPES: We have a negative domino: %f\n", p);
            rc = 1;
            goto CLEANUP;
        }
        if (p <= 0.0) continue;
        for (int h = 0; h < 2; h++) for_clique_nodes(&cl->dominos[d].sets[h], [&](int v) { pi[v] -= p; });
    }
    // A domino cut's positive dual is also removed from its handle clique's entry and nodes, since
    // the coefficient pass below prices the whole cut.
    for (int i = 0; i < cl->cutcount; i++) {
        const lpcut *cut = &cl->cuts[i];
        if (cut->dominocount == 0) continue;
        if (cut->cliquecount != 1) {
            fprintf(stderr, "domoino with no handle\n");
            rc = 1;
            goto CLEANUP;
        }
        double e = cut_pi[i];
        if (e < kDominoNoise) {
            fprintf(stderr, "YIPES: negative domino %f\n", e);
            rc = 1;
            goto CLEANUP;
        }
        if (e <= 0.0) continue;
        cpi[cut->cliques[0]] -= e;
        for_clique_nodes(&cl->cliques[cut->cliques[0]], [&](int v) { pi[v] -= e; });
    }

    for (int k = 0; k < count; k++) {
        priced_edge *p = &list[k];
        p->rc = (phase1 ? 0.0 : static_cast<double>(p->len)) - pi[p->end0] - pi[p->end1];
    }
    // deg, start and adj list, for each node, the indices into list of its edges; the clique pass
    // walks them.
    KStsp_price_list_adjacency(ncount, count, list, deg, start, adj);

    // An edge inside a clique has coefficient 0 in its row but got its dual at both ends.
    for (int v = 0; v < ncount; v++) mark[v] = -1;
    for (int c = 0; c < cl->cliqueend; c++) {
        double p = cpi[c];
        if (p == 0.0) continue;
        for_clique_nodes(&cl->cliques[c], [&](int v) {
            for (int a = start[v]; a < start[v] + deg[v]; a++) {
                priced_edge *e = &list[adj[a]];
                int w = e->end0 == v ? e->end1 : e->end0;
                // Each inside edge is caught once, from its later-visited end. Example: clique {3,
                // 5} with dual 0.5; edge (3, 5) lost 1.0 from its two ends. Visiting 3 finds 5
                // unmarked; visiting 5 finds 3 marked and adds 1.0, so the edge keeps no clique
                // term.
                if (mark[w] == c) e->rc += 2.0 * p;
            }
            mark[v] = c;
        });
    }

    if (cl->dominoend > 0) {
        // The loop below indexes list with tmp's edge numbers, so tmp is built over exactly the
        // list's edges.
        if (KStsp_price_list_graph(&tmp, ncount, count, list)) {
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < cl->cutcount; i++) {
            const lpcut *cut = &cl->cuts[i];
            if (cut->dominocount == 0 || cut_pi[i] <= 0.0) continue;
            int head = KStsp_lpcut_coefficients(&tmp, cut, cl->cliques, cl->dominos, 0);
            if (head == KStsp_COEFFICIENTS_FAILED) {
                fprintf(stderr, "KStsp_lpcut_coefficients failed\n");
                rc = 1;
                goto CLEANUP;
            }
            for (int e = head; e != -1; e = tmp.edges[e].coefnext) list[e].rc -= cut_pi[i] * tmp.edges[e].coef;
            // Clearing returns tmp's coefficient scratch to empty before the next cut's pass.
            KStsp_clear_coefficients(head, &tmp);
        }
    }

CLEANUP:
    KStsp_release_lpgraph(&tmp);
    KSutil_free_if(pi);
    KSutil_free_if(cpi);
    KSutil_free_if(deg);
    KSutil_free_if(start);
    KSutil_free_if(adj);
    KSutil_free_if(mark);
    return rc;
}

// Fills elist/elen with up to capacity candidate edges, resuming at the cursor (*node, *pos), and
// sets *finished = 1 when the sweep returns to node start. It uses the full edge set's adjacency
// when that is valid, else every pair i < j with lengths from dat. An out-of-range cursor restarts
// at node 0.
int phase1_generate_edges(tsp_lp_record *lp, const double *node_piest, int capacity, int *count, int *elist,
                          int *elen, int start, int *node, int *pos, int *finished)
{
    int ncount = lp->graph.ncount;
    bool full = lp->full_edges_valid && lp->fulladj != nullptr;
    *count = 0;
    *finished = 0;
    if (ncount <= 0) {
        *finished = 1;
        return 0;
    }
    if (!full && lp->dat == nullptr) {
        fprintf(stderr, "no source of edges to generate\n");
        return 1;
    }
    if (*node >= ncount || *node < 0) {
        *node = 0;
        *pos = full ? 0 : 1;
    }
    int i = *node;
    int j = *pos;
    for (;;) {
        if (full) {
            const genadj *a = &lp->fulladj[i];
            for (; j < a->deg; j++) {
                int w = a->list[j].end;
                // Pairs whose node_piest sum is not positive are not offered: with the zero
                // phase-1 objective, their node-dual estimate of the reduced cost, minus that sum,
                // is not negative.
                if (node_piest[i] + node_piest[w] <= 0.0) continue;
                // On a full buffer the cursor stays at the pair not yet taken, so the next call
                // starts with it.
                if (*count == capacity) goto FULL;
                elist[2 * *count] = i;
                elist[2 * *count + 1] = w;
                elen[*count] = a->list[j].len;
                (*count)++;
            }
        } else {
            for (; j < ncount; j++) {
                if (node_piest[i] + node_piest[j] <= 0.0) continue;
                if (*count == capacity) goto FULL;
                elist[2 * *count] = i;
                elist[2 * *count + 1] = j;
                elen[*count] = KSutil_dat_edgelen(i, j, lp->dat);
                (*count)++;
            }
        }
        // Wrapping past the last node means a sweep from start visits start .. ncount-1 then 0 ..
        // start-1; for example, ncount 5 and start 2 visit 2, 3, 4, 0, 1. Without full adjacency j
        // starts at i + 1, so each pair is offered once per sweep.
        i = (i + 1) % ncount;
        j = full ? 0 : i + 1;
        if (i == start) {
            *finished = 1;
            break;
        }
    }
FULL:
    *node = i;
    *pos = j;
    return 0;
}

// Appends count priced edges as new LP edges and columns, growing the edge array first if needed.
// New edges start with cleared coefficient scratch, as KStsp_lp_check expects. ecount rises only
// after the columns were added, so on failure the written entries lie past ecount.
int add_priced_edges(tsp_lp_record *lp, const priced_edge *list, int count)
{
    int rc = 0;
    lpgraph *g = &lp->graph;
    int m = g->ecount;
    int nz = 0;
    double *obj = nullptr, *val = nullptr, *lower = nullptr, *upper = nullptr;
    int *beg = nullptr, *ind = nullptr;

    if (count <= 0) return 0;
    if (m + count > g->espace && KSutil_reallocrus_scale(&g->edges, &g->espace, m + count, kEdgeGrowth, sizeof(lpgraph_edge))) {
        fprintf(stderr, "out of memory in add_priced_edges\n");
        return 1;
    }
    for (int k = 0; k < count; k++) {
        lpgraph_edge *e = &g->edges[m + k];
        e->ends[0] = list[k].end0;
        e->ends[1] = list[k].end1;
        e->len = list[k].len;
        e->fixed = 0;
        e->branch = 0;
        e->age = 0;
        e->coef = 0;
        e->coefnext = -2;
    }
    if (build_lp_cols(m + count, lp, &lp->cuts, m, &nz, &obj, &beg, nullptr, &ind, &val, &lower, &upper)) {
        fprintf(stderr, "build_lp_cols failed\n");
        rc = 1;
    } else if (KSlp_addcols(lp->lp, count, nz, obj, beg, ind, val, lower, upper)) {
        fprintf(stderr, "Couldn't add columns into LP\n");
        rc = 1;
    } else {
        g->ecount = m + count;
    }
    // build_lp_cols leaves adjacency over its range only, so adjacency is rebuilt over all edges,
    // also after a failure.
    if (KStsp_build_lpadj(g, 0, g->ecount)) {
        fprintf(stderr, "KStsp_build_lpadj failed\n");
        rc = 1;
    }
    KSutil_free_if(obj);
    KSutil_free_if(beg);
    KSutil_free_if(ind);
    KSutil_free_if(val);
    KSutil_free_if(lower);
    KSutil_free_if(upper);
    return rc;
}

// Adds LP edges of negative reduced cost until a round of generation ends with nothing more worth
// adding. Candidates come in slices of up to size from eg or, in phase 1, from the pair sweep;
// each new one is priced, and those below rcthresh are kept in bad. *penalty gets the summed
// negative reduced costs since the last addition, and *nadded the edges added. In phase 1 it stops
// once the LP is feasible and sets *feasible. 0 or 1.
int KStsp_addbad_variables(tsp_lp_record *lp, edgegenerator *eg, double *penalty, int *nadded, double rcthresh,
                           double tolerance, int phase1, int *feasible, int silent, random_state *rstate)
{
    int rc = 0;
    lpgraph *g = &lp->graph;
    cutpool *cl = &lp->cuts;
    int ncount = g->ncount;
    int size = 3 * ncount + 20000;
    // When an add loop ends with generation unfinished, fewer than kBadBeforeAdding bad edges
    // remain, so a whole slice of bad edges fits after them.
    int badspace = size + kBadBeforeAdding;
    double pen = 0.0;
    int finished = 0;
    int isfeasible = 0;
    int added_since_gen = 0;
    int nbad = 0;
    int sweep_start = 0, sweep_node = 0, sweep_pos = 0;
    // hash holds candidates taken into bad since the last restart, so repeats from the generator
    // are skipped. Candidates pricing at or above rcthresh are taken out again.
    edgehash hash;
    bool hash_made = false;
    int *genlist = nullptr, *genlen = nullptr, *perm = nullptr;
    priced_edge *priced = nullptr, *bad = nullptr, *sorted = nullptr;
    double *node_pi = nullptr, *node_piest = nullptr, *clique_pi = nullptr, *domino_pi = nullptr, *cut_pi = nullptr;
    double *key = nullptr;

    KSutil_stopwatch_begin(&lp->stats.addedges);
    if (!phase1 && eg == nullptr) {
        fprintf(stderr, "KStsp_addbad_variables called without an edge generator\n");
        rc = 1;
        goto CLEANUP;
    }
    if (phase1) {
        printf("phase 1 addbad_variables\n");
        fflush(stdout);
    }
    if (feasible != nullptr) *feasible = 0;
    *nadded = 0;
    if (KSutil_edgehash_init(&hash, static_cast<int>(1.5 * size))) {
        fprintf(stderr, "KSutil_edgehash_init failed\n");
        rc = 1;
        goto CLEANUP;
    }
    hash_made = true;
    genlist = KSutil_alloc_array_nonzero<int>(2LL * size);
    genlen = KSutil_alloc_array_nonzero<int>(size);
    priced = KSutil_alloc_array_nonzero<priced_edge>(size);
    bad = KSutil_alloc_array_nonzero<priced_edge>(badspace);
    sorted = KSutil_alloc_array_nonzero<priced_edge>(badspace);
    perm = KSutil_alloc_array_nonzero<int>(badspace);
    key = KSutil_alloc_array_nonzero<double>(badspace);
    node_pi = KSutil_alloc_array_nonzero<double>(ncount);
    node_piest = KSutil_alloc_array_nonzero<double>(ncount);
    clique_pi = KSutil_alloc_array_nonzero<double>(cl->cliqueend);
    domino_pi = KSutil_alloc_array_nonzero<double>(cl->dominoend);
    cut_pi = KSutil_alloc_array_nonzero<double>(cl->cutcount);
    if (genlist == nullptr || genlen == nullptr || priced == nullptr || bad == nullptr || sorted == nullptr ||
        perm == nullptr || key == nullptr || node_pi == nullptr || node_piest == nullptr || clique_pi == nullptr ||
        domino_pi == nullptr || cut_pi == nullptr) {
        fprintf(stderr, "out of memory in KStsp_addbad_variables\n");
        rc = 1;
        goto CLEANUP;
    }
    if (pricing_duals(lp, node_pi, node_piest, cut_pi, clique_pi, domino_pi)) {
        fprintf(stderr, "pricing_duals failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (phase1) {
        sweep_start = 0;
        sweep_node = 0;
        // The pair sweep begins at position 1 of node 0 to keep i < j.
        sweep_pos = (lp->full_edges_valid && lp->fulladj != nullptr) ? 0 : 1;
    } else if (KStsp_reset_edgegenerator(eg, node_piest, silent)) {
        fprintf(stderr, "KStsp_reset_edgegenerator failed\n");
        rc = 1;
        goto CLEANUP;
    }

    for (;;) {
        // Step 5: a slice of candidates, priced once each.
        int ngen = 0;
        if (phase1) {
            if (phase1_generate_edges(lp, node_piest, size, &ngen, genlist, genlen, sweep_start, &sweep_node,
                                      &sweep_pos, &finished)) {
                fprintf(stderr, "phase1_generate_edges failed\n");
                rc = 1;
                goto CLEANUP;
            }
        } else if (KStsp_generate_edges(eg, size, &ngen, genlist, genlen, &finished, silent, rstate)) {
            fprintf(stderr, "KStsp_generate_edges failed\n");
            rc = 1;
            goto CLEANUP;
        }
        int np = 0;
        for (int k = 0; k < ngen; k++) {
            int a = genlist[2 * k], b = genlist[2 * k + 1], v = 0;
            if (a > b) {
                int t = a;
                a = b;
                b = t;
            }
            // Skips candidates already taken this round and edges already in the LP.
            if (KSutil_edgehash_lookup(&hash, a, b, &v) == 0) continue;
            if (KStsp_lpgraph_edge_number(g, a, b) != -1) continue;
            if (KSutil_edgehash_add(&hash, a, b, 1)) {
                fprintf(stderr, "KSutil_edgehash_add failed\n");
                rc = 1;
                goto CLEANUP;
            }
            priced[np++] = {a, b, genlen[k], 0.0};
        }
        if (price_list(lp, np, priced, node_pi, cut_pi, clique_pi, domino_pi, phase1)) {
            fprintf(stderr, "price_list failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int k = 0; k < np; k++) {
            if (priced[k].rc < 0.0) pen += priced[k].rc;
            // Once bad is full, further bad edges are dropped but still counted in pen.
            if (priced[k].rc < rcthresh && nbad < badspace) {
                bad[nbad++] = priced[k];
            } else {
                KSutil_edgehash_remove(&hash, priced[k].end0, priced[k].end1);
            }
        }

        // Steps 7 and 8: batches of the most negative while it pays.
        for (;;) {
            // Before generation finishes, additions wait for kBadBeforeAdding bad edges;
            // afterwards they go on while pen is below -tolerance and bad edges remain.
            bool add = finished ? (pen < -tolerance && nbad > 0) : (nbad >= kBadBeforeAdding);
            if (!add) break;
            int k = nbad < kBatch ? nbad : kBatch;
            if (nbad > kBatch) {
                // The last kBatch entries become the most negative ones, by selection.
                for (int q = 0; q < nbad; q++) {
                    perm[q] = q;
                    key[q] = -bad[q].rc;
                }
                KSutil_random_select(perm, 0, nbad - 1, nbad - kBatch, key, rstate);
                for (int q = 0; q < nbad; q++) sorted[q] = bad[perm[q]];
                for (int q = 0; q < nbad; q++) bad[q] = sorted[q];
            }
            if (add_priced_edges(lp, bad + nbad - k, k)) {
                fprintf(stderr, "add_priced_edges failed\n");
                rc = 1;
                goto CLEANUP;
            }
            nbad -= k;
            *nadded += k;
            added_since_gen = 1;
            KSutil_stopwatch_begin(&lp->stats.addedges_opt);
            // Phase 1 treats a return of 2 as still infeasible and keeps adding, and 0 ends the
            // run as feasible. Outside phase 1, any nonzero return is a failure.
            int orc = KSlp_opt(lp->lp, 1);
            double t = KSutil_stopwatch_end(&lp->stats.addedges_opt, 0);
            if (!silent) {
                printf("Add edges optimize: %.2f seconds\n", t);
                fflush(stdout);
            }
            if (phase1) {
                if (orc == 0) {
                    printf("LP is now feasible\n");
                    fflush(stdout);
                    isfeasible = 1;
                    if (feasible != nullptr) *feasible = 1;
                    goto DONE;
                }
                if (orc != 2) {
                    fprintf(stderr, "KSlp_opt failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
            } else if (orc == 2) {
                fprintf(stderr, "Adding variables made LP infeasible!\n");
                rc = 1;
                goto CLEANUP;
            } else if (orc) {
                fprintf(stderr, "KSlp_opt failed\n");
                rc = 1;
                goto CLEANUP;
            }
            if (pricing_duals(lp, node_pi, node_piest, cut_pi, clique_pi, domino_pi)) {
                fprintf(stderr, "pricing_duals failed\n");
                rc = 1;
                goto CLEANUP;
            }
            // The remaining bad edges are repriced with the new duals. pen now covers only them,
            // and those no longer below rcthresh or already in the LP are dropped.
            if (price_list(lp, nbad, bad, node_pi, cut_pi, clique_pi, domino_pi, phase1)) {
                fprintf(stderr, "price_list failed\n");
                rc = 1;
                goto CLEANUP;
            }
            pen = 0.0;
            int kept = 0;
            for (int q = 0; q < nbad; q++) {
                if (bad[q].rc < 0.0) pen += bad[q].rc;
                if (bad[q].rc < rcthresh && KStsp_lpgraph_edge_number(g, bad[q].end0, bad[q].end1) == -1)
                    bad[kept++] = bad[q];
            }
            nbad = kept;
        }

        // Step 9: after additions the stream restarts from the new duals.
        if (added_since_gen) {
            if (phase1) {
                // The next phase 1 round sweeps all pairs again, starting at the row where this
                // one stopped.
                sweep_start = sweep_node;
                sweep_pos = (lp->full_edges_valid && lp->fulladj != nullptr) ? 0 : sweep_node + 1;
            } else if (KStsp_reset_edgegenerator(eg, node_piest, silent)) {
                fprintf(stderr, "KStsp_reset_edgegenerator failed\n");
                rc = 1;
                goto CLEANUP;
            }
            finished = 0;
            // The hash is rebuilt from the surviving bad edges so the new round does not take them
            // twice.
            KSutil_edgehash_clear(&hash);
            for (int q = 0; q < nbad; q++) {
                if (KSutil_edgehash_add(&hash, bad[q].end0, bad[q].end1, 1)) {
                    fprintf(stderr, "KSutil_edgehash_add failed\n");
                    rc = 1;
                    goto CLEANUP;
                }
            }
            added_since_gen = 0;
        }
        // Any addition resets finished, so the loop ends only after a round finishes with no
        // addition.
        if (finished) break;
    }

DONE:
    *penalty = pen;
    // The result is updated unless phase 1 ended with the LP still infeasible.
    if (!(phase1 && !isfeasible) && KStsp_update_result(lp)) {
        fprintf(stderr, "KStsp_update_result failed\n");
        rc = 1;
    }

CLEANUP:
    {
        double t = KSutil_stopwatch_end(&lp->stats.addedges, 0);
        if (!silent) {
            printf("Add edges: %.2f seconds\n", t);
            fflush(stdout);
        }
    }
    if (hash_made) KSutil_edgehash_release(&hash);
    KSutil_free_if(genlist);
    KSutil_free_if(genlen);
    KSutil_free_if(priced);
    KSutil_free_if(bad);
    KSutil_free_if(sorted);
    KSutil_free_if(perm);
    KSutil_free_if(key);
    KSutil_free_if(node_pi);
    KSutil_free_if(node_piest);
    KSutil_free_if(clique_pi);
    KSutil_free_if(domino_pi);
    KSutil_free_if(cut_pi);
    return rc;
}

// Phase 1 recovery from an infeasible LP, with no edge generator, rcthresh -1e-9 and tolerance
// 1e-8. Returns 0 when the LP became feasible, 2 when the sweep ended without that, and 1 on
// failure.
int KStsp_infeas_recover(tsp_lp_record *lp, int silent, random_state *rstate)
{
    double penalty = 0.0;
    int nadded = 0;
    int feasible = 0;
    printf("infeas_recover ...\n");
    fflush(stdout);
    if (KStsp_addbad_variables(lp, nullptr, &penalty, &nadded, -1e-9, 1e-8, 1, &feasible, silent, rstate)) {
        fprintf(stderr, "KStsp_addbad_variables failed\n");
        return 1;
    }
    if (feasible) {
        printf("Recovered a feasible LP\n");
        fflush(stdout);
        return 0;
    }
    printf("Could not recover a feasible LP\n");
    fflush(stdout);
    return 2;
}
