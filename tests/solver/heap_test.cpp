/*
 * Tests the indexed heap dheap and the priority_queue built on it. A dheap orders int entries by
 * the caller-filled key array: the caller writes key[e] before inserting e, and loc lets set_key
 * and remove find an entry. The queue hands out int handles for data pointers, grows its heap when
 * full and reuses freed handles. pop_all drains a heap while checking its invariant after each
 * pop. Random operations are compared with a sorted map, and tie order, growth sizes and injected
 * allocation failures are pinned down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "solver/base/util/dheap.h"
#include "solver/base/util/priority_queue.h"
#include "solver/base/util/random_state.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Pops until pop_min returns -1, the empty signal, and runs the invariant check after every pop.
std::vector<int> pop_all(dheap *h) {
    std::vector<int> out;
    for (int e; (e = KSutil_dheap_pop_min(h)) != -1;) {
        out.push_back(e);
        EXPECT_EQ(KSutil_dheap_check(h), 0);
    }
    return out;
}

TEST(Dheap, FullAndEmpty) {
    dheap h;
    ASSERT_EQ(KSutil_dheap_create(&h, 3), 0);
    EXPECT_EQ(KSutil_dheap_peek_min(&h), -1);
    EXPECT_EQ(KSutil_dheap_pop_min(&h), -1);
    for (int e = 0; e < 3; e++) {
        // Insert reads key[e], so each key must be written before its entry goes in; here the keys
        // are 3, 2 and 1, which makes entry 2 the minimum.
        h.key[e] = 3.0 - e;
        ASSERT_EQ(KSutil_dheap_insert(&h, e), 0);
    }
    CaptureStderr();
    // A fourth insert into a heap of capacity 3 returns 1, prints an error and leaves the size
    // unchanged.
    EXPECT_EQ(KSutil_dheap_insert(&h, 0), 1);
    EXPECT_EQ(GetCapturedStderr(), "Error - heap already full\n");
    EXPECT_EQ(h.size, 3);
    EXPECT_EQ(KSutil_dheap_peek_min(&h), 2);
    EXPECT_EQ(pop_all(&h), (std::vector<int>{2, 1, 0}));
    KSutil_dheap_destroy(&h);
    EXPECT_EQ(h.key, nullptr);
    KSutil_dheap_destroy(&h);  // destroying twice is harmless
}

// Equal keys never pass each other: after a pop the last entry takes position 0 and stays
// there, so ties come out as position 0, then the entry that stood last, and so on.
TEST(Dheap, EqualKeysPopInHeapOrder) {
    struct Case {
        std::vector<double> keys;  // inserted as entries 0, 1, ...
        std::vector<int> order;
    };
    const Case cases[] = {
        {{1.0, 1.0, 1.0}, {0, 2, 1}},
        {{1.0, 1.0, 1.0, 1.0, 1.0}, {0, 4, 3, 2, 1}},
        {{2.0, 1.0, 1.0, 1.0}, {1, 3, 2, 0}},
        {{1.0, 2.0, 2.0, 2.0, 1.0}, {0, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        dheap h;
        // The capacity equals the number of keys, so no case triggers the full-heap error.
        ASSERT_EQ(KSutil_dheap_create(&h, static_cast<int>(c.keys.size())), 0);
        for (size_t e = 0; e < c.keys.size(); e++) {
            h.key[e] = c.keys[e];
            ASSERT_EQ(KSutil_dheap_insert(&h, static_cast<int>(e)), 0);
        }
        EXPECT_EQ(pop_all(&h), c.order) << ::testing::PrintToString(c.keys);
        KSutil_dheap_destroy(&h);
    }
}

TEST(Dheap, SetKeyMovesOnlyOnChange) {
    dheap h;
    ASSERT_EQ(KSutil_dheap_create(&h, 5), 0);
    for (int e = 0; e < 5; e++) {
        h.key[e] = e;
        ASSERT_EQ(KSutil_dheap_insert(&h, e), 0);
    }
    std::vector<int> before(h.entry, h.entry + 5);
    // Setting a key to the value it already has must leave the entry array exactly as it was.
    KSutil_dheap_set_key(&h, 2, 2.0);
    EXPECT_EQ(std::vector<int>(h.entry, h.entry + 5), before);

    KSutil_dheap_set_key(&h, 0, 10.0);  // a larger key moves the root down
    EXPECT_EQ(KSutil_dheap_check(&h), 0);
    // With entry 0 raised to 10, entry 1, with key 1, becomes the minimum.
    EXPECT_EQ(KSutil_dheap_peek_min(&h), 1);
    KSutil_dheap_set_key(&h, 4, -1.0);  // a smaller key moves it up
    EXPECT_EQ(KSutil_dheap_peek_min(&h), 4);
    KSutil_dheap_remove(&h, 3);
    // What remains is entry 4 (key -1), 1 (1), 2 (2) and 0 (10), so they pop in that order.
    EXPECT_EQ(pop_all(&h), (std::vector<int>{4, 1, 2, 0}));
    KSutil_dheap_destroy(&h);
}

// The heap against a naive twin (a sorted map of distinct keys) under random operations.
TEST(Dheap, AgreesWithSortedTwin) {
    const int cap = 300;
    dheap h;
    ASSERT_EQ(KSutil_dheap_create(&h, 50), 0);
    // The heap grows from 50 to 300 before any insert, so entries up to 299 fit.
    ASSERT_EQ(KSutil_dheap_grow(&h, cap), 0);
    EXPECT_EQ(h.capacity, cap);
    EXPECT_EQ(KSutil_dheap_grow(&h, 10), 0);  // never shrinks
    EXPECT_EQ(h.capacity, cap);

    random_state r;
    KSutil_rand_seed(4242, &r);
    std::map<double, int> twin;
    std::vector<bool> in(cap, false);
    int serial = 0;
    // The integer part is random, and the serial part makes every key unique; a std::map cannot
    // hold equal keys. Serial stays at most 20000, so serial * 1e-7 is at most 0.002, which never
    // changes the order set by the integer parts.
    auto fresh_key = [&](int e) { return (KSutil_rand_next(&r) % 100000) + (++serial) * 1e-7 + e * 1e-12; };
    for (int step = 0; step < 20000; step++) {
        int e = KSutil_rand_next(&r) % cap;
        int op = KSutil_rand_next(&r) % 4;
        // An entry that is not in the heap is always inserted, whatever op was drawn.
        if (!in[e]) {
            h.key[e] = fresh_key(e);
            ASSERT_EQ(KSutil_dheap_insert(&h, e), 0);
            twin[h.key[e]] = e;
            in[e] = true;
        } else if (op == 0) {
            // The twin is keyed by the current key, so it has to be erased before the heap forgets
            // that key.
            twin.erase(h.key[e]);
            KSutil_dheap_remove(&h, e);
            in[e] = false;
        } else if (op == 1) {
            // The popped entry must be the one the twin holds under its smallest key.
            int m = KSutil_dheap_pop_min(&h);
            ASSERT_EQ(m, twin.begin()->second);
            twin.erase(twin.begin());
            in[m] = false;
        } else {
            twin.erase(h.key[e]);
            double k = fresh_key(e);
            KSutil_dheap_set_key(&h, e, k);
            twin[k] = e;
        }
        ASSERT_EQ(h.size, static_cast<int>(twin.size()));
        if (!twin.empty()) {
            ASSERT_EQ(KSutil_dheap_peek_min(&h), twin.begin()->second);
        }
        // The full invariant check runs on step 0 and on every 97th step after it.
        if (step % 97 == 0) {
            ASSERT_EQ(KSutil_dheap_check(&h), 0);
        }
    }
    KSutil_dheap_destroy(&h);
}

TEST(Dheap, FailedCreateLeavesNothing) {
    // The failure is injected at the first, second and third allocation in turn; in each case
    // create must return 1 and leave key, entry and loc all null.
    for (int succeed = 0; succeed < 3; succeed++) {
        dheap h;
        FailAllocAfter fail(succeed);
        CaptureStderr();
        EXPECT_EQ(KSutil_dheap_create(&h, 10), 1);
        GetCapturedStderr();
        EXPECT_EQ(h.key, nullptr);
        EXPECT_EQ(h.entry, nullptr);
        EXPECT_EQ(h.loc, nullptr);
    }
}

TEST(PriorityQueue, GrowsByTheFloorAndKeepsTieOrder) {
    priority_queue q;
    ASSERT_EQ(KSutil_priority_init(&q, 10), 0);
    int data[12];
    for (int i = 0; i < 12; i++) {
        // No handle is freed, so handles come out as 0, 1, 2, … in insert order.
        int handle = KSutil_priority_insert(&q, &data[i], 5.0);
        ASSERT_EQ(handle, i);
        if (i < 10) {
            // The 11th insert is the first that finds the queue full.
            EXPECT_EQ(q.capacity, 10);
        }
    }
    // The growth is the larger of the two candidates: 10 × 1.3 = 13 against 10 + 1000 = 1010.
    EXPECT_EQ(q.capacity, 1010);  // 1.3 times 10 is smaller than 10 + 1000
    EXPECT_EQ(q.heap.capacity, 1010);

    // Ties through growth keep the heap's order: handle 0 first, then each last entry.
    std::vector<int> popped;
    double key = 0.0;
    // pop_min returns the data pointer and writes the key; it returns nullptr once the queue is
    // empty.
    for (void *d; (d = KSutil_priority_pop_min(&q, &key)) != nullptr;) {
        EXPECT_EQ(key, 5.0);
        // The index is recovered from the pointer's offset into data.
        popped.push_back(static_cast<int>(static_cast<int *>(d) - data));
    }
    EXPECT_EQ(popped, (std::vector<int>{0, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(KSutil_priority_peek_min(&q, nullptr), nullptr);
    KSutil_priority_release(&q);
    // Release sets the capacity back to 0.
    EXPECT_EQ(q.capacity, 0);
}

TEST(PriorityQueue, ScaleGrowthAndHandleReuse) {
    priority_queue q;
    ASSERT_EQ(KSutil_priority_init(&q, 4000), 0);
    // Every handle carries the same data pointer, so only handles and keys tell the entries apart.
    static int item;
    // The keys run from 4000 down to 1, filling the initial capacity exactly.
    for (int i = 0; i < 4000; i++) ASSERT_EQ(KSutil_priority_insert(&q, &item, 4000 - i), i);
    EXPECT_EQ(KSutil_priority_insert(&q, &item, -1.0), 4000);
    // This time the scaled growth wins: 4000 × 1.3 = 5200 is larger than 4000 + 1000 = 5000.
    EXPECT_EQ(q.capacity, 5200);

    double key;
    EXPECT_EQ(KSutil_priority_peek_min(&q, &key), &item);
    EXPECT_EQ(key, -1.0);
    KSutil_priority_remove(&q, 17);
    KSutil_priority_remove(&q, 23);
    // The most recently freed handle comes back first.
    EXPECT_EQ(KSutil_priority_insert(&q, &item, 0.5), 23);
    EXPECT_EQ(KSutil_priority_insert(&q, &item, 0.25), 17);
    // Handle 4000 held the minimum key, -1; raising it to 2.0 leaves handle 17 (0.25) as the new
    // minimum.
    KSutil_priority_set_key(&q, 4000, 2.0);
    EXPECT_EQ(KSutil_priority_pop_min(&q, &key), &item);
    EXPECT_EQ(key, 0.25);
    // The heap's entries are the queue's handles, so handle 23 (key 0.5) is the next minimum.
    EXPECT_EQ(KSutil_dheap_peek_min(&q.heap), 23);
    EXPECT_EQ(KSutil_dheap_check(&q.heap), 0);
    KSutil_priority_release(&q);
}

TEST(PriorityQueue, FailedGrowthLeavesTheQueueUsable) {
    priority_queue q;
    ASSERT_EQ(KSutil_priority_init(&q, 2), 0);
    int a = 1, b = 2;
    ASSERT_EQ(KSutil_priority_insert(&q, &a, 2.0), 0);
    ASSERT_EQ(KSutil_priority_insert(&q, &b, 1.0), 1);
    {
        FailAllocAfter fail(0);
        CaptureStderr();
        // A third insert needs growth, the growth fails, and the insert returns -1.
        EXPECT_EQ(KSutil_priority_insert(&q, &a, 0.0), -1);
        std::string err = GetCapturedStderr();
        EXPECT_NE(err.find("KSutil_dheap_grow failed\n"), std::string::npos) << err;
    }
    // The capacity is unchanged and both earlier items still pop in key order.
    EXPECT_EQ(q.capacity, 2);
    EXPECT_EQ(KSutil_priority_pop_min(&q, nullptr), &b);
    EXPECT_EQ(KSutil_priority_pop_min(&q, nullptr), &a);
    EXPECT_EQ(KSutil_priority_pop_min(&q, nullptr), nullptr);
    KSutil_priority_release(&q);

    // The first allocation in init succeeds and the second fails; init returns -1 with slot and
    // heap.key both null.
    FailAllocAfter fail(1);
    CaptureStderr();
    EXPECT_EQ(KSutil_priority_init(&q, 5), -1);
    GetCapturedStderr();
    EXPECT_EQ(q.slot, nullptr);
    EXPECT_EQ(q.heap.key, nullptr);
}

}  // namespace
