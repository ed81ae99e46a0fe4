#include "model/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <vector>

namespace {

// The twister is process-wide; these tests run in one process, so each seeds what it needs,
// except the first, which must see the never-seeded state.
TEST(MersenneTwister, A_UnseededStartsAsIfSeededWith4357) {
    EXPECT_EQ(MersenneTwisterNext(), 2867219139u);
    EXPECT_EQ(MersenneTwisterNext(), 1585203162u);
    EXPECT_EQ(MersenneTwisterNext(), 3113124129u);
}

TEST(MersenneTwister, SeededSequences) {
    struct Case {
        std::uint32_t seed;
        std::vector<std::uint32_t> first;
    };
    // Values computed by hand from the 1998 seeding (two 69069 steps a word) and the published
    // recurrence.
    const Case cases[] = {
        {4357, {2867219139u, 1585203162u, 3113124129u}},
        {1, {3556162021u, 4012392791u, 221657543u}},
        {19650218, {2938482103u, 1203265775u}},
    };
    for (const Case& c : cases) {
        MersenneTwisterSeed(c.seed);
        for (std::size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(MersenneTwisterNext(), c.first[i]) << c.seed << " #" << i;
    }
}

TEST(MersenneTwister, RegeneratesAfter624Draws) {
    MersenneTwisterSeed(4357);
    for (int i = 0; i < 623; ++i) MersenneTwisterNext();
    EXPECT_EQ(MersenneTwisterNext(), 589403970u);   // the last word of the first block
    EXPECT_EQ(MersenneTwisterNext(), 1044672925u);  // the first of the regenerated block
    EXPECT_EQ(MersenneTwisterNext(), 1965277612u);
}

TEST(RuntimeRand, SequenceAndPerThreadState) {
    CrtSrand(1);
    std::vector<int> main;
    for (int i = 0; i < 5; ++i) main.push_back(CrtRand());
    EXPECT_EQ(main, (std::vector<int>{41, 18467, 6334, 26500, 19169}));

    CrtSrand(12345);
    std::vector<int> worker;
    std::thread t([&] {
        // A thread that never seeds draws the sequence of state 1.
        for (int i = 0; i < 2; ++i) worker.push_back(CrtRand());
    });
    t.join();
    EXPECT_EQ(worker, (std::vector<int>{41, 18467}));
    EXPECT_EQ(CrtRand(), 7584);
    EXPECT_EQ(CrtRand(), 19164);
}

TEST(RandomDraw, FlagSelectsTheSourceAtEveryDraw) {
    g_bUseMersenneTwister = true;
    MersenneTwisterSeed(4357);
    RandomValue d = RandomDraw();
    EXPECT_EQ(d.value, 2867219139u);
    EXPECT_EQ(d.maximum, 4294967295u);
    g_bUseMersenneTwister = false;
    CrtSrand(1);
    d = RandomDraw();
    EXPECT_EQ(d.value, 41u);
    EXPECT_EQ(d.maximum, 32767u);
    g_bUseMersenneTwister = true;
}

TEST(RandomDraw, SeedRuleSeedsBothOrNeither) {
    g_bUseMersenneTwister = true;
    SeedRandomGenerators(1);
    EXPECT_EQ(MersenneTwisterNext(), 3556162021u);
    EXPECT_EQ(CrtRand(), 41);
    // Seed 0 continues both sequences.
    SeedRandomGenerators(0);
    EXPECT_EQ(MersenneTwisterNext(), 4012392791u);
    EXPECT_EQ(CrtRand(), 18467);
}

TEST(RandomCoordinate, ScalesAndClampsToTheExtent) {
    // The run-time source at its maximum: state 0x7FFF0000-ish draws 32767 only rarely, so find
    // a seed whose first draw is the maximum.
    g_bUseMersenneTwister = false;
    std::uint32_t seed = 0;
    for (std::uint32_t s = 1; s < 2000000; ++s) {
        CrtSrand(s);
        if (CrtRand() == 32767) {
            seed = s;
            break;
        }
    }
    ASSERT_NE(seed, 0u);
    CrtSrand(seed);
    EXPECT_EQ(RandomCoordinate(512), 511);
    CrtSrand(1);  // draws 41: 41 * 512 / 32767 = 0.64
    EXPECT_EQ(RandomCoordinate(512), 0);
    CrtSrand(1);
    CrtRand();  // 18467 * 512 / 32767 = 288.55
    EXPECT_EQ(RandomCoordinate(512), 288);

    g_bUseMersenneTwister = true;
    MersenneTwisterSeed(4357);  // 2867219139 * 1000 / 4294967295 = 667.58
    EXPECT_EQ(RandomCoordinate(1000), 667);

    // An extent below 1 gives 0, also from the maximum draw, not extent - 1 (an overflow at INT_MIN).
    CrtSrand(seed);
    g_bUseMersenneTwister = false;
    for (int extent : {0, -7, INT_MIN}) EXPECT_EQ(RandomCoordinate(extent), 0) << extent;
    g_bUseMersenneTwister = true;
}

TEST(RandomCoordinate, SameNonzeroSeedSameCities) {
    auto cities = [] {
        std::vector<int> v;
        for (int i = 0; i < 20; ++i) v.push_back(RandomCoordinate(512));
        return v;
    };
    for (bool twister : {true, false}) {
        g_bUseMersenneTwister = twister;
        SeedRandomGenerators(77);
        std::vector<int> a = cities();
        SeedRandomGenerators(77);
        EXPECT_EQ(cities(), a);
        SeedRandomGenerators(0);
        EXPECT_NE(cities(), a);
    }
    g_bUseMersenneTwister = true;
}

}  // namespace
