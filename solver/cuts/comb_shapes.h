#pragma once
// Cuts reshaped from pure combs, and the pieces they share: star-shaped cuts of nested handles
// and teeth with multiplicities, greedy stretching of teeth, attachment weights at x.

struct greedy_cut_graph;
struct lpclique;
struct lpcut_in;
struct lpgraph;

// The cut of handles[0 .. hcount-1] and teeth[0 .. tcount-1], each clique listed as often as
// its multiplicity, handles first; rhs 2 (N + M (tcount / 2 + 1)) with M, N the handle and
// tooth multiplicities summed; sense 'G'; skeleton over ncount. More than 100 cliques: *out
// none and 0. Returns 0, or 1 after its message with *out none.
int build_star(lpcut_in **out, int hcount, lpclique **handles, const int *hmult, int tcount, lpclique **teeth,
               const int *tmult, int ncount);

// Each tooth (those with a nonzero mask entry, all without a mask) grown greedily from its own
// nodes with `steps` forced moves that freeze the moved nodes, never into the handle, another
// tooth or an earlier stretched tooth; the others are copied. *newteeth = a new array of count
// cliques the caller releases and frees, or none when a tooth could not grow (*success 0 then,
// when asked). Every greedy-graph mark it sets is 0 again on return, on every path. Returns 0,
// or nonzero after its message.
int stretch_teeth(lpgraph *g, greedy_cut_graph *gc, const lpclique *handle, int count, lpclique **teeth,
                  lpclique **newteeth, int steps, const int *mask, int *success);

// out = in plus (subtract 0) or minus (subtract 1) the entries of nodes[0 .. n-1] other than -1.
int add_or_subtract_nodes(int n, const lpclique *in, lpclique *out, const int *nodes, int subtract);

// Adds to the weight of every neighbour u of every node v of c the x of edge (v, u).
void clique_attach_weights(double *weights, const lpgraph *g, const double *x, const lpclique *c);

// Among c's nodes with the given label, the one of largest (smallest) weight, ties to the smaller
// node; *node -1 and *best -1e30 (1e30) when none.
void max_labelled_node(double *best, const double *weights, const lpclique *c, const int *labels, int label,
                       int *node);
void min_labelled_node(double *best, const double *weights, const lpclique *c, const int *labels, int label,
                       int *node);

// Sets the greedy-graph mark of every node of c.
void mark_gc_clique(int value, const lpclique *c, greedy_cut_graph *gc);

// Double deckers (and triple deckers) from a pure comb: a second handle grown or shrunk by the
// node of each tooth most (least) attached to the handle at x, on the comb's teeth and again on
// its teeth stretched by two greedy moves. *list starts empty and receives the new cuts. A
// double decker that fails its own test prints "ddecker is not valid" and gives 1. Returns 0 or
// nonzero after its message. Cost: the comb's nodes and their adjacency, plus the stretching.
int KStsp_comb_to_double_decker(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb,
                                lpcut_in **list);

// *yes = 1 when the cut is a double decker: distinct cliques (by hash, then equality) odd in
// number and more than 4, none more than twice; a handle, a second handle nested in or around
// it; teeth meeting the inner handle, leaving the outer, pairwise disjoint, listed once when
// they meet the ring between the handles and twice otherwise; rhs 2 (N + 2 floor((d - 3) / 2)
// + 2). Each "no" prints its reason on standard output. *inner and *outer (when given) are the
// handles' positions among the distinct cliques, -1 unless yes. Returns 0, or 1 when out of
// memory.
int KStsp_test_pure_double_decker(const lpcut_in *cut, int *yes, int *inner, int *outer);

// Stars from a pure comb: nested handles cut from its long teeth (more than one node outside
// the handle), each tooth's outside nodes ordered by attachment to the handle at x and split
// where the attachment runs out, with multiplicities over the common period (at most 25 once
// two long teeth are in); once on the comb's teeth and once on them stretched by two greedy
// moves. Each star passes the star shape test or is dropped after "Bad star". *list starts
// empty. Returns 0 or nonzero after its message.
int KStsp_comb_to_star(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb, lpcut_in **list);

// Up to 20 stars of a pure comb with its handle grown by each tooth's node most attached to it,
// pass after pass, the teeth grown by one greedy move when they get thin; a star failing the
// star shape test ends the passes after "Bad star". *list starts empty. Returns 0 or nonzero.
int KStsp_comb_handling(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb, lpcut_in **list);

// *newhandle = a new heap clique: handle plus, per tooth, its node labelled 0 (outside the
// handle in the caller's labels) most attached to the handle. Returns 0 or 1.
int grow_handle(lpgraph *g, const double *x, const lpclique *handle, int count, lpclique **teeth,
                lpclique **newhandle, int *labels);

// Clique trees from a pure comb: for each long tooth, a second handle grown greedily from the
// tooth's outside node of least grown cut value (at least 3 nodes, value below 2.5), with two new
// two-node teeth on the heaviest edges (x at least 0.1) leaving it; rhs 3t + 3 for t teeth.
// Each tree must pass test_pure_simple_cliquetree ("clique tree did not pass test" and 1
// otherwise). New cuts go in front of *list. Returns 0 or nonzero after its message.
int KStsp_comb_to_cliquetree(lpgraph *g, greedy_cut_graph *gc, const double *x, const lpcut_in *comb,
                             lpcut_in **list);

// *yes = 1 when cliques 0 and 1 are disjoint handles, the others disjoint teeth each with a node
// outside both handles, each handle meeting an odd number (at least 3) of teeth, exactly one
// tooth meeting both, and rhs = 3 x cliques - 3; each failed check prints its reason on standard
// error. Returns 0, or 1 when out of memory (yes 0).
int test_pure_simple_cliquetree(int ncount, const lpcut_in *cut, int *yes);
