#pragma once
// The record that maps shrunk nodes back to input nodes. It stands here, below the shrinking code,
// because the cut records turn shrunk sets into cliques with it.

// Maps shrunk nodes back to input nodes: the members of shrunk node i are
// members[memindex[i]] .. members[memindex[i+1]-1].
struct shrink_expansion {
    int ncount;                /* number of shrunk nodes */
    int *members;              /* input nodes of shrunk node 0, then of shrunk node 1, ... */
    int *memindex;             /* ncount + 1 starts into members; the last entry is the total */
};
