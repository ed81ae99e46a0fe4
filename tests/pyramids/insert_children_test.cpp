#include "pyramids/tree/insert_children.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "fake_nodes.h"
#include "model/city.h"

namespace pyramids {
namespace {

using testing::FakeNode;
using testing::FakeTree;

SearchSettings Settings(int method, int forward = 2, int backward = 2) {
    SearchSettings s;
    s.insertMethod = method;
    s.forwardSearch = forward;
    s.backwardSearch = backward;
    return s;
}

std::vector<Point> Positions(const Sequence& s) {
    std::vector<Point> out;
    for (const SeqElement& e : s) out.push_back(e.node->GetPosition());
    return out;
}

// Loose nodes for sequences, kept alive by the tree.
struct Pool {
    FakeTree tree;
    const FakeNode* Node(Point p, std::vector<std::int32_t> cities = {0, 1}) { return tree.root->Add(p, std::move(cities)); }
    Sequence Seq(const std::vector<Point>& points) {
        Sequence s;
        for (Point p : points) s.push_back({Node(p), 0});
        return s;
    }
};

TEST(InsertChildren, SimpleOnTwoElementsTakesOffsetZero) {
    Pool pool;
    FakeNode* d = pool.tree.root->Add({10, 0}, {0, 1});
    d->Leaf({10, 5}, 0);
    Sequence s = {{pool.Node({0, 0}), 3}, {d, 3}, {pool.Node({20, 0}), 3}};
    InsertChildrenByComparator(s, 1, Settings(1));
    EXPECT_EQ(Positions(s), (std::vector<Point>{{0, 0}, {10, 5}, {20, 0}}));
    EXPECT_EQ(s[1].depth, 4);
}

TEST(InsertChildren, EqualCostsGoToTheOffsetNearestZeroThenThePositiveOne) {
    // Around the child at (0, 0): offsets -1 and +1 cost the same, 0 much more, -2 and +2 more.
    Pool pool;
    FakeNode* d = pool.tree.root->Add({0, 300}, {0, 1});
    d->Leaf({0, 0}, 0);
    Sequence s = pool.Seq({{-1000, 0}, {-10, 0}, {-1, 100}});
    s.push_back({d, 0});
    for (const SeqElement& e : pool.Seq({{1, 100}, {10, 0}, {1000, 0}})) s.push_back(e);
    InsertChildrenByComparator(s, 3, Settings(1));
    EXPECT_EQ(Positions(s), (std::vector<Point>{{-1000, 0}, {-10, 0}, {-1, 100}, {1, 100}, {0, 0}, {10, 0}, {1000, 0}}));
}

TEST(InsertChildren, WindowWidensOnTheSideTheChildWentAndFollowsTheNextElement) {
    // The first child goes to offset -1, before the removed node's place: the position moves on
    // by one, and the window reaches -3, where the second child's gap lies.
    Pool pool;
    FakeNode* d = pool.tree.root->Add({400, 50}, {0, 1});
    d->Leaf({250, 1}, 0);
    d->Leaf({150, 1}, 1);
    Sequence s = pool.Seq({{0, 0}, {100, 0}, {200, 0}, {300, 0}});
    s.push_back({d, 0});
    for (const SeqElement& e : pool.Seq({{400, 0}, {500, 0}, {600, 0}})) s.push_back(e);
    InsertChildrenByComparator(s, 4, Settings(1));
    EXPECT_EQ(Positions(s), (std::vector<Point>{{0, 0}, {100, 0}, {150, 1}, {200, 0}, {250, 1}, {300, 0}, {400, 0}, {500, 0}, {600, 0}}));
}

TEST(InsertChildren, PlacedLeafGoesBackOneLevelDeeperAndMayMove) {
    Pool pool;
    const FakeNode* leaf = pool.Node({0, 100}, {7});
    Sequence s = {{pool.Node({0, 0}), 1}, {leaf, 1}, {pool.Node({100, 0}), 1}, {pool.Node({100, 100}), 1}};
    InsertChildrenByComparator(s, 1, Settings(1));
    // Into the gap that closes the cycle, (100, 100) to (0, 0): position 0.
    EXPECT_EQ(Positions(s), (std::vector<Point>{{0, 100}, {0, 0}, {100, 0}, {100, 100}}));
    EXPECT_EQ(s[0], (SeqElement{leaf, 2}));

    // A leaf whose region misses its position has no children to put back: it is gone.
    const FakeNode* stray = pool.tree.root->Add({50, 50}, {3}, false);
    Sequence t = {{pool.Node({0, 0}), 1}, {stray, 1}, {pool.Node({100, 0}), 1}};
    InsertChildrenByComparator(t, 1, Settings(1));
    EXPECT_EQ(Positions(t), (std::vector<Point>{{0, 0}, {100, 0}}));
}

TEST(InsertChildren, CompactReplacesAnOnlyChildInPlaceForMethodsOneToSix) {
    // Without compacting, the child's cheapest gap is the one closing the cycle, (100, 100) to
    // (0, 0).
    for (int method = 0; method <= 7; ++method) {
        SCOPED_TRACE(method);
        Pool pool;
        FakeNode* d = pool.tree.root->Add({50, 0}, {0, 1});
        d->Leaf({0, 100}, 0);
        Sequence s = {{pool.Node({0, 0}), 0}, {d, 0}, {pool.Node({100, 0}), 0}, {pool.Node({100, 100}), 0}};
        SearchSettings settings = Settings(method);
        settings.compactTree = true;
        if (method == 0)
            InsertChildrenDfs(s, 1, settings);
        else if (method == 7)
            InsertChildren2d(s, 1, settings);
        else
            InsertChildrenByComparator(s, 1, settings);
        const bool inPlace = method >= 1 && method <= 6;
        EXPECT_EQ(Positions(s), inPlace ? (std::vector<Point>{{0, 0}, {0, 100}, {100, 0}, {100, 100}})
                                        : (std::vector<Point>{{0, 100}, {0, 0}, {100, 0}, {100, 100}}));
        EXPECT_EQ(s[inPlace ? 1 : 0].depth, 1);
    }
}

TEST(InsertChildren, FirstReplacementWithLinearOrdersAlongTheFirstTwoChildren) {
    FakeTree tree({50, 5}, {0, 1, 2, 3});
    FakeNode& root = *tree.root;
    root.Leaf({100, 0}, 0);
    root.Leaf({0, 0}, 1);
    root.Leaf({80, 10}, 2);
    root.Leaf({20, 10}, 3);
    Sequence s = {{&root, 0}};
    InsertChildrenByComparator(s, 0, Settings(2));
    // The first child fills the sequence and the second is appended; along (0, 0) to (100, 0)
    // (20, 10) comes first and goes into the tie at offset 0; (80, 10) then ties at -2 and +1
    // and takes +1.
    EXPECT_EQ(Positions(s), (std::vector<Point>{{20, 10}, {80, 10}, {100, 0}, {0, 0}}));
    for (const SeqElement& e : s) EXPECT_EQ(e.depth, 1);
}

TEST(InsertChildren, EmptyChildListRemovesTheNode) {
    Pool pool;
    const FakeNode* bare = pool.Node({5, 5}, {0, 1});  // no leaf, no children
    for (int method = 0; method <= 7; ++method) {
        Sequence s = {{pool.Node({0, 0}), 0}, {bare, 0}};
        if (method == 0)
            InsertChildrenDfs(s, 1, Settings(method));
        else if (method == 7)
            InsertChildren2d(s, 1, Settings(method));
        else
            InsertChildrenByComparator(s, 1, Settings(method));
        EXPECT_EQ(Positions(s), (std::vector<Point>{{0, 0}})) << method;
    }
    Sequence s = {{bare, 0}};
    EXPECT_THROW(InsertChildrenByComparator(s, 1, Settings(1)), std::invalid_argument);
}

SeqElement Elem(Pool& pool, Point p, int cities = 2) {
    std::vector<std::int32_t> list(static_cast<std::size_t>(cities), 0);
    return {pool.Node(p, list), 0};
}

TEST(Comparators, SortOrders) {
    Pool pool;
    const struct {
        const char* what;
        std::function<std::vector<SeqElement>()> list;
        std::function<void(std::vector<SeqElement>&)> sort;
        std::vector<Point> sorted;
    } cases[] = {
        {"linear", [&] { return std::vector{Elem(pool, {9, 5}), Elem(pool, {1, -3}), Elem(pool, {5, 0})}; },
         [](auto& l) { SortByComparator(l, CompareLinear({0, 0}, {10, 0})); }, {{1, -3}, {5, 0}, {9, 5}}},
        {"linear, a and b coincide", [&] { return std::vector{Elem(pool, {9, 5}), Elem(pool, {1, -3}), Elem(pool, {5, 0})}; },
         [](auto& l) { SortByComparator(l, CompareLinear({4, 4}, {4, 4})); }, {{9, 5}, {1, -3}, {5, 0}}},
        // Bent line (0, 0), (10, 0), (10, 10): the smaller of the two positions.
        {"bilinear", [&] { return std::vector{Elem(pool, {11, 8}), Elem(pool, {9, 1}), Elem(pool, {2, 1})}; },
         [](auto& l) { SortByComparator(l, CompareBilinear({0, 0}, {10, 0}, {10, 10})); }, {{9, 1}, {2, 1}, {11, 8}}},
        {"bilinear, a and m coincide", [&] { return std::vector{Elem(pool, {11, 8}), Elem(pool, {9, 1}), Elem(pool, {2, 1})}; },
         [](auto& l) { SortByComparator(l, CompareBilinear({10, 0}, {10, 0}, {10, 10})); }, {{11, 8}, {9, 1}, {2, 1}}},
        {"bilinear, m and b coincide: t1 alone", [&] { return std::vector{Elem(pool, {11, 8}), Elem(pool, {9, 1}), Elem(pool, {2, 1})}; },
         [](auto& l) { SortByComparator(l, CompareBilinear({0, 0}, {10, 0}, {10, 0})); }, {{2, 1}, {9, 1}, {11, 8}}},
        {"mass, equal counts keep their order",
         [&] { return std::vector{Elem(pool, {1, 0}, 1), Elem(pool, {2, 0}, 3), Elem(pool, {3, 0}, 1), Elem(pool, {4, 0}, 3)}; },
         [](auto& l) { SortByComparator(l, CompareMass()); }, {{2, 0}, {4, 0}, {1, 0}, {3, 0}}},
        {"mass, then bilinear",
         [&] { return std::vector{Elem(pool, {9, 1}, 1), Elem(pool, {2, 1}, 1), Elem(pool, {11, 8}, 4)}; },
         [](auto& l) { SortByComparator(l, CompareMassBilinear({0, 0}, {10, 0}, {10, 0})); }, {{11, 8}, {2, 1}, {9, 1}}},
        // Angles around (0, 0) from the direction of (1000, 0); just below it wraps to the end.
        {"ordered", [&] { return std::vector{Elem(pool, {10, -1}), Elem(pool, {-10, 0}), Elem(pool, {0, 10}), Elem(pool, {10, 1})}; },
         [](auto& l) { SortByComparator(l, CompareOrdered({0, 0}, {1000, 0})); }, {{10, 1}, {0, 10}, {-10, 0}, {10, -1}}},
    };
    for (const auto& c : cases) {
        std::vector<SeqElement> list = c.list();
        c.sort(list);
        EXPECT_EQ(Positions(list), c.sorted) << c.what;
    }
}

TEST(Comparators, OrderedWrapsWithItsOwnConstant) {
    const CompareOrdered ordered({0, 0}, {1000, 0});
    EXPECT_NEAR(ordered.Angle({1000, -1}), 6.283192 - std::atan2(1.0, 1000.0), 1e-12);
    EXPECT_NEAR(ordered.Angle({0, 7}), std::atan2(7.0, 0.0), 1e-12);
}

// A comparator that is no order: kind k comes before kind k + 1, and kind 2 before kind 0.
class RoundComparator : public CompareFunctor {
public:
    bool operator()(const SeqElement& p, const SeqElement& q) const override {
        const int a = static_cast<int>(p.node->m_cities.size());
        const int b = static_cast<int>(q.node->m_cities.size());
        return (a + 1) % 3 == b;
    }
};

TEST(Comparators, InsertionVariantMovesToTheFirstPlaceItComesBefore) {
    Pool pool;
    // Kinds (by city count) 0, 2, 1: 2 comes before 0 and moves to the front; 1 does not come
    // before 0 and stays.
    std::vector<SeqElement> list = {Elem(pool, {0, 0}, 0), Elem(pool, {2, 0}, 2), Elem(pool, {1, 0}, 1)};
    SortByComparator(list, RoundComparator());
    EXPECT_EQ(Positions(list), (std::vector<Point>{{2, 0}, {0, 0}, {1, 0}}));
    // Kinds 0, 1, 0: the last comes before the 1 but not before the first 0, so it moves to the
    // first place it comes before, between them.
    list = {Elem(pool, {0, 0}, 0), Elem(pool, {1, 0}, 1), Elem(pool, {2, 0}, 0)};
    SortByComparator(list, RoundComparator());
    EXPECT_EQ(Positions(list), (std::vector<Point>{{0, 0}, {2, 0}, {1, 0}}));
}

// Every combination of offsets, the first child's turning fastest, each total computed in full;
// the first of the cheapest wins.
Sequence BruteForceDfs(const Sequence& start, std::int64_t a, const std::vector<SeqElement>& children, int forward,
                       int backward) {
    const std::size_t m = children.size();
    std::vector<std::int64_t> offsets(m, -backward);
    double best = 10000000.0;
    Sequence bestSequence;
    const auto evaluate = [&] {
        Sequence trial = start;
        double cost = 0.0;
        for (std::size_t k = 0; k < m; ++k) {
            const std::int64_t at = a + offsets[k];
            const auto n = static_cast<std::int64_t>(trial.size());
            const auto prev = trial[static_cast<std::size_t>(((at - 1) % n + n) % n)].node->GetPosition();
            const auto next = trial[static_cast<std::size_t>((at % n + n) % n)].node->GetPosition();
            const Point c = children[k].node->GetPosition();
            cost += PointDistance(c, prev) + PointDistance(c, next) - PointDistance(prev, next);
            trial.insert(trial.begin() + ((at % n + n) % n), children[k]);
        }
        if (cost < best) {
            best = cost;
            bestSequence = trial;
        }
    };
    // Nested loops, the last child's offset outermost, so the first child's turns fastest.
    std::function<void(std::size_t)> outer = [&](std::size_t j) {
        if (j == 0) {
            evaluate();
            return;
        }
        for (offsets[j - 1] = -backward; offsets[j - 1] <= forward + static_cast<std::int64_t>(j) - 1; ++offsets[j - 1])
            outer(j - 1);
    };
    outer(m);
    return bestSequence;
}

TEST(InsertChildren, DfsFindsTheCheapestCombination) {
    std::mt19937 random(77);
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE(trial);
        Pool pool;
        const int children = 1 + trial % 4;
        const int forward = trial % 3;
        const int backward = (trial / 3) % 2 + 1;
        FakeNode* d = pool.tree.root->Add({static_cast<int>(random() % 100), static_cast<int>(random() % 100)}, {0, 1});
        for (int c = 0; c < children; ++c)
            d->Leaf({static_cast<int>(random() % 100), static_cast<int>(random() % 100)}, c);
        Sequence s;
        const int length = 3 + static_cast<int>(random() % 4);
        for (int i = 0; i < length; ++i)
            s.push_back({pool.Node({static_cast<int>(random() % 100), static_cast<int>(random() % 100)}), 0});
        const std::int64_t a = static_cast<std::int64_t>(random() % static_cast<unsigned>(length));
        s.insert(s.begin() + a, SeqElement{d, 0});
        Sequence without = s;
        without.erase(without.begin() + a);
        std::vector<SeqElement> list;
        for (int c = 0; c < children; ++c) list.push_back({d->GetChild(c), 1});
        const Sequence expected = BruteForceDfs(without, a, list, forward, backward);
        InsertChildrenDfs(s, a, Settings(0, forward, backward));
        EXPECT_EQ(s, expected);
    }
}

TEST(InsertChildren, DfsWithoutACombinationUnderTheBoundUsesTheSimpleRule) {
    // Gaps of 10^8 map units: no total stays below 10^7.
    const auto run = [](int method) {
        Pool pool;
        FakeNode* d = pool.tree.root->Add({0, 0}, {0, 1});
        d->Leaf({50000000, 100000000}, 0);
        d->Leaf({-50000000, 100000000}, 1);
        Sequence s = {{pool.Node({0, -100000000}), 0}, {d, 0}, {pool.Node({100000000, 0}), 0}, {pool.Node({-100000000, 0}), 0}};
        if (method == 0)
            InsertChildrenDfs(s, 1, Settings(0));
        else
            InsertChildrenByComparator(s, 1, Settings(1));
        return Positions(s);
    };
    const std::vector<Point> simple = run(1);
    EXPECT_EQ(simple.size(), 5u);
    EXPECT_EQ(run(0), simple);
}

TEST(InsertChildren, TwoDWithNoNearElementStartsAtThePositionThenBesideTheChildren) {
    // Windows of 0: the radius is 0 and no element is a candidate.
    Pool pool;
    FakeNode* d = pool.tree.root->Add({50, 50}, {0, 1});
    d->Leaf({60, 50}, 0);  // angle pi from the direction of (0, 50): second
    d->Leaf({50, 40}, 1);  // angle pi / 2: first
    Sequence s = {{pool.Node({0, 50}), 0}, {d, 0}, {pool.Node({100, 100}), 0}, {pool.Node({100, 0}), 0}};
    InsertChildren2d(s, 1, Settings(7, 0, 0));
    EXPECT_EQ(Positions(s), (std::vector<Point>{{0, 50}, {60, 50}, {50, 40}, {100, 100}, {100, 0}}));
}

TEST(InsertChildren, TwoDFillsAShortSequenceFirst) {
    FakeTree tree({50, 50}, {0, 1, 2, 3});
    tree.root->Leaf({0, 0}, 0);
    tree.root->Leaf({100, 0}, 1);
    tree.root->Leaf({100, 100}, 2);
    tree.root->Leaf({0, 100}, 3);
    Sequence s = {{tree.root.get(), 0}};
    InsertChildren2d(s, 0, Settings(7));
    // Three children fill the sequence in child order; no element is nearer the root than the
    // radius, so the fourth goes to position 0, closing the square.
    EXPECT_EQ(Positions(s), (std::vector<Point>{{0, 100}, {0, 0}, {100, 0}, {100, 100}}));
}

}  // namespace
}  // namespace pyramids
