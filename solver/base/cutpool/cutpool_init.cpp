/*
 * Creates and frees cut pools. KStsp_init_cutpool allocates a zeroed record, then either fills it
 * from a pool file through read_cutpool or builds empty clique, domino and cut hash tables for the
 * node count through init_empty_cutpool_hash. Every failure path ends in KStsp_release_cutpool.
 * That call can free a half-built pool because clear_cutpool left each pointer null and each count
 * zero.
 */
#include <cstdio>

#include "solver/base/cutpool/cut_file.h"
#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"

namespace {

// Buckets per problem node in each table of a pool.
constexpr int kBucketsPerNode = 10;

// The node count beyond which the tables stop growing with it: it only bounds the chain
// lengths, and it keeps a damaged node count in a pool file from asking for gigabytes.
constexpr int kHashNodesMax = 1 << 18;

// Passed as the last two arguments of KSutil_genhash_init when the cut hash is set up.
constexpr double kCutHashGrow = 1.0;
constexpr double kCutHashShrink = 0.6;

// Every count 0, every array and table none, no free slot.
void clear_cutpool(cutpool *p)
{
    *p = cutpool{};
    // Value-initialisation would leave 0 here, which would name slot 0 as free; -1 stands for no
    // free slot.
    p->cliquefree = -1;
    p->dominofree = -1;
}

}  // namespace

int init_empty_cutpool_hash(int n, cutpool *pool)
{
    // Ten buckets per node, with n clamped to [0, 2^18]. For example, n = 1000 gives 10000, n =
    // 300000 gives 2621440, and n <= 0 gives 0.
    int size = kBucketsPerNode * (n < kHashNodesMax ? (n > 0 ? n : 0) : kHashNodesMax);

    if (KStsp_init_cliquehash(pool, size)) {
        fprintf(stderr, "KStsp_init_cliquehash failed\n");
        return 1;
    }
    if (KStsp_init_dominohash(pool, size)) {
        fprintf(stderr, "KStsp_init_dominohash failed\n");
        // Failure unwinds in reverse order, releasing only the tables already built.
        KStsp_free_cliquehash(pool);
        return 1;
    }
    if (KSutil_genhash_init(&pool->cuthash, size, KStsp_cut_compare, KStsp_cut_hash, pool, kCutHashGrow,
                            kCutHashShrink)) {
        fprintf(stderr, "KSutil_genhash_init failed\n");
        KStsp_free_dominohash(pool);
        KStsp_free_cliquehash(pool);
        return 1;
    }
    return 0;
}

void release_cutpool_hash(cutpool *pool)
{
    KStsp_free_cliquehash(pool);
    KStsp_free_dominohash(pool);
    // The table check lets this run on a pool whose cut hash was never set up.
    if (pool->cuthash.table != nullptr) KSutil_genhash_release(&pool->cuthash, nullptr);
}

int KStsp_init_cutpool(int *ncount, const char *poolfile, cutpool **pool)
{
    int rc = 0;
    cutpool *p = static_cast<cutpool *>(KSutil_alloc_bytes(sizeof(cutpool)));
    *pool = nullptr;
    if (p == nullptr) {
        fprintf(stderr, "out of memory in KStsp_init_cutpool\n");
        return 1;
    }
    clear_cutpool(p);

    if (poolfile != nullptr) {
        rc = read_cutpool(poolfile, ncount, p);
        if (rc) fprintf(stderr, "read_cutpool failed\n");
    } else if (ncount != nullptr && *ncount > 0) {
        rc = init_empty_cutpool_hash(*ncount, p);
        if (rc) fprintf(stderr, "init_empty_cutpool_hash failed\n");
    } else {
        fprintf(stderr, "Neither poolfilename nor ncount\n");
        rc = 1;
    }
    if (rc) {
        // Frees whatever read_cutpool or the table setup left behind; fields never set are still
        // null and are skipped.
        KStsp_release_cutpool(&p);
        return 1;
    }
    *pool = p;
    return 0;
}

void KStsp_release_cutpool(cutpool **pool)
{
    cutpool *p = *pool;
    if (p == nullptr) return;
    for (int i = 0; i < p->cutcount; i++) {
        lpcut *c = &p->cuts[i];
        if (c->cliques) KSutil_free_bytes(c->cliques);
        if (c->dominos) KSutil_free_bytes(c->dominos);
        if (c->mods) KSutil_free_bytes(c->mods);
        KStsp_release_skeleton(&c->skel);
    }
    if (p->cuts) KSutil_free_bytes(p->cuts);
    // Runs to cliqueend, so every slot below it whose node list is set gets that list freed.
    for (int i = 0; i < p->cliqueend; i++) {
        if (p->cliques[i].nodes) KSutil_free_bytes(p->cliques[i].nodes);
    }
    if (p->cliques) KSutil_free_bytes(p->cliques);
    for (int i = 0; i < p->dominoend; i++) {
        for (int h = 0; h < 2; h++) {
            if (p->dominos[i].sets[h].nodes) KSutil_free_bytes(p->dominos[i].sets[h].nodes);
        }
    }
    if (p->dominos) KSutil_free_bytes(p->dominos);
    release_cutpool_hash(p);
    if (p->reserved_ptr) KSutil_free_bytes(p->reserved_ptr);
    KSutil_free_bytes(p);
    *pool = nullptr;
}
