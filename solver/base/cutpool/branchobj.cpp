// Branch objects: fresh values, freeing, and the printed form of a branch history.

#include "solver/base/cutpool/branchobj.h"

#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"

// The free function also calls this, so a freed object prints as Depth 0 with edge (-1,-1) set to
// 0.
void KStsp_init_branchobj(KStsp_branchobj *b)
{
    b->depth = 0;
    b->rhs = 0;
    b->ends[0] = -1;
    b->ends[1] = -1;
    b->sense = 'X';
    b->clique = nullptr;
}

void KStsp_free_branchobj(KStsp_branchobj *b)
{
    if (b == nullptr) return;
    // The clique's contents are released before its own block is freed; the re-initialisation then
    // clears the pointer.
    if (b->clique != nullptr) {
        KStsp_release_lpclique(b->clique);
        KSutil_free_bytes(b->clique);
    }
    KStsp_init_branchobj(b);
}

void KStsp_print_branchobj(const KStsp_branchobj *b)
{
    printf("Depth %d:  ", b->depth);
    // Every sense other than 'X' prints as a clique, and every such sense but 'L' prints "at
    // least".
    if (b->sense == 'X') {
        printf("Edge (%d,%d) set to %d\n", b->ends[0], b->ends[1], b->rhs);
    } else {
        printf("Clique ");
        if (b->clique != nullptr)
            for (int i = 0; i < b->clique->segcount; i++)
                printf("%d->%d ", b->clique->nodes[i].lo, b->clique->nodes[i].hi);
        if (b->sense == 'L')
            printf("at most %d\n", b->rhs);
        else
            printf("at least %d\n", b->rhs);
    }
    fflush(stdout);
}

void KStsp_print_branchhistory(int count, const KStsp_branchobj *history)
{
    printf("Branch History\n");
    // A count of zero or below prints only the root line and reads no element of history.
    if (count <= 0) {
        printf("    Root Node\n");
    } else {
        for (int i = 0; i < count; i++) {
            printf("    ");
            KStsp_print_branchobj(&history[i]);
        }
    }
    fflush(stdout);
}
