// Times the exhaustive searches on random problems: integer cities on the 512 map, fixed
// seeds, five problems a size. Depth-first and combinatorial search without walls and with
// three walls (8 to 15 cities); the layered shortest-tour search with its dialog's defaults
// (10 to 20 cities) and with no layer limit (up to 16); the longest-tour search with its
// defaults from 8 cities while a size takes under a minute; the furthest-neighbour tour.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/tsp_doc.h"

namespace {

// Benchmarks the document's exhaustive tour searches. Measure builds five seeded problems per size
// through MakeProblem and hands each to a timing lambda that returns a Run; Print reports the
// median and largest time and the median and largest work. Now gives steady-clock seconds, so only
// differences of it mean anything. Passing --layered skips the depth-first and combinatorial
// sizes. The shortest-tour and longest-tour layered passes share one lambda factory, which also
// keeps the largest expansion count in a caller's variable that is printed under each row.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Cities at least 10 apart; walls of length 60 to 120 that keep every city reachable.
void MakeProblem(CTSPDoc& doc, int cities, int walls, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, 511);
    // Draws the whole problem again, continuing the same random stream, until the walls are
    // accepted. With no walls the first draw returns at once and the distance matrix is left
    // invalid, for the caller to compute.
    for (;;) {
        doc.m_cities.clear();
        doc.m_obstacles.clear();
        doc.m_bDistancesValid = false;
        // Rejection sampling: a point closer than 10 to any accepted city is dropped and drawn
        // again.
        while (static_cast<int>(doc.m_cities.size()) < cities) {
            const City c(coord(rng), coord(rng));
            bool apart = true;
            for (const City& o : doc.m_cities) apart = apart && PointDistance(o.GetPoint(), c.GetPoint()) >= 10.0;
            if (apart) doc.m_cities.push_back(c);
        }
        std::uniform_real_distribution<double> angle(0.0, 6.283185307), length(60.0, 120.0);
        while (static_cast<int>(doc.m_obstacles.size()) < walls) {
            const int x = coord(rng), y = coord(rng);
            const double a = angle(rng), l = length(rng);
            // The far end is clamped into the 0..511 map, so a wall near an edge can be shorter
            // than its drawn length.
            doc.m_obstacles.emplace_back(x, y, std::clamp(static_cast<int>(x + l * std::cos(a)), 0, 511),
                                         std::clamp(static_cast<int>(y + l * std::sin(a)), 0, 511));
        }
        // A false result from UpdateDistanceMatrix discards these cities and walls and starts a
        // new draw.
        if (walls == 0 || doc.UpdateDistanceMatrix()) return;
    }
}

struct Run {
    double seconds;
    double work;
    bool ok;
};

// Runs are sorted by time, so with five runs the median is runs[2] and the largest is the last.
// Work is sorted on its own because it need not rise with time.
void Print(const char* name, int cities, std::vector<Run> runs, const char* workName) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    double maxWork = 0.0;
    std::vector<double> work;
    int failed = 0;
    for (const Run& r : runs) {
        work.push_back(r.work);
        maxWork = std::max(maxWork, r.work);
        failed += r.ok ? 0 : 1;
    }
    std::sort(work.begin(), work.end());
    std::printf("%-28s %3d  median %9.3f s  max %9.3f s  %s median %12.0f max %12.0f%s\n", name, cities,
                runs[runs.size() / 2].seconds, runs.back().seconds, workName, work[work.size() / 2], maxWork,
                failed ? "  (some failed)" : "");
    std::fflush(stdout);
}

std::vector<Run> Measure(int cities, int walls, const std::function<Run(CTSPDoc&)>& run) {
    std::vector<Run> runs;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        CTSPDoc doc;
        // The seed mixes run index and size, e.g. run 2 at 9 cities gives 2009, so each size gets
        // its own reproducible problems.
        MakeProblem(doc, cities, walls, seed * 1000u + static_cast<unsigned>(cities));
        runs.push_back(run(doc));
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    const bool skipExact = argc > 1 && std::string(argv[1]) == "--layered";
    if (!skipExact) {
        for (int walls : {0, 3}) {
            for (int m = 8; m <= 15; ++m) {
                auto dfs = Measure(m, walls, [](CTSPDoc& d) {
                    // Rebuilt here because MakeProblem leaves the matrix invalid when there are no
                    // walls.
                    d.UpdateDistanceMatrix();
                    std::uint64_t work = 0;
                    Tour t;
                    const double s = Now();
                    const bool ok = d.FindDFSTour(0.0, nullptr, &t, &work);
                    return Run{Now() - s, static_cast<double>(work), ok};
                });
                Print(walls ? "DFS, 3 walls" : "DFS, no walls", m, dfs, "popped");
                auto comb = Measure(m, walls, [](CTSPDoc& d) {
                    d.UpdateDistanceMatrix();
                    std::uint64_t work = 0;
                    Tour t;
                    const double s = Now();
                    const bool ok = d.FindCombinatorialTour(0.0, nullptr, &t, &work);
                    return Run{Now() - s, static_cast<double>(work), ok};
                });
                Print(walls ? "Combinatorial, 3 walls" : "Combinatorial, no walls", m, comb, "tried ");
            }
        }
    }
    std::printf("\n(layered searches: work = peak stored states; expansions in the last column)\n");
    // A layerSize of 0 lifts the layer limit; the pointer keeps the largest expansion count of the
    // five runs at one size.
    auto layered = [](bool longest, std::uint32_t layerSize, double timeBound, std::uint64_t* expansions) {
        return [=](CTSPDoc& d) {
            LayeredSearchStats stats;
            Tour t;
            const double s = Now();
            const bool ok = longest ? d.FindPessimalTour(0.0, timeBound, layerSize, 5, 2, nullptr, &t, {}, &stats)
                                    : d.FindBFSTour(0.0, timeBound, layerSize, 5, 2, nullptr, &t, {}, &stats);
            *expansions = std::max(*expansions, stats.expansions);
            return Run{Now() - s, static_cast<double>(stats.peakStates), ok};
        };
    };
    for (int m = 10; m <= 20; ++m) {
        std::uint64_t expansions = 0;
        Print("BFS, defaults", m, Measure(m, 0, layered(false, 100000, 300.0, &expansions)), "states");
        std::printf("%34s max expansions %llu\n", "", static_cast<unsigned long long>(expansions));
    }
    for (int m = 10; m <= 16; ++m) {
        std::uint64_t expansions = 0;
        Print("BFS, no layer limit", m, Measure(m, 0, layered(false, 0, 300.0, &expansions)), "states");
        std::printf("%34s max expansions %llu\n", "", static_cast<unsigned long long>(expansions));
    }
    for (int m = 8;; ++m) {
        std::uint64_t expansions = 0;
        auto runs = Measure(m, 0, layered(true, 100000, 10000.0, &expansions));
        Print("Worst tour, defaults", m, runs, "states");
        std::printf("%34s max expansions %llu\n", "", static_cast<unsigned long long>(expansions));
        double worst = 0.0;
        for (const Run& r : runs) worst = std::max(worst, r.seconds);
        // Stops once any of the five problems at a size takes over a minute, with 24 cities as a
        // ceiling either way.
        if (worst > 60.0 || m >= 24) break;
    }
    for (int m : {100, 300, 1000}) {
        CTSPDoc d;
        // The same seed at each size with no walls, so the first 100 cities of the 300-city
        // problem are the 100-city problem: acceptance depends only on cities already taken from
        // the same stream.
        MakeProblem(d, m, 0, 7);
        const double s = Now();
        const Tour t = d.FurthestNeighbourTour();
        std::printf("%-28s %4d  %9.3f s  length %.1f\n", "Furthest neighbour", m, Now() - s, t.length);
        std::fflush(stdout);
    }
    return 0;
}
