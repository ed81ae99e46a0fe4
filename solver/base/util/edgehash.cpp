/*
 * Stores node pairs in a fixed array of bucket chains whose entries come from a ptr_pool free
 * list. Every operation orders the two ends first, so {a, b} and {b, a} share a bucket and a
 * stored form. Add pushes on a bucket's front without searching, so lookup and remove see the
 * newest duplicate; removed and cleared entries return to the free list, and only release drops
 * the pool.
 */
#include "solver/base/util/edgehash.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/arith.h"

// The pool threads free records through its link word, and add and remove use next as that link,
// so the two must coincide.
static_assert(sizeof(edgehash_elem) == sizeof(ptr_pool_item16) &&
                  offsetof(edgehash_elem, next) == offsetof(ptr_pool_item16, link),
              "edgehash entries must have the layout of ptr_pool_refill_16");

namespace {

void order_ends(int *a, int *b)
{
    if (*a > *b) {
        int t = *a;
        *a = *b;
        *b = t;
    }
}

// Unsigned, so that the product wraps instead of overflowing.
unsigned int bucket_of(const edgehash *h, int a, int b)
{
    // With 101 buckets mult is 10, so {7, 3} hashes to (10*3 + 7) % 101 = 37.
    return (h->mult * static_cast<unsigned int>(a) + static_cast<unsigned int>(b)) % h->size;
}

}  // namespace

int KSutil_edgehash_init(edgehash *h, int expected)
{
    h->size = KSutil_prime_at_least(expected < 0 ? 0u : static_cast<unsigned int>(expected));
    h->mult = static_cast<unsigned int>(std::sqrt(static_cast<double>(h->size)));
    KSutil_ptr_pool_setup(&h->pool);
    h->table = static_cast<edgehash_elem **>(KSutil_alloc_bytes(static_cast<size_t>(h->size) * sizeof(edgehash_elem *)));
    if (h->table == nullptr) {
        h->size = 0;
        return 1;
    }
    for (unsigned int i = 0; i < h->size; i++) h->table[i] = nullptr;
    return 0;
}

int KSutil_edgehash_add(edgehash *h, int a, int b, int val)
{
    if (h->size == 0) return 1;
    if (h->pool.freelist == nullptr && ptr_pool_refill_16(&h->pool, 1)) {
        fprintf(stderr, "ptr alloc failed\n");
        return 1;
    }
    edgehash_elem *e = static_cast<edgehash_elem *>(h->pool.freelist);
    h->pool.freelist = e->next;
    order_ends(&a, &b);
    e->end1 = a;
    e->end2 = b;
    e->val = val;
    unsigned int k = bucket_of(h, a, b);
    e->next = h->table[k];
    h->table[k] = e;
    return 0;
}

int KSutil_edgehash_remove(edgehash *h, int a, int b)
{
    if (h->size == 0) return 1;
    order_ends(&a, &b);
    // prev points at the link to rewrite, so unlinking the head and unlinking a later entry are
    // the same step.
    for (edgehash_elem **prev = &h->table[bucket_of(h, a, b)]; *prev != nullptr; prev = &(*prev)->next) {
        edgehash_elem *e = *prev;
        if (e->end1 == a && e->end2 == b) {
            *prev = e->next;
            e->next = static_cast<edgehash_elem *>(h->pool.freelist);
            h->pool.freelist = e;
            return 0;
        }
    }
    return 1;
}

int KSutil_edgehash_lookup(edgehash *h, int a, int b, int *val)
{
    *val = 0;
    if (h->size == 0) return -1;
    order_ends(&a, &b);
    for (edgehash_elem *e = h->table[bucket_of(h, a, b)]; e != nullptr; e = e->next) {
        if (e->end1 == a && e->end2 == b) {
            *val = e->val;
            return 0;
        }
    }
    return -1;
}

void KSutil_edgehash_clear(edgehash *h)
{
    // A table whose set-up failed has no buckets to walk.
    if (h->table == nullptr) return;
    for (unsigned int i = 0; i < h->size; i++) {
        while (h->table[i] != nullptr) {
            edgehash_elem *e = h->table[i];
            h->table[i] = e->next;
            e->next = static_cast<edgehash_elem *>(h->pool.freelist);
            h->pool.freelist = e;
        }
    }
}

void KSutil_edgehash_release(edgehash *h)
{
    KSutil_edgehash_clear(h);
    if (h->table != nullptr) KSutil_free_bytes(h->table);
    h->table = nullptr;
    KSutil_ptr_pool_drop(&h->pool);
    h->size = 0;
    h->mult = 0;
}
