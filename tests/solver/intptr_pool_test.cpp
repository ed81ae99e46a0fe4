/*
 * Tests the chunked free-list pools for the intptr, kdnode and kdbnd records and for a three-word
 * record layout. PoolKind puts every record type behind the same function pointers, so each test
 * loops over all four. Take and Give pop and push the pool's free list directly through the
 * record's link field, grow refills whole chunks whose records are chained in address order, and
 * count walks the free list to report how many records are still handed out. The tests check chunk
 * sizes, outstanding counts, that free records given back twice are detected without looping
 * forever, and that earlier chunks survive a failed grow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "solver/tours/intptr_pool.h"
#include "solver/tours/kdtree/kdtree.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The pooled record types behind one interface, so each case runs on all of them.
struct PoolKind {
    // Used in SCOPED_TRACE so a failure names the record type.
    const char *name;
    size_t size;
    // Takes a record count and returns 0 on success.
    int (*grow)(int, ptr_pool *);
    // Returns the number of records not on the free list, and writes the total number of records
    // and the number of free ones.
    int (*count)(ptr_pool *, int *, int *);
    void *(*next)(void *);           // the record's free-list link
    void (*set_next)(void *, void *);
};

// Builds next and set_next from a pointer to the link member; the captureless lambdas convert to
// plain function pointers.
template <typename Rec, Rec *Rec::*Link>
PoolKind Kind(const char *name, int (*grow)(int, ptr_pool *), int (*count)(ptr_pool *, int *, int *)) {
    return {name, sizeof(Rec), grow, count, [](void *r) -> void * { return static_cast<Rec *>(r)->*Link; },
            [](void *r, void *n) { static_cast<Rec *>(r)->*Link = static_cast<Rec *>(n); }};
}

// The three-word refill takes its arguments in the order (pool, count), so a lambda adapts it to
// the grow signature.
std::vector<PoolKind> Kinds() {
    // The three-word layout stands for every record type of that shape (mark first, link third).
    PoolKind three_word{"three-word", sizeof(ptr_pool_item12),
                        [](int n, ptr_pool *pool) { return ptr_pool_refill_12(pool, n); },
                        ptr_pool_count_outstanding_12,
                        [](void *r) -> void * { return static_cast<ptr_pool_item12 *>(r)->link; },
                        [](void *r, void *n) { static_cast<ptr_pool_item12 *>(r)->link = n; }};
    return {Kind<intptr, &intptr::next>("intptr", intptr_pool_grow, intptr_pool_count_outstanding),
            Kind<kdnode, &kdnode::pool_link>("kdnode", kdnode_pool_grow, kdnode_pool_count_outstanding),
            Kind<kdbnd, &kdbnd::pool_link>("kdbnd", kdbnd_pool_grow, kdbnd_pool_count_outstanding), three_word};
}

// Grows only when the free list is empty, and returns nullptr if that grow fails.
void *Take(const PoolKind& k, ptr_pool *pool) {
    if (pool->freelist == nullptr && k.grow(1, pool)) return nullptr;
    void *r = pool->freelist;
    pool->freelist = k.next(r);
    return r;
}

// Pushes onto the head, so the record given back last is the one taken next.
void Give(const PoolKind& k, ptr_pool *pool, void *r) {
    k.set_next(r, pool->freelist);
    pool->freelist = r;
}

TEST(SmallRecordPools, RecordsPerChunkFollowFromTheRecordSize) {
    // With 8-byte pointers an intptr is padded to 16 bytes and a kdnode grows to 64; a kdbnd
    // keeps its 40.
    EXPECT_EQ(KSutil_records_per_chunk(sizeof(intptr)), static_cast<int>(KS_BIGCHUNK_AREA / sizeof(intptr)));
    if (sizeof(void *) == 8) {
        EXPECT_EQ(sizeof(intptr), 16u);
        EXPECT_EQ(sizeof(kdbnd), 40u);
        EXPECT_EQ(KSutil_records_per_chunk(sizeof(intptr)), 4093);
        EXPECT_EQ(KSutil_records_per_chunk(sizeof(kdbnd)), 1637);
    }
}

TEST(SmallRecordPools, GrowAddsWholeChunksInAddressOrder) {
    for (const PoolKind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        const int per = KSutil_records_per_chunk(k.size);
        ptr_pool pool;
        KSutil_ptr_pool_setup(&pool);

        // Counts of zero or below add no chunk and still succeed.
        ASSERT_EQ(k.grow(0, &pool), 0);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 0);
        ASSERT_EQ(k.grow(-3, &pool), 0);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 0);

        // Even a request for one record adds a whole chunk.
        ASSERT_EQ(k.grow(1, &pool), 0);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 1);
        char *prev = nullptr;
        int seen = 0;
        // Every record on a fresh chunk's free list lies exactly one record size past the one
        // before it.
        for (void *r = pool.freelist; r != nullptr; r = k.next(r), seen++) {
            if (prev != nullptr) {
                ASSERT_EQ(static_cast<char *>(r), prev + k.size) << seen;
            }
            prev = static_cast<char *>(r);
        }
        EXPECT_EQ(seen, per);
        // The list starts at the chunk's first byte.
        EXPECT_EQ(pool.freelist, pool.chunks->data);

        // One more than a chunk holds needs two chunks.
        ASSERT_EQ(k.grow(per + 1, &pool), 0);
        // Grow ignores the records already free, so per + 1 adds two chunks on top of the first
        // one: three in all.
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 3);
        int total = 0, nfree = 0;
        // Nothing is taken, so count returns 0 and every record is free.
        EXPECT_EQ(k.count(&pool, &total, &nfree), 0);
        EXPECT_EQ(total, 3 * per);
        EXPECT_EQ(nfree, 3 * per);
        KSutil_ptr_pool_drop(&pool);
    }
}

TEST(SmallRecordPools, CountsRecordsNotGivenBack) {
    for (const PoolKind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        const int per = KSutil_records_per_chunk(k.size);
        ptr_pool pool;
        KSutil_ptr_pool_setup(&pool);
        int total = -1, nfree = -1;
        // A pool that was set up but never refilled reports 0 records of each kind.
        EXPECT_EQ(k.count(&pool, &total, &nfree), 0);  // never refilled
        EXPECT_EQ(total, 0);
        EXPECT_EQ(nfree, 0);

        std::vector<void *> taken;
        // All five come from the single chunk the first Take added.
        for (int i = 0; i < 5; i++) taken.push_back(Take(k, &pool));
        ASSERT_EQ(KSutil_ptr_pool_chunk_count(&pool), 1);
        Give(k, &pool, taken[4]);
        Give(k, &pool, taken[1]);
        CaptureStderr();
        // Five taken and two given back leave 3 outstanding; the count prints nothing when there
        // are no duplicates.
        EXPECT_EQ(k.count(&pool, &total, &nfree), 3);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(total, per);
        EXPECT_EQ(nfree, per - 3);

        // The count writes its marks into free records only: a record still handed out keeps
        // what its owner wrote.
        std::memset(taken[0], 0x5a, k.size);
        std::vector<unsigned char> before(static_cast<unsigned char *>(taken[0]),
                                          static_cast<unsigned char *>(taken[0]) + k.size);
        k.count(&pool, &total, &nfree);
        EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char *>(taken[0]),
                                             static_cast<unsigned char *>(taken[0]) + k.size),
                  before);

        KSutil_ptr_pool_drop(&pool);
    }
}

TEST(SmallRecordPools, RecordGivenBackTwiceShowsAsDuplicate) {
    for (const PoolKind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        const int per = KSutil_records_per_chunk(k.size);
        ptr_pool pool;
        KSutil_ptr_pool_setup(&pool);
        void *a = Take(k, &pool);
        void *b = Take(k, &pool);
        ASSERT_NE(b, nullptr);
        // a, b, a: the list now runs a -> b -> a; the count must still end.
        Give(k, &pool, a);
        Give(k, &pool, b);
        Give(k, &pool, a);
        int total = 0, nfree = 0;
        CaptureStderr();
        // Giving a back a second time points a at b while b already points at a, so the list
        // becomes the cycle a, b and the rest of the chunk is no longer reachable. The count still
        // ends, finds 3 free appearances, and reports per − 3 records as outstanding.
        EXPECT_EQ(k.count(&pool, &total, &nfree), per - 3);
        EXPECT_EQ(GetCapturedStderr(), "WARNING: 1 duplicates on ptr free list \n");
        EXPECT_EQ(nfree, 3);  // both appearances of a
        KSutil_ptr_pool_drop(&pool);
    }
}

TEST(SmallRecordPools, FailedGrowKeepsEarlierChunks) {
    for (const PoolKind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        const int per = KSutil_records_per_chunk(k.size);
        ptr_pool pool;
        KSutil_ptr_pool_setup(&pool);
        {
            // The first chunk allocation succeeds and the second fails, so grow returns 1 but
            // keeps the first chunk with all its records free.
            FailAllocAfter fail(1);
            CaptureStderr();
            EXPECT_EQ(k.grow(2 * per, &pool), 1);
            std::string err = GetCapturedStderr();
            EXPECT_NE(err.find("ptr alloc failed\n"), std::string::npos) << err;
        }
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 1);
        int total = 0, nfree = 0;
        EXPECT_EQ(k.count(&pool, &total, &nfree), 0);
        EXPECT_EQ(nfree, per);
        KSutil_ptr_pool_drop(&pool);
    }
}

}  // namespace
