#pragma once
// A cut as a row of the LP: coefficients built on the edges of an lpgraph through their coef
// and coefnext fields. The edges that carry a coefficient form a list threaded through
// coefnext from a head edge (-1: empty; -2 marks an edge outside any list). Only edges of the
// graph's adjacency range receive coefficients. Whoever builds a list clears it.

#include "solver/base/cutpool/cut_records.h"

struct lpgraph;

// What a loader returns for a broken domino cut: no list was built.
constexpr int KStsp_COEFFICIENTS_FAILED = -2;

// Loads the row of a stand-alone cut and returns the list head. A cut without dominos takes
// the crossing pass of each clique; a domino cut the between pass of every domino, the parity
// pass of its handle, then the union pass of every domino. A domino cut without exactly one
// clique returns KStsp_COEFFICIENTS_FAILED after "Yipes! Domino without a handle", touching no
// edge. Cost: the adjacency lists of the cut's nodes (a marker per pass, nothing cleared).
int KStsp_lpcut_in_coefficients(lpgraph *g, const lpcut_in *cut);

// The same for a stored cut whose numbers index cliques and dominos; with do_mods the cut's
// mods are added last (m on every edge at the mod's node). A domino cut without a domino
// array fails after "Yipes! Dominocount with no dominos".
int KStsp_lpcut_coefficients(lpgraph *g, const lpcut *cut, const lpclique *cliques, const lpdomino *dominos,
                             int do_mods);

// Every listed edge gets coef 0 and coefnext -2.
void KStsp_clear_coefficients(int head, lpgraph *g);

// The sum over the cut's row of coef * x[e] minus rhs; the list is cleared again. A broken
// domino cut gives 1e30 (never violated) after "KStsp_lpcut_in_coefficients failed".
double KStsp_cut_slack_at_x(lpgraph *g, const lpcut_in *cut, const double *x);
