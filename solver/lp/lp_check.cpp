/*
 * Checks an LP record against itself and, when one is loaded, its LP, printing the first
 * disagreement to stderr and returning 1, else 0. The checks run in order: row and column counts,
 * edges, hash tables, each cut's slot references, then the cut queue links.
 */
#include "solver/lp/lp_check.h"

#include <cstdio>

int KStsp_lp_check(tsp_lp_record *lp)
{
    const lpgraph *g = &lp->graph;
    const cutpool *cl = &lp->cuts;
    // Row and column counts are compared only when an LP has been loaded.
    if (lp->lp != nullptr && lp->lp->problem != nullptr) {
        int cols = KSlp_column_count(lp->lp);
        int rows = KSlp_row_count(lp->lp);
        if (cols != g->ecount) {
            fprintf(stderr, "LP has %d columns for %d LP edges\n", cols, g->ecount);
            return 1;
        }
        if (rows != g->ncount + cl->cutcount) {
            fprintf(stderr, "LP has %d rows for %d nodes and %d cuts\n", rows, g->ncount, cl->cutcount);
            return 1;
        }
    }
    for (int e = 0; e < g->ecount; e++) {
        const lpgraph_edge *ed = &g->edges[e];
        // Requiring ends[0] < ends[1] < ncount also rules out ends[0] >= ncount, so one chain of
        // tests covers both ends.
        if (ed->ends[0] < 0 || ed->ends[1] >= g->ncount || ed->ends[0] >= ed->ends[1]) {
            fprintf(stderr, "LP edge %d (%d, %d) is not an edge\n", e, ed->ends[0], ed->ends[1]);
            return 1;
        }
        // coef 0 with coefnext -2 is the cleared coefficient scratch, the state add_priced_edges
        // gives new edges.
        if (ed->coef != 0 || ed->coefnext != -2) {
            fprintf(stderr, "LP edge %d keeps a coefficient\n", e);
            return 1;
        }
    }
    if (cl->cliquehashsize > 0 && KStsp_cliquehash_check(cl)) return 1;
    if (cl->dominohashsize > 0 && KStsp_dominohash_check(cl)) return 1;
    for (int i = 0; i < cl->cutcount; i++) {
        const lpcut *c = &cl->cuts[i];
        for (int k = 0; k < c->cliquecount; k++) {
            int n = c->cliques[k];
            // A clique slot with segcount <= 0 counts as free, so a cut pointing there is
            // reported.
            if (n < 0 || n >= cl->cliqueend || cl->cliques[n].segcount <= 0) {
                fprintf(stderr, "cut %d refers to clique slot %d, which is not in use\n", i, n);
                return 1;
            }
        }
        for (int k = 0; k < c->dominocount; k++) {
            int n = c->dominos[k];
            if (n < 0 || n >= cl->dominoend) {
                fprintf(stderr, "cut %d refers to domino slot %d, which is not in use\n", i, n);
                return 1;
            }
        }
        for (int k = 0; k < c->modcount; k++) {
            if (KStsp_mod_node(c->mods[k]) >= g->ncount) {
                fprintf(stderr, "cut %d modifies node %d\n", i, KStsp_mod_node(c->mods[k]));
                return 1;
            }
        }
    }
    // The cut queue is circular with the record's cutqueue node as head, so the walk ends on
    // returning to it.
    for (const lpcut_in *q = lp->cutqueue.next; q != &lp->cutqueue; q = q->next) {
        if (q->next == nullptr || q->next->prev != q) {
            fprintf(stderr, "cut queue links disagree\n");
            return 1;
        }
    }
    return 0;
}
