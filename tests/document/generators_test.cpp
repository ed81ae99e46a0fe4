// The problem generators against cities and walls worked out here from the draws themselves:
// each expected problem is computed from the raw random sequence with the placement rules, not
// by the code under test.

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "document/clearance.h"
#include "model/random.h"
#include "tests/document/doc_fixture.h"

namespace {

// The raw source as the generators see it, seeded and drawn outside the document.
class Source {
public:
    // Both generators are seeded with the same value, so one object can follow either source. The
    // test must also set g_bUseMersenneTwister to the same choice, or the document draws from the
    // other generator.
    Source(bool twister, unsigned seed) : m_twister(twister) {
        MersenneTwisterSeed(seed);
        CrtSrand(seed);
    }
    std::uint32_t Next() { return m_twister ? MersenneTwisterNext() : static_cast<std::uint32_t>(CrtRand()); }
    // Max is the largest value Next can return for the chosen source. Fraction therefore lies in
    // [0, 1], and the top draw gives exactly 1.
    double Max() const { return m_twister ? 4294967295.0 : 32767.0; }
    double Fraction() { return Next() / Max(); }
    std::int32_t Coordinate(std::int32_t extent) {
        // A draw is scaled into [0, extent) and truncated. Only the top draw reaches extent
        // itself, and that is folded to extent - 1. Example under CrtRand with extent 300: draw
        // 16384 gives 4915200 / 32767 = 150.004, so 150. Draw 32767 gives 300, which is folded to
        // 299.
        const auto v = static_cast<std::int32_t>(std::trunc(Next() * static_cast<double>(extent) / Max()));
        return v >= extent ? extent - 1 : v;
    }

private:
    // This flag decides which generator every Next call of this object reads.
    bool m_twister;
};

// Tests switch the global source flag, and the destructor puts the twister back so that later
// tests start from the same source.
struct GeneratorTest : DocTest {
    ~GeneratorTest() override { g_bUseMersenneTwister = true; }
    // Returns the points of the fixture's document in stored order, old cities first.
    std::vector<Point> Cities() const { return CityPoints(doc); }
};

// Returns true when p is at least minimum away from every placed point. The comparison is strict,
// so a distance equal to the minimum counts as far. An empty list is always far. The products are
// taken in double.
bool Far(const std::vector<Point>& placed, const Point& p, double minimum) {
    for (const Point& q : placed)
        if (std::sqrt(static_cast<double>(p.x - q.x) * (p.x - q.x) + static_cast<double>(p.y - q.y) * (p.y - q.y)) <
            minimum)
            return false;
    return true;
}

// Every source-dependent test runs under the twister first and then under CrtRand.
const bool kGenerators[] = {true, false};

TEST_F(GeneratorTest, RandomCitiesTakeXThenYFromEachDrawPairUnderEitherSource) {
    // 3000000000 is above the largest int: it must seed as itself.
    for (bool twister : kGenerators) {
        // Seed 3000000000 is above the largest int, so it checks that the unsigned seed reaches
        // both generators unchanged.
        for (unsigned seed : {1u, 3000000000u}) {
            g_bUseMersenneTwister = twister;
            Source src(twister, seed);
            std::vector<Point> expected;
            for (int i = 0; i < 12; ++i) {
                // x is drawn on its own line before y, matching the order the generator is
                // expected to use within each pair of draws.
                const std::int32_t x = src.Coordinate(500);
                expected.push_back({x, src.Coordinate(300)});
            }
            // A fresh document has no old cities, and the minimum of 0.0 refuses nothing. Each
            // city should therefore be exactly one pair of draws, with x scaled to 500 and y
            // scaled to 300.
            CTSPDoc fresh;
            fresh.m_nMapWidth = 500;
            fresh.m_nMapHeight = 300;
            ASSERT_TRUE(fresh.MakeRandomCities(12, 0.0, seed, 0));
            EXPECT_EQ(CityPoints(fresh), expected) << twister << " " << seed;
        }
    }
    // The same seed in a fresh document gives the same problem; the other source another one.
    auto make = [](bool twister) {
        // The lambda sets the source before building a document, so each call starts from a newly
        // seeded generator with seed 1.
        g_bUseMersenneTwister = twister;
        CTSPDoc d;
        d.MakeRandomCities(10, 15.0, 1, 0);
        return CityPoints(d);
    };
    EXPECT_EQ(make(true), make(true));
    EXPECT_EQ(make(false), make(false));
    // The two sources must give different problems from the same seed, showing that the flag
    // really switches the generator.
    EXPECT_NE(make(true), make(false));
}

TEST_F(GeneratorTest, RandomCitiesKeepTheMinimumToOldAndNewCities) {
    // One old city lies off the map at x = -50. It must still count for clearance and keep its
    // place in front.
    doc.m_cities = {City(100, 100), City(400, 400), City(-50, 20)};
    // The limit of -1 together with 300 cities at minimum 15 on the default map must succeed. All
    // 300 new cities are appended after the three old ones.
    ASSERT_TRUE(doc.MakeRandomCities(300, 15.0, 99, -1));
    ASSERT_EQ(doc.m_cities.size(), 303u);
    EXPECT_EQ(doc.m_cities[0].GetPoint(), (Point{100, 100}));
    EXPECT_EQ(doc.m_cities[2].GetPoint(), (Point{-50, 20}));
    const std::vector<Point> all = Cities();
    // Each new city i is checked only against the cities before it, old ones included. This
    // matches placement order, where a city only had to clear what was already placed.
    for (std::size_t i = 3; i < all.size(); ++i) {
        std::vector<Point> others(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_TRUE(Far(others, all[i], 15.0)) << i;
    }
}

// The cases test the boundary of the distance rule. (3,4) is exactly 5 from (0,0), so it is kept
// at minimum 5 and refused at 5.000001. A coincident point is kept when the minimum is 0 or
// negative. (0,1) at minimum 1 is kept because equality passes.
TEST_F(GeneratorTest, ClearanceAcceptsExactlyTheMinimum) {
    const std::vector<City> cities{City(0, 0)};
    struct Case {
        Point candidate;
        double minimum;
        bool keeps;
    };
    const Case cases[] = {
        {{3, 4}, 5.0, true}, {{3, 4}, 5.000001, false}, {{0, 0}, 0.0, true}, {{0, 0}, -1.0, true}, {{0, 1}, 1.0, true},
    };
    for (const Case& c : cases) {
        CityClearance grid(cities, c.minimum, 512, 512, 4);
        // Reset(1) counts the single given city as already placed, so Keeps judges the candidate
        // against it alone.
        grid.Reset(1);
        CityClearanceScan scan(cities, c.minimum);
        scan.Reset(1);
        EXPECT_EQ(grid.Keeps(c.candidate), c.keeps) << c.minimum;
        EXPECT_EQ(scan.Keeps(c.candidate), c.keeps) << c.minimum;
    }
}

// The plain scan is the reference. The grid must give the same answer for every candidate, across
// fractional minima just under 15, a minimum of 1e9 larger than any map, and map sides from 50 to
// 1000000.
TEST_F(GeneratorTest, GridDecidesAsTheFullScanOnRandomInputs) {
    std::mt19937 rng(5);
    const double minima[] = {1.0, 7.5, 15.0, 14.999999, 100.0, 1e9};
    for (double minimum : minima) {
        for (std::int32_t side : {50, 1000, 1000000}) {
            std::vector<City> cities;
            // Some cities lie off the map: they must still count.
            std::uniform_int_distribution<std::int32_t> coord(-side / 10, side + side / 10);
            for (int i = 0; i < 40; ++i) cities.emplace_back(coord(rng), coord(rng));
            const std::size_t old = cities.size();
            // 400 empty slots are appended and filled in order as candidates are kept. The grid is
            // built over the full vector at its final size.
            cities.resize(old + 400);
            CityClearance grid(cities, minimum, side, side, cities.size());
            CityClearanceScan scan(cities, minimum);
            grid.Reset(old);
            scan.Reset(old);
            std::size_t n = old;
            std::uniform_int_distribution<std::int32_t> inMap(0, side - 1);
            // The loop stops after 2000 candidates or once every slot is filled, whichever comes
            // first.
            for (int k = 0; k < 2000 && n < cities.size(); ++k) {
                // Candidates near cities as well as anywhere, so that both answers occur.
                Point p{inMap(rng), inMap(rng)};
                // Odd-numbered candidates are placed within ±r of an existing city on each axis,
                // so refusals actually occur. r is the minimum capped at 1e6, which keeps the
                // int32 cast valid for the 1e9 case.
                if (k % 2 && n > 0) {
                    const City& near = cities[static_cast<std::size_t>(rng()) % n];
                    const auto r = static_cast<std::int32_t>(std::min(minimum, 1e6));
                    std::uniform_int_distribution<std::int32_t> d(-r, r);
                    p = {near.x + d(rng), near.y + d(rng)};
                }
                // The answers are compared before either structure learns about the candidate, so
                // both judge the same set of placed cities.
                const bool keeps = scan.Keeps(p);
                ASSERT_EQ(grid.Keeps(p), keeps) << minimum << " " << side << " " << p.x << "," << p.y;
                // A kept candidate is written into slot n before Add(n), so that both structures
                // read its coordinates from the shared vector.
                if (keeps) {
                    cities[n] = City(p.x, p.y);
                    grid.Add(n);
                    scan.Add(n);
                    ++n;
                }
            }
            // A restart forgets the new cities in both.
            grid.Reset(old);
            scan.Reset(old);
            // After the reset, only the old cities count again. The two structures must still
            // agree on every formerly kept point.
            for (std::size_t i = old; i < n; ++i) EXPECT_EQ(grid.Keeps(cities[i].GetPoint()), scan.Keeps(cities[i].GetPoint()));
        }
    }
}

// The only map point is (0,0), and the old city at (900,900) is far away. City 0 fits at once, and
// city 1 can never fit beside it at minimum 1.0. Limit 0 is the interactive mode.
TEST_F(GeneratorTest, NoPlaceLeftAsksAfterFiftyTriesPerPlacedCityAndNoRemovesTheNewCities) {
    // On a one-point map only the first new city fits.
    doc.m_nMapWidth = 1;
    doc.m_nMapHeight = 1;
    doc.m_cities = {City(900, 900)};
    ui.QueueAnswer(IDYES);  // continue
    ui.QueueAnswer(IDNO);   // not from the beginning: city 1 is looked for again
    ui.QueueAnswer(IDYES);  // continue
    ui.QueueAnswer(IDYES);  // from the beginning: city 0 is placed again
    ui.QueueAnswer(IDNO);   // give up
    // The final No gives up, so the call returns false.
    EXPECT_FALSE(doc.MakeRandomCities(3, 1.0, 7, 0));
    const std::string question =
        "Failed to find suitable place for city number 1 after 101 tries. Continue building cities?";
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{question, "Start over from beginning?", question,
                                                          "Start over from beginning?", question}));
    // Giving up removes city 0 again, leaving only the old city.
    EXPECT_EQ(Cities(), (std::vector<Point>{{900, 900}}));
    // Candidates drawn: 1 + 101, 101, 1 + 101; two draws each.
    const std::uint32_t next = MersenneTwisterNext();
    Source src(true, 7);
    for (int i = 0; i < 2 * 305; ++i) src.Next();
    EXPECT_EQ(next, src.Next());
}

// With limit 4, a city that never fits is given up after its fifth try without any question. The
// second half shows that a restart happens after half the limit.
TEST_F(GeneratorTest, TryLimitGivesUpAfterMoreThanLimitTriesAndRestartsAtHalf) {
    // Give up: an old city blocks the only point; tries 1 to 5 with limit 4.
    doc.m_nMapWidth = 1;
    doc.m_nMapHeight = 1;
    doc.m_cities = {City(0, 0)};
    EXPECT_FALSE(doc.MakeRandomCities(1, 1.0, 11, 4));
    EXPECT_EQ(doc.m_cities.size(), 1u);
    {
        // One city tried 5 times uses 10 draws, so the document's next draw must be the source's
        // eleventh.
        const std::uint32_t next = MersenneTwisterNext();
        Source src(true, 11);
        for (int i = 0; i < 10; ++i) src.Next();
        EXPECT_EQ(next, src.Next());
    }
    EXPECT_TRUE(ui.MessageTexts().empty());

    // Restart: on a 3 by 1 map at distance 2 only x = 0 and x = 2 go together; a first city
    // at x = 1 jams the second until the restart at tries = 3 (limit 6).
    int restarts = 0, mostRestarts = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const int before = restarts;
        Source src(true, seed);
        std::vector<Point> placed(2);
        std::size_t n = 0;
        int tries = 0;
        while (n < 2) {
            // The height of 1 makes y always 0, but the draw is still consumed, keeping the draw
            // sequence in step with the document.
            const std::int32_t x = src.Coordinate(3);
            const Point p{x, src.Coordinate(1)};
            // At minimum 2, x = 0 and x = 2 are exactly 2 apart and are kept. x = 1 is only 1 from
            // either and is refused.
            if (Far(std::vector<Point>(placed.begin(), placed.begin() + static_cast<std::ptrdiff_t>(n)), p, 2.0)) {
                placed[n++] = p;
                tries = 0;
            } else if (++tries == 3) {
                n = 0;
                ++restarts;
            }
        }
        CTSPDoc d;
        d.m_nMapWidth = 3;
        d.m_nMapHeight = 1;
        ASSERT_TRUE(d.MakeRandomCities(2, 2.0, seed, 6));
        EXPECT_EQ(CityPoints(d), placed) << seed;
        // This records the most restarts any single seed needed. The check below requires a seed
        // with at least two, so repeated restarts are exercised.
        mostRestarts = std::max(mostRestarts, restarts - before);
    }
    // Starting over more than once is kept as it was.
    EXPECT_GT(mostRestarts, 1);
}

TEST_F(GeneratorTest, AProblemThatCannotBeFilledEndsUnderEveryTryLimit) {
    // A 5 by 5 map holds one new entry at distance 10, never two. The old entry lies far off
    // and blocks nothing: a restarted placement always fits its first entry again.
    struct Generator {
        const char* what;
        std::function<bool(CTSPDoc&, std::int32_t)> make;
        std::function<std::size_t(const CTSPDoc&)> count;
        const char* question;
    };
    // Cities and obstacles are counted separately, because each generator must leave only its own
    // single old entry behind.
    const auto cities = [](const CTSPDoc& d) { return d.m_cities.size(); };
    const Generator generators[] = {
        {"random cities", [](CTSPDoc& d, std::int32_t limit) { return d.MakeRandomCities(2, 10.0, 5, limit); },
         cities, "Failed to find suitable place for city number 1 after 101 tries. Continue building cities?"},
        {"circle cities",
         [](CTSPDoc& d, std::int32_t limit) { return d.MakeCitiesOnCircle(2, 10.0, 5, limit, 2, 2, 2.0, 1.0); },
         cities, "Failed to find suitable place for city number 1 after 101 tries. Continue building cities?"},
        {"obstacles", [](CTSPDoc& d, std::int32_t limit) { return d.MakeRandomObstacles(2, 1, 2, 10.0, 5, limit); },
         [](const CTSPDoc& d) { return d.m_obstacles.size(); },
         "Failed to find suitable place for obstacle number 1 after 51 tries. Continue building obstacles?"},
    };
    // 0 asks, and No gives up; 2 starts over at every refused try.
    for (const Generator& g : generators) {
        // A limit of -1, a positive limit or a very large one must all end without asking. Only
        // limit 0 shows the question. Each limit gets a fresh document and a cleared message log.
        for (std::int32_t limit : {-1, 0, 1, 2, 3, 1000}) {
            ui.Clear();
            CTSPDoc d;
            d.m_nMapWidth = 5;
            d.m_nMapHeight = 5;
            d.m_cities = {City(1000, 1000)};
            d.m_obstacles = {Obstacle(1000, 1000, 1001, 1001)};
            // Only the interactive limit 0 gets a queued answer. Any question in the other modes
            // would make the message check fail.
            if (limit == 0) ui.QueueAnswer(IDNO);
            EXPECT_FALSE(g.make(d, limit)) << g.what << " " << limit;
            // A count of 1 means the one new entry that was placed has been removed again, and
            // only the old entry remains.
            EXPECT_EQ(g.count(d), 1u) << g.what << " " << limit;
            EXPECT_EQ(ui.MessageTexts(), limit == 0 ? std::vector<std::string>{g.question} : std::vector<std::string>{})
                << g.what << " " << limit;
        }
    }
}

TEST_F(GeneratorTest, AMapWithoutAreaIsRefused) {
    // A side below 1 has no coordinate: the smallest such side drew past int's range.
    const std::function<bool(CTSPDoc&)> makes[] = {
        [](CTSPDoc& d) { return d.MakeRandomCities(1, 0.0, 5, 10); },
        [](CTSPDoc& d) { return d.MakeCitiesOnCircle(1, 0.0, 5, 10, 0, 0, 1.0, 1.0); },
        [](CTSPDoc& d) { return d.MakeRandomObstacles(1, 0, 0, 0.0, 5, 10); },
    };
    // Zero, negative and INT32_MIN sides are tried on each axis in turn. Each generator must
    // refuse them without adding anything and without any message.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{0, 5}, {5, 0}, {-3, 5}, {INT32_MIN, 5}, {5, INT32_MIN}};
    for (const auto& make : makes)
        for (auto [w, h] : sizes) {
            CTSPDoc d;
            d.m_nMapWidth = w;
            d.m_nMapHeight = h;
            EXPECT_FALSE(make(d)) << w << " " << h;
            EXPECT_TRUE(d.m_cities.empty()) << w << " " << h;
            EXPECT_TRUE(d.m_obstacles.empty()) << w << " " << h;
        }
    EXPECT_TRUE(ui.MessageTexts().empty());
}

// Unattended placements (a limit, or none) end at the user's Abort with the new entries
// removed, whether or not there is room left; the interactive call asks instead.
TEST_F(GeneratorTest, AbortEndsEveryUnattendedPlacementWithTheNewEntriesRemoved) {
    struct Case {
        const char* what;
        std::int32_t map;  // square
        std::function<bool(CTSPDoc&)> make;
    };
    // In the first case no limit applies and there is no room. In the other three there is room
    // and a limit of 100, so only Abort can make them return false.
    const Case cases[] = {
        // At most four cities 15 apart fit on a 20 by 20 map: without a limit only Abort ends it.
        {"no limit, no room", 20, [](CTSPDoc& d) { return d.MakeRandomCities(30, 15.0, 5, -1); }},
        // Room for all: a limit never ends it, and the placement would run to its end.
        {"cities, limit", 100000, [](CTSPDoc& d) { return d.MakeRandomCities(200000, 0.0, 5, 100); }},
        {"circle, limit", 100000,
         [](CTSPDoc& d) { return d.MakeCitiesOnCircle(200000, 0.0, 5, 100, 50000, 50000, 40000.0, 5000.0); }},
        {"obstacles, limit", 100000,
         [](CTSPDoc& d) { return d.MakeRandomObstacles(50000, 1, 2, 0.0, 5, 100); }},
    };
    // The fixture document is reused and reset to one old city and one old obstacle before each
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.m_nMapWidth = c.map;
        doc.m_nMapHeight = c.map;
        doc.m_cities = {City(0, 0)};
        doc.m_obstacles = {Obstacle(1, 1, 2, 2)};
        // The flag is set before the call, so every case must return false even when it could
        // otherwise finish. It is cleared at once, so it does not leak into later cases.
        g_bAbortRequested = true;
        EXPECT_FALSE(c.make(doc));
        g_bAbortRequested = false;
        // The old city and obstacle must survive, all new entries must be gone, and no question
        // may have been shown.
        EXPECT_EQ(Cities(), (std::vector<Point>{{0, 0}}));
        EXPECT_EQ(doc.m_obstacles.size(), 1u);
        EXPECT_TRUE(ui.MessageTexts().empty());
    }
}

// The centre (480,20) lies near the right and top edges. With radius 150 ± 30, points fall off the
// map on both sides and must be clamped. For example, angle 0 at radius 150 gives x = 630, which
// becomes 511.
TEST_F(GeneratorTest, CircleCitiesFollowTheirFormulaAndArePulledOntoTheBorder) {
    for (bool twister : kGenerators) {
        g_bUseMersenneTwister = twister;
        doc.m_cities.clear();
        doc.m_nMapWidth = 512;
        doc.m_nMapHeight = 400;
        Source src(twister, 21);
        std::vector<Point> expected;
        bool pulledHigh = false, pulledLow = false;
        for (int i = 0; i < 40; ++i) {
            // Each city takes two Fractions: the angle first, then the radius spread.
            const double angle = src.Fraction() * 6.28318 - 3.14159;
            const double r = 150.0 + (src.Fraction() * 30.0 * 2 - 30.0);
            // Truncation toward zero happens before clamping. A value of -0.5 therefore becomes 0
            // without counting as pulled low.
            double x = std::trunc(480 + r * std::cos(angle)), y = std::trunc(20 + r * std::sin(angle));
            if (x >= 512) x = 511, pulledHigh = true;
            if (y >= 400) y = 399, pulledHigh = true;
            if (x < 0) x = 0, pulledLow = true;
            if (y < 0) y = 0, pulledLow = true;
            expected.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        }
        // This guards that seed 21 really reaches both the low and high borders, so both clamping
        // directions are checked.
        ASSERT_TRUE(pulledHigh && pulledLow);
        ASSERT_TRUE(doc.MakeCitiesOnCircle(40, 0.0, 21, 0, 480, 20, 150.0, 30.0));
        EXPECT_EQ(Cities(), expected) << twister;
    }
    // A radius far beyond int32 clamps instead of overflowing.
    doc.m_cities.clear();
    // The map is still 512 by 400 from the loop. A radius of 1e300 with no spread puts every point
    // far past int32, and each coordinate must land on a border.
    ASSERT_TRUE(doc.MakeCitiesOnCircle(5, 0.0, 3, 0, 256, 256, 1e300, 0.0));
    for (const City& c : doc.m_cities) {
        EXPECT_TRUE(c.x == 0 || c.x == 511) << c.x;
        EXPECT_TRUE(c.y == 0 || c.y == 399) << c.y;
    }
}

// Each wall draws start x, start y, a length in [100, 200] and an angle in [0, 2π), then truncates
// the end. An end off the 512 by 512 map throws away all four draws and draws again without
// counting a try.
TEST_F(GeneratorTest, ObstaclesDrawStartLengthAngleAndRedrawOffMapEndsWithoutATry) {
    for (bool twister : kGenerators) {
        g_bUseMersenneTwister = twister;
        doc.m_obstacles.clear();
        Source src(twister, 8);
        std::vector<Obstacle> expected;
        int redrawn = 0;
        while (expected.size() < 6) {
            const std::int32_t x1 = src.Coordinate(512), y1 = src.Coordinate(512);
            const double length = 100 + (200 - 100) * src.Fraction();
            const double angle = src.Fraction() * 6.283185307;
            const double x2 = std::trunc(length * std::cos(angle) + x1), y2 = std::trunc(length * std::sin(angle) + y1);
            if (x2 < 0 || x2 >= 512 || y2 < 0 || y2 >= 512) {
                ++redrawn;
                continue;
            }
            expected.emplace_back(x1, y1, static_cast<std::int32_t>(x2), static_cast<std::int32_t>(y2));
        }
        // This ensures seed 8 produces at least one off-map end, so the redraw path is exercised.
        ASSERT_GT(redrawn, 0);
        // A zero minimum refuses nothing, so a try limit of 1 never ends the run.
        ASSERT_TRUE(doc.MakeRandomObstacles(6, 100, 200, 0.0, 8, 1));
        // Walls are compared by their points, with the expected list built in the same order as
        // placement.
        ASSERT_EQ(doc.m_obstacles.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(doc.m_obstacles[i].GetStartPoint(), expected[i].GetStartPoint()) << i;
            EXPECT_EQ(doc.m_obstacles[i].GetEndPoint(), expected[i].GetEndPoint()) << i;
        }
    }
}

// The earlier wall runs from (0,0) to (100,0). Clearance is measured from the ends of each wall to
// the ends of the other, and to perpendicular feet that fall within the other segment.
TEST_F(GeneratorTest, ObstacleClearanceByEndsAndPerpendicularFeet) {
    const Obstacle earlier(0, 0, 100, 0);
    struct Case {
        const char* what;
        Obstacle candidate;
        double minimum;
        bool keeps;
    };
    const Case cases[] = {
        {"foot of the new start 5 away", Obstacle(50, 5, 50, 100), 10.0, false},
        {"foot exactly at the minimum", Obstacle(50, 10, 50, 100), 10.0, true},
        {"end too close to an end", Obstacle(-5, 5, -5, 100), 10.0, false},
        {"feet beyond the segment do not count", Obstacle(150, 5, 300, 5), 10.0, true},
        {"old end near the new one's foot", Obstacle(5, -50, 5, 50), 10.0, false},
        {"crossing is not refused as such", Obstacle(20, -50, 20, 50), 10.0, true},
        {"zero minimum: feet not looked at", Obstacle(50, 1, 50, 100), 0.0, true},
        {"zero minimum: even the same wall", Obstacle(0, 0, 100, 0), 0.0, true},
        {"a point wall has a foot on the old one", Obstacle(50, 5, 50, 5), 10.0, false},
    };
    // Example: in "old end near the new one's foot", the earlier start (0,0) drops its foot at
    // (5,0) on the candidate (5,-50)-(5,50). That is 5 away, under 10, so the candidate is
    // refused. In "feet beyond", every foot falls outside the segments and the ends are about 50
    // apart, so the candidate is kept.
    for (const Case& c : cases) EXPECT_EQ(ObstacleKeepsClearance(c.candidate, earlier, c.minimum), c.keeps) << c.what;
    // A point wall has no foot of its own.
    EXPECT_TRUE(ObstacleKeepsClearance(Obstacle(50, 30, 50, 100), Obstacle(50, 20, 50, 20), 5.0));
}

// On a 10 by 10 map a wall 1000 long always ends off the map, so no obstacle can ever be placed.
TEST_F(GeneratorTest, ImpossibleObstacleLengthEndsWithTheQuestion) {
    doc.m_nMapWidth = 10;
    doc.m_nMapHeight = 10;
    doc.m_obstacles = {Obstacle(1, 1, 2, 2)};
    ui.QueueAnswer(IDNO);
    // Limit 0 asks once, and the queued No gives up with the old wall kept.
    EXPECT_FALSE(doc.MakeRandomObstacles(2, 1000, 1000, 0.0, 4, 0));
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{"Failed to find suitable place for obstacle number 0 after 26 tries. Continue "
                                        "building obstacles?"}));
    ASSERT_EQ(doc.m_obstacles.size(), 1u);
    // A try limit ends it too, silently.
    EXPECT_FALSE(doc.MakeRandomObstacles(1, 1000, 1000, 0.0, 4, 1));
    EXPECT_EQ(doc.m_obstacles.size(), 1u);
    EXPECT_EQ(ui.MessageTexts().size(), 1u);
}

// The line generator's integer formulas, refusing against every city.
std::vector<Point> ExpectedLine(unsigned seed, std::int32_t w, std::int32_t h, std::vector<Point> cities, int n,
                                double minimum, std::int32_t length, std::int32_t band, int* lineTries) {
    // The twister is reseeded directly and used whatever g_bUseMersenneTwister says.
    MersenneTwisterSeed(seed);
    std::int64_t x0 = 0, y0 = 0, ex = 0, ey = 0;
    *lineTries = 0;
    // Up to 100 tries look for a direction. Each try draws a start and a second point modulo the
    // map sides. Equal points still count as a try. The end lies length along the direction,
    // truncated, and is accepted only when it is on the map.
    for (int t = 0; t < 100; ++t) {
        ++*lineTries;
        x0 = MersenneTwisterNext() % static_cast<std::uint32_t>(w);
        y0 = MersenneTwisterNext() % static_cast<std::uint32_t>(h);
        const std::int64_t x1 = MersenneTwisterNext() % static_cast<std::uint32_t>(w);
        const std::int64_t y1 = MersenneTwisterNext() % static_cast<std::uint32_t>(h);
        if (x1 == x0 && y1 == y0) continue;
        const double s = length / std::sqrt(static_cast<double>((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)));
        ex = static_cast<std::int64_t>(std::trunc((x1 - x0) * s + x0));
        ey = static_cast<std::int64_t>(std::trunc((y1 - y0) * s + y0));
        if (ex >= 0 && ex < w && ey >= 0 && ey < h) break;
    }
    const std::int64_t vx = ex - x0, vy = ey - y0;
    for (int placed = 0; placed < n;) {
        // g is a position along the line in [0, length). off is across the line, in [-band/2, band
        // - band/2 - 1]; with band 40 that is -20 to 19.
        const std::int64_t g = MersenneTwisterNext() % static_cast<std::uint32_t>(length);
        const std::int64_t off = static_cast<std::int64_t>(MersenneTwisterNext() % static_cast<std::uint32_t>(band)) - band / 2;
        // Integer division in int64 truncates toward zero. Example with length 400, vx = 400, vy =
        // 0, x0 = 10 and g = 200: x = 200 × 400 / 400 + 10 = 210.
        const Point p{static_cast<std::int32_t>(g * vx / length + x0 + off * vy / length),
                      static_cast<std::int32_t>(g * vy / length + y0 - off * vx / length)};
        // Each candidate must clear every city placed so far, old ones included. Refused
        // candidates are drawn again with no limit.
        if (Far(cities, p, minimum)) {
            cities.push_back(p);
            ++placed;
        }
    }
    return cities;
}

TEST_F(GeneratorTest, CitiesOnALineUseTheTwisterAloneAndIntegerFormulas) {
    // The rand() setting does not matter to this generator.
    g_bUseMersenneTwister = false;
    int lineTries = 0;
    bool severalTries = false;
    // Seed 4000000000 is above the largest int, and it must reach the twister unchanged.
    for (unsigned seed : {2u, 3u, 4000000000u}) {
        const std::vector<Point> expected =
            ExpectedLine(seed, 512, 300, {{10, 10}}, 12, 15.0, 400, 40, &lineTries);
        // This records whether any seed needed more than one direction try, so that the retry path
        // is covered.
        severalTries = severalTries || lineTries > 1;
        doc.m_nMapHeight = 300;
        doc.m_cities = {City(10, 10)};
        ASSERT_TRUE(doc.MakeCitiesOnLine(12, 15.0, seed, 100, 400, 40)) << seed;
        EXPECT_EQ(Cities(), expected) << seed;
    }
    EXPECT_TRUE(severalTries);
}

// Every failing case must leave the single old city untouched rather than a partial line.
TEST_F(GeneratorTest, CitiesOnALineFailWithoutLeavingHalfAProblem) {
    struct Case {
        const char* what;
        std::int32_t width, height;
        int n;
        double minimum;
        std::int32_t length, band;
    };
    const Case cases[] = {
        {"no city asked for", 512, 512, 0, 15.0, 400, 0},
        {"a one-point map has no line direction", 1, 1, 3, 1.0, 1, 0},
        {"a map side of 0", 0, 512, 3, 1.0, 100, 0},
        {"a line too short for its cities", 512, 512, 10, 5.0, 10, 0},
    };
    for (const Case& c : cases) {
        doc.m_nMapWidth = c.width;
        doc.m_nMapHeight = c.height;
        doc.m_cities = {City(3, 3)};
        // A one-point map always draws equal start and end points. Ten cities at least 5 apart
        // cannot fit along a line only 10 long.
        EXPECT_FALSE(doc.MakeCitiesOnLine(c.n, c.minimum, 9, 100, c.length, c.band)) << c.what;
        EXPECT_EQ(Cities(), (std::vector<Point>{{3, 3}})) << c.what;
    }
}

// The six walls of each square, worked out from the draws after the cities'.
std::vector<Obstacle> ExpectedSquares(Source& src, std::int32_t size, int squares, bool alternate) {
    // step is size × 0.5 / (squares + 1), truncated. For 512 and 5 rings that is 256 / 6 = 42.67,
    // so 42.
    const std::int32_t step = static_cast<std::int32_t>(size * 0.5 / (squares + 1));
    // One draw decides the orientation before any ring. In alternate mode ring 0 takes its
    // opposite; otherwise this draw is consumed and then replaced by a fresh one per ring.
    bool top = src.Fraction() * 100 >= 50;
    std::vector<Obstacle> walls;
    for (int i = 0; i < squares; ++i) {
        const std::int32_t lo = step * (i + 1), hi = size - step * (i + 1);
        top = alternate ? !top : src.Fraction() * 100 >= 50;
        // Openings start in [lo + step/4, hi - step + step/4]. For ring 0 that is 52 to 438, so
        // each opening stays at least step/4 from a corner.
        const auto o1 = static_cast<std::int32_t>(src.Fraction() * (hi - lo - step) + lo + step / 4);
        const auto o2 = static_cast<std::int32_t>(src.Fraction() * (hi - lo - step) + lo + step / 4);
        const std::int32_t w = step / 2;
        // The two walls facing the opening are each split around a gap of width step/2. The other
        // two sides stay whole. Walls are listed in the order the document is expected to store
        // them.
        if (top) {
            walls.insert(walls.end(), {Obstacle(lo, lo, o1, lo), Obstacle(hi, lo, o1 + w, lo), Obstacle(lo, hi, o2, hi),
                                       Obstacle(hi, hi, o2 + w, hi), Obstacle(lo, lo, lo, hi), Obstacle(hi, lo, hi, hi)});
        } else {
            walls.insert(walls.end(), {Obstacle(lo, lo, lo, o1), Obstacle(lo, hi, lo, o1 + w), Obstacle(hi, lo, hi, o2),
                                       Obstacle(hi, hi, hi, o2 + w), Obstacle(lo, lo, hi, lo), Obstacle(lo, hi, hi, hi)});
        }
    }
    return walls;
}

// Walls are compared by start and end points in order, since the lists must match entry for entry.
bool SameWalls(const std::vector<Obstacle>& a, const std::vector<Obstacle>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].GetStartPoint() != b[i].GetStartPoint() || a[i].GetEndPoint() != b[i].GetEndPoint()) return false;
    return true;
}

TEST_F(GeneratorTest, SquaresOf512AndFiveRingsAsTheirFormula) {
    for (bool twister : kGenerators) {
        for (unsigned mode : {1u, 3u}) {
            g_bUseMersenneTwister = twister;
            CTSPDoc d;
            ASSERT_TRUE(d.MakeSquaresWithObstacles(512, 10, 0.0, 5, mode, 31));
            Source src(twister, 31);
            // Ten cities at minimum 0.0 take exactly two draws each before the square draws begin.
            for (int i = 0; i < 20; ++i) src.Next();  // the ten cities
            const std::vector<Obstacle> expected = ExpectedSquares(src, 512, 5, mode == 3u);
            EXPECT_TRUE(SameWalls(d.m_obstacles, expected)) << twister << " " << mode;
            EXPECT_EQ(d.m_cities.size(), 10u);
            EXPECT_EQ(d.m_nMapWidth, 512);
            EXPECT_EQ(d.m_nMapHeight, 512);
            ASSERT_EQ(d.m_obstacles.size(), 30u);
            // Step 42: rings from 42-470 down to 210-302, openings 21 wide, 10 from the corners.
            EXPECT_EQ(d.m_obstacles[4].GetStartPoint(), (Point{42, 42}));
            // Wall 29 is the last whole side of ring 4. In both orientations it ends at x = hi =
            // 512 - 210 = 302.
            EXPECT_EQ(d.m_obstacles[29].GetEndPoint().x, 302);
            for (int s = 0; s < 5; ++s) {
                const std::int32_t lo = 42 * (s + 1), hi = 512 - 42 * (s + 1);
                const Obstacle& first = d.m_obstacles[static_cast<std::size_t>(6 * s)];
                const Obstacle& second = d.m_obstacles[static_cast<std::size_t>(6 * s + 1)];
                // The orientation is recovered from the first wall. Only the top form ends at y =
                // lo, since the other form ends at an opening of at least lo + 10.
                const bool top = first.y2 == lo;
                const std::int32_t o = top ? first.x2 : first.y2;
                // The gap between the split walls is step/2 = 21. The next two checks keep it 10
                // from either corner: in ring 0, the largest start 438 plus 21 is 459, which is at
                // most 460.
                EXPECT_EQ((top ? second.x2 : second.y2) - o, 21);
                EXPECT_GE(o, lo + 10);
                EXPECT_LE(o + 21, hi - 10);
                if (mode == 3u && s > 0) {
                    // In alternate mode each ring after the first must flip the orientation of the
                    // ring before it.
                    const bool previousTop = d.m_obstacles[static_cast<std::size_t>(6 * (s - 1))].y2 == 42 * s;
                    EXPECT_NE(top, previousTop) << s;
                }
            }
        }
    }
}

TEST_F(GeneratorTest, SquaresAreNotDrawnAroundCitiesThatCouldNotBePlaced) {
    // A 5 by 5 map holds one city at distance 10, never two: the placer asks, No gives up.
    ui.QueueAnswer(IDNO);
    // The placer asks about city 1 and the No gives up. Neither cities nor walls may remain,
    // because walls are only drawn around a full set of cities.
    EXPECT_FALSE(doc.MakeSquaresWithObstacles(5, 2, 10.0, 1, 1u, 5));
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{
                  "Failed to find suitable place for city number 1 after 101 tries. Continue building cities?"}));
    EXPECT_TRUE(doc.m_cities.empty());
    EXPECT_TRUE(doc.m_obstacles.empty());
}

TEST_F(GeneratorTest, SquaresWithoutOpeningsOrRings) {
    // Mode 0 reports the unsupported message and returns false, but the ten cities it placed first
    // are kept.
    EXPECT_FALSE(doc.MakeSquaresWithObstacles(512, 10, 0.0, 5, 0u, 31));
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Squares with arbitrary openings are currently unsupported"}));
    EXPECT_EQ(doc.m_cities.size(), 10u);
    EXPECT_TRUE(doc.m_obstacles.empty());
    // With zero or negative rings the call succeeds with cities only, and the map width still
    // takes the given size.
    for (std::int32_t squares : {0, -1}) {
        CTSPDoc d;
        EXPECT_TRUE(d.MakeSquaresWithObstacles(300, 4, 0.0, squares, 0u, 31));
        EXPECT_EQ(d.m_cities.size(), 4u);
        EXPECT_TRUE(d.m_obstacles.empty());
        EXPECT_EQ(d.m_nMapWidth, 300);
    }
}

}  // namespace
