#pragma once
// Support extraction and the structural tests on cuts that the comb separators share. A cut's
// clique with index h is its handle; the other cliques are its teeth. Each test labels only the
// nodes of the cut, on a label array of its own.

struct lpcut_in;

// The edges with x strictly above tol, in input order: two new arrays of exactly *count edges
// (allocated also for none; the caller frees both). Returns 0, or 1 after "out of memory in
// grab_nonzero_x" with both outputs null. Cost: two passes over the edges.
int grab_nonzero_x(int ecount, const int *elist, const double *x, int *count, int **newelist, double **newx,
                   double tol);

// *handle = the clique that can be a pure comb's handle, or -1: none for an odd count or at
// most 3 cliques; clique 0 when cliques 1 and 2 both meet it, 1 when only clique 1 does, else
// the first clique from 2 on that meets clique 0. Returns 0, or 1 after its message.
int KStsp_pure_find_handle(int ncount, const lpcut_in *cut, int *handle);

// *yes = 1 when the cut is a pure comb (sense 'G', an even count of at least 4 cliques, a
// handle that every tooth meets and leaves, the teeth pairwise disjoint; the rhs is not read),
// and *handle (when given) its handle's index, else -1. Returns 0, or 1 after its message.
int KStsp_test_pure_comb(int ncount, const lpcut_in *cut, int *yes, int *handle);

// *yes = 1 when the cut is a pseudocomb with handle h: every tooth meets and leaves the handle,
// the teeth of three or more nodes are pairwise disjoint, and no two-node tooth lies inside one
// of them. A clique count below 2, odd, or a sense other than 'G' prints "bad cliquecount or
// sense in pseudocomb" on standard output and gives 0 with *yes 0. Returns 0, or 1.
int KStsp_test_pseudocomb(int ncount, const lpcut_in *cut, int h, int *yes);

// *yes = 1 when the cliques other than clique h are pairwise disjoint. Returns 0, or 1.
int KStsp_teeth_disjoint(int ncount, const lpcut_in *cut, int h, int *yes);
