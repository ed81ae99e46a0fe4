// The layered searches' building blocks: bounds and completions of a partial tour on a
// 3-4-5 rectangle, and the time bound against a clock the test moves.

#include "model/search_state.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// (0,0), (3,0), (3,4), (0,4): sides 3 and 4, diagonals 5.
const std::vector<City> kRect{City(0, 0), City(3, 0), City(3, 4), City(0, 4)};

SearchState State(std::vector<std::uint8_t> permutation, int fixed) {
    SearchState s(static_cast<int>(permutation.size()));
    s.permutation = std::move(permutation);
    s.fixed = static_cast<std::uint8_t>(fixed);
    return s;
}

TEST(SearchState, StartsWithCityZeroFixed) {
    const SearchState s(4);
    EXPECT_EQ(s.fixed, 1);
    EXPECT_EQ(s.permutation, (std::vector<std::uint8_t>{0, 1, 2, 3}));
    EXPECT_FALSE(s.IsComplete());
}

TEST(SearchState, OutgoingAndBounds) {
    const CityDistanceTable t = MakeCityDistanceTable(kRect);
    ASSERT_EQ(t[0][2], 5.0f);
    struct Case {
        const char* what;
        SearchState s;
        int position;
        float min, max;
    };
    const Case cases[] = {
        // Position 0 never counts the way back to the start (which would be 0).
        {"start, only it fixed", State({0, 1, 2, 3}, 1), 0, 3.0f, 5.0f},
        {"a free city may go back to the start", State({0, 1, 2, 3}, 1), 1, 3.0f, 5.0f},
        {"free city 2", State({0, 1, 2, 3}, 1), 2, 3.0f, 5.0f},
        {"the last fixed city sees the free ones and the start", State({0, 2, 1, 3}, 2), 1, 3.0f, 5.0f},
        {"a free city after fixed ones", State({0, 2, 1, 3}, 2), 3, 4.0f, 5.0f},
        {"no candidate", State({0, 1, 2, 3}, 4), 0, FLT_MAX, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.s.MinOutgoing(c.position, t), c.min) << c.what;
        EXPECT_EQ(c.s.MaxOutgoing(c.position, t), c.max) << c.what;
    }
    EXPECT_EQ(State({0, 1, 2, 3}, 1).LowerBound(t), 12.0f);
    EXPECT_EQ(State({0, 1, 2, 3}, 1).UpperBound(t), 20.0f);
    // Fixed 0-2 (5), then the last fixed city 2 (min 3, max 5), free 1 (min 3: to 0; max 5: to
    // 3) and free 3 (min 4: to 0; max 5: to 1).
    EXPECT_EQ(State({0, 2, 1, 3}, 2).LowerBound(t), 5.0f + 3 + 3 + 4);
    EXPECT_EQ(State({0, 2, 1, 3}, 2).UpperBound(t), 5.0f + 5 + 5 + 5);
    // A complete state: both bounds are its tour length.
    EXPECT_EQ(State({0, 1, 2, 3}, 4).LowerBound(t), 14.0f);
    EXPECT_EQ(State({0, 1, 2, 3}, 4).UpperBound(t), 14.0f);
    EXPECT_EQ(State({0, 2, 1, 3}, 4).LowerBound(t), 18.0f);
}

TEST(SearchState, CompletionsTryEveryOrderAndKeepTheFirstOfEqualOnes) {
    const CityDistanceTable t = MakeCityDistanceTable(kRect);
    struct Case {
        const char* what;
        SearchState s;
        bool longest;
        std::vector<std::uint8_t> result;
    };
    const Case cases[] = {
        {"one free city", State({0, 2, 1, 3}, 3), false, {0, 2, 1, 3}},
        {"one free city, longest", State({0, 2, 1, 3}, 3), true, {0, 2, 1, 3}},
        // 0-1-2-3 and 0-3-2-1 tie at 14: the one tried first stays.
        {"three free, shortest", State({0, 2, 1, 3}, 1), false, {0, 1, 2, 3}},
        {"three free, shortest, other start order", State({0, 3, 2, 1}, 1), false, {0, 3, 2, 1}},
        // 0-2-1-3 (tried first) and 0-3-1-2 tie at 18.
        {"three free, longest", State({0, 2, 1, 3}, 1), true, {0, 2, 1, 3}},
        {"three free, longest, other start order", State({0, 3, 1, 2}, 1), true, {0, 3, 1, 2}},
        {"two free after a fixed city", State({0, 2, 3, 1}, 2), false, {0, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SearchState out(0);
        const bool ok = c.longest ? SearchState::CompleteLongest(c.s, t, &out) : SearchState::CompleteShortest(c.s, t, &out);
        ASSERT_TRUE(ok) << c.what;
        EXPECT_EQ(out.permutation, c.result) << c.what;
        EXPECT_TRUE(out.IsComplete()) << c.what;
    }
}

TEST(SearchState, CompletionStopsOnAbort) {
    std::vector<City> cities;
    for (int i = 0; i < 13; ++i) cities.emplace_back(i * 7 % 50, i * 13 % 40);
    const CityDistanceTable t = MakeCityDistanceTable(cities);
    const SearchState s(13);  // 12 free cities: 479,001,600 orders
    std::atomic<bool> abort{true};
    SearchState out(0);
    EXPECT_FALSE(SearchState::CompleteShortest(s, t, &out, &abort));
    EXPECT_FALSE(SearchState::CompleteLongest(s, t, &out, &abort));
    EXPECT_TRUE(out.permutation.empty());
}

TEST(CityDistanceTable, FarApartCitiesDoNotOverflow) {
    const CityDistanceTable t = MakeCityDistanceTable({City(0, 0), City(100000, 0), City(-2000000000, 2000000000)});
    EXPECT_EQ(t[0][1], 100000.0f);
    EXPECT_EQ(t[1][0], 100000.0f);
    EXPECT_FLOAT_EQ(t[0][2], 2828427124.7f);
    EXPECT_EQ(t[2][2], 0.0f);
}

// A clock the test moves; it counts its readings.
struct TestClock {
    double now = 100.0;
    int readings = 0;
    TimeBound::Clock Get() {
        return [this] {
            ++readings;
            return now;
        };
    }
};

TEST(TimeBound, EdgeBounds) {
    struct Case {
        const char* what;
        double bound;
        double passedBeforeFirstTick;
        bool firstTick;
    };
    const Case cases[] = {
        {"a zero bound, no time passed", 0.0, 0.0, false},
        {"a zero bound, a millisecond passed", 0.0, 0.001, true},
        {"a negative bound", -1.0, 0.0, true},
        {"time under the bound", 10.0, 9.0, false},
        {"time exactly at the bound", 10.0, 10.0, false},
        {"time past the bound", 10.0, 10.5, true},
    };
    for (const Case& c : cases) {
        TestClock clock;
        TimeBound tb(c.bound, clock.Get());
        EXPECT_EQ(clock.readings, 1) << c.what;
        EXPECT_EQ(tb.GetCheckInterval(), 1u) << c.what;  // nothing seen yet
        clock.now += c.passedBeforeFirstTick;
        EXPECT_EQ(tb.Tick(), c.firstTick) << c.what;
        EXPECT_EQ(clock.readings, 2) << c.what;
    }
}

TEST(TimeBound, ReadsTheClockAboutAThousandTimesOverTheBound) {
    // A million ticks a second against 300 seconds: one reading per 300,000 ticks.
    TestClock clock;
    clock.now = 0.0;
    TimeBound tb(300.0, clock.Get());
    std::uint64_t ticks = 0;
    for (; ticks < 1000000; ++ticks) {
        clock.now = static_cast<double>(ticks + 1) * 1e-6;
        ASSERT_FALSE(tb.Tick());
        if (ticks == 0) {
            EXPECT_GE(tb.GetCheckInterval(), 299999u);
            EXPECT_LE(tb.GetCheckInterval(), 300000u);
        }
    }
    // Construction, tick 1, then about every 300,000 ticks (a new estimate may add one).
    EXPECT_GE(clock.readings, 1 + 4);
    EXPECT_LE(clock.readings, 1 + 7);

    // Once a reading is past the bound, every tick says so without reading again.
    clock.now = 301.0;
    while (!tb.Tick()) ++ticks;
    const int readings = clock.readings;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(tb.Tick());
    EXPECT_EQ(clock.readings, readings);
}

TEST(TimeBound, IntervalsOutOfRangeReadEveryTick) {
    struct Case {
        const char* what;
        double bound;
        double secondsPerTick;
        int readings;  // a bound passed at once stops the readings
    };
    const Case cases[] = {
        {"a bound that is not a number", std::nan(""), 0.001, 6},
        {"an infinite bound", INFINITY, 0.001, 6},
        {"an interval beyond 1e9", 1e15, 0.001, 6},
        {"an interval below 1", 0.5, 0.01, 6},
        {"a negative bound", -5.0, 0.001, 2},
    };
    for (const Case& c : cases) {
        TestClock clock;
        TimeBound tb(c.bound, clock.Get());
        for (int i = 0; i < 5; ++i) {
            clock.now += c.secondsPerTick;
            tb.Tick();
        }
        EXPECT_EQ(tb.GetCheckInterval(), 1u) << c.what;
        EXPECT_EQ(clock.readings, c.readings) << c.what;
    }
}

}  // namespace
