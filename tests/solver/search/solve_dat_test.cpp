/*
 * Runs the solve entry point end to end on TSPLIB instances and generated coordinates, then checks
 * its return code, its success and found flags, its optimal value and the tour it hands back.
 * RunSolve is the common path: it fixes the random seed, passes a time bound and captures the
 * printed output, so two runs in one process can be compared. ShortestTour gives an exact
 * reference by dynamic programming, and the proof checker is armed with a known tour between
 * KStsp_proof_begin and KStsp_proof_end around a solve, then asked whether that solve's proof
 * held. Other tests cover refused input, allocation failures, an exhausted time bound, and which
 * files are left in the current folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "solver/lp/proof_check.h"
#include "solver/search/solve_dat.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/dat_fixture.h"
#include "tests/solver/fail_alloc.h"
#include "tests/solver/search/search_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

// The flags and rc start at -1, so a test can tell an output the solve never wrote from one it set
// to 0.
struct Solve {
    int rc = -1;
    double optval = 0.0;
    int success = -1;
    int foundtour = -1;
    std::vector<int> tour;
    std::string out;
};

// Passes no start tour, no upper bound and no name, a time bound of 1000 and no flag for hitting
// it. The fixed seed makes repeated calls print and return the same, which
// RepeatsExactlyAndCleansUp relies on.
Solve RunSolve(int n, datagroup* dat, bool capture = true) {
    Solve s;
    // Every entry starts at -1, so a test can count the entries left untouched when no tour is
    // handed out.
    s.tour.assign(n, -1);
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    double bound = 1000.0;
    // With capture off, the output goes to the console and s.out stays empty.
    if (capture) CaptureStdout();
    s.rc = KStsp_solve_dat(n, dat, nullptr, s.tour.data(), nullptr, &s.optval, &s.success, &s.foundtour, nullptr,
                           &bound, nullptr, 0, &rs);
    if (capture) s.out = GetCapturedStdout();
    return s;
}

// Takes a copy, so sorting does not disturb the caller's tour. After sorting, slot i must hold i,
// which rejects duplicates, -1 and out-of-range cities.
bool IsPermutation(std::vector<int> t) {
    std::sort(t.begin(), t.end());
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] != static_cast<int>(i)) return false;
    return true;
}

// Closes the cycle through the modulo, adding the edge from the last city back to the first. The
// lengths are integers held in a double, so the sum can be compared exactly with optval.
double TourLen(datagroup* dat, const std::vector<int>& t) {
    double len = 0;
    for (size_t i = 0; i < t.size(); ++i) len += KSutil_dat_edgelen(t[i], t[(i + 1) % t.size()], dat);
    return len;
}

// Every file the solve leaves in the folder.
std::vector<std::string> FilesLeft() {
    // The names are sorted, so failure messages list the files in a stable order.
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SolveDat : public InTempDir {};

TEST_F(SolveDat, TsplibInstancesToTheirOptima) {
    // SCOPED_TRACE tags every failure below with the instance it came from.
    for (const char* name : {"eil51", "berlin52", "st70", "eil76", "rd100"}) {
        SCOPED_TRACE(name);
        TsplibInstance inst;
        std::string error;
        ASSERT_TRUE(ReadTsplibInstance(TsplibDir() + "/" + name + ".tsp", &inst, &error)) << error;
        datagroup dat;
        KSutil_datagroup_setup(&dat);
        ASSERT_EQ(TsplibToDatagroup(inst, &dat), 0);
        Solve s = RunSolve(inst.Count(), &dat);
        // On failure, only the last 3000 characters of the captured output are printed, to keep
        // the message short.
        EXPECT_EQ(s.rc, 0) << s.out.substr(s.out.size() > 3000 ? s.out.size() - 3000 : 0);
        EXPECT_EQ(s.success, 1);
        EXPECT_EQ(s.foundtour, 1);
        // ListedOptimum returns -1 for a name it does not find, so an unlisted instance fails here
        // rather than passing.
        EXPECT_EQ(s.optval, static_cast<double>(ListedOptimum(name)));
        EXPECT_TRUE(IsPermutation(s.tour));
        // The length is checked only for a permutation, so a tour still holding -1 is never passed
        // to the edge length.
        if (IsPermutation(s.tour)) {
            EXPECT_EQ(TourLen(&dat, s.tour), s.optval);
        }
        KSutil_datagroup_release(&dat);
    }
}

// The shortest tour by dynamic programming over the subsets of cities that hold city 0: exact,
// and unrelated to the solver's own methods. The tour itself goes to *tour when given.
double ShortestTour(datagroup* dat, int n, std::vector<int>* tour = nullptr) {
    // best[set * n + last] is the shortest path that starts at city 0, visits exactly the cities
    // in set and ends at last; 1e300 marks unreached. Memory grows as 2^n * n, e.g. 4096 * 12
    // entries for 12 cities. With one city the function returns 0 and leaves *tour untouched.
    if (n == 1) return 0.0;
    const int full = 1 << n;
    std::vector<double> best(static_cast<size_t>(full) * n, 1e300);
    // The only starting state is the set {0} (mask 1), ending at city 0 with length 0.
    best[1 * n + 0] = 0.0;
    // Stepping by 2 visits only odd masks, the sets that hold city 0. Adding a city only raises
    // the mask, so each set is final before it is extended.
    for (int set = 1; set < full; set += 2)
        for (int last = 0; last < n; ++last) {
            const double here = best[static_cast<size_t>(set) * n + last];
            if (here >= 1e300) continue;
            for (int next = 1; next < n; ++next) {
                // next starts at 1, so city 0 is never added twice.
                if (set & (1 << next)) continue;
                double& to = best[static_cast<size_t>(set | (1 << next)) * n + next];
                to = std::min(to, here + KSutil_dat_edgelen(last, next, dat));
            }
        }
    double shortest = 1e300;
    int end = 0;
    // Closes each full path back to city 0. The strict < keeps the lowest-numbered end city on
    // ties.
    for (int last = 1; last < n; ++last) {
        double v = best[static_cast<size_t>(full - 1) * n + last] + KSutil_dat_edgelen(last, 0, dat);
        if (v < shortest) {
            shortest = v;
            end = last;
        }
    }
    // The walk back finds each predecessor by exact equality with the stored sum, which std::min
    // stored unchanged. Worked case, n = 3 and end 2: set 7 gives prevset 3, and p = 1 matches
    // d(0,1) + d(1,2); set 3 then gives prevset 1, and p = 0 matches. The tour is {2, 1, 0}, the
    // cycle in reverse order, with the same length.
    if (tour != nullptr) {
        // Walk back: the predecessor is the city whose path plus the edge gives the value.
        tour->assign(1, end);
        int set = full - 1, last = end;
        while (last != 0) {
            int prevset = set & ~(1 << last);
            int from = 0;
            for (int p = 0; p < n; ++p)
                if ((prevset & (1 << p)) && best[static_cast<size_t>(prevset) * n + p] + KSutil_dat_edgelen(p, last, dat) ==
                                                best[static_cast<size_t>(set) * n + last]) {
                    from = p;
                    break;
                }
            tour->push_back(from);
            set = prevset;
            last = from;
        }
    }
    return shortest;
}

// Uniform cities, and cities in three tight clusters, whose LPs stay fractional for longer and
// so reach the later separators. The proof checker holds the solve to the dynamic program's tour.
TEST_F(SolveDat, SmallRandomInstancesAgreeWithAnIndependentExactMethod) {
    // Two layouts, 10 sizes and 3 seeds give 60 solves.
    for (bool clustered : {false, true})
        for (int n = 3; n <= 12; ++n) {
            for (unsigned seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(testing::Message() << n << " cities, seed " << seed << (clustered ? ", clustered" : ""));
                // The seeds differ for every case: for example 103 to 112 when uniform and 153 to
                // 162 when clustered with seed 1.
                std::mt19937 rng(seed * 100 + n + (clustered ? 50 : 0));
                std::uniform_real_distribution<double> coord(0.0, 1000.0), near(-40.0, 40.0);
                std::vector<double> cx, cy, x, y;
                // Three centres are drawn in both layouts. In the clustered layout, city i sits
                // within 40 of centre i % 3.
                for (int c = 0; c < 3; ++c) {
                    cx.push_back(coord(rng));
                    cy.push_back(coord(rng));
                }
                for (int i = 0; i < n; ++i) {
                    x.push_back(clustered ? cx[i % 3] + near(rng) : coord(rng));
                    y.push_back(clustered ? cy[i % 3] + near(rng) : coord(rng));
                }
                datagroup dat;
                CoordGroup(&dat, EUC_2D_NORM, x, y);
                std::vector<int> shortest_tour;
                // The reference tour is checked as a permutation whose length is the DP value
                // before it is handed to the proof checker.
                double shortest = ShortestTour(&dat, n, &shortest_tour);
                ASSERT_TRUE(IsPermutation(shortest_tour));
                ASSERT_EQ(TourLen(&dat, shortest_tour), shortest);
                // The checker holds this datagroup and tour across the solve. KStsp_proof_end
                // closes it before the next case arms it again.
                ASSERT_EQ(KStsp_proof_begin(n, shortest_tour.data(), &dat), 0);
                Solve s = RunSolve(n, &dat);
                EXPECT_EQ(KStsp_proof_failed(), 0) << KStsp_proof_message();
                KStsp_proof_end();
                EXPECT_EQ(s.rc, 0);
                EXPECT_EQ(s.success, 1);
                EXPECT_EQ(s.foundtour, 1);
                ASSERT_TRUE(IsPermutation(s.tour));
                // Exact equality is sound because EUC_2D_NORM lengths are integers.
                EXPECT_EQ(s.optval, shortest);
                EXPECT_EQ(TourLen(&dat, s.tour), s.optval);
                KSutil_datagroup_release(&dat);
            }
        }
}

// The same cities renumbered, reflected, turned a quarter and moved keep their optimal value; each
// copy's solve is held by the proof checker to the first solve's tour. Uniform and clustered
// cities, and a grid whose many equal lengths leave the LP many optima.
TEST_F(SolveDat, OptimalValueIsInvariantUnderRenumberingReflectionAndTranslation) {
    struct Instance {
        const char* what;
        std::vector<double> x, y;
    };
    std::vector<Instance> instances;
    {
        std::mt19937 rng(4242);
        std::uniform_real_distribution<double> coord(0.0, 1000.0), near(-30.0, 30.0);
        Instance uniform{"uniform", {}, {}}, clustered{"clustered", {}, {}};
        // The coordinates are rounded to integers, so the moved copies below stay exact in double
        // arithmetic.
        for (int i = 0; i < 30; ++i) {
            uniform.x.push_back(std::round(coord(rng)));
            uniform.y.push_back(std::round(coord(rng)));
        }
        for (int i = 0; i < 30; ++i) {
            // Centres lie on a 4 by 3 lattice, with each city within 30 of its centre.
            clustered.x.push_back(std::round(200.0 * (i % 4) + near(rng)));
            clustered.y.push_back(std::round(300.0 * (i % 3) + near(rng)));
        }
        // 30 points at spacing 10, matching the 30 of the other instances.
        Instance grid{"grid", {}, {}};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 6; ++j) {
                grid.x.push_back(10.0 * i);
                grid.y.push_back(10.0 * j);
            }
        instances = {uniform, clustered, grid};
    }
    struct Copy {
        const char* what;
        bool shuffle;
        double (*fx)(double, double);
        double (*fy)(double, double);
    };
    // Each transform keeps every Euclidean distance. The turn maps (x, y) to (-y, x).
    const Copy copies[] = {
        {"renumbered", true, [](double x, double) { return x; }, [](double, double y) { return y; }},
        {"reflected", false, [](double x, double) { return -x; }, [](double, double y) { return y; }},
        {"turned and renumbered", true, [](double, double y) { return -y; }, [](double x, double) { return x; }},
        {"moved", false, [](double x, double) { return x + 123457.0; }, [](double, double y) { return y - 777.0; }},
    };
    for (const Instance& inst : instances) {
        SCOPED_TRACE(inst.what);
        const int n = static_cast<int>(inst.x.size());
        datagroup dat;
        CoordGroup(&dat, EUC_2D_NORM, inst.x, inst.y);
        // The first solve's tour is carried into each copy below as the tour the checker holds it
        // to.
        Solve first = RunSolve(n, &dat);
        KSutil_datagroup_release(&dat);
        ASSERT_EQ(first.rc, 0);
        ASSERT_EQ(first.success, 1);
        ASSERT_TRUE(IsPermutation(first.tour));
        for (const Copy& c : copies) {
            SCOPED_TRACE(c.what);
            std::vector<int> perm(n);
            std::iota(perm.begin(), perm.end(), 0);
            // Seeding the shuffle with n gives both shuffling copies the same renumbering. perm[i]
            // is the old city that becomes new city i, and inv maps back. For example, perm {2, 0,
            // 1} gives inv[2] = 0, inv[0] = 1 and inv[1] = 2, so the old tour 0 1 2 becomes 1 2 0.
            if (c.shuffle) std::shuffle(perm.begin(), perm.end(), std::mt19937(n));
            std::vector<int> inv(n);
            std::vector<double> x(n), y(n);
            for (int i = 0; i < n; ++i) {
                x[i] = c.fx(inst.x[perm[i]], inst.y[perm[i]]);
                y[i] = c.fy(inst.x[perm[i]], inst.y[perm[i]]);
                inv[perm[i]] = i;
            }
            std::vector<int> tour;
            for (int v : first.tour) tour.push_back(inv[v]);
            datagroup moved;
            CoordGroup(&moved, EUC_2D_NORM, x, y);
            ASSERT_EQ(KStsp_proof_begin(n, tour.data(), &moved), 0);
            // This shows the copy keeps the tour's length before the copy's own solve is compared
            // with it.
            EXPECT_EQ(KStsp_proof_length(), first.optval);
            Solve s = RunSolve(n, &moved);
            EXPECT_EQ(KStsp_proof_failed(), 0) << KStsp_proof_message();
            KStsp_proof_end();
            EXPECT_EQ(s.rc, 0);
            EXPECT_EQ(s.success, 1);
            EXPECT_EQ(s.optval, first.optval);
            KSutil_datagroup_release(&moved);
        }
    }
}

// A solve repeated in one process prints the same and finds the same tour; afterwards only the
// restart text and the tour file remain. att48 still needs a few branch-and-bound nodes with
// the comb separators on.
TEST_F(SolveDat, RepeatsExactlyAndCleansUp) {
    TsplibInstance inst;
    std::string error;
    ASSERT_TRUE(ReadTsplibInstance(TsplibDir() + "/att48.tsp", &inst, &error)) << error;
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    ASSERT_EQ(TsplibToDatagroup(inst, &dat), 0);
    Solve first = RunSolve(inst.Count(), &dat);
    // Only the restart files and the tour file under the default name may remain.
    for (const std::string& f : FilesLeft()) {
        EXPECT_TRUE(f == "noname.res" || f == "Ononame.res" || f == "noname.sol") << f;
    }
    // With local cuts on, st70 closes at the root and no search tree is reported.
    EXPECT_FALSE(first.out.empty());
    // Same datagroup and seed as the first run, so both the tour and the printed text must match
    // exactly.
    Solve second = RunSolve(inst.Count(), &dat);
    EXPECT_EQ(first.tour, second.tour);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.optval, 10628.0);
    KSutil_datagroup_release(&dat);
}

// A named problem: the working files the loop wrote under the name's label go as well.
TEST_F(SolveDat, NamedProblemLeavesOnlyItsRestartAndTour) {
    TsplibInstance inst;
    std::string error;
    ASSERT_TRUE(ReadTsplibInstance(TsplibDir() + "/eil76.tsp", &inst, &error)) << error;
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    ASSERT_EQ(TsplibToDatagroup(inst, &dat), 0);
    std::vector<int> tour(inst.Count());
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    double optval = 0;
    int success = 0, found = 0;
    // A mutable array, as the call takes a char pointer. The expected files below use the name
    // without its ".tsp" ending.
    char name[] = "instance_seventy_six.tsp";
    CaptureStdout();
    // No start tour, no upper bound and no time bound; only the name differs from a default solve.
    int rc = KStsp_solve_dat(inst.Count(), &dat, nullptr, tour.data(), nullptr, &optval, &success, &found, name,
                             nullptr, nullptr, 0, &rs);
    GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(optval, 538.0);
    for (const std::string& f : FilesLeft()) {
        EXPECT_TRUE(f == "instance_seventy_six.res" || f == "Oinstance_seventy_six.res" ||
                    f == "instance_seventy_six.sol")
            << f;
    }
    KSutil_datagroup_release(&dat);
}

// Points on a circle: the root LP is the tour, proved at once.
TEST_F(SolveDat, EstablishedBoundAtTheRootWithoutOutTour) {
    // Twelve points evenly spaced on a circle of radius 400.
    const int n = 12;
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        x.push_back(500.0 + 400.0 * std::cos(2 * M_PI * i / n));
        y.push_back(500.0 + 400.0 * std::sin(2 * M_PI * i / n));
    }
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, x, y);
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    double optval = 0;
    int success = 0, found = 0;
    CaptureStdout();
    // The output tour is null, so the solve must report found without having anywhere to write a
    // tour.
    int rc = KStsp_solve_dat(n, &dat, nullptr, nullptr, nullptr, &optval, &success, &found, nullptr, nullptr, nullptr,
                             0, &rs);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(found, 1);
    EXPECT_NE(out.find("Established Bound: "), std::string::npos) << out;
    // No "Task 1:" line in the output, and no .sav or .pul file left behind.
    EXPECT_EQ(out.find("Task 1:"), std::string::npos);
    EXPECT_FALSE(Exists("noname.sav"));
    EXPECT_FALSE(Exists("noname.pul"));
    KSutil_datagroup_release(&dat);
}

// A start tour and a bound below every tour: nothing found, and that is reported.
TEST_F(SolveDat, StartTourAndABoundBelowTheOptimum) {
    TsplibInstance inst;
    std::string error;
    ASSERT_TRUE(ReadTsplibInstance(TsplibDir() + "/eil51.tsp", &inst, &error)) << error;
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    ASSERT_EQ(TsplibToDatagroup(inst, &dat), 0);
    // The start tour is the cities in file order. The upper bound of 400 is passed before optval.
    std::vector<int> start(inst.Count());
    std::iota(start.begin(), start.end(), 0);
    std::vector<int> out(inst.Count(), -1);
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    double optval = 0, bound = 400.0;
    int success = 0, found = 0;
    CaptureStdout();
    int rc = KStsp_solve_dat(inst.Count(), &dat, start.data(), out.data(), &bound, &optval, &success, &found, nullptr,
                             nullptr, nullptr, 0, &rs);
    std::string text = GetCapturedStdout();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(found, 0);
    // Every entry of the output tour is still -1: nothing was written into it.
    EXPECT_EQ(std::count(out.begin(), out.end(), -1), inst.Count());
    EXPECT_NE(text.find("Did not find a tour"), std::string::npos);
    KSutil_datagroup_release(&dat);
}

// Refused problems end cleanly: success 0, no tour handed out, nothing written into the
// caller's tour. A NaN on any city but the first slipped past the range test (its lengths read
// as 0), and a 3-D norm without heights crashed the neighbour search.
TEST_F(SolveDat, RefusedProblemsEndCleanlyWithoutATour) {
    // The far circle has radius 4e8; the near circle matches the one in the root-bound test.
    const int n = 40;
    std::vector<double> far_x, far_y, x, y;
    for (int i = 0; i < n; ++i) {
        far_x.push_back(4e8 * std::cos(2 * M_PI * i / n));
        far_y.push_back(4e8 * std::sin(2 * M_PI * i / n));
        x.push_back(500.0 + 400.0 * std::cos(2 * M_PI * i / n));
        y.push_back(500.0 + 400.0 * std::sin(2 * M_PI * i / n));
    }
    // Takes the vector by value and returns a copy with one entry replaced.
    auto with = [](std::vector<double> v, int at, double value) {
        v[at] = value;
        return v;
    };
    struct Case {
        const char* what;
        int norm;
        std::vector<double> x, y, z;
        const char* cause;
    };
    // Each case must fail with a nonzero rc, both flags 0, the tour untouched, and its cause found
    // in stderr. The NaN height case uses a copy of x as z.
    const Case cases[] = {
        {"lengths beyond the int arithmetic", EUC_2D_NORM, far_x, far_y, {}, "edge lengths too large"},
        {"nan on a later city", EUC_2D_NORM, with(x, 7, NAN), y, {}, "not a finite number"},
        {"nan on the first city", EUC_2D_NORM, x, with(y, 0, NAN), {}, "not a finite number"},
        {"infinite coordinate", ATT_NORM, x, with(y, 39, -INFINITY), {}, "not a finite number"},
        {"nan height", EUC_3D_NORM, x, y, with(x, 3, NAN), "not a finite number"},
        {"3-D norm without heights", EUC_3D_NORM, x, y, {}, "without its z coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        datagroup dat;
        CoordGroup(&dat, c.norm, c.x, c.y, c.z);
        CaptureStderr();
        Solve s = RunSolve(n, &dat);
        std::string err = GetCapturedStderr();
        EXPECT_NE(s.rc, 0);
        EXPECT_EQ(s.success, 0);
        EXPECT_EQ(s.foundtour, 0);
        EXPECT_EQ(std::count(s.tour.begin(), s.tour.end(), -1), n);
        EXPECT_NE(err.find(c.cause), std::string::npos) << err;
        KSutil_datagroup_release(&dat);
    }
    {
        // Coordinates are set directly after setup, without going through CoordGroup; the solve
        // must still refuse the problem.
        datagroup dat;
        KSutil_datagroup_setup(&dat);
        dat.x = EngineArray(std::vector<double>{0, 1, 2, 3});
        dat.y = EngineArray(std::vector<double>{0, 1, 0, 1});
        CaptureStderr();
        Solve s = RunSolve(4, &dat);
        GetCapturedStderr();
        EXPECT_NE(s.rc, 0);
        EXPECT_EQ(s.success, 0);
        EXPECT_EQ(s.foundtour, 0);
        KSutil_datagroup_release(&dat);
    }
}

// Every allocation failure, wherever it strikes, ends with no tour claimed: the starting tour
// sets foundtour long before the later steps can fail.
TEST_F(SolveDat, AFailedSolveClaimsNoTour) {
    std::vector<double> x = {0, 300, 600, 600, 300, 0, 150, 450};
    std::vector<double> y = {0, 40, 0, 500, 460, 500, 250, 250};
    const int n = static_cast<int>(x.size());
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, x, y);
    int failures = 0;
    bool finished = false;
    // The step 1 + k / 16 is 1 up to k = 16 and then grows about 6% per run, so the loop reaches
    // large counts in a few hundred solves. It stops at the first count that lets the solve
    // finish.
    for (int k = 0; k < 100000 && !finished; k += 1 + k / 16) {
        Solve s;
        CaptureStderr();
        {
            // The scope ends the failures before stderr is read, so only the solve's own
            // allocations can fail.
            FailAllocAfter fail(k);
            s = RunSolve(n, &dat);
        }
        GetCapturedStderr();
        if (s.rc == 0) {
            finished = true;
            continue;
        }
        ++failures;
        SCOPED_TRACE(testing::Message() << "allocations allowed: " << k);
        ASSERT_EQ(s.success, 0);
        ASSERT_EQ(s.foundtour, 0);
        ASSERT_EQ(std::count(s.tour.begin(), s.tour.end(), -1), n);
    }
    EXPECT_TRUE(finished);
    // The solve must have failed at more than ten different allocation counts, not just one or
    // two.
    EXPECT_GT(failures, 10);
    KSutil_datagroup_release(&dat);
}

// A time bound that has run out before the cutting loop still hands out the starting tour it
// reports.
TEST_F(SolveDat, ExhaustedTimeBoundHandsOutItsTour) {
    std::vector<double> x = {0, 300, 600, 600, 300, 0, 150, 450};
    std::vector<double> y = {0, 40, 0, 500, 460, 500, 250, 250};
    const int n = static_cast<int>(x.size());
    datagroup dat;
    CoordGroup(&dat, EUC_2D_NORM, x, y);
    std::vector<int> tour(n, -1);
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    // A time bound of 0 has run out before the cutting loop; hit reports that the bound was
    // reached.
    double optval = 0, bound = 0.0;
    int success = -1, found = -1, hit = 0;
    CaptureStderr();
    CaptureStdout();
    int rc = KStsp_solve_dat(n, &dat, nullptr, tour.data(), nullptr, &optval, &success, &found, nullptr, &bound, &hit,
                             0, &rs);
    std::string out = GetCapturedStdout();
    GetCapturedStderr();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(success, 0);
    EXPECT_NE(out.find("Hit time bound"), std::string::npos) << out;
    // The starting tour still comes back as a full permutation even though success is 0.
    ASSERT_EQ(found, 1);
    EXPECT_TRUE(IsPermutation(tour));
    KSutil_datagroup_release(&dat);
}

}  // namespace
