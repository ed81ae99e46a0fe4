/*
 * Computes the fractional 2-matching by building the edge set into an fmatch graph, letting
 * twomatch find the optimum, and having check_matching confirm x2 degree 4 everywhere and equal
 * primal and dual values. When a basis is wanted, find_basis follows and must leave the value
 * unchanged. With a data group, fixmatch adds node pairs of negative reduced cost from the
 * complete graph, and in basis mode find_basis and repair alternate until a repair adds nothing.
 * Outputs are written only after every check has passed, and the graph and its pools are freed on
 * every path.
 */
#include "solver/cuts/fractional_2match.h"

#include <cstdio>

#include "solver/base/util/stopwatch.h"
#include "solver/cuts/fmatch.h"

using namespace fmatch;

namespace {

// Each output array is skipped when null, and the basis is written only when wantbasic is set.
void write_outputs(fmatch_graph *G, int *thematching, int *thedual, int *thebasis, int wantbasic)
{
    if (thematching != nullptr) {
        int k = 0;
        for (fmatch_edge *e = G->edge_list; e != nullptr; e = e->next) {
            if (e->x2 == 0) continue;
            thematching[k++] = e->end0->name;
            thematching[k++] = e->end1->name;
            // x2 counts halves, so 1 is written for x = 1/2 and 2 for x = 1; edges with zero x2
            // were skipped above.
            thematching[k++] = e->x2 == 1 ? 1 : 2;
        }
        // Every node has x2 degree 4, so x2 sums to 2 ncount and there are at most 2 ncount
        // support edges, which gives the room for 6 ncount + 1.
        thematching[k] = -1;
    }
    if (thedual != nullptr)
        for (int i = 0; i < G->nnodes; i++) thedual[i] = G->node_array[i]->y;
    if (wantbasic && thebasis != nullptr) {
        int k = 0;
        for (fmatch_edge *e = G->edge_list; e != nullptr; e = e->next) {
            if (!e->basic) continue;
            thebasis[k++] = e->end0->name;
            thebasis[k++] = e->end1->name;
        }
    }
}

int count_basic(const fmatch_graph *G)
{
    int count = 0;
    // Adds each edge's basic flag.
    for (const fmatch_edge *e = G->edge_list; e != nullptr; e = e->next) count += e->basic;
    return count;
}

}  // namespace

int KSfmatch_fractional_2match(int ncount, int ecount, int *elist, int *elen, datagroup *dat, double *val,
                               int *thematching, int *thedual, int *thebasis, int wantbasic, int silent,
                               random_state *rstate)
{
    int rc = 0;
    double value = 0.0;
    double check = 0.0;
    // Every reported time is measured from this start, so later times include the earlier phases.
    const double szeit = KSutil_now_seconds();
    fmatch_graph G;

    fmatch_graph_init(&G);
    rc = buildgraph(&G, ncount, ecount, elist, elen);
    if (rc) {
        fprintf(stderr, "buildgraph failed\n");
        goto CLEANUP;
    }
    fmatch_init_matching(&G);
    rc = twomatch(&G);
    if (rc) {
        fprintf(stderr, "twomatch failed\n");
        goto CLEANUP;
    }
    rc = check_matching(&G, &value);
    if (rc) {
        fprintf(stderr, "Chkmat found error in matching\n");
        goto CLEANUP;
    }
    if (!silent) {
        printf("Fractional Matching: %.1f\n", value);
        printf("Initial Running Time: %.2f (seconds)\n", KSutil_now_seconds() - szeit);
        fflush(stdout);
    }

    if (wantbasic) {
        rc = find_basis(&G);
        if (rc) {
            fprintf(stderr, "Did not find a basic optimal solution\n");
            goto CLEANUP;
        }
        rc = check_matching(&G, &check);
        if (rc) {
            fprintf(stderr, "Chkmat found error in matching\n");
            goto CLEANUP;
        }
        // An exact comparison fits here, because check_matching derives both values as exact
        // integer sums divided by 4.
        if (check != value) {
            fprintf(stderr, "ERROR: Basis routine altered objective\n");
            rc = 1;
            goto CLEANUP;
        }
        if (!silent) {
            printf("Basis Running Time: %.2f (seconds)\n", KSutil_now_seconds() - szeit);
            fflush(stdout);
        }
    }

    if (dat != nullptr) {
        int added = 0;
        if (!silent) {
            printf("Price-Repair ...\n");
            fflush(stdout);
        }
        rc = fixmatch(&G, dat, &added, rstate);
        if (rc) {
            fprintf(stderr, "fixmatch failed\n");
            goto CLEANUP;
        }
        rc = check_matching(&G, &value);
        if (rc) {
            fprintf(stderr, "Chkmat found error in matching\n");
            goto CLEANUP;
        }
        if (wantbasic) {
            // An added edge can change the matching after its basis was found, so the loop ends
            // only when a repair that follows find_basis adds no edge.
            do {
                if (!silent) {
                    printf("Find basis ...\n");
                    fflush(stdout);
                }
                rc = find_basis(&G);
                if (rc) {
                    fprintf(stderr, "Did not find a basic solution\n");
                    goto CLEANUP;
                }
                rc = check_matching(&G, &check);
                if (rc) {
                    fprintf(stderr, "Chkmat found error in matching\n");
                    goto CLEANUP;
                }
                if (check != value) {
                    fprintf(stderr, "ERROR: Basis routine altered obj\n");
                    rc = 1;
                    goto CLEANUP;
                }
                if (!silent) {
                    printf("Price-repair basic solution ...\n");
                    fflush(stdout);
                }
                rc = fixmatch(&G, dat, &added, rstate);
                if (rc) {
                    fprintf(stderr, "fixmatch failed\n");
                    goto CLEANUP;
                }
                rc = check_matching(&G, &value);
                if (rc) {
                    fprintf(stderr, "Chkmat found error in matching\n");
                    goto CLEANUP;
                }
            } while (added > 0);
        }
        if (!silent) {
            printf("Running Time for Price-Repair: %.2f\n", KSutil_now_seconds() - szeit);
            printf("Fractional Matching on Complete Graph: %.1f\n", value);
            fflush(stdout);
        }
    }

    // The basis check guarantees one odd circuit per component; the count is what the LP
    // start relies on.
    if (wantbasic && count_basic(&G) != ncount) {
        fprintf(stderr, "ERROR: %d basic edges for %d nodes\n", count_basic(&G), ncount);
        rc = 1;
        goto CLEANUP;
    }
    *val = value;
    write_outputs(&G, thematching, thedual, thebasis, wantbasic);

CLEANUP:
    // The graph and the pools are freed on every path, whether the run succeeded or failed.
    fmatch_free_graph(&G);
    fmatch_free_pools(&G);
    if (!silent) {
        printf("Total fractional matching time: %.2f (seconds)\n", KSutil_now_seconds() - szeit);
        fflush(stdout);
    }
    return rc;
}
