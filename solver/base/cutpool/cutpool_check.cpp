/*
 * Checks a pool's cut list against its two slot tables and its cut hash, and reports the first
 * mismatch. Every cut's slot numbers must lie in the tables and be non-decreasing. Each used
 * slot's refcount must equal the number of references the cuts make, and a free slot (segcount
 * below 0) must have none. When cuthash is set up, it must hold each cut exactly as the first
 * equal entry of its bucket. Returns 0, or 1 after one message.
 */
#include <cstdint>
#include <cstdio>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"

namespace {

// Checks one cut's number list against its table and counts its references into uses.
int check_numbers(const int *nums, int count, int end, int *uses, const char *what, int cut)
{
    for (int j = 0; j < count; j++) {
        if (nums[j] < 0 || nums[j] >= end) {
            fprintf(stderr, "cut %d refers to %s %d outside the table\n", cut, what, nums[j]);
            return 1;
        }
        // Equal neighbours are allowed; only a decrease breaks the sorted order that
        // KStsp_cut_compare relies on.
        if (j > 0 && nums[j] < nums[j - 1]) {
            fprintf(stderr, "cut %d has its %s numbers out of order\n", cut, what);
            return 1;
        }
        uses[nums[j]]++;
    }
    return 0;
}

}  // namespace

int KStsp_cutpool_check(cutpool *pool)
{
    int rc = 0;
    // At least one int is asked for, so an empty table still gets a buffer and a null result means
    // only out of memory.
    int *cuses = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (pool->cliqueend > 0 ? pool->cliqueend : 1)));
    int *duses = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (pool->dominoend > 0 ? pool->dominoend : 1)));
    if (cuses == nullptr || duses == nullptr) {
        fprintf(stderr, "out of memory in KStsp_cutpool_check\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int k = 0; k < pool->cliqueend; k++) cuses[k] = 0;
    for (int k = 0; k < pool->dominoend; k++) duses[k] = 0;

    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        if (check_numbers(c->cliques, c->cliquecount, pool->cliqueend, cuses, "clique", i) ||
            check_numbers(c->dominos, c->dominocount, pool->dominoend, duses, "domino", i)) {
            rc = 1;
            goto CLEANUP;
        }
    }
    for (int k = 0; k < pool->cliqueend; k++) {
        // A slot counts as free when its segcount is negative; dominos are judged by their first
        // set.
        bool used = pool->cliques[k].segcount >= 0;
        if ((used && pool->cliques[k].refcount != cuses[k]) || (!used && cuses[k] != 0)) {
            fprintf(stderr, "clique %d has refcount %d and %d references\n", k, pool->cliques[k].refcount, cuses[k]);
            rc = 1;
            goto CLEANUP;
        }
    }
    for (int k = 0; k < pool->dominoend; k++) {
        bool used = pool->dominos[k].sets[0].segcount >= 0;
        if ((used && pool->dominos[k].refcount != duses[k]) || (!used && duses[k] != 0)) {
            fprintf(stderr, "domino %d has refcount %d and %d references\n", k, pool->dominos[k].refcount, duses[k]);
            rc = 1;
            goto CLEANUP;
        }
    }

    // A pool whose cut hash is not set up skips the hash checks.
    if (pool->cuthash.table != nullptr) {
        if (pool->cuthash.nelem != pool->cutcount) {
            fprintf(stderr, "cut hash holds %d cuts of %d\n", pool->cuthash.nelem, pool->cutcount);
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < pool->cutcount; i++) {
            void *key = reinterpret_cast<void *>(static_cast<intptr_t>(i));
            unsigned int h = KStsp_cut_hash(key, pool);
            // Every cut is found, and the first equal entry of its bucket is itself.
            bool found = false;
            // Finds the bucket the way genhash_elem chains are laid out, h modulo the table size,
            // and walks it to the first equal cut.
            genhash_elem *e = pool->cuthash.table[h % static_cast<unsigned int>(pool->cuthash.size)];
            for (; e != nullptr; e = e->next) {
                if (KStsp_cut_compare(e->key, key, pool) == 0) {
                    // A match other than the cut itself means an earlier equal cut shadows it,
                    // which also fails.
                    found = e->key == key;
                    break;
                }
            }
            if (!found) {
                fprintf(stderr, "cut %d is not in the cut hash, or equals another cut\n", i);
                rc = 1;
                goto CLEANUP;
            }
        }
    }

CLEANUP:
    if (cuses) KSutil_free_bytes(cuses);
    if (duses) KSutil_free_bytes(duses);
    return rc;
}
