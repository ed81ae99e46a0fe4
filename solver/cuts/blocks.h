#pragma once
// The blocks (maximal 2-connected pieces; a bridge is a block of two nodes) of the graph of the
// fractional edges of an LP solution, and its cut nodes.

// Blocks of the edges with 1e-10 < x < 0.9999999999 (every edge when x is null). With blocks,
// *nblocks, *blockcnts and *blocks receive the blocks newest first, each as a new array of its
// nodes (newest first); blocks needs nblocks and blockcnts. With cutnodes (which needs
// ncutnodes), a new array of one entry per closed block but the last closed: a node closes a
// block below it once per such block, the depth-first root of a component once per block it
// holds (the last component's root once fewer). Outputs are cleared first; all arrays belong to
// the caller. Returns 0, or 1 after its message with the outputs cleared. Cost: one linear
// depth-first pass.
int KScombs_find_blocks(int ncount, int ecount, const int *elist, const double *x, int *nblocks, int **blockcnts,
                        int ***blocks, int *ncutnodes, int **cutnodes);
