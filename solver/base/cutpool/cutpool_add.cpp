/*
 * Moves cuts into a pool and checks each one only once. A cut's cliques and dominos are copied
 * into the pool's slot tables through the register functions, and the cut keeps only the slot
 * numbers, sorted. The cut is appended to the cut list, then looked up in cuthash, whose keys are
 * cut indices packed into pointers and whose callbacks read the cut through the pool passed as
 * user data. An equal stored cut makes the new copy be dropped again. The entry points differ only
 * in where the cut comes from and in what they skip.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"

namespace {

// The growth factor of the cut array.
constexpr double kCutGrowth = 1.3;

// Packs a cut index into a genhash key; key_index undoes it, so cuthash keys are indices into
// pool->cuts.
void *index_key(int i)
{
    return reinterpret_cast<void *>(static_cast<intptr_t>(i));
}

int key_index(const void *key)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(key));
}

}  // namespace

// Hashes rhs, sense and the slot numbers, so two cuts with the same sets stored in different slots
// hash differently. Example: rhs 2, sense 'G' (71), one clique slot 3: h = 2*257+71 = 585, then
// 585*4099+3 = 2397918.
unsigned int KStsp_cut_hash(const void *key, void *u_data)
{
    const cutpool *pool = static_cast<const cutpool *>(u_data);
    const lpcut *c = &pool->cuts[key_index(key)];
    // Sense passes through signed char first, so the hash is the same whether plain char is signed
    // or not.
    unsigned int h = static_cast<unsigned int>(c->rhs) * 257u +
                     static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(c->sense)));
    for (int i = 0; i < c->cliquecount; i++) h = h * 4099u + static_cast<unsigned int>(c->cliques[i]);
    for (int i = 0; i < c->dominocount; i++) h = h * 4099u + static_cast<unsigned int>(c->dominos[i]);
    return h;
}

// Returns 0 for equal and 1 otherwise, as genhash expects; branch is not compared. Comparing lists
// position by position works only because callers sort the numbers before a cut is hashed.
int KStsp_cut_compare(const void *key1, const void *key2, void *u_data)
{
    const cutpool *pool = static_cast<const cutpool *>(u_data);
    const lpcut *a = &pool->cuts[key_index(key1)];
    const lpcut *b = &pool->cuts[key_index(key2)];
    if (a->cliquecount != b->cliquecount || a->dominocount != b->dominocount || a->rhs != b->rhs ||
        a->sense != b->sense) {
        return 1;
    }
    for (int i = 0; i < a->cliquecount; i++) {
        if (a->cliques[i] != b->cliques[i]) return 1;
    }
    for (int i = 0; i < a->dominocount; i++) {
        if (a->dominos[i] != b->dominos[i]) return 1;
    }
    return 0;
}

namespace {

// Registers every set of a cut in the pool's table; on a failure the sets registered so far are
// released again and nothing is kept.
template <typename Item>
int register_all(cutpool *pool, const Item *items, int count, int (*reg)(cutpool *, const Item *),
                 void (*unreg)(cutpool *, int), int **out, int *outcount)
{
    *out = nullptr;
    *outcount = 0;
    // An empty list allocates nothing and leaves *out null with count 0.
    if (count <= 0) return 0;
    int *nums = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * count));
    if (nums == nullptr) return 1;
    for (int i = 0; i < count; i++) {
        // reg returns -1 when the pool cannot take the set; the earlier slots lose their new
        // reference again, so the pool's refcounts are as before.
        nums[i] = reg(pool, &items[i]);
        if (nums[i] == -1) {
            for (int k = 0; k < i; k++) unreg(pool, nums[k]);
            KSutil_free_bytes(nums);
            return 1;
        }
    }
    *out = nums;
    *outcount = count;
    return 0;
}

}  // namespace

int KStsp_register_cliques(cutpool *pool, const lpcut_in *cut, lpcut *lcut)
{
    return register_all(pool, cut->cliques, cut->cliquecount, KStsp_register_clique, KStsp_unregister_clique,
                        &lcut->cliques, &lcut->cliquecount);
}

int KStsp_register_dominos(cutpool *pool, const lpcut_in *cut, lpcut *lcut)
{
    return register_all(pool, cut->dominos, cut->dominocount, KStsp_register_domino, KStsp_unregister_domino,
                        &lcut->dominos, &lcut->dominocount);
}

// Drops one reference per listed slot, then frees the list; lcut is left empty, so a second call
// does nothing.
void KStsp_unregister_cliques(cutpool *pool, lpcut *lcut)
{
    for (int i = 0; i < lcut->cliquecount; i++) KStsp_unregister_clique(pool, lcut->cliques[i]);
    if (lcut->cliques) KSutil_free_bytes(lcut->cliques);
    lcut->cliques = nullptr;
    lcut->cliquecount = 0;
}

void KStsp_unregister_dominos(cutpool *pool, lpcut *lcut)
{
    if (lcut->dominocount <= 0) return;
    for (int i = 0; i < lcut->dominocount; i++) KStsp_unregister_domino(pool, lcut->dominos[i]);
    KSutil_free_bytes(lcut->dominos);
    lcut->dominos = nullptr;
    lcut->dominocount = 0;
}

// Returns the new cut's index, or -1 when the array cannot grow; the array grows only when it is
// full.
int KStsp_add_cut_to_cutlist(cutpool *pool, const lpcut *cut)
{
    if (pool->cutcount >= pool->cutspace &&
        KSutil_reallocrus_scale(&pool->cuts, &pool->cutspace, pool->cutcount + 1, kCutGrowth, sizeof(lpcut))) {
        return -1;
    }
    // A struct copy: the pool's entry now holds cut's list and skeleton pointers, and the caller
    // must not release them.
    pool->cuts[pool->cutcount] = *cut;
    return pool->cutcount++;
}

// Releases the cut's references, mods and skeleton, then shifts every later cut down one index;
// returns the new cut count. Within this file it is called only on the last cut, where the move
// copies nothing.
int KStsp_delete_cut_from_cutlist(cutpool *pool, int i)
{
    lpcut *c = &pool->cuts[i];
    KStsp_unregister_cliques(pool, c);
    KStsp_unregister_dominos(pool, c);
    if (c->mods) KSutil_free_bytes(c->mods);
    c->mods = nullptr;
    c->modcount = 0;
    KStsp_release_skeleton(&c->skel);
    memmove(&pool->cuts[i], &pool->cuts[i + 1], sizeof(lpcut) * (pool->cutcount - i - 1));
    pool->cutcount--;
    return pool->cutcount;
}

int KStsp_add_to_cutpool_lpcut_in(cutpool *pool, const lpcut_in *cut)
{
    int rc = 0;
    lpcut c;
    int idx;
    unsigned int h;

    // A null pool takes the cut silently and reports success.
    if (pool == nullptr) return 0;
    KStsp_clear_lpcut(&c);
    c.rhs = cut->rhs;
    c.sense = cut->sense;
    c.branch = cut->branch;

    rc = KStsp_register_cliques(pool, cut, &c);
    if (rc) {
        fprintf(stderr, "KStsp_register_cliques failed\n");
        return rc;
    }
    rc = KStsp_register_dominos(pool, cut, &c);
    if (rc) {
        fprintf(stderr, "KStsp_register_dominos failed\n");
        KStsp_unregister_cliques(pool, &c);
        return rc;
    }
    rc = KStsp_copy_skeleton(&cut->skel, &c.skel);
    if (rc) {
        fprintf(stderr, "KStsp_copy_skeleton failed\n");
        KStsp_unregister_cliques(pool, &c);
        KStsp_unregister_dominos(pool, &c);
        return rc;
    }
    // Sorting here makes equal cuts compare equal however their sets were listed, and matches the
    // order that KStsp_cutpool_check demands.
    KSutil_sort_ints(c.cliques, c.cliquecount);
    KSutil_sort_ints(c.dominos, c.dominocount);

    idx = KStsp_add_cut_to_cutlist(pool, &c);
    if (idx == -1) {
        fprintf(stderr, "KStsp_add_cut_to_cutlist failed\n");
        KStsp_unregister_cliques(pool, &c);
        KStsp_unregister_dominos(pool, &c);
        KStsp_release_skeleton(&c.skel);
        return -1;
    }

    h = KStsp_cut_hash(index_key(idx), pool);
    // The new cut is in the list but not yet in cuthash, so any match is an older equal cut; the
    // copy is removed and 0 returned, making a duplicate add harmless.
    if (KSutil_genhash_find_h(&pool->cuthash, h, index_key(idx)) != nullptr) {
        KStsp_delete_cut_from_cutlist(pool, idx);
        return 0;
    }
    // The value stored is 1; only the key matters.
    rc = KSutil_genhash_insert_h(&pool->cuthash, h, index_key(idx), index_key(1));
    if (rc) {
        fprintf(stderr, "KSutil_genhash_insert_h failed\n");
        KStsp_delete_cut_from_cutlist(pool, idx);
        return rc;
    }
    return 0;
}

int KStsp_add_to_cutpool(cutpool *pool, cutpool *lplist, lpcut *cut)
{
    int rc = 0;
    lpcut_in c;

    // Cuts with fewer than two cliques are skipped with success. cut's slot numbers belong to
    // lplist, so they are turned back into sets before the pool gives them its own numbers.
    if (cut == nullptr || cut->cliquecount < 2) return 0;
    KStsp_clear_lpcut_in(&c);
    rc = KStsp_lpcut_to_lpcut_in(lplist, cut, &c);
    if (rc) {
        fprintf(stderr, "KStsp_lpcut_to_lpcut_in failed\n");
        return rc;
    }
    rc = KStsp_add_to_cutpool_lpcut_in(pool, &c);
    if (rc) fprintf(stderr, "KStsp_add_to_cutpool_lpcut_in failed\n");
    KStsp_release_lpcut_in(&c);
    return rc;
}

// Unlike KStsp_add_to_cutpool, a missing pool is an error and every non-null cut is taken,
// whatever its clique count.
int KStsp_add_to_dominopool(cutpool *pool, cutpool *lplist, lpcut *cut)
{
    int rc = 0;
    lpcut_in c;

    if (pool == nullptr) {
        fprintf(stderr, "NO domino pool!\n");
        return 1;
    }
    if (cut == nullptr) return 0;
    KStsp_clear_lpcut_in(&c);
    rc = KStsp_lpcut_to_lpcut_in(lplist, cut, &c);
    if (rc) {
        fprintf(stderr, "KStsp_lpcut_to_lpcut_in failed\n");
        return rc;
    }
    rc = KStsp_add_to_cutpool_lpcut_in(pool, &c);
    if (rc) fprintf(stderr, "KStsp_add_to_cutpool_lpcut_in failed\n");
    KStsp_release_lpcut_in(&c);
    return rc;
}
