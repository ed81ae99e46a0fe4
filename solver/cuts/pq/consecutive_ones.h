#pragma once
// Comb inequalities with three teeth among the cut pool's cliques: the cheap cliques are
// offered, cheapest first, to the PQ tree of the cut tree; a clique that cannot be made
// consecutive with the others is narrowed down to at most four sets, and four sets that form a
// handle and three disjoint teeth (each possibly complemented) give the comb
// x(delta(H)) + x(delta(T1)) + x(delta(T2)) + x(delta(T3)) >= 10.

struct KSpq_cuttree;
struct cutpool;
struct lpcut_in;

// Links each new cut in front of *cuts and counts it in *cutcount (set to 0 first). The cut
// tree and the pool are only read. 0, or nonzero after a failure (cuts added before stay on the
// list). Cost: one PQ offer per candidate clique, a few fresh trees per conflict.
int KSpq_consecutiveones(lpcut_in **cuts, int *cutcount, KSpq_cuttree *ct, cutpool *pool, int ecount,
                         const int *elist, const double *x);
