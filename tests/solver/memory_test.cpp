/*
 * Tests the byte allocator wrappers and the pointer pool: the exact warning and out-of-memory
 * lines written to stderr, the growth rule of the reallocating helpers, and the layout of a big
 * chunk with its tail. They also cover the order in which refills thread records onto the free
 * list and the reference count that decides when a drop frees the chunks. FailAllocAfter(k) is
 * held in a scope so that allocations after the first k fail only inside that scope. Stderr
 * capture wraps each call whose messages are compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/ptr_pool.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(Allocator, ZeroBytesWarnsAndStillAllocates) {
    CaptureStderr();
    void *p = KSutil_alloc_bytes(0);
    std::string err = GetCapturedStderr();
    // glibc hands back a block for 0 bytes, so no out-of-memory line follows the warning.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(err, "Warning: 0 bytes allocated\n");
    KSutil_free_bytes(p);
}

TEST(Allocator, FreeingNullOnlyWarns) {
    CaptureStderr();
    // A null free prints a warning and does nothing else.
    KSutil_free_bytes(nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Warning: null pointer freed\n");
}

TEST(Allocator, FailedAllocationReportsAndReturnsNull) {
    FailAllocAfter fail(0);
    CaptureStderr();
    void *p = KSutil_alloc_bytes(400);
    // A realloc of a null pointer goes down the same failure path as a fresh allocation and
    // reports the requested size.
    void *q = KSutil_realloc_bytes(nullptr, 24);
    EXPECT_EQ(GetCapturedStderr(), "Out of memory. Asked for 400 bytes\nOut of memory. Asked for 24 bytes\n");
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(q, nullptr);
}

TEST(Allocator, FailedReallocKeepsTheOldBlock) {
    int *a = static_cast<int *>(KSutil_alloc_bytes(4 * sizeof(int)));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 4; i++) a[i] = 10 + i;
    {
        FailAllocAfter fail(0);
        CaptureStderr();
        EXPECT_EQ(KSutil_realloc_bytes(a, 4000), nullptr);
        // The grow path prints its own wording, with two spaces after the period, unlike the plain
        // allocation message.
        EXPECT_EQ(GetCapturedStderr(), "Out of memory.  Tried to grow to 4000 bytes\n");
    }
    // Still the caller's, with its contents: ASan would flag a freed block here.
    for (int i = 0; i < 4; i++) EXPECT_EQ(a[i], 10 + i);
    // The scope that made allocations fail has closed, so this growth succeeds and must carry over
    // the first four values.
    int *b = static_cast<int *>(KSutil_realloc_bytes(a, 1000 * sizeof(int)));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(b[i], 10 + i);
    KSutil_free_bytes(b);
}

// expected = max(capacity * scale, capacity + 1000, needed). For example, 5000 gives max(6500,
// 6000, 0) = 6500, 100 gives max(130, 1100, 0) = 1100, and 3 with needed 7 gives max(3.9, 1003, 7)
// = 1003.
TEST(Allocator, ScaleGrowthTakesTheLargestOfItsThreeRules) {
    struct Case {
        int capacity;
        int needed;
        double scale;
        int expected;
    };
    const Case cases[] = {
        {5000, 0, 1.3, 6500},     // the scale wins
        {100, 0, 1.3, 1100},      // the +1000 floor wins
        {0, 10, 1.3, 1000},       // an empty array grows by the floor
        {5000, 9000, 1.3, 9000},  // the needed count wins
        {3, 7, 1.3, 1003},
    };
    for (const Case& c : cases) {
        int *a = nullptr;
        int count = c.capacity;
        // A capacity of 0 leaves the array null, so growth must also start from a null pointer.
        if (c.capacity > 0) a = static_cast<int *>(KSutil_alloc_bytes(c.capacity * sizeof(int)));
        ASSERT_EQ(KSutil_reallocrus_scale(&a, &count, c.needed, c.scale, sizeof(int)), 0) << c.capacity;
        EXPECT_EQ(count, c.expected) << c.capacity << " needed " << c.needed;
        ASSERT_NE(a, nullptr);
        a[count - 1] = 1;  // the whole new capacity is usable
        KSutil_free_bytes(a);
    }
}

TEST(Allocator, FailedGrowthLeavesBothSlots) {
    double *a = static_cast<double *>(KSutil_alloc_bytes(10 * sizeof(double)));
    ASSERT_NE(a, nullptr);
    double *const before = a;
    int count = 10;
    {
        FailAllocAfter fail(0);
        CaptureStderr();
        // Both helpers return 1 on failure and must leave the pointer and the count as they were.
        EXPECT_EQ(KSutil_reallocrus_scale(&a, &count, 0, 1.3, sizeof(double)), 1);
        EXPECT_EQ(KSutil_reallocrus_count(&a, 50, sizeof(double)), 1);
        // Only drains the captured output; these messages are checked in other tests.
        GetCapturedStderr();
    }
    EXPECT_EQ(a, before);
    EXPECT_EQ(count, 10);
    // After the scope ends, growing the old block to 50 works, and index 49 is writable.
    ASSERT_EQ(KSutil_reallocrus_count(&a, 50, sizeof(double)), 0);
    a[49] = 2.5;
    KSutil_free_bytes(a);
}

// Records per chunk follow from the chunk size, the three-word tail and the record size; with
// 8-byte pointers that is (65520 - 24) / 24 for both layouts the core refills.
TEST(PtrPool, RecordsPerChunkFollowTheRule) {
    EXPECT_EQ(KS_BIGCHUNK_AREA, 65520u - 3 * sizeof(void *));
    EXPECT_EQ(KSutil_records_per_chunk(sizeof(ptr_pool_item16)), static_cast<int>(KS_BIGCHUNK_AREA / sizeof(ptr_pool_item16)));
    if (sizeof(void *) == 8) {
        EXPECT_EQ(sizeof(ptr_pool_item16), 24u);
        EXPECT_EQ(sizeof(ptr_pool_item12), 24u);
        EXPECT_EQ(KSutil_records_per_chunk(sizeof(ptr_pool_item16)), 2729);
        EXPECT_EQ(KSutil_records_per_chunk(sizeof(ptr_pool_item12)), 2729);
        // 8-byte records give 65496 / 8 = 8187.
        EXPECT_EQ(KSutil_records_per_chunk(8), 8187);
    }
}

TEST(PtrPool, BigChunkHoldsItsOwnTail) {
    bigchunk_tail *t = KSutil_bigchunkalloc();
    ASSERT_NE(t, nullptr);
    // The records start at the start of the block, and the tail sits directly after
    // KS_BIGCHUNK_AREA bytes inside the same allocation.
    EXPECT_EQ(t->data, t->block);
    EXPECT_EQ(reinterpret_cast<char *>(t), static_cast<char *>(t->data) + KS_BIGCHUNK_AREA);
    EXPECT_EQ(t->next, nullptr);
    std::memset(t->data, 0xab, KS_BIGCHUNK_AREA);  // the record area lies wholly before the tail
    EXPECT_EQ(t->block, t->data);
    // The block is freed through block, not through t, because the tail lives inside the block.
    KSutil_free_bytes(t->block);
}

TEST(PtrPool, FailedChunkReportsBothLines) {
    FailAllocAfter fail(0);
    CaptureStderr();
    EXPECT_EQ(KSutil_bigchunkalloc(), nullptr);
    // The chunk asks for the full 65520 bytes, which is the area plus the tail. The allocator's
    // line comes first, then the chunk's own line.
    EXPECT_EQ(GetCapturedStderr(), "Out of memory. Asked for 65520 bytes\nOut of memory in KSutil_bigchunkalloc\n");
}

// Walks the free list through the link at link_offset.
std::vector<char *> free_records(const ptr_pool& pool, size_t link_offset) {
    std::vector<char *> out;
    for (char *p = static_cast<char *>(pool.freelist); p != nullptr;) {
        out.push_back(p);
        void *next;
        // The link is copied with memcpy at the layout's offset, so any record layout can be
        // walked without casting to its struct.
        std::memcpy(&next, p + link_offset, sizeof next);
        p = static_cast<char *>(next);
    }
    return out;
}

TEST(PtrPool, RefillAddsWholeChunksInAddressOrder) {
    struct Case {
        const char *name;
        int (*refill)(ptr_pool *, int);
        size_t size;
        size_t link;
    };
    const Case cases[] = {
        {"16", ptr_pool_refill_16, sizeof(ptr_pool_item16), offsetof(ptr_pool_item16, link)},
        {"12", ptr_pool_refill_12, sizeof(ptr_pool_item12), offsetof(ptr_pool_item12, link)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int k = KSutil_records_per_chunk(c.size);
        ptr_pool pool;
        KSutil_ptr_pool_setup(&pool);
        EXPECT_EQ(pool.count, 1);
        EXPECT_EQ(pool.freelist, nullptr);
        EXPECT_EQ(pool.chunks, nullptr);

        // One record needs one chunk. Its k records lie contiguously, c.size apart from data, with
        // the last one ending before the tail.
        ASSERT_EQ(c.refill(&pool, 1), 0);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 1);
        std::vector<char *> first = free_records(pool, c.link);
        ASSERT_EQ(static_cast<int>(first.size()), k);
        EXPECT_EQ(first[0], pool.chunks->data);
        for (int i = 1; i < k; i++) ASSERT_EQ(first[i], first[i - 1] + c.size) << i;
        EXPECT_LE(first[k - 1] + c.size, reinterpret_cast<char *>(pool.chunks));

        // k + 1 records need two more chunks; the new records come before the old ones.
        ASSERT_EQ(c.refill(&pool, k + 1), 0);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 3);
        std::vector<char *> all = free_records(pool, c.link);
        ASSERT_EQ(static_cast<int>(all.size()), 3 * k);
        // The first chunk's first record now sits at index 2k, so both new chunks were threaded in
        // ahead of it.
        EXPECT_EQ(all[2 * k], first[0]);
        // A set as large as the list shows that no record appears twice.
        EXPECT_EQ(std::set<char *>(all.begin(), all.end()).size(), all.size());

        // A request for 0 records adds no chunk.
        ASSERT_EQ(c.refill(&pool, 0), 0);
        EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 3);

        KSutil_ptr_pool_drop(&pool);
        EXPECT_EQ(pool.count, 0);
        EXPECT_EQ(pool.freelist, nullptr);
        EXPECT_EQ(pool.chunks, nullptr);
    }
}

TEST(PtrPool, FailedRefillKeepsEarlierChunks) {
    const int k = KSutil_records_per_chunk(sizeof(ptr_pool_item16));
    ptr_pool pool;
    KSutil_ptr_pool_setup(&pool);
    {
        // One allocation succeeds, so the first chunk is added and the second fails. Refill then
        // returns 1 and adds its own third stderr line.
        FailAllocAfter fail(1);
        CaptureStderr();
        EXPECT_EQ(ptr_pool_refill_16(&pool, 2 * k), 1);
        EXPECT_EQ(GetCapturedStderr(),
                  "Out of memory. Asked for 65520 bytes\nOut of memory in KSutil_bigchunkalloc\nptr alloc failed\n");
    }
    // The chunk added before the failure stays on the pool, with all k of its records still free.
    EXPECT_EQ(KSutil_ptr_pool_chunk_count(&pool), 1);
    EXPECT_EQ(free_records(pool, offsetof(ptr_pool_item16, link)).size(), static_cast<size_t>(k));
    KSutil_ptr_pool_drop(&pool);
    EXPECT_EQ(pool.chunks, nullptr);
}

TEST(PtrPool, OnlyTheLastDropFreesTheChunks) {
    ptr_pool pool;
    KSutil_ptr_pool_setup(&pool);
    ASSERT_EQ(ptr_pool_refill_12(&pool, 1), 0);
    // count acts as a reference count. A drop lowers it and frees the chunks only when it reaches
    // 0.
    pool.count = 2;  // a second owner shares the pool
    KSutil_ptr_pool_drop(&pool);
    EXPECT_EQ(pool.count, 1);
    ASSERT_NE(pool.chunks, nullptr);
    // Writing into the chunk shows it was not freed; the sanitizer would flag a freed block.
    std::memset(pool.chunks->data, 0, 64);  // still allocated
    KSutil_ptr_pool_drop(&pool);
    EXPECT_EQ(pool.count, 0);
    EXPECT_EQ(pool.chunks, nullptr);
    // A pool may be set up again after its last drop.
    KSutil_ptr_pool_setup(&pool);
    EXPECT_EQ(pool.count, 1);
    KSutil_ptr_pool_drop(&pool);
}

TEST(PtrPool, DroppingAChunkWithoutBlockWarns) {
    ptr_pool pool;
    KSutil_ptr_pool_setup(&pool);
    ASSERT_EQ(ptr_pool_refill_16(&pool, 1), 0);
    // A chunk whose block is lost: the drop must warn, not free a null pointer.
    bigchunk_tail fake{nullptr, nullptr, nullptr};
    // The fake tail is linked after the real chunk. The drop frees the real block, warns for the
    // null one, and still clears the chunk list.
    pool.chunks->next = &fake;
    CaptureStderr();
    KSutil_ptr_pool_drop(&pool);
    EXPECT_EQ(GetCapturedStderr(), "Warning: null pointer freed\n");
    EXPECT_EQ(pool.chunks, nullptr);
}

}  // namespace
