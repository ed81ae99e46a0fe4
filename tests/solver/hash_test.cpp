/*
 * Tests the generic hash table and the edge hash, mostly by running them beside a standard-library
 * twin that holds what each table should return. The genhash cases check the bucket counts a
 * growing table steps through, that the newest of equal keys is found first, that a table with a
 * density of zero or below keeps its size, the order in which release hands entries to a callback,
 * and failed allocations. The edgehash cases add, remove and look up pairs given in either order
 * and check failed setup and failed entry allocation. FailAllocAfter scopes each injected failure,
 * and CaptureStderr swallows or checks the messages that failures print.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "solver/base/util/arith.h"
#include "solver/base/util/edgehash.h"
#include "solver/base/util/genhash.h"
#include "solver/base/util/random_state.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Keys are ints held by the test; the hash is deliberately poor (many collisions) so that
// buckets hold chains.
int compare_ints(const void *a, const void *b, void *) {
    // Returns 0 for equal keys and nonzero otherwise, so a nonzero result means the keys differ.
    return *static_cast<const int *>(a) != *static_cast<const int *>(b);
}
unsigned int hash_int(const void *k, void *) {
    // Integer division by 3 gives keys 0, 1 and 2 the same hash, 3 to 5 the next one, and so on,
    // so chains form even in a large table.
    return static_cast<unsigned int>(*static_cast<const int *>(k)) / 3u;
}

TEST(Genhash, FindsAcrossGrowthLikeATwin) {
    genhash h;
    // The test expects 11 buckets for a request of 10 and a limit of 11 entries, which is 11
    // buckets times the grow density of 1.0.
    ASSERT_EQ(KSutil_genhash_init(&h, 10, compare_ints, hash_int, nullptr, 1.0, 0.6), 0);
    EXPECT_EQ(h.size, 11);
    EXPECT_EQ(h.maxelem, 11);

    const int n = 5000;
    std::vector<int> keys(n), values(n);
    std::unordered_map<int, int *> twin;
    random_state r;
    KSutil_rand_seed(31, &r);
    std::vector<int> sizes{h.size};
    for (int i = 0; i < n; i++) {
        // Keys are drawn below 100000, so across 5000 draws some repeat; the twin keeps only the
        // newest pointer for a key.
        keys[i] = KSutil_rand_next(&r) % 100000;
        values[i] = i;
        ASSERT_EQ(KSutil_genhash_insert(&h, &keys[i], &values[i]), 0);
        twin[keys[i]] = &values[i];  // the newest value of a key wins in both
        if (h.size != sizes.back()) sizes.push_back(h.size);
        // The table must grow before it holds more entries than buckets, so nelem never passes
        // size at density 1.0.
        ASSERT_LT(h.nelem, h.size + 1);
    }
    // Repeated keys are not merged, so nelem counts all 5000 inserts, not the number of distinct
    // keys.
    EXPECT_EQ(h.nelem, n);
    // With densities 1.0 and 0.6 the table grows when full, to the prime at or above count / 0.6.
    ASSERT_GT(sizes.size(), 5u);
    // Each step follows from the one before it: a size of 11 gives 11 / 0.6 ≈ 18.33, which
    // truncates to 18 before the prime lookup.
    for (size_t i = 0; i + 1 < sizes.size(); i++)
        EXPECT_EQ(sizes[i + 1], static_cast<int>(KSutil_prime_at_least(static_cast<unsigned int>(sizes[i] / 0.6))));
    for (const auto& [key, value] : twin) ASSERT_EQ(KSutil_genhash_find(&h, &key), value) << key;
    // It can never be drawn, since every drawn key is below 100000.
    const int absent = 100001;
    EXPECT_EQ(KSutil_genhash_find(&h, &absent), nullptr);
    KSutil_genhash_release(&h, nullptr);
    // Release leaves the table pointer null.
    EXPECT_EQ(h.table, nullptr);
}

TEST(Genhash, NewerEqualKeyIsFoundFirst) {
    genhash h;
    ASSERT_EQ(KSutil_genhash_init(&h, 5, compare_ints, hash_int, nullptr, 1.0, 0.6), 0);
    int key1 = 42, key2 = 42;
    int old_value = 1, new_value = 2;
    ASSERT_EQ(KSutil_genhash_insert(&h, &key1, &old_value), 0);
    ASSERT_EQ(KSutil_genhash_insert(&h, &key2, &new_value), 0);
    EXPECT_EQ(KSutil_genhash_find(&h, &key1), &new_value);
    // The second insert of key 42 adds an entry instead of replacing the first one.
    EXPECT_EQ(h.nelem, 2);
    // A lookup with a hash computed beforehand must agree with the plain find.
    EXPECT_EQ(KSutil_genhash_find_h(&h, KSutil_genhash_hash(&h, &key1), &key1), &new_value);

    // Still the newer after the table grew (three times here).
    std::vector<int> more(20);
    for (int i = 0; i < 20; i++) {
        // Keys 1000, 1003, … divide by 3 to consecutive values, so each added key has its own
        // hash.
        more[i] = 1000 + 3 * i;
        ASSERT_EQ(KSutil_genhash_insert(&h, &more[i], &more[i]), 0);
    }
    EXPECT_GT(h.size, 11);
    EXPECT_EQ(KSutil_genhash_find(&h, &key1), &new_value);
    KSutil_genhash_release(&h, nullptr);
}

// A grow density of zero or below gives a limit of 0, which the test expects to mean the table
// never grows.
TEST(Genhash, ZeroGrowDensityNeverGrows) {
    for (double density : {0.0, -1.0}) {
        genhash h;
        ASSERT_EQ(KSutil_genhash_init(&h, 3, compare_ints, hash_int, nullptr, density, 0.6), 0);
        EXPECT_EQ(h.maxelem, 0);
        std::vector<int> keys(200);
        for (int i = 0; i < 200; i++) {
            keys[i] = i;
            ASSERT_EQ(KSutil_genhash_insert(&h, &keys[i], &keys[i]), 0);
        }
        // All 200 keys sit in 3 chains, and every one of them must still be found.
        EXPECT_EQ(h.size, 3);
        for (int i = 0; i < 200; i++) ASSERT_EQ(KSutil_genhash_find(&h, &keys[i]), &keys[i]);
        KSutil_genhash_release(&h, nullptr);
    }
}

struct Visit {
    std::vector<std::pair<int, int>> seen;
};
// The release callback; it receives the user data given at init, here the Visit that collects each
// key and value.
void record_entry(void *key, void *value, void *u_data) {
    static_cast<Visit *>(u_data)->seen.emplace_back(*static_cast<int *>(key), *static_cast<int *>(value));
}

TEST(Genhash, ReleaseVisitsEveryEntryByBucket) {
    Visit visit;
    genhash h;
    // 7 buckets, hash = key / 3: keys 0..2 share bucket 0, newest first.
    ASSERT_EQ(KSutil_genhash_init(&h, 7, compare_ints, hash_int, &visit, 0.0, 0.6), 0);
    int keys[] = {0, 1, 2, 3, 20};
    int values[] = {10, 11, 12, 13, 14};
    for (int i = 0; i < 5; i++) ASSERT_EQ(KSutil_genhash_insert(&h, &keys[i], &values[i]), 0);
    KSutil_genhash_release(&h, record_entry);
    // Keys 0, 1 and 2 come newest first from bucket 0; key 3 has hash 1 and key 20 has hash 6, so
    // they follow in that order.
    EXPECT_EQ(visit.seen, (std::vector<std::pair<int, int>>{{2, 12}, {1, 11}, {0, 10}, {3, 13}, {20, 14}}));
    EXPECT_EQ(h.table, nullptr);
}

TEST(Genhash, FailuresReportAndLeaveTheTableUsable) {
    genhash h;
    {
        // The very first allocation fails, so init cannot even get its bucket array.
        FailAllocAfter fail(0);
        CaptureStderr();
        EXPECT_EQ(KSutil_genhash_init(&h, 10, compare_ints, hash_int, nullptr, 1.0, 0.6), -1);
        GetCapturedStderr();
        // Releasing a table whose init failed must be harmless.
        KSutil_genhash_release(&h, nullptr);
    }

    // Three buckets at density 1.0 leave room for exactly three entries before the table must
    // grow.
    ASSERT_EQ(KSutil_genhash_init(&h, 3, compare_ints, hash_int, nullptr, 1.0, 0.6), 0);
    int keys[] = {1, 2, 3, 4};
    for (int i = 0; i < 3; i++) ASSERT_EQ(KSutil_genhash_insert(&h, &keys[i], &keys[i]), 0);
    {
        // The fourth insert must grow the table first; no bucket array can be had.
        FailAllocAfter fail(0);
        CaptureStderr();
        EXPECT_EQ(KSutil_genhash_insert(&h, &keys[3], &keys[3]), -1);
        std::string err = GetCapturedStderr();
        EXPECT_NE(err.find("genhash_resize failed\n"), std::string::npos) << err;
    }
    // After the failed growth the table keeps its old size and entries, and each one can still be
    // found.
    EXPECT_EQ(h.size, 3);
    EXPECT_EQ(h.nelem, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(KSutil_genhash_find(&h, &keys[i]), &keys[i]);
    KSutil_genhash_release(&h, nullptr);

    // A table that never grows fails only when its pool needs a chunk.
    ASSERT_EQ(KSutil_genhash_init(&h, 3, compare_ints, hash_int, nullptr, 0.0, 0.6), 0);
    {
        // Without growth, the only allocation an insert needs is a chunk of the entry pool, and it
        // fails here.
        FailAllocAfter fail(0);
        CaptureStderr();
        EXPECT_EQ(KSutil_genhash_insert(&h, &keys[0], &keys[0]), -1);
        // The whole chain of messages is expected, from the chunk allocator up through both pool
        // layers.
        EXPECT_EQ(GetCapturedStderr(),
                  "Out of memory. Asked for 65520 bytes\nOut of memory in KSutil_bigchunkalloc\n"
                  "ptr alloc failed\nptr alloc failed\n");
    }
    // The failed insert leaves no entry behind.
    EXPECT_EQ(h.nelem, 0);
    EXPECT_EQ(KSutil_genhash_find(&h, &keys[0]), nullptr);
    KSutil_genhash_release(&h, nullptr);
}

TEST(Edgehash, AddRemoveLookupLikeATwin) {
    edgehash h;
    ASSERT_EQ(KSutil_edgehash_init(&h, 1000), 0);
    // For a request of 1000 the test expects 1009 buckets and a mult of 31.
    EXPECT_EQ(h.size, 1009u);
    EXPECT_EQ(h.mult, 31u);

    // The map is keyed by the pair in sorted order, so the edges (a, b) and (b, a) share one
    // vector.
    std::map<std::pair<int, int>, std::vector<int>> twin;  // values of a pair, newest last
    random_state r;
    KSutil_rand_seed(77, &r);
    for (int step = 0; step < 30000; step++) {
        // The ends range from -20 to 179.
        int a = KSutil_rand_next(&r) % 200 - 20;  // negative ends too: the hash wraps
        int b = KSutil_rand_next(&r) % 200 - 20;
        std::pair<int, int> key{std::min(a, b), std::max(a, b)};
        int op = KSutil_rand_next(&r) % 3;
        int val = -1;
        if (op == 0) {
            ASSERT_EQ(KSutil_edgehash_add(&h, a, b, step), 0);
            twin[key].push_back(step);
        } else if (op == 1) {
            auto it = twin.find(key);
            // The ends are passed in the reverse order of the add, so the test also checks that
            // order does not matter.
            int rc = KSutil_edgehash_remove(&h, b, a);
            if (it == twin.end() || it->second.empty()) {
                // Removing a pair that is not present returns 1.
                ASSERT_EQ(rc, 1);
            } else {
                ASSERT_EQ(rc, 0);
                // Remove drops the newest value, so a later lookup returns the value added before
                // it.
                it->second.pop_back();
            }
        } else {
            auto it = twin.find(key);
            int rc = KSutil_edgehash_lookup(&h, a, b, &val);
            if (it == twin.end() || it->second.empty()) {
                // A miss returns -1 and also writes 0 into the value.
                ASSERT_EQ(rc, -1);
                ASSERT_EQ(val, 0);
            } else {
                ASSERT_EQ(rc, 0);
                ASSERT_EQ(val, it->second.back());
            }
        }
    }
    // Clear empties the table but keeps it set up; release is still needed afterwards.
    KSutil_edgehash_clear(&h);
    int val = 5;
    EXPECT_EQ(KSutil_edgehash_lookup(&h, 3, 7, &val), -1);
    EXPECT_EQ(val, 0);
    KSutil_edgehash_release(&h);
    // Release leaves the size at 0 and the table pointer null.
    EXPECT_EQ(h.size, 0u);
    EXPECT_EQ(h.table, nullptr);
}

TEST(Edgehash, EndsInEitherOrderAndDuplicates) {
    edgehash h;
    ASSERT_EQ(KSutil_edgehash_init(&h, 10), 0);
    ASSERT_EQ(KSutil_edgehash_add(&h, 7, 3, 100), 0);
    int val = 0;
    ASSERT_EQ(KSutil_edgehash_lookup(&h, 3, 7, &val), 0);
    EXPECT_EQ(val, 100);
    ASSERT_EQ(KSutil_edgehash_add(&h, 3, 7, 200), 0);  // added again, found first
    ASSERT_EQ(KSutil_edgehash_lookup(&h, 7, 3, &val), 0);
    EXPECT_EQ(val, 200);
    EXPECT_EQ(KSutil_edgehash_remove(&h, 7, 3), 0);
    ASSERT_EQ(KSutil_edgehash_lookup(&h, 7, 3, &val), 0);
    EXPECT_EQ(val, 100);
    EXPECT_EQ(KSutil_edgehash_remove(&h, 3, 7), 0);
    EXPECT_EQ(KSutil_edgehash_remove(&h, 3, 7), 1);
    KSutil_edgehash_release(&h);
    // Setting up again after a release works.
    ASSERT_EQ(KSutil_edgehash_init(&h, 0), 0);
    EXPECT_EQ(h.size, 3u);
    EXPECT_EQ(KSutil_edgehash_add(&h, 1, 2, 9), 0);
    KSutil_edgehash_release(&h);
}

TEST(Edgehash, FailedSetUpAndFailedEntry) {
    edgehash h;
    {
        FailAllocAfter fail(0);
        CaptureStderr();
        // A failed init returns 1 and leaves the size at 0; every later call on that table then
        // reports failure or a miss instead of touching buckets.
        EXPECT_EQ(KSutil_edgehash_init(&h, 100), 1);
        GetCapturedStderr();
    }
    EXPECT_EQ(h.size, 0u);
    int val = 4;
    EXPECT_EQ(KSutil_edgehash_add(&h, 1, 2, 3), 1);
    EXPECT_EQ(KSutil_edgehash_lookup(&h, 1, 2, &val), -1);
    EXPECT_EQ(val, 0);
    EXPECT_EQ(KSutil_edgehash_remove(&h, 1, 2), 1);
    KSutil_edgehash_release(&h);

    ASSERT_EQ(KSutil_edgehash_init(&h, 100), 0);
    {
        FailAllocAfter fail(0);
        CaptureStderr();
        // Only the entry allocation fails here; the table stays usable and the next add of the
        // same pair succeeds.
        EXPECT_EQ(KSutil_edgehash_add(&h, 1, 2, 3), 1);
        EXPECT_EQ(GetCapturedStderr(),
                  "Out of memory. Asked for 65520 bytes\nOut of memory in KSutil_bigchunkalloc\n"
                  "ptr alloc failed\nptr alloc failed\n");
    }
    EXPECT_EQ(KSutil_edgehash_lookup(&h, 1, 2, &val), -1);
    EXPECT_EQ(KSutil_edgehash_add(&h, 1, 2, 3), 0);
    EXPECT_EQ(KSutil_edgehash_lookup(&h, 2, 1, &val), 0);
    EXPECT_EQ(val, 3);
    KSutil_edgehash_release(&h);
}

}  // namespace
