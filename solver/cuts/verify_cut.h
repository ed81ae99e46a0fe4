#pragma once
// Recognition of cuts known to be valid for every tour: subtours, combs, stars, clique trees,
// and, failing those, any cut that an exact TSP on its atoms proves. The shape tests work on
// the atoms of the cut's skeleton, so their cost follows the number of cliques, not of nodes.

struct lpcut_in;

// Shape codes: the bits of the request mask and the type reported.
enum {
    KSverify_SUBTOUR = 1,
    KSverify_COMB = 2,
    KSverify_STAR = 4,
    KSverify_CLIQUETREE = 8,
    KSverify_GENERAL = 16,
};

// Tries the requested shapes in the order subtour, comb, star, clique tree, general; the first
// that fits decides. Returns 0 with *type (when given) its code; -1 (type -1) when none fits,
// the atom info cannot be built or fails its check, or the general test cannot decide; 1 when
// the cut has no skeleton or its atom and clique lists disagree. Cost: small polynomials in
// the cliques and atoms for the shapes; the general test is an exact TSP on at most 100 atoms.
int verify_cut_shape(const lpcut_in *cut, int mask, int *type);
