/*
 * Runs a chained hash table whose entries hold only the caller's key and value pointers and come
 * from a ptr_pool free list. Hashing and equality go through the callbacks with u_data; the
 * variants taking a hash value let a caller hash once for both find and insert. An insert compares
 * the entry count with maxelem and, once reached, rehashes every entry into a larger prime bucket
 * array before adding. Init sets every field before anything can fail, so a failed table can still
 * be released.
 */
#include "solver/base/util/genhash.h"

#include <climits>
#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/base/util/arith.h"

static_assert(sizeof(genhash_elem) == sizeof(ptr_pool_item12) &&
                  offsetof(genhash_elem, next) == offsetof(ptr_pool_item12, link),
              "genhash entries must have the layout of ptr_pool_refill_12");

namespace {

// count * density truncated, kept within int.
int density_limit(int count, double density)
{
    double limit = static_cast<double>(count) * density;
    // The negated test also sends a NaN product to INT_MAX.
    if (!(limit < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int>(limit);
}

genhash_elem **alloc_buckets(int size)
{
    genhash_elem **table =
        static_cast<genhash_elem **>(KSutil_alloc_bytes(static_cast<size_t>(size) * sizeof(genhash_elem *)));
    if (table != nullptr)
        for (int i = 0; i < size; i++) table[i] = nullptr;
    return table;
}

int genhash_resize(genhash *h)
{
    unsigned int want = 0;
    // The new bucket count aims at nelem/lowdensity: 100 entries at 0.5 ask for 200. A
    // non-positive lowdensity asks for 0, and a count not above nelem is raised past it, so the
    // new table has more buckets than entries.
    if (h->lowdensity > 0.0) {
        double quotient = static_cast<double>(h->nelem) / h->lowdensity;
        want = quotient < static_cast<double>(INT_MAX) ? static_cast<unsigned int>(quotient) : INT_MAX;
    }
    unsigned int newsize = KSutil_prime_at_least(want);
    if (newsize <= static_cast<unsigned int>(h->nelem)) newsize = KSutil_prime_at_least(h->nelem + 1u);
    if (newsize > static_cast<unsigned int>(INT_MAX)) {
        fprintf(stderr, "Hash table of %d entries cannot grow further\n", h->nelem);
        return -1;
    }

    genhash_elem **newtable = alloc_buckets(static_cast<int>(newsize));
    if (newtable == nullptr) return -1;

    for (int i = 0; i < h->size; i++) {
        // Reverse the chain first: pushing its entries on the front of their new buckets then
        // keeps their order, so the newest of equal keys is still found first after growth.
        genhash_elem *rev = nullptr;
        while (h->table[i] != nullptr) {
            genhash_elem *e = h->table[i];
            h->table[i] = e->next;
            e->next = rev;
            rev = e;
        }
        while (rev != nullptr) {
            genhash_elem *e = rev;
            rev = e->next;
            // Each entry lands where the hash callback puts it, whatever hash value it was
            // inserted under.
            unsigned int b = h->hash(e->key, h->u_data) % newsize;
            e->next = newtable[b];
            newtable[b] = e;
        }
    }
    KSutil_free_bytes(h->table);
    h->table = newtable;
    h->size = static_cast<int>(newsize);
    // The limit follows the new size: at grow density 2.0, a table grown to 211 buckets next grows
    // at 422 entries.
    h->maxelem = density_limit(h->size, h->maxdensity);
    return 0;
}

}  // namespace

int KSutil_genhash_init(genhash *h, int size, genhash_compare_fn compare, genhash_hash_fn hash,
                        void *u_data, double maxdensity, double lowdensity)
{
    h->nelem = 0;
    unsigned int buckets = KSutil_prime_at_least(size < 0 ? 0u : static_cast<unsigned int>(size));
    h->compare = compare;
    h->hash = hash;
    h->u_data = u_data;
    h->maxdensity = maxdensity;
    h->lowdensity = lowdensity;
    KSutil_ptr_pool_setup(&h->pool);
    h->size = 0;
    h->maxelem = 0;
    h->table = nullptr;
    if (buckets > static_cast<unsigned int>(INT_MAX)) {
        fprintf(stderr, "Hash table of %d buckets is too large\n", size);
        return -1;
    }
    h->size = static_cast<int>(buckets);
    // A grow density of 0.0 or below leaves maxelem 0, which insert reads as never grow.
    h->maxelem = maxdensity > 0.0 ? density_limit(h->size, maxdensity) : 0;
    h->table = alloc_buckets(h->size);
    if (h->table == nullptr) {
        h->size = 0;
        h->maxelem = 0;
        return -1;
    }
    return 0;
}

unsigned int KSutil_genhash_hash(genhash *h, const void *key)
{
    return h->hash(key, h->u_data);
}

int KSutil_genhash_insert_h(genhash *h, unsigned int hashval, void *key, void *value)
{
    if (h->table == nullptr) {
        fprintf(stderr, "Insert into a hash table without buckets\n");
        return -1;
    }
    if (h->maxelem != 0 && h->nelem >= h->maxelem) {
        if (genhash_resize(h)) {
            fprintf(stderr, "genhash_resize failed\n");
            return -1;
        }
    }
    if (h->pool.freelist == nullptr && ptr_pool_refill_12(&h->pool, 1)) {
        fprintf(stderr, "ptr alloc failed\n");
        return -1;
    }
    genhash_elem *e = static_cast<genhash_elem *>(h->pool.freelist);
    h->pool.freelist = e->next;
    e->key = key;
    e->value = value;
    // After a growth the entry sits in the bucket of the hash callback's value, so a hashval other
    // than that value stops finding it.
    unsigned int b = hashval % static_cast<unsigned int>(h->size);
    e->next = h->table[b];
    h->table[b] = e;
    h->nelem++;
    return 0;
}

int KSutil_genhash_insert(genhash *h, void *key, void *value)
{
    return KSutil_genhash_insert_h(h, KSutil_genhash_hash(h, key), key, value);
}

void *KSutil_genhash_find_h(genhash *h, unsigned int hashval, const void *key)
{
    if (h->table == nullptr) return nullptr;
    for (genhash_elem *e = h->table[hashval % static_cast<unsigned int>(h->size)]; e != nullptr; e = e->next)
        if (h->compare(e->key, key, h->u_data) == 0) return e->value;
    return nullptr;
}

void *KSutil_genhash_find(genhash *h, const void *key)
{
    return KSutil_genhash_find_h(h, KSutil_genhash_hash(h, key), key);
}

void KSutil_genhash_release(genhash *h, genhash_free_fn free_fn)
{
    if (h->table != nullptr) {
        for (int i = 0; i < h->size; i++) {
            while (h->table[i] != nullptr) {
                genhash_elem *e = h->table[i];
                h->table[i] = e->next;
                // free_fn sees each pair before its entry returns to the pool, which is then
                // dropped.
                if (free_fn != nullptr) free_fn(e->key, e->value, h->u_data);
                e->next = static_cast<genhash_elem *>(h->pool.freelist);
                h->pool.freelist = e;
            }
        }
        KSutil_free_bytes(h->table);
    }
    KSutil_ptr_pool_drop(&h->pool);
    h->table = nullptr;
    h->nelem = 0;
    h->size = 0;
    h->maxelem = 0;
}
