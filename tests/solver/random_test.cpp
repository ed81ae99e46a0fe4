/*
 * Checks the seeded generator through its seed and step calls. It pins the first draws for typical
 * and extreme seeds, and requires one sequence for seeds that differ by KS_PRANDMAX. It also
 * requires a full restart on reseeding, and draws that stay in [0, KS_PRANDMAX) while reaching
 * near both ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "solver/base/util/random_state.h"

namespace {

// Each call seeds its own fresh state, so results for different seeds never share or disturb one
// another.
std::vector<int> first_draws(int seed, int count) {
    random_state r;
    KSutil_rand_seed(seed, &r);
    std::vector<int> out;
    for (int i = 0; i < count; i++) out.push_back(KSutil_rand_next(&r));
    return out;
}

// Expected values were computed by hand-written code of the seeding and step recurrences,
// independently of this implementation.
TEST(RandomState, FirstDrawsAfterSeeding) {
    struct Case {
        int seed;
        std::vector<int> draws;
    };
    const Case cases[] = {
        {1812555, {645576650, 769441604, 891558223, 407245559, 708038939, 896942470}},
        {0, {824360383, 925189111, 988325069, 30886714, 367452921, 279930442}},
        {1, {921675401, 250065231, 377506581, 896049640, 169771382, 218380098}},
        {-5, {337785293, 300808483, 42417481, 705072119, 355860609, 587682162}},
        {INT_MAX, {123994166, 74721118, 905118268, 601095282, 22785271, 997954373}},
        {INT_MIN, {427411575, 450780970, 682350351, 595515234, 909802110, 623456862}},
    };
    // The streamed seed names the failing case, since one loop covers all six.
    for (const Case& c : cases) EXPECT_EQ(first_draws(c.seed, 6), c.draws) << "seed " << c.seed;
}

TEST(RandomState, SeedsEqualModuloThePrimeGiveOneSequence) {
    // Both pairs differ by exactly KS_PRANDMAX, so 300 equal draws show the seed is taken modulo
    // that value; -5 against KS_PRANDMAX - 5 shows a negative seed lands in the same class.
    EXPECT_EQ(first_draws(1812555, 300), first_draws(1812555 + KS_PRANDMAX, 300));
    EXPECT_EQ(first_draws(-5, 300), first_draws(KS_PRANDMAX - 5, 300));
    // Neighbouring seeds must differ, so the equalities above cannot be met by a generator that
    // ignores its seed.
    EXPECT_NE(first_draws(1812555, 10), first_draws(1812556, 10));
}

TEST(RandomState, ReseedingRestartsTheSequence) {
    random_state r;
    KSutil_rand_seed(99, &r);
    // A thousand draws move the state far from its seeded value before the second seeding.
    for (int i = 0; i < 1000; i++) KSutil_rand_next(&r);
    KSutil_rand_seed(99, &r);
    EXPECT_EQ(KSutil_rand_next(&r), first_draws(99, 1)[0]);
}

TEST(RandomState, DrawsStayBelowThePrime) {
    random_state r;
    KSutil_rand_seed(1812555, &r);
    // low starts above and high below every legal draw, so the first draw sets both.
    int low = KS_PRANDMAX, high = -1;
    for (int i = 0; i < 200000; i++) {
        int v = KSutil_rand_next(&r);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, KS_PRANDMAX);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // The draws spread over the range, not into a corner of it.
    EXPECT_LT(low, KS_PRANDMAX / 1000);
    EXPECT_GT(high, KS_PRANDMAX - KS_PRANDMAX / 1000);
}

}  // namespace
