// The edge-length cache of the Lin-Kernighan search.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/linkern/lk_search.h"

int build_distobj(datagroup *dat, distobj *D, int ncount)
{
    D->dat = dat;
    D->values = nullptr;
    D->keys = nullptr;
    D->mask = 0;

    // Slot count: a power of two of at least 4 * ncount, so that a slot and the smaller end
    // determine the larger end.
    const unsigned long long want = 4ULL * static_cast<unsigned long long>(ncount > 0 ? ncount : 1);
    if (want > (1ULL << 31)) {
        fprintf(stderr, "out of memory in build_distobj\n");
        return 1;
    }
    unsigned int size = 1;
    while (size < want) size <<= 1;
    D->values = static_cast<int *>(KSutil_alloc_bytes(size * sizeof(int)));
    D->keys = static_cast<int *>(KSutil_alloc_bytes(size * sizeof(int)));
    if (D->values == nullptr || D->keys == nullptr) {
        fprintf(stderr, "out of memory in build_distobj\n");
        distobj_free(D);
        return 1;
    }
    for (unsigned int i = 0; i < size; i++) D->keys[i] = -1;
    D->mask = size - 1;
    return 0;
}

void distobj_free(distobj *D)
{
    if (D == nullptr) return;
    if (D->values != nullptr) KSutil_free_bytes(D->values);
    if (D->keys != nullptr) KSutil_free_bytes(D->keys);
    D->values = nullptr;
    D->keys = nullptr;
    D->mask = 0;
}
