/*
 * Keeps a ternary min-heap in three parallel arrays: entry lists entry numbers by heap position,
 * loc is its inverse, and key is indexed by entry number, so moving an entry never moves its key.
 * Every change goes through sift_up or sift_down, which slide displaced entries along a parent
 * chain and write the moving entry and its loc once at the end. The caller stores key[e] before
 * inserting e and changes keys only through set_key while e is in the heap.
 */
#include "solver/base/util/dheap.h"

#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// Moves e up from the free slot p, pulling down each parent whose key is strictly greater; the
// parent of p is (p-1)/3, so 4 goes to 1 and 1 to 0. Stopping on an equal key keeps ties where
// they are.
void sift_up(dheap *h, int e, int p)
{
    while (p > 0) {
        int q = (p - 1) / 3;
        if (!(h->key[h->entry[q]] > h->key[e])) break;
        h->entry[p] = h->entry[q];
        h->loc[h->entry[p]] = p;
        p = q;
    }
    h->entry[p] = e;
    h->loc[e] = p;
}

// The child of p with the smallest key (the earliest on ties), or -1 when p has none.
int smallest_child(const dheap *h, int p)
{
    // The children of p are 3p+1..3p+3; the product is taken in 64 bits so a large p cannot wrap
    // before the size test.
    long long first = 3LL * p + 1;
    if (first >= h->size) return -1;
    int c = static_cast<int>(first);
    // Clips the last group at size: with size 6 and p 1, only children 4 and 5 are compared.
    int end = (first + 3 < h->size) ? c + 3 : h->size;
    int best = c;
    for (int k = c + 1; k < end; k++)
        if (h->key[h->entry[k]] < h->key[h->entry[best]]) best = k;
    return best;
}

void sift_down(dheap *h, int e, int p)
{
    for (;;) {
        int c = smallest_child(h, p);
        if (c == -1 || !(h->key[h->entry[c]] < h->key[e])) break;
        h->entry[p] = h->entry[c];
        h->loc[h->entry[p]] = p;
        p = c;
    }
    h->entry[p] = e;
    h->loc[e] = p;
}

}  // namespace

int KSutil_dheap_create(dheap *h, int capacity)
{
    int rc = 0;
    h->key = nullptr;
    h->entry = nullptr;
    h->loc = nullptr;
    h->capacity = 0;
    h->size = 0;
    if (capacity < 0) {
        fprintf(stderr, "Negative heap capacity %d\n", capacity);
        rc = 1;
        goto CLEANUP;
    }
    h->key = static_cast<double *>(KSutil_alloc_bytes(static_cast<size_t>(capacity) * sizeof(double)));
    h->entry = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(capacity) * sizeof(int)));
    h->loc = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(capacity) * sizeof(int)));
    if (h->key == nullptr || h->entry == nullptr || h->loc == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    h->capacity = capacity;

// The pointers were nulled first, so destroy frees only the arrays that were obtained.
CLEANUP:
    if (rc) KSutil_dheap_destroy(h);
    return rc;
}

void KSutil_dheap_destroy(dheap *h)
{
    if (h->key != nullptr) KSutil_free_bytes(h->key);
    if (h->entry != nullptr) KSutil_free_bytes(h->entry);
    if (h->loc != nullptr) KSutil_free_bytes(h->loc);
    h->key = nullptr;
    h->entry = nullptr;
    h->loc = nullptr;
    h->capacity = 0;
    h->size = 0;
}

int KSutil_dheap_grow(dheap *h, int new_capacity)
{
    if (new_capacity < h->size || new_capacity < h->capacity) return 0;
    if (KSutil_reallocrus_count(&h->key, new_capacity, sizeof(double)) ||
        KSutil_reallocrus_count(&h->entry, new_capacity, sizeof(int)) ||
        KSutil_reallocrus_count(&h->loc, new_capacity, sizeof(int))) {
        fprintf(stderr, "KSutil_reallocrus_count failed\n");
        return -1;
    }
    h->capacity = new_capacity;
    return 0;
}

int KSutil_dheap_peek_min(const dheap *h)
{
    return h->size > 0 ? h->entry[0] : -1;
}

int KSutil_dheap_insert(dheap *h, int e)
{
    if (h->size >= h->capacity) {
        fprintf(stderr, "Error - heap already full\n");
        return 1;
    }
    h->size++;
    sift_up(h, e, h->size - 1);
    return 0;
}

void KSutil_dheap_remove(dheap *h, int e)
{
    h->size--;
    // The last entry m fills e's slot and may belong above or below it, so its key against e's
    // picks the direction. When e was itself last, nothing remains to move.
    int m = h->entry[h->size];
    h->entry[h->size] = -1;
    if (m == e) return;
    int p = h->loc[e];
    if (!(h->key[m] > h->key[e]))
        sift_up(h, m, p);
    else
        sift_down(h, m, p);
}

int KSutil_dheap_pop_min(dheap *h)
{
    if (h->size <= 0) return -1;
    int e = h->entry[0];
    KSutil_dheap_remove(h, e);
    return e;
}

void KSutil_dheap_set_key(dheap *h, int e, double new_key)
{
    double old = h->key[e];
    if (new_key < old) {
        h->key[e] = new_key;
        sift_up(h, e, h->loc[e]);
    } else if (new_key > old) {
        h->key[e] = new_key;
        sift_down(h, e, h->loc[e]);
    }
}

int KSutil_dheap_check(const dheap *h)
{
    if (h->size < 0 || h->size > h->capacity) {
        fprintf(stderr, "heap size %d outside capacity %d\n", h->size, h->capacity);
        return 1;
    }
    for (int p = 0; p < h->size; p++) {
        int e = h->entry[p];
        if (e < 0 || e >= h->capacity || h->loc[e] != p) {
            fprintf(stderr, "heap position %d holds entry %d out of place\n", p, e);
            return 1;
        }
        if (p > 0 && h->key[h->entry[(p - 1) / 3]] > h->key[e]) {
            fprintf(stderr, "heap position %d has a key below its parent's\n", p);
            return 1;
        }
    }
    return 0;
}
