#pragma once
// The grid pyramids' random choice of a list position.

// One draw of the selected generator scaled to an index below n (n > 0): (r / max) * n in
// double, truncated, an index of n lowered to n - 1. Draws also when n is 1.
int RandomIndex(int n);
