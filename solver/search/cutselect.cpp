/*
 * Fills a cutselect with default separation choices and scales the two tolerances from the LP's
 * bound gap. KStsp_cutselect_set_tols writes only next_cuts_tol and next_round_tol, so the
 * defaults must already be in place for every other field.
 */
#include "solver/search/cutselect.h"

#include <cstdio>

#include "solver/lp/tsp_lp_record.h"

void KStsp_cutselect_defaults(cutselect *s)
{
    s->pool_search = 1;
    s->remote_pool = 0;
    s->remote_host = nullptr;
    s->remote_port = 0;
    s->connect_cuts = 1;
    s->segment_cuts = 1;
    s->exact_subtours = 1;
    s->block_combs = 1;
    s->grown_combs = 0;
    s->pr_cliquetrees = 0;
    s->tighten_lp = 1;
    s->teethed_combs = 1;
    s->comb_cliquetrees = 0;
    s->tighten_pool = 0;
    s->double_deckers = 1;
    s->pool_double_deckers = 0;
    s->star_inequalities = 0;
    s->pool_star_inequalities = 0;
    s->handling_inequalities = 1;
    s->pool_handling_inequalities = 0;
    s->max_chunk_size = 16;
    s->file_cuts = 0;
    s->file_cut_name = nullptr;
    s->pool_teething_combs = 0;
    s->fast_blossoms = 1;
    s->gh_blossoms = 1;
    s->exact_blossoms = 0;
    s->consecutive_ones = 1;
    s->necklace_cuts = 0;
    s->tighten_queued_cuts = 0;
    s->extra_connect = 0;
    s->next_cuts_tol = 0.0;
    s->next_round_tol = 0.0;
    s->fixed_tolerances = 0;
}

int KStsp_cutselect_set_tols(cutselect *s, tsp_lp_record *lp, int level, int silent)
{
    double lb = 0.0;
    double ub = 0.0;
    if (KStsp_get_lp_result(lp, &lb, &ub, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "KStsp_get_lp_result failed\n");
        return 1;
    }
    // v is the upper-minus-lower gap, raised to at least 1. When ub exceeds twice lb, v becomes lb
    // instead. With lb 1000 and ub 1050, v is 50, and level 0 gives tolerances 5 and 0.5. With lb
    // 10 and ub 30, v is 10.
    double v = ub - lb;
    if (v < 1.0) {
        v = 1.0;
    } else if (2.0 * lb < ub) {
        v = lb;
    }
    // Level -1 is the loosest, 0 is ten times smaller, and any other level is a hundred times
    // smaller. The round tolerance is always a tenth of the cuts tolerance.
    if (level == -1) {
        s->next_cuts_tol = v;
        s->next_round_tol = 0.1 * v;
    } else if (level == 0) {
        s->next_cuts_tol = 0.1 * v;
        s->next_round_tol = 0.01 * v;
    } else {
        s->next_cuts_tol = 0.01 * v;
        s->next_round_tol = 0.001 * v;
    }
    if (!silent) {
        printf("Setting tolerances: next cuts %.4f next round %.4f\n", s->next_cuts_tol, s->next_round_tol);
        fflush(stdout);
    }
    return 0;
}
