#pragma once
// Tour files: the node count, then the nodes in tour order.

// Writes the tour in text form (binary 0: count line, then "%d " per node with a line break
// after every tenth and at the end) or in binary form (big-endian ints through the safe
// binary writer). Returns 0, or 1 after printing the cause.
int KSutil_writecycle(int ncount, const char *fname, const int *cyc, int binary);
