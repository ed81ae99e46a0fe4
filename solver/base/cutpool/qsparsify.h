#pragma once
// Row sparsification: adding multiples of degree equations x(delta(v)) = 2 to a cut's row
// changes nothing for feasible solutions but can turn many coefficients into zeros. Nodes are
// chosen greedily, best saving first, and the multipliers become the cut's mods.

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/dheap.h"

struct lpgraph;

struct qsparse_work {
    int ncount;     /* nodes the arrays serve */
    dheap add_heap; /* nodes where adding saves nonzeros, keyed by d - nm1 - nz */
    dheap sub_heap; /* nodes where subtracting saves nonzeros, keyed by d - np1 - nz */
    int *nm1;       /* per node: incident row edges with coefficient -1 */
    int *nz;        /* per node: incident row edges with a nonzero coefficient */
    int *np1;       /* per node: incident row edges with coefficient +1 */
    int *in_add;    /* per node: 1 while in add_heap */
    int *in_sub;    /* per node: 1 while in sub_heap */
    int *mult;      /* per node: the multiplier chosen so far */
};

// A work record for ncount nodes with every per-node entry zero. 0, or 1 with *work none.
int qsparse_work_create(qsparse_work **work, int ncount);

// Frees the record; *work becomes none. A none record is ignored.
void qsparse_work_release(qsparse_work **work);

// Sparsifies the row listed from *head on g's edges in place (the list may gain edges) and
// returns the multipliers as *modcount mods in a new array *mods (the caller's; none when
// there are none) and the nonzeros removed in *saved. The work record is created on the first
// non-empty row and every per-node entry is zero again afterwards. A multiplier stays within
// -127 .. 127 and a mod's node below 2^24, so the mods rebuild exactly this row. Returns 0, or
// 1 after its message (the work record is then released and the row keeps the changes made).
// Cost: the adjacency of the row's nodes times the log of the heap size per choice.
int KStsp_qsparsify(qsparse_work **work, lpgraph *g, int *head, int *modcount, lpcut_mod **mods, int *saved);
