// The array tour against a plain vector holding the cycle, over random flip sequences.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/tours/kdtree/array_tour.h"

namespace {

// The naive twin: the cycle as a vector, the path reversed in place after a rotation.
struct VectorTour {
    std::vector<int> cycle;

    int Index(int v) const { return static_cast<int>(std::find(cycle.begin(), cycle.end(), v) - cycle.begin()); }
    int Next(int v) const { return cycle[(Index(v) + 1) % cycle.size()]; }
    void Flip(int x, int y) {
        std::rotate(cycle.begin(), cycle.begin() + Index(x), cycle.end());
        std::reverse(cycle.begin(), cycle.begin() + Index(y) + 1);
    }
    bool Between(int x, int y, int z) const {
        const int n = static_cast<int>(cycle.size());
        const int dy = (Index(y) - Index(x) + n) % n;
        const int dz = (Index(z) - Index(x) + n) % n;
        return dy <= dz;
    }
};

// The array tour read through its successors from `from`.
std::vector<int> Walk(const array_tour *T, int from) {
    std::vector<int> out;
    int v = from;
    for (int i = 0; i < T->n; i++) {
        out.push_back(v);
        v = array_tour_next(T, v);
    }
    EXPECT_EQ(v, from) << "the successors do not close the cycle";
    return out;
}

TEST(ArrayTourTest, FlipsAndBetweenMatchTheVectorTwin) {
    for (int n : {5, 6, 7, 12, 33, 100, 1000}) {
        SCOPED_TRACE("n " + std::to_string(n));
        random_state r;
        KSutil_rand_seed(n, &r);
        VectorTour twin;
        std::vector<int> start(n);
        for (int i = 0; i < n; i++) start[i] = i;
        for (int k = n; k >= 2; k--) std::swap(start[k - 1], start[KSutil_rand_next(&r) % k]);
        twin.cycle = start;
        array_tour T;
        ASSERT_EQ(array_tour_build(&T, n, start.data()), 0);
        int toggles = 0;
        for (int step = 0; step < 300; step++) {
            const int x = KSutil_rand_next(&r) % n;
            const int y = KSutil_rand_next(&r) % n;
            const int before = T.reversed;
            array_tour_flip(&T, x, y);
            twin.Flip(x, y);
            toggles += T.reversed != before;
            ASSERT_EQ(array_tour_check(&T), 0);
            ASSERT_EQ(Walk(&T, twin.cycle[0]), twin.cycle) << "after flipping " << x << " to " << y;
            for (int v : {x, y}) EXPECT_EQ(array_tour_prev(&T, array_tour_next(&T, v)), v);
            for (int q = 0; q < 5; q++) {
                const int a = KSutil_rand_next(&r) % n, b = KSutil_rand_next(&r) % n, c = KSutil_rand_next(&r) % n;
                EXPECT_EQ(array_tour_between(&T, a, b, c), twin.Between(a, b, c) ? 1 : 0) << a << " " << b << " " << c;
            }
            std::vector<int> got(n);
            array_tour_get(&T, got.data());
            EXPECT_EQ(Walk(&T, got[0]), got);
        }
        EXPECT_GT(toggles, 0) << "no flip went through the complement";
        array_tour_free(&T);
    }
}

// Five nodes, half 2: a path of three steps is flipped through its one-node complement, which
// only turns the direction round; a path of two steps is reversed in place, also across the
// array's end.
TEST(ArrayTourTest, LongPathsFlipThroughTheirComplement) {
    struct Case {
        int x, y;
        int reversed;
        std::vector<int> order;
        std::vector<int> walk_from_0;
    };
    const Case cases[] = {
        {1, 4, 1, {0, 1, 2, 3, 4}, {0, 4, 3, 2, 1}},
        {1, 3, 0, {0, 3, 2, 1, 4}, {0, 3, 2, 1, 4}},
        {4, 1, 0, {0, 4, 2, 3, 1}, {0, 4, 2, 3, 1}},
        {2, 1, 1, {0, 1, 2, 3, 4}, {0, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " to " + std::to_string(c.y));
        const int start[] = {0, 1, 2, 3, 4};
        array_tour T;
        ASSERT_EQ(array_tour_build(&T, 5, start), 0);
        array_tour_flip(&T, c.x, c.y);
        EXPECT_EQ(T.reversed, c.reversed);
        EXPECT_EQ(std::vector<int>(T.order, T.order + 5), c.order);
        EXPECT_EQ(Walk(&T, 0), c.walk_from_0);
        array_tour_free(&T);
    }
}

}  // namespace
