#pragma once
// Randomised selection over a permutation, as the kd-tree build and the cut pool split point
// sets.

#include "solver/base/util/random_state.h"

// Rearranges perm[lo..hi] so that perm[m] holds an index whose coord is the (m - lo)-th
// smallest of the range, with smaller values before it and larger ones after it. Draws from r,
// so the result depends on r's history. Cost: O(hi - lo) expected.
void KSutil_random_select(int *perm, int lo, int hi, int m, const double *coord, random_state *r);
