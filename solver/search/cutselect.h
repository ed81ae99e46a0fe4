#pragma once
// Which separators the cutting loop runs, and its two convergence tolerances.

struct tsp_lp_record;

struct cutselect {
    int pool_search;                /* search the cut pool */
    int remote_pool;                /* search a remote pool and send new cuts to it */
    char *remote_host;              /* the remote pool's host; not owned */
    unsigned short remote_port;     /* the remote pool's port */
    int connect_cuts;               /* one cut per extra component of the support */
    int segment_cuts;               /* tour segments of small cut value */
    int exact_subtours;             /* every violated subtour by minimum cuts */
    int block_combs;                /* combs from the blocks of the support */
    int grown_combs;                /* combs grown from blocks */
    int pr_cliquetrees;             /* clique trees from the support */
    int tighten_lp;                 /* tightening of the LP's cuts, plain and at the close point */
    int teethed_combs;              /* teething of the LP's cuts */
    int comb_cliquetrees;           /* clique trees from the LP's combs */
    int tighten_pool;               /* tightening of the pool's cuts */
    int double_deckers;             /* double deckers from the LP's cuts, plain and at the close point */
    int pool_double_deckers;        /* double deckers from the pool's cuts */
    int star_inequalities;          /* star inequalities from the LP's cuts */
    int pool_star_inequalities;     /* star inequalities from the pool's cuts */
    int handling_inequalities;      /* handling of the LP's cuts */
    int pool_handling_inequalities; /* handling of the pool's cuts */
    int max_chunk_size;             /* local cuts up to this chunk size; 0 none */
    int file_cuts;                  /* cuts read from a text file */
    char *file_cut_name;            /* that file's name; not owned */
    int pool_teething_combs;        /* teething of the pool's cuts */
    int fast_blossoms;              /* fast blossoms */
    int gh_blossoms;                /* blossoms of the odd-component heuristic */
    int exact_blossoms;             /* exact blossom separation */
    int consecutive_ones;           /* consecutive-ones cuts from the cut tree */
    int necklace_cuts;              /* necklaces from the cut tree */
    int tighten_queued_cuts;        /* tighten each queued cut before the LP tests it */
    int extra_connect;              /* a last connectivity check before the loop ends */
    double next_cuts_tol;           /* a round gaining less still runs the expensive separators */
    double next_round_tol;          /* a round gaining more (or pricing losing more) starts another */
    int fixed_tolerances;           /* never recompute the tolerances inside the loop */
};

// The defaults of a solve: which separators the loop runs, both tolerances 0 until set.
void KStsp_cutselect_defaults(cutselect *s);

// Both tolerances from the LP's bounds: v = ub - lb (1 when below 1, lb when 2 lb < ub), then
// level -1: v and v/10; 0: v/10 and v/100; other: v/100 and v/1000. Prints them unless silent.
// 0, or 1 when the LP result cannot be read.
int KStsp_cutselect_set_tols(cutselect *s, tsp_lp_record *lp, int level, int silent);
