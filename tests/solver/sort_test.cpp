/*
 * Checks the solver's integer sort, its index sorts by int or double keys, and its randomized
 * selection. Each runs on values from the solver's seeded random stream and is compared with
 * std::sort. Index sorts must stay permutations with nondecreasing keys, and the exact order among
 * equal keys is pinned by hand-computed tables. Selection is checked by expect_selected for the
 * ranked entry and its two sides. Further tests pin its output for fixed seeds, require entries
 * outside the range to stay put, check whether it draws from the random stream, and require it to
 * finish on NaN keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "solver/base/util/random_select.h"
#include "solver/base/util/random_state.h"
#include "solver/base/util/sort.h"

namespace {

// The identity permutation 0..n-1 is both the starting index array and the reference a sorted
// permutation must equal.
std::vector<int> identity(int n) {
    std::vector<int> p(n);
    for (int i = 0; i < n; i++) p[i] = i;
    return p;
}

TEST(Sort, IntsAgreeWithTheLibrarySort) {
    random_state r;
    KSutil_rand_seed(5, &r);
    // Sizes include empty and tiny arrays. Range 3 gives long runs of equal values, while 1000000
    // gives mostly distinct ones.
    for (int n : {0, 1, 2, 3, 7, 100, 5000}) {
        for (int range : {3, 1000000}) {
            std::vector<int> a(n);
            for (int& v : a) v = KSutil_rand_next(&r) % range - range / 2;
            std::vector<int> expected = a;
            std::sort(expected.begin(), expected.end());
            KSutil_sort_ints(a.data(), n);
            EXPECT_EQ(a, expected) << n << " values below " << range;
        }
    }
    // A reversed run of 1000 must come out as 0..999.
    std::vector<int> sorted = identity(1000), reversed(sorted.rbegin(), sorted.rend());
    KSutil_sort_ints(reversed.data(), 1000);
    EXPECT_EQ(reversed, sorted);
}

TEST(Sort, PermutationsOrderTheirKeys) {
    random_state r;
    KSutil_rand_seed(6, &r);
    for (int n : {0, 1, 2, 50, 3000}) {
        std::vector<int> ikeys(n);
        std::vector<double> dkeys(n);
        for (int i = 0; i < n; i++) {
            // Keys take 40 values (doubles in steps of 0.5), so most keys repeat in the larger
            // sizes.
            ikeys[i] = KSutil_rand_next(&r) % 40;
            dkeys[i] = (KSutil_rand_next(&r) % 40) * 0.5;
        }
        std::vector<int> pi = identity(n), pd = identity(n);
        KSutil_sort_perm_by_int(pi.data(), ikeys.data(), n);
        KSutil_sort_perm_by_double(pd.data(), dkeys.data(), n);
        // Sorting copies of the permutations shows that no index was lost or duplicated.
        std::vector<int> si = pi, sd = pd;
        std::sort(si.begin(), si.end());
        std::sort(sd.begin(), sd.end());
        EXPECT_EQ(si, identity(n));  // still a permutation
        EXPECT_EQ(sd, identity(n));
        for (int i = 1; i < n; i++) {
            ASSERT_LE(ikeys[pi[i - 1]], ikeys[pi[i]]) << i;
            ASSERT_LE(dkeys[pd[i - 1]], dkeys[pd[i]]) << i;
        }
    }
}

// The arrangement of equal keys is the method's own; these were worked out by hand-written code
// of the method's steps, independently of this implementation.
TEST(Sort, EqualKeysEndInTheMethodsArrangement) {
    const int ikeys[] = {2, 1, 2, 1, 2, 1, 0, 2};
    std::vector<int> p = identity(8);
    KSutil_sort_perm_by_int(p.data(), ikeys, 8);
    // The keys in output order are 0,1,1,1,2,2,2,2. Equal keys come out in neither input order nor
    // reverse (the 2s appear as 7, 2, 0, 4), so any change to the method's steps shows here.
    EXPECT_EQ(p, (std::vector<int>{6, 5, 3, 1, 7, 2, 0, 4}));

    const double dkeys[] = {2.0, 1.0, 2.0, 1.0, 2.0, 1.0, 0.0, 2.0};
    p = identity(8);
    KSutil_sort_perm_by_double(p.data(), dkeys, 8);
    // The double-keyed sort gives the same arrangement for the same keys.
    EXPECT_EQ(p, (std::vector<int>{6, 5, 3, 1, 7, 2, 0, 4}));

    const double three[] = {3.0, 1.0, 2.0};
    p = identity(3);
    KSutil_sort_perm_by_double(p.data(), three, 3);
    // Three distinct keys have only one answer: 1.0 at index 1, 2.0 at 2, 3.0 at 0.
    EXPECT_EQ(p, (std::vector<int>{1, 2, 0}));
}

// Checks that perm[m] holds the value of rank m - lo among coord over perm[lo..hi], with nothing
// larger before it and nothing smaller after it in the range. For example, range values 3, 1, 2
// with lo = 0 and m = 1 need perm[m] to point at 2.
void expect_selected(const std::vector<int>& perm, int lo, int hi, int m, const std::vector<double>& coord) {
    for (int i = lo; i < m; i++) ASSERT_LE(coord[perm[i]], coord[perm[m]]) << i;
    for (int i = m + 1; i <= hi; i++) ASSERT_GE(coord[perm[i]], coord[perm[m]]) << i;
    std::vector<double> values;
    for (int i = lo; i <= hi; i++) values.push_back(coord[perm[i]]);
    std::sort(values.begin(), values.end());
    ASSERT_EQ(coord[perm[m]], values[m - lo]);
}

TEST(RandomSelect, PlacesTheRankedEntry) {
    random_state r;
    KSutil_rand_seed(8, &r);
    for (int n : {1, 5, 20, 21, 200, 5000}) {
        // A distinct count of 2 makes nearly all coordinates repeat, which is the hard case for
        // partitioning.
        for (int distinct : {2, 1000000}) {
            std::vector<double> coord(n);
            for (double& c : coord) c = KSutil_rand_next(&r) % distinct;
            for (int trial = 0; trial < 5; trial++) {
                // lo and hi are pulled in by up to a quarter of n, so the range is often an inner
                // slice whose outside entries must stay in identity order.
                int lo = n > 4 ? KSutil_rand_next(&r) % (n / 4) : 0;
                int hi = n - 1 - (n > 4 ? KSutil_rand_next(&r) % (n / 4) : 0);
                int m = lo + KSutil_rand_next(&r) % (hi - lo + 1);
                std::vector<int> perm = identity(n);
                KSutil_random_select(perm.data(), lo, hi, m, coord.data(), &r);
                expect_selected(perm, lo, hi, m, coord);
                for (int i = 0; i < lo; i++) ASSERT_EQ(perm[i], i);
                for (int i = hi + 1; i < n; i++) ASSERT_EQ(perm[i], i);
                std::vector<int> sorted = perm;
                std::sort(sorted.begin(), sorted.end());
                ASSERT_EQ(sorted, identity(n));
            }
        }
    }
}

TEST(RandomSelect, SmallRangesAreSortedStably) {
    const std::vector<double> coord{3.0, 1.0, 3.0, 0.0, 1.0, 3.0, 2.0};
    random_state r, untouched;
    KSutil_rand_seed(1812555, &r);
    KSutil_rand_seed(1812555, &untouched);
    std::vector<int> perm = identity(7);
    // All seven entries end sorted, with ties in index order: the three 3.0 entries 0, 2, 5 stay
    // in that order at the end.
    KSutil_random_select(perm.data(), 0, 6, 2, coord.data(), &r);
    EXPECT_EQ(perm, (std::vector<int>{3, 1, 4, 6, 0, 2, 5}));
    EXPECT_EQ(KSutil_rand_next(&r), KSutil_rand_next(&untouched));  // no draw was taken
}

// Worked out by hand-written code of the method's steps from seed 1812555.
TEST(RandomSelect, SameStateGivesTheSameArrangement) {
    std::vector<double> coord(30);
    // 7i mod 11 takes 11 values over 30 entries, each value appearing two or three times.
    for (int i = 0; i < 30; i++) coord[i] = (i * 7) % 11;
    random_state r;
    KSutil_rand_seed(1812555, &r);
    std::vector<int> perm = identity(30);
    KSutil_random_select(perm.data(), 0, 29, 12, coord.data(), &r);
    EXPECT_EQ(perm, (std::vector<int>{0, 22, 11, 19, 8, 5, 27, 16, 2, 24, 13, 21, 10, 29, 18, 7, 12, 15, 26, 23,
                                      4, 1, 20, 9, 17, 25, 14, 28, 6, 3}));

    // Reseeding gives the second call the same draws, so only the subrange 2..27 and rank 20
    // differ from the first.
    KSutil_rand_seed(1812555, &r);
    perm = identity(30);
    KSutil_random_select(perm.data(), 2, 27, 20, coord.data(), &r);
    EXPECT_EQ(perm, (std::vector<int>{0, 1, 22, 19, 11, 8, 27, 5, 16, 13, 24, 2, 10, 21, 7, 18, 26, 15, 4, 12,
                                      23, 9, 20, 17, 6, 25, 14, 3, 28, 29}));
}

TEST(RandomSelect, StopsInTheBlockEqualToThePivot) {
    // Three values only: the first partition puts the target among the pivot's equals, and the
    // range is left unsorted around it.
    std::vector<double> coord(40);
    for (int i = 0; i < 40; i++) coord[i] = i % 3;
    random_state r;
    KSutil_rand_seed(7, &r);
    std::vector<int> perm = identity(40);
    KSutil_random_select(perm.data(), 0, 39, 20, coord.data(), &r);
    EXPECT_EQ(perm, (std::vector<int>{0, 39, 36, 3, 33, 30, 6, 27, 24, 9, 21, 18, 12, 15, 28, 16, 1, 13, 19, 7,
                                      31, 22, 4, 10, 25, 37, 34, 14, 17, 20, 11, 23, 26, 8, 29, 32, 5, 35, 38, 2}));
    // The arrangement left around the pivot's equals still satisfies the rank conditions.
    expect_selected(perm, 0, 39, 20, coord);
}

TEST(RandomSelect, NanCoordinatesDoNotHang) {
    std::vector<double> coord(60, std::numeric_limits<double>::quiet_NaN());
    coord[10] = 1.0;
    random_state r;
    KSutil_rand_seed(3, &r);
    std::vector<int> perm = identity(60);
    // Comparisons with NaN are all false and no order is defined, so the test only requires the
    // call to return with perm still a permutation.
    KSutil_random_select(perm.data(), 0, 59, 30, coord.data(), &r);
    std::vector<int> sorted = perm;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, identity(60));
}

}  // namespace
