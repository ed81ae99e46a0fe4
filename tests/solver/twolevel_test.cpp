/*
 * Tests the two-level tour list used by Lin-Kernighan against ArrayTour, a plain array with
 * positions whose flips and queries are easy to follow. Each List builds the structure from a
 * cycle and frees it at the end of its scope. After single, random and exhaustive flips the tests
 * compare successors, predecessors, between queries and the whole tour read from node 0, and call
 * twolevel_check for internal consistency. Setup is also checked for its segment sizes and for
 * refusing too few nodes or a cycle that is not a permutation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/tours/linkern/twolevel.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The naive twin: the tour as a plain array with positions.
class ArrayTour {
public:
    // pos_ is the inverse of order_: pos_[v] is the index at which node v sits.
    explicit ArrayTour(const std::vector<int>& cycle) : order_(cycle), pos_(cycle.size()) {
        for (int i = 0; i < Count(); i++) pos_[order_[i]] = i;
    }
    int Count() const { return static_cast<int>(order_.size()); }
    int Next(int x) const { return order_[(pos_[x] + 1) % Count()]; }
    int Prev(int x) const { return order_[(pos_[x] + Count() - 1) % Count()]; }
    // True when b is met no later than c walking forward from a; a == c counts as the whole tour.
    // For example, with order 0..4, Between(3, 0, 1) compares (0-3+5)%5 = 2 with (1-3+5)%5 = 3 and
    // is true.
    bool Between(int a, int b, int c) const {
        if (a == c) return true;
        const int n = Count();
        return (pos_[b] - pos_[a] + n) % n <= (pos_[c] - pos_[a] + n) % n;
    }
    // Reverses the path from x forward to y, wrapping past the end, by swapping its ends inward; j
    // is i plus the path length minus one. With order 0..4, Flip(3, 0) has i = 3 and j = 5, swaps
    // indices 3 and 0, and gives 3,1,2,0,4, where the path 3,4,0 now reads 0,4,3.
    void Flip(int x, int y) {
        const int n = Count();
        int i = pos_[x];
        int j = i + (pos_[y] - pos_[x] + n) % n;
        while (i < j) {
            const int a = order_[i % n], b = order_[j % n];
            order_[i % n] = b;
            order_[j % n] = a;
            pos_[b] = i % n;
            pos_[a] = j % n;
            i++;
            j--;
        }
    }
    // The tour from node 0 along successors.
    std::vector<int> FromZero() const {
        std::vector<int> out;
        for (int v = 0, k = 0; k < Count(); k++, v = Next(v)) out.push_back(v);
        return out;
    }

private:
    std::vector<int> order_;
    std::vector<int> pos_;
};

// A Fisher-Yates shuffle of 0..n-1 driven by the solver's random stream, so a seed fixes the
// cycle.
std::vector<int> RandomCycle(int n, random_state *r) {
    std::vector<int> c(n);
    for (int i = 0; i < n; i++) c[i] = i;
    for (int i = n - 1; i > 0; i--) std::swap(c[i], c[KSutil_rand_next(r) % (i + 1)]);
    return c;
}

std::vector<int> ReadOut(const twolevel_list *L, int n) {
    // The -1 fill makes any slot that twolevel_cycle leaves unwritten differ from the expected
    // tour.
    std::vector<int> out(n, -1);
    twolevel_cycle(L, out.data());
    return out;
}

// A list that is freed at the end of the scope.
class List {
public:
    List(const std::vector<int>& cycle) { rc_ = twolevel_setup(&list_, static_cast<int>(cycle.size()), cycle.data()); }
    ~List() { twolevel_free(&list_); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    int rc() const { return rc_; }
    twolevel_list *get() { return &list_; }

private:
    twolevel_list list_;
    int rc_;
};

TEST(TwoLevelList, SizesFollowTheSquareRootRule) {
    struct Case {
        int n, target, segs, inplace;
    };
    // target_size is about half the square root of n (100000 gives 158, half of 316), and
    // seg_count is n divided by it rounded up: 17 / 2 gives 9 and 1000 / 15 gives 67.
    for (const Case& c : std::vector<Case>{{4, 1, 4, 0}, {10, 1, 10, 0}, {17, 2, 9, 0}, {30, 2, 15, 0},
                                           {100, 5, 20, 1}, {1000, 15, 67, 4}, {100000, 158, 633, 47}}) {
        SCOPED_TRACE(c.n);
        random_state r;
        KSutil_rand_seed(c.n, &r);
        const std::vector<int> cycle = RandomCycle(c.n, &r);
        List L(cycle);
        ASSERT_EQ(L.rc(), 0);
        EXPECT_EQ(L.get()->target_size, c.target);
        EXPECT_EQ(L.get()->seg_count, c.segs);
        EXPECT_EQ(L.get()->inplace_limit, c.inplace);
        // A new list starts in forward orientation.
        EXPECT_EQ(L.get()->backward, 0);
        EXPECT_EQ(twolevel_check(L.get(), c.n), 0);
        // Every segment but the last one or two holds exactly the target size.
        int off_target = 0;
        for (int i = 0; i < L.get()->seg_count; i++) off_target += L.get()->segs[i].count != c.target;
        EXPECT_LE(off_target, 2);
        EXPECT_EQ(ReadOut(L.get(), c.n), ArrayTour(cycle).FromZero());
    }
}

TEST(TwoLevelList, RefusesTooFewNodesAndBadCycles) {
    struct Case {
        const char *name;
        std::vector<int> cycle;
        const char *message;
    };
    for (const Case& c : std::vector<Case>{{"no nodes", {}, "at least 4 nodes"},
                                           {"three nodes", {2, 0, 1}, "at least 4 nodes"},
                                           {"repeated node", {0, 1, 2, 2, 4}, "no permutation"},
                                           {"node out of range", {0, 1, 2, 3, 5}, "no permutation"},
                                           {"negative node", {0, -1, 2, 3, 4}, "no permutation"}}) {
        SCOPED_TRACE(c.name);
        twolevel_list L;
        CaptureStderr();
        // A failed setup returns 1 with a message and leaves nodes, segs and seg_count empty, so
        // the twolevel_free below must accept it.
        EXPECT_EQ(twolevel_setup(&L, static_cast<int>(c.cycle.size()), c.cycle.data()), 1);
        EXPECT_NE(GetCapturedStderr().find(c.message), std::string::npos);
        EXPECT_EQ(L.nodes, nullptr);
        EXPECT_EQ(L.segs, nullptr);
        EXPECT_EQ(L.seg_count, 0);
        twolevel_free(&L);
    }
}

TEST(TwoLevelList, SmallFlipCases) {
    const std::vector<int> cycle = {3, 7, 1, 0, 9, 4, 2, 8, 6, 5, 11, 10};
    const int n = static_cast<int>(cycle.size());
    {
        // A path of one node changes nothing.
        List L(cycle);
        twolevel_flip(L.get(), 4, 4);
        EXPECT_EQ(ReadOut(L.get(), n), ArrayTour(cycle).FromZero());
        EXPECT_EQ(L.get()->backward, 0);
    }
    {
        // The complement is one node (succ(y) = pred(x)): only the orientation turns.
        List L(cycle);
        twolevel_flip(L.get(), 0, 3);  // path 0 .. 3 leaves out node 1 only
        EXPECT_EQ(L.get()->backward, 1);
        ArrayTour a(cycle);
        a.Flip(0, 3);
        for (int v = 0; v < n; v++) EXPECT_EQ(twolevel_next(L.get(), v), a.Next(v)) << v;
        EXPECT_EQ(twolevel_check(L.get(), n), 0);
    }
    {
        // The whole tour (succ(y) = x) is reversed.
        List L(cycle);
        twolevel_flip(L.get(), 1, 7);
        for (int v = 0; v < n; v++) EXPECT_EQ(twolevel_next(L.get(), v), ArrayTour(cycle).Prev(v)) << v;
        EXPECT_EQ(twolevel_check(L.get(), n), 0);
    }
    {
        List L(cycle);
        for (int a = 0; a < n; a++) {
            for (int b = 0; b < n; b++) {
                // between is 1 whenever its arguments coincide in any of these three patterns, for
                // every a and b.
                EXPECT_EQ(twolevel_between(L.get(), a, b, a), 1);
                EXPECT_EQ(twolevel_between(L.get(), a, a, b), 1);
                EXPECT_EQ(twolevel_between(L.get(), a, b, b), 1);
            }
        }
    }
}

// Random flips of short and long paths, each followed by queries on both the list and the array.
void RunAgainstArray(int n, int flips, int seed) {
    SCOPED_TRACE("n=" + std::to_string(n) + " seed=" + std::to_string(seed));
    random_state r;
    KSutil_rand_seed(seed, &r);
    const std::vector<int> cycle = RandomCycle(n, &r);
    List L(cycle);
    ASSERT_EQ(L.rc(), 0);
    ArrayTour a(cycle);
    // The full check and readout cost O(n), so they run about twenty times per run and after the
    // last flip.
    const int full_every = std::max(1, flips / 20);
    for (int f = 0; f < flips; f++) {
        const int x = KSutil_rand_next(&r) % n;
        int y;
        switch (KSutil_rand_next(&r) % 3) {
        case 0:  // anywhere
            y = KSutil_rand_next(&r) % n;
            break;
        case 1: {  // a short path, as most Lin-Kernighan flips are
            y = x;
            for (int k = KSutil_rand_next(&r) % 12; k > 0; k--) y = a.Next(y);
            break;
        }
        default: {  // a path that leaves out a short piece
            // y = prev(x) makes the path the whole tour, and each further step back leaves one
            // more node out of the path.
            y = a.Prev(x);
            for (int k = KSutil_rand_next(&r) % 12; k > 0; k--) y = a.Prev(y);
            break;
        }
        }
        twolevel_flip(L.get(), x, y);
        a.Flip(x, y);
        // Eight random queries follow every flip, so a wrong link is caught at the flip that made
        // it.
        for (int q = 0; q < 8; q++) {
            const int u = KSutil_rand_next(&r) % n;
            ASSERT_EQ(twolevel_next(L.get(), u), a.Next(u)) << "flip " << f;
            ASSERT_EQ(twolevel_prev(L.get(), u), a.Prev(u)) << "flip " << f;
            const int b = KSutil_rand_next(&r) % n, c = KSutil_rand_next(&r) % n;
            ASSERT_EQ(twolevel_between(L.get(), u, b, c), a.Between(u, b, c) ? 1 : 0) << "flip " << f;
            // The neighbourhood of a flip's ends is where a wrong link shows first.
            const int bx = a.Next(x), cx = a.Prev(y);
            ASSERT_EQ(twolevel_between(L.get(), x, bx, cx), a.Between(x, bx, cx) ? 1 : 0) << "flip " << f;
        }
        if (f % full_every == 0 || f == flips - 1) {
            ASSERT_EQ(twolevel_check(L.get(), n), 0) << "flip " << f;
            ASSERT_EQ(ReadOut(L.get(), n), a.FromZero()) << "flip " << f;
        }
    }
}

TEST(TwoLevelList, RandomFlipsAgreeWithAnArray) {
    struct Case {
        int n, flips;
    };
    // Sizes start at the four-node minimum and include neighbouring pairs such as 16 and 17 or 100
    // and 101, a prime, and 100000 with fewer flips.
    for (const Case& c : std::vector<Case>{{4, 400},
                                           {5, 400},
                                           {6, 400},
                                           {7, 400},
                                           {9, 400},
                                           {10, 400},
                                           {16, 1000},
                                           {17, 1000},
                                           {30, 2000},
                                           {100, 3000},
                                           {101, 3000},
                                           {1000, 3000},
                                           {10007, 1500},
                                           {100000, 300}}) {
        // The seed mixes in n, so each size gets its own cycles and flips.
        for (int seed : {1, 2}) RunAgainstArray(c.n, c.flips, 31 * c.n + seed);
    }
}

// Exhaustive over every (x, y) for tiny tours, where each flip takes a different path.
TEST(TwoLevelList, EveryFlipOfSmallTours) {
    // For n from 4 to 9, every ordered pair (x, y) is flipped on a fresh list after three random
    // flips. The random stream continues across pairs, so those earlier flips differ each time.
    for (int n = 4; n <= 9; n++) {
        random_state r;
        KSutil_rand_seed(n, &r);
        const std::vector<int> cycle = RandomCycle(n, &r);
        for (int x = 0; x < n; x++) {
            for (int y = 0; y < n; y++) {
                SCOPED_TRACE("n=" + std::to_string(n) + " flip " + std::to_string(x) + " " + std::to_string(y));
                List L(cycle);
                ArrayTour a(cycle);
                // A few flips first, so that segments carry reversal bits and uneven sizes.
                for (int k = 0; k < 3; k++) {
                    const int u = KSutil_rand_next(&r) % n, v = KSutil_rand_next(&r) % n;
                    twolevel_flip(L.get(), u, v);
                    a.Flip(u, v);
                }
                twolevel_flip(L.get(), x, y);
                a.Flip(x, y);
                ASSERT_EQ(twolevel_check(L.get(), n), 0);
                ASSERT_EQ(ReadOut(L.get(), n), a.FromZero());
                // After the checked readout of successors, predecessors are compared for every
                // node too.
                for (int v = 0; v < n; v++) ASSERT_EQ(twolevel_prev(L.get(), v), a.Prev(v));
            }
        }
    }
}

}  // namespace
