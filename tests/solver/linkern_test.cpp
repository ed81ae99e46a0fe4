#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "solver/tours/linkern/linkern.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/lk_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

struct LkRun {
    int rc = -1;
    std::vector<int> tour;
    double len = -1;
    std::string out;
    std::string err;
};

struct Settings {
    int stall = 100;
    int repeat = 100;
    int kick = LK_KICK_RANDOM;
    int silent = 1;
    double length_bound = 0;
    const char *save = nullptr;
    int seed = 99;
};

LkRun Linkern(Instance& inst, const std::vector<int>& elist, const std::vector<int> *start, const Settings& s) {
    LkRun r;
    r.tour.assign(inst.n(), -1);
    random_state rs;
    KSutil_rand_seed(s.seed, &rs);
    CaptureStdout();
    CaptureStderr();
    r.rc = KSlinkern_tour(inst.n(), inst.dat(), static_cast<int>(elist.size() / 2), elist.data(), s.stall, s.repeat,
                          start != nullptr ? start->data() : nullptr, r.tour.data(), &r.len, s.silent, 0.0,
                          s.length_bound, s.save, s.kick, &rs);
    r.err = GetCapturedStderr();
    r.out = GetCapturedStdout();
    return r;
}

std::vector<int> OptimalTour(const std::string& name) {
    std::vector<int> tour;
    std::string error;
    EXPECT_TRUE(ReadTsplibTour(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/" + name + ".opt.tour", &tour, &error))
        << error;
    return tour;
}

struct Known {
    const char *name;
    double optimum;
};

const std::vector<Known>& KnownOptima() {
    static const std::vector<Known> v = {{"ulysses16", 6859}, {"att48", 10628}, {"eil51", 426}, {"tsp225", 3916}};
    return v;
}

// Every kick type from a random start on every instance: a valid tour whose length is the one
// reported, never below the optimum, and shorter than the random start.
TEST(ChainedLinKernighan, EveryKickTypeGivesAValidShorterTour) {
    for (const Known& k : KnownOptima()) {
        Instance inst = Instance::Tsplib(k.name);
        ASSERT_TRUE(inst.ok());
        const std::vector<int> elist = inst.NearestEdges(8);
        const std::vector<int> start = RandomOrder(inst.n(), 4);
        for (int kick : {LK_KICK_RANDOM, LK_KICK_GEOMETRIC, LK_KICK_CLOSE, LK_KICK_WALK}) {
            SCOPED_TRACE(std::string(k.name) + " kick " + std::to_string(kick));
            Settings s;
            s.kick = kick;
            s.repeat = inst.n();
            const LkRun r = Linkern(inst, elist, &start, s);
            ASSERT_EQ(r.rc, 0) << r.err;
            ASSERT_TRUE(IsTour(r.tour, inst.n()));
            EXPECT_EQ(r.len, inst.Length(r.tour));
            EXPECT_GE(r.len, k.optimum);
            EXPECT_LT(r.len, inst.Length(start));
            EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
        }
    }
}

// From the optimal tour nothing can be gained: every kick is taken back or kept at equal length,
// and the run stops after exactly the stall count of kicks.
TEST(ChainedLinKernighan, NeverLeavesAnOptimalStart) {
    for (const Known& k : KnownOptima()) {
        Instance inst = Instance::Tsplib(k.name);
        const std::vector<int> opt = OptimalTour(k.name);
        ASSERT_EQ(inst.Length(opt), k.optimum);
        for (int kick : {LK_KICK_RANDOM, LK_KICK_CLOSE, LK_KICK_WALK}) {
            SCOPED_TRACE(std::string(k.name) + " kick " + std::to_string(kick));
            Settings s;
            s.kick = kick;
            s.stall = 37;
            s.repeat = 500;
            s.silent = 0;
            const LkRun r = Linkern(inst, inst.NearestEdges(6), &opt, s);
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(r.len, k.optimum);
            EXPECT_EQ(inst.Length(r.tour), k.optimum);
            EXPECT_NE(r.out.find("  37 Total Steps."), std::string::npos) << r.out;
        }
    }
}

TEST(ChainedLinKernighan, SameSeedSameTourAndReport) {
    Instance inst = Instance::Uniform(600, 5000, 21);
    const std::vector<int> elist = inst.NearestEdges(6);
    for (int kick : {LK_KICK_RANDOM, LK_KICK_GEOMETRIC, LK_KICK_CLOSE, LK_KICK_WALK}) {
        SCOPED_TRACE(kick);
        Settings s;
        s.kick = kick;
        s.repeat = 300;
        s.silent = 0;
        const LkRun a = Linkern(inst, elist, nullptr, s);
        const LkRun b = Linkern(inst, elist, nullptr, s);
        ASSERT_EQ(a.rc, 0);
        EXPECT_EQ(a.tour, b.tour);
        EXPECT_EQ(a.len, b.len);
        EXPECT_EQ(a.out, b.out);
        EXPECT_NE(a.out.find("Starting Cycle: "), std::string::npos);
        EXPECT_NE(a.out.find("Best cycle length: "), std::string::npos);
        s.seed = 100;
        const LkRun c = Linkern(inst, elist, nullptr, s);
        EXPECT_NE(a.tour, c.tour);
    }
}

TEST(ChainedLinKernighan, StepLimitFollowsTheLastImprovement) {
    // Every kick step prints its line when it finds a new best; the run ends stall steps after the
    // last of them, or at the repeat count.
    Instance inst = Instance::Uniform(300, 2000, 5);
    const std::vector<int> elist = inst.NearestEdges(6);
    for (const auto& [stall, repeat] : std::vector<std::pair<int, int>>{{20, 900}, {900, 40}, {5, 5}}) {
        SCOPED_TRACE(std::to_string(stall) + " " + std::to_string(repeat));
        Settings s;
        s.stall = stall;
        s.repeat = repeat;
        s.silent = 0;
        const LkRun r = Linkern(inst, elist, nullptr, s);
        ASSERT_EQ(r.rc, 0);
        int last_best = 0, total = -1;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            int steps;
            if (line.find("Steps   Best:") != std::string::npos && sscanf(line.c_str(), "%d", &steps) == 1)
                last_best = steps;
            if (line.find("Total Steps.") != std::string::npos) sscanf(line.c_str(), "%d", &total);
        }
        // The step line of kick step i reads i + 1.
        EXPECT_EQ(total, std::min(last_best == 0 ? stall : last_best - 1 + stall, repeat)) << r.out;
    }
}

TEST(ChainedLinKernighan, LengthBoundEndsTheRun) {
    Instance inst = Instance::Tsplib("eil51");
    const std::vector<int> elist = inst.NearestEdges(8);
    Settings first_pass;
    first_pass.repeat = 0;
    const LkRun pass = Linkern(inst, elist, nullptr, first_pass);
    ASSERT_EQ(pass.rc, 0);

    Settings s;
    s.length_bound = pass.len;
    const LkRun r = Linkern(inst, elist, nullptr, s);
    ASSERT_EQ(r.rc, 0);
    char expect[80];
    snprintf(expect, sizeof expect, "STOP - length bound reached (%.0f)\nSTEPS: 1\n", pass.len);
    EXPECT_NE(r.out.find(expect), std::string::npos) << r.out;
    EXPECT_LE(r.len, pass.len);
}

TEST(ChainedLinKernighan, GeometricKickNeedsAKdTreeNorm) {
    Instance inst = Instance::Tsplib("att48");  // pseudo-Euclidean: no kd-tree
    Settings s;
    s.kick = LK_KICK_GEOMETRIC;
    s.silent = 0;
    const LkRun r = Linkern(inst, inst.NearestEdges(6), nullptr, s);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("Setting kick type to close\n"), std::string::npos);
    // The same tour as kick type 2 asked for directly.
    s.kick = LK_KICK_CLOSE;
    const LkRun c = Linkern(inst, inst.NearestEdges(6), nullptr, s);
    EXPECT_EQ(r.tour, c.tour);
}

// Few nodes: below 10 no kicks, below 4 no search at all; every such tour is returned intact.
TEST(ChainedLinKernighan, SmallNodeCounts) {
    for (int n : {1, 2, 3, 4, 5, 9}) {
        SCOPED_TRACE(n);
        Instance inst = Instance::Uniform(n, 100, 40 + n);
        const std::vector<int> elist = inst.NearestEdges(n - 1);
        const std::vector<int> start = RandomOrder(n, n);
        for (bool given : {true, false}) {
            Settings s;
            s.silent = 1;
            const LkRun r = Linkern(inst, elist, given ? &start : nullptr, s);
            ASSERT_EQ(r.rc, 0) << r.err;
            ASSERT_TRUE(IsTour(r.tour, n));
            EXPECT_EQ(r.len, inst.Length(r.tour));
            EXPECT_NE(r.out.find("Less than 10 nodes, setting repeatcount to 0"), std::string::npos);
            if (given) {
                EXPECT_LE(r.len, inst.Length(start));
                if (n < 4) {
                    EXPECT_EQ(r.tour, start);
                }
            }
        }
    }
}

TEST(ChainedLinKernighan, BadInputIsRefused) {
    Instance inst = Instance::Uniform(30, 100, 1);
    const std::vector<int> elist = inst.NearestEdges(4);
    std::vector<int> start = RandomOrder(30, 1);
    start[7] = start[8];
    Settings s;
    LkRun r = Linkern(inst, elist, &start, s);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("no permutation"), std::string::npos);

    s.kick = 7;
    r = Linkern(inst, elist, nullptr, s);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("unknown kick type 7\nrandom_four_swap failed\nrepeated_lin_kernighan failed\n"),
              std::string::npos)
        << r.err;

    const std::vector<int> bad_edges = {0, 1, 1, 30};
    s.kick = LK_KICK_RANDOM;
    r = Linkern(inst, bad_edges, nullptr, s);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("buildgraph failed"), std::string::npos);
}

TEST(ChainedLinKernighan, WalkKickWithoutEdgesFallsBack) {
    // Only a few nodes have edges: the walks from the others cannot start, so the kicks fall back
    // to random ones and the run still ends with a valid tour.
    Instance inst = Instance::Uniform(60, 300, 12);
    const std::vector<int> elist = {0, 1, 1, 2, 2, 3};
    Settings s;
    s.kick = LK_KICK_WALK;
    s.repeat = 200;
    const LkRun r = Linkern(inst, elist, nullptr, s);
    ASSERT_EQ(r.rc, 0);
    EXPECT_TRUE(IsTour(r.tour, inst.n()));
    EXPECT_EQ(r.len, inst.Length(r.tour));
}

TEST(ChainedLinKernighan, GeometricKickRunningShortOfNeighbours) {
    // Ten points in two coincident heaps: k = n - 1 = 9 neighbours leave few valid ends.
    Instance inst = Instance::Uniform(10, 2, 3);
    Settings s;
    s.kick = LK_KICK_GEOMETRIC;
    s.repeat = 300;
    s.stall = 300;
    const LkRun r = Linkern(inst, inst.NearestEdges(9), nullptr, s);
    ASSERT_EQ(r.rc, 0);
    EXPECT_TRUE(IsTour(r.tour, inst.n()));
    EXPECT_EQ(r.len, inst.Length(r.tour));
}

class ChainedLinKernighanFiles : public InTempDir {};

TEST_F(ChainedLinKernighanFiles, SaveFileHoldsTheFinalTour) {
    Instance inst = Instance::Tsplib("tsp225");
    Settings s;
    s.save = "lk.tour";
    s.repeat = 50;
    const LkRun r = Linkern(inst, inst.NearestEdges(6), nullptr, s);
    ASSERT_EQ(r.rc, 0);
    EXPECT_NE(r.out.find("Wrote the last tour to lk.tour\n"), std::string::npos);
    std::ifstream in("lk.tour");
    int count = 0;
    in >> count;
    std::vector<int> written(count);
    for (int& v : written) in >> v;
    EXPECT_EQ(count, inst.n());
    // The driver writes the tour from node 0; the output is the same cycle.
    EXPECT_EQ(written, r.tour);
}

TEST(ChainedLinKernighan, OutOfMemoryFailsCleanly) {
    // Every allocation in turn fails; each run either succeeds or returns 1, and frees what it had
    // (the sanitizer build reports any leak).
    Instance inst = Instance::Uniform(40, 500, 3);
    const std::vector<int> elist = inst.NearestEdges(5);
    bool succeeded = false;
    for (int k = 0; k < 200 && !succeeded; k++) {
        LkRun r;
        {
            FailAllocAfter fail(k);
            Settings s;
            s.kick = LK_KICK_GEOMETRIC;
            r = Linkern(inst, elist, nullptr, s);
        }
        ASSERT_TRUE(r.rc == 0 || r.rc == 1) << k;
        if (r.rc == 0) {
            succeeded = true;
            EXPECT_TRUE(IsTour(r.tour, inst.n()));
        } else {
            // The cause is printed where it happened.
            EXPECT_NE(r.err, "") << k;
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
