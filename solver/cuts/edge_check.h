#pragma once
// The input checks of the separators that take an edge list from their caller.

#include <cstdio>

// Every edge of elist has both ends among the ncount nodes. Returns 0, or 1 after
// "Edge list in wrong format: Edge %d = [%d, %d]\n" for the first that has not.
inline int KScut_check_edges(int ncount, int ecount, const int *elist)
{
    for (int e = 0; e < ecount; e++) {
        int u = elist[2 * e], v = elist[2 * e + 1];
        if (u < 0 || u >= ncount || v < 0 || v >= ncount) {
            fprintf(stderr, "Edge list in wrong format: Edge %d = [%d, %d]\n", e, u, v);
            return 1;
        }
    }
    return 0;
}

// Neither count below 0 ("Bad counts in <who>: %d nodes, %d edges\n") and every edge as above.
// Returns 0 or 1.
inline int KScut_check_input(const char *who, int ncount, int ecount, const int *elist)
{
    if (ncount < 0 || ecount < 0) {
        fprintf(stderr, "Bad counts in %s: %d nodes, %d edges\n", who, ncount, ecount);
        return 1;
    }
    return KScut_check_edges(ncount, ecount, elist);
}
