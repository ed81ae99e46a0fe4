// Edge marks of the Lin-Kernighan search.

#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/tours/linkern/lk_search.h"

int build_adddel(int ncount, adddel *E)
{
    // Room for every XOR of two node numbers: a power of two of at least ncount.
    int size = 1;
    while (size < ncount) size <<= 1;
    E->added = static_cast<char *>(KSutil_alloc_bytes(size));
    E->removed = static_cast<char *>(KSutil_alloc_bytes(size));
    if (E->added == nullptr || E->removed == nullptr) {
        fprintf(stderr, "out of memory in build_adddel\n");
        adddel_free(E);
        return 1;
    }
    for (int i = 0; i < size; i++) {
        E->added[i] = 0;
        E->removed[i] = 0;
    }
    return 0;
}

void adddel_free(adddel *E)
{
    if (E == nullptr) return;
    if (E->added != nullptr) KSutil_free_bytes(E->added);
    if (E->removed != nullptr) KSutil_free_bytes(E->removed);
    E->added = nullptr;
    E->removed = nullptr;
}
