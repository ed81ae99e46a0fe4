// The layered best-first searches against brute force over every city order, their stops,
// and the furthest-neighbour worst tour on hand-made problems.

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <regex>
#include <thread>

#include "document/command_table.h"
#include "platform/text/format.h"
#include "platform/ui/progress.h"
#include "tests/document/doc_fixture.h"

namespace {

// Titling the document "p.tsp" makes the searches' tour names come out as "p.tsp.optimal.tor" and
// "p.tsp.pessimal.tor".
struct LayeredTest : DocTest {
    LayeredTest() { doc.SetTitle("p.tsp"); }
    // Some tests set the abort flag. Clearing it here keeps it from leaking into later tests.
    ~LayeredTest() override { g_bAbortRequested = false; }
    // Replaces the document's cities with the given points, in order.
    void Cities(const std::vector<Point>& pts) {
        doc.m_cities.clear();
        for (const Point& p : pts) doc.m_cities.emplace_back(p.x, p.y);
    }
};

// The shortest and longest closed tours over straight distances.
std::pair<double, double> BruteForce(const std::vector<City>& cities) {
    // City 0 stays first and the other m - 1 cities are permuted in every order. With 9 cities
    // that is 8! = 40320 tours. Each closed length updates the minimum and maximum, and the
    // callers pass at least four cities.
    const int m = static_cast<int>(cities.size());
    std::vector<int> order(static_cast<std::size_t>(m - 1));
    std::iota(order.begin(), order.end(), 1);
    double lo = DBL_MAX, hi = 0.0;
    auto d = [&](int a, int b) { return PointDistance(cities[static_cast<std::size_t>(a)].GetPoint(), cities[static_cast<std::size_t>(b)].GetPoint()); };
    do {
        double len = d(0, order.front()) + d(order.back(), 0);
        for (std::size_t i = 0; i + 1 < order.size(); ++i) len += d(order[i], order[i + 1]);
        lo = std::min(lo, len);
        hi = std::max(hi, len);
    } while (std::next_permutation(order.begin(), order.end()));
    return {lo, hi};
}

// A tour that visits every city once from city 0 and comes back.
void ExpectClosedTourFromZero(const Tour& t, int m) {
    // A closed tour has m + 1 ids, starting and ending at 0. Sorting the first m and matching them
    // to 0..m-1 proves each city appears exactly once.
    ASSERT_EQ(t.ids.size(), static_cast<std::size_t>(m + 1));
    EXPECT_EQ(t.ids.front(), 0);
    EXPECT_EQ(t.ids.back(), 0);
    std::vector<std::int32_t> ids(t.ids.begin(), t.ids.end() - 1);
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < m; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], i);
}

struct Settings {
    // The three values are passed in this order as the searches' layer size, burst distance and
    // burst layers.
    std::uint32_t layerSize, burstDistance, burstLayers;
};

TEST_F(LayeredTest, RandomProblemsGiveTheBruteForceShortestAndLongest) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(0, 511);
    const Settings settings[] = {{0, 5, 2}, {3, 4, 0}, {10, 3, 1}, {1, 9, 0}, {50, 2, 2}};
    for (int trial = 0; trial < 12; ++trial) {
        // This gives 4 to 9 cities across the trials.
        const int m = 4 + trial % 6;  // 4 to 9 cities
        std::vector<Point> pts;
        for (int i = 0; i < m; ++i) pts.push_back({coord(rng), coord(rng)});
        // On every third trial city 1 is placed on the last city, giving zero-length edges.
        if (trial % 3 == 0) pts[1] = pts[m - 1];  // coincident cities
        Cities(pts);
        const auto [shortest, longest] = BruteForce(doc.m_cities);
        for (const Settings& s : settings) {
            doc.m_tours.clear();
            // SolveBFS appends its tour at index 0. SolvePessimal appends at index 1, because the
            // tours are cleared only per setting.
            ASSERT_TRUE(doc.SolveBFS(0.0, 300.0, s.layerSize, s.burstDistance, s.burstLayers, nullptr))
                << trial << " " << s.layerSize;
            ExpectClosedTourFromZero(doc.m_tours[0], m);
            // A relative tolerance of 1e-4 allows for differences in accumulated rounding compared
            // with brute force.
            EXPECT_NEAR(doc.m_tours[0].length, shortest, 1e-4 * shortest) << trial << " " << s.layerSize;
            EXPECT_EQ(doc.m_tours[0].name, "p.tsp.optimal.tor");
            // A small positive bound: the longest tour is above it whatever the rounding.
            ASSERT_TRUE(doc.SolvePessimal(1.0, 300.0, s.layerSize, s.burstDistance, s.burstLayers, nullptr))
                << trial << " " << s.layerSize;
            ExpectClosedTourFromZero(doc.m_tours[1], m);
            EXPECT_NEAR(doc.m_tours[1].length, longest, 1e-4 * longest) << trial << " " << s.layerSize;
            EXPECT_EQ(doc.m_tours[1].name, "p.tsp.pessimal.tor");
        }
    }
}

TEST_F(LayeredTest, ThreeCitiesAndRefusedProblems) {
    // Three cities have only one tour up to direction, so both searches must give 0,1,2,0.
    Cities({{4, 4}, {0, 0}, {9, 9}});
    ASSERT_TRUE(doc.SolveBFS(0.0, 300.0, 100000, 5, 2, nullptr));
    ASSERT_TRUE(doc.SolvePessimal(0.0, 300.0, 100000, 5, 2, nullptr));
    EXPECT_EQ(doc.m_tours[0].ids, (std::vector<std::int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(doc.m_tours[0].name, "p.tsp.optimal.tor");
    EXPECT_EQ(doc.m_tours[1].ids, (std::vector<std::int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(doc.m_tours[1].name, "p.tsp.pessimal.tor");

    doc.m_tours.clear();
    Cities({{0, 0}, {5, 5}});
    // Two cities, a negative bound and 256 cities must all be refused, and the tour list must stay
    // empty.
    EXPECT_FALSE(doc.SolveBFS(0.0, 300.0, 0, 5, 2, nullptr));
    EXPECT_FALSE(doc.SolvePessimal(0.0, 300.0, 0, 5, 2, nullptr));
    Cities({{0, 0}, {5, 5}, {9, 0}, {3, 8}});
    EXPECT_FALSE(doc.SolveBFS(-1.0, 300.0, 0, 5, 2, nullptr));
    // 256 cities do not fit the byte city numbers.
    std::vector<Point> many;
    for (int i = 0; i < 256; ++i) many.push_back({i, i % 7});
    Cities(many);
    EXPECT_FALSE(doc.SolveBFS(0.0, 300.0, 0, 5, 2, nullptr));
    EXPECT_FALSE(doc.SolvePessimal(0.0, 300.0, 0, 5, 2, nullptr));
    EXPECT_TRUE(doc.m_tours.empty());
}

TEST_F(LayeredTest, StopsOnABoundBelowTheOptimumTheTimeBoundAndAbort) {
    Cities({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 160}, {-40, 60}});
    const auto [shortest, longest] = BruteForce(doc.m_cities);
    // A bound 1% under the shortest tour for the optimal search, or 1% over the longest for the
    // pessimal one, leaves nothing to find.
    EXPECT_FALSE(doc.SolveBFS(shortest * 0.99, 300.0, 0, 5, 2, nullptr));
    EXPECT_FALSE(doc.SolvePessimal(longest * 1.01, 300.0, 0, 5, 2, nullptr));
    EXPECT_TRUE(doc.m_tours.empty());

    // A clock that moves a second at each reading runs past a 3-second bound.
    double now = 0.0;
    LayeredSearchOptions late;
    // Each reading of this clock advances it by one second, so the 3-second bound is passed after
    // a few readings.
    late.clock = [&now] { return now += 1.0; };
    Tour tour;
    EXPECT_FALSE(doc.FindBFSTour(0.0, 3.0, 0, 5, 2, nullptr, &tour, late));
    EXPECT_FALSE(doc.FindPessimalTour(1.0, 3.0, 0, 5, 2, nullptr, &tour, late));
    // A stopped clock never does.
    LayeredSearchOptions stopped;
    // Every reading returns 50, so no time ever seems to pass.
    stopped.clock = [] { return 50.0; };
    EXPECT_TRUE(doc.FindBFSTour(0.0, 3.0, 0, 5, 2, nullptr, &tour, stopped));

    // Too many stored states for the limit.
    LayeredSearchOptions small;
    // A limit of 3 stored states is far below what 6 cities need, so the search must fail.
    small.maxStates = 3;
    EXPECT_FALSE(doc.FindBFSTour(0.0, 300.0, 0, 5, 2, nullptr, &tour, small));

    g_bAbortRequested = true;
    EXPECT_FALSE(doc.SolveBFS(0.0, 300.0, 0, 5, 2, nullptr));
    EXPECT_FALSE(doc.SolvePessimal(0.0, 300.0, 0, 5, 2, nullptr));
    EXPECT_TRUE(doc.m_tours.empty());
}

TEST_F(LayeredTest, AbortEndsALongExhaustiveCompletion) {
    // Layer size 1 dives at once; past burst layer 0 the remaining 12 cities would be
    // completed by trying 12! orders.
    std::vector<Point> pts;
    for (int i = 0; i < 14; ++i) pts.push_back({(i * 37) % 500, (i * 91) % 500});
    Cities(pts);
    // The thread sets the flag while SolveBFS runs; the flag is read with load, so it is shared
    // across threads.
    std::thread aborter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_bAbortRequested = true;
    });
    EXPECT_FALSE(doc.SolveBFS(0.0, 1e9, 1, 14, 0, nullptr));
    aborter.join();
    // The flag must still be set after the search returns. The fixture's destructor clears it.
    EXPECT_TRUE(g_bAbortRequested.load());
    EXPECT_TRUE(doc.m_tours.empty());
}

TEST_F(LayeredTest, ProgressShowsTheDeepestRecentState) {
    Cities({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 160}, {-40, 60}, {200, 30}});
    ProgressSink bar;
    ASSERT_TRUE(doc.SolveBFS(0.0, 300.0, 0, 5, 2, &bar));
    // The bar ranges from 0 to the city count, 7.
    EXPECT_EQ(bar.GetLower(), 0);
    EXPECT_EQ(bar.GetUpper(), 7);
    // The last states expanded had all but the last city fixed.
    EXPECT_EQ(bar.GetPos(), 6);
}

TEST_F(LayeredTest, FurthestNeighbourOnHandMadeProblems) {
    struct Case {
        const char* what;
        std::vector<Point> cities;
        std::vector<std::int32_t> ids;
        double length;
    };
    // diag is the rectangle's diagonal, sqrt(200² + 100²) ≈ 223.6. The rectangle tour is then 2 ×
    // 223.6 + 400 ≈ 847.2.
    const double diag = std::sqrt(200.0 * 200 + 100.0 * 100);
    const Case cases[] = {
        // Every start gives 2 x diagonal + 2 x long side; start 0 is kept.
        {"rectangle", {{0, 0}, {200, 0}, {200, 100}, {0, 100}}, {0, 2, 3, 1, 0}, 2 * diag + 400},
        // From 2 the cities 1 and 3 are equally far: the lower number goes first.
        {"square ties", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {0, 2, 1, 3, 0}, 200 * std::sqrt(2.0) + 200},
        // City 2 lies on city 1: it is still visited from there.
        {"coincident cities", {{0, 0}, {10, 0}, {10, 0}}, {0, 1, 2, 0}, 20.0},
        {"one city", {{7, 7}}, {}, 0.0},
        {"all at one place", {{3, 3}, {3, 3}}, {}, 0.0},
    };
    for (const Case& c : cases) {
        Cities(c.cities);
        doc.m_tours.clear();
        // One city, or all cities at one point, must still return true, with an empty tour of
        // length 0.
        ASSERT_TRUE(doc.FurthestNeighbourWorstTour()) << c.what;
        ASSERT_EQ(doc.m_tours.size(), 1u);
        const Tour& t = doc.m_tours[0];
        EXPECT_EQ(t.ids, c.ids) << c.what;
        EXPECT_NEAR(t.length, c.length, 1e-9) << c.what;
        EXPECT_EQ(t.name, "Tour - Furthest Neightbor [worst start]");
        // FurthestNeighbourTour must give the same ids as the kept worst-start tour.
        EXPECT_EQ(doc.FurthestNeighbourTour().ids, c.ids) << c.what;
    }
}

TEST_F(LayeredTest, PessimalBoundZeroTakesTheFurthestNeighbourLengthWithoutKeepingItsTour) {
    // A problem where the furthest-neighbour tour (1001.7) is not the longest (1070.4).
    Cities({{68, 291}, {32, 130}, {60, 253}, {230, 241}, {194, 107}, {48, 249}});
    const double fn = doc.FurthestNeighbourTour().length;
    const auto [shortest, longest] = BruteForce(doc.m_cities);
    // The longest tour must exceed the furthest-neighbour one by over 2%. This proves the search
    // does not simply return the tour it took its bound from.
    ASSERT_GT(longest, fn * 1.02);
    ASSERT_TRUE(doc.SolvePessimal(0.0, 300.0, 100000, 5, 2, nullptr));
    // Only one tour is added, so the furthest-neighbour tour used for the bound is not stored.
    ASSERT_EQ(doc.m_tours.size(), 1u);
    EXPECT_EQ(doc.m_tours[0].name, "p.tsp.pessimal.tor");
    EXPECT_NEAR(doc.m_tours[0].length, longest, 1e-4 * longest);
    // Above the longest tour nothing is found.
    EXPECT_FALSE(doc.SolvePessimal(longest * 1.01, 300.0, 100000, 5, 2, nullptr));
}

}  // namespace

namespace {

TEST_F(LayeredTest, FxnReportsThePessimalTourOrFailure) {
    Cities({{68, 291}, {32, 130}, {60, 253}, {230, 241}, {194, 107}, {48, 249}});
    // The command must run anyway, so a stale flag is not taken as a new abort.
    g_bAbortRequested = true;  // left over from an earlier command
    FindDocumentCommand(DocCommand::Fxn).handler(doc);
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    // The time is printed with six decimals.
    EXPECT_TRUE(std::regex_match(ui.MessageTexts()[0], std::regex("Pessimal tour found, [0-9]+\\.[0-9]{6} seconds\\.")))
        << ui.MessageTexts()[0];
    ASSERT_EQ(doc.m_tours.size(), 1u);
    EXPECT_EQ(doc.m_tours[0].name, "p.tsp.pessimal.tor");
    EXPECT_GT(view.updates, 0);

    ui.Clear();
    Cities({{0, 0}, {5, 5}});
    FindDocumentCommand(DocCommand::Fxn).handler(doc);
    // Two cities are refused. The command reports failure and the earlier tour is left in place.
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"FAILURE!"}));
    EXPECT_EQ(doc.m_tours.size(), 1u);
}

}  // namespace

namespace {

TEST_F(LayeredTest, WorstTourIsFoundWhenTheFurthestNeighbourTourIsTheLongest) {
    // Problems whose furthest-neighbour tour is the longest tour and whose single-precision
    // key for it lies below its length.
    const std::vector<std::vector<Point>> problems = {
        {{8, 2}, {11, 10}, {14, 4}, {1, 13}},
        {{299, 315}, {338, 63}, {412, 400}, {389, 35}, {77, 288}},
        {{310, 298}, {348, 7}, {241, 143}, {128, 210}, {231, 492}, {176, 448}},
    };
    const Settings settings[] = {{100000, 5, 2}, {0, 5, 2}, {1, 2, 0}};
    for (const auto& problem : problems) {
        Cities(problem);
        const int m = static_cast<int>(problem.size());
        const double fn = doc.FurthestNeighbourTour().length;
        // The tolerance allows rounding of about one ulp per edge. For 6 cities that is 6 ×
        // DBL_EPSILON × fn.
        const double tolerance = m * DBL_EPSILON * fn;
        ASSERT_GE(fn, BruteForce(doc.m_cities).second - tolerance);
        // Bound 0 takes the furthest-neighbour length; the worst-tour dialog offers it as "%f".
        double offered = 0.0;
        // Printing with "%f" rounds to six decimals, so the offered bound can sit up to 0.0000005
        // above the exact furthest-neighbour length. The search must still find a tour under both
        // bounds.
        ASSERT_EQ(std::sscanf(StrPrintf("%f", fn).c_str(), "%lf", &offered), 1);
        for (double bound : {0.0, offered}) {
            for (const Settings& s : settings) {
                Tour t;
                // Each setting must return a closed tour at least as long as the
                // furthest-neighbour tour, within the tolerance.
                ASSERT_TRUE(doc.FindPessimalTour(bound, 300.0, s.layerSize, s.burstDistance, s.burstLayers, nullptr,
                                                 &t))
                    << m << " cities, bound " << bound << ", layer size " << s.layerSize;
                ExpectClosedTourFromZero(t, m);
                EXPECT_GE(t.length, fn - tolerance) << m << " cities, bound " << bound;
                EXPECT_EQ(t.name, "p.tsp.pessimal.tor");
            }
        }
        // "Fxn" finds it too.
        ui.Clear();
        doc.m_tours.clear();
        // The command must also report success, and store exactly one tour on a cleared document.
        FindDocumentCommand(DocCommand::Fxn).handler(doc);
        ASSERT_EQ(ui.MessageTexts().size(), 1u);
        EXPECT_TRUE(std::regex_match(ui.MessageTexts()[0], std::regex("Pessimal tour found, .* seconds\\.")))
            << ui.MessageTexts()[0];
        EXPECT_EQ(doc.m_tours.size(), 1u);
    }
}

}  // namespace
