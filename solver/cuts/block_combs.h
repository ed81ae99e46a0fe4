#pragma once
// Comb heuristics over the blocks of the fractional part of the shrunk support graph.

struct lpcut_in;
struct lpgraph;
struct shrink_graph;
struct shrink_expansion;
struct tighten_info;

// Blocks of the shrunk graph as handles, alone and in pairs meeting at a cut node; teeth grown
// greedily from the handle's cut nodes and completed by teething. Runs on the graph with the
// paths at 1 merged (Type 0), then shrunk further by five passes (each run only when the graph
// fell below 0.9 of the last separated node count), then on four fresh blends; stops once a
// pass makes 1000 cuts. Cuts violated by more than 0.002 go in front of *cuts; *cutcount counts
// them. Unless silent, prints "Block Combs" and one line per pass run. Returns 0, or 1 after its
// message with the cuts found so far kept. Cost: up to ten shrinkings, each with a blocks search
// and a greedy growth per handle and cut node.
int KStsp_block_combs(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                      int silent);

// Pairs of edges at 1 leaving a block of the shrunk graph as two teeth, a handle grown from
// their inner ends, the four-clique seed (rhs 10) tightened at x; cuts violated by more than
// 0.002 go in front of *cuts, counted in *cutcount. stats goes to the tightening. A failing
// attempt is reported and the search goes on. Returns 0, or 1 after its message with the cuts
// found so far kept. Cost: one blocks search, one greedy growth and tightening per pair.
int KScombs_block_combs(lpcut_in **cuts, int *cutcount, int ncount, int ecount, const int *elist, const double *x,
                        tighten_info *stats);

// The shrink graph of the edges of x, its paths at 1 merged, exported (node and edge counts,
// edge list, x, expansion). Returns 0, or 1 after its message with the outputs empty.
int shrink_ones(const double *x, const int *elist, int ecount, shrink_graph *G, int ncount, int *sncount,
                int *secount, int **selist, double **sx, shrink_expansion *exp);

// The start of the comb searches on the support with its paths at 1 merged: the edges with x
// above 1e-10 (their x into *sx), g built over them with adjacency, and shrink_ones of them.
// Returns 0, or 1 after "<callee> failed"; the caller frees *sx, *shelist and *shx and
// releases g and exp, also on failure.
int KScombs_shrunk_support(int ncount, int ecount, const int *elist, const double *x, double **sx, lpgraph *g,
                           int *sn, int *sm, int **shelist, double **shx, shrink_expansion *exp);
