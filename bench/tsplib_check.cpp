// Reads every coordinate file of a TSPLIB folder and, where an optimal tour is given, checks
// that its length under the file's norm is the listed optimum.
//
//   tsplib_check <folder with *.tsp, *.opt.tour and bestSolutions.txt>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "solver/tsplib/tsplib_reader.h"

namespace fs = std::filesystem;

// Exit status is 2 for a wrong argument count, 1 when any tour is wrong or a conversion fails, and
// 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <tsplib folder>\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    // The optima are looked up later by the instance name, the file stem without ".tsp".
    const std::map<std::string, long long> best = ReadTsplibOptima(dir.string());

    // A std::map keyed by stem keeps the instances in name order, so the report lines come out
    // sorted.
    std::map<std::string, fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tsp") files[entry.path().stem().string()] = entry.path();

    int read = 0, skipped = 0, checked = 0, wrong = 0;
    double seconds = 0.0;
    for (const auto& [name, path] : files) {
        TsplibInstance inst;
        std::string error;
        auto start = std::chrono::steady_clock::now();
        bool ok = ReadTsplibInstance(path.string(), &inst, &error);
        // Only the time spent reading coordinate files is summed, including reads that fail.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::printf("%-14s skipped: %s\n", name.c_str(), error.c_str());
            skipped++;
            continue;
        }
        read++;
        fs::path tour_path = dir / (name + ".opt.tour");
        // An instance without an optimal tour file counts as read but is neither checked nor
        // wrong.
        if (!fs::exists(tour_path)) continue;
        std::vector<int> tour;
        // A tour that cannot be read, or whose city count differs from the instance's, counts as
        // wrong without computing a length.
        if (!ReadTsplibTour(tour_path.string(), &tour, &error) || static_cast<int>(tour.size()) != inst.Count()) {
            std::printf("%-14s bad tour: %s\n", name.c_str(), error.c_str());
            wrong++;
            continue;
        }
        datagroup dat;
        // A nonzero result from the conversion ends the whole run with status 1, before the
        // summary is printed.
        if (TsplibToDatagroup(inst, &dat)) return 1;
        long long length = TourLength(&dat, tour);
        KSutil_datagroup_release(&dat);
        auto it = best.find(name);
        // A name missing from the optima list is a mismatch, and the listed value prints as -1.
        bool match = it != best.end() && it->second == length;
        std::printf("%-14s n=%-6d norm=%d tour=%lld listed=%lld %s\n", name.c_str(), inst.Count(), inst.norm, length,
                    it != best.end() ? it->second : -1LL, match ? "ok" : "MISMATCH");
        checked++;
        if (!match) wrong++;
    }
    std::printf("read %d coordinate files in %.3f s, skipped %d, checked %d optimal tours, %d wrong\n", read, seconds,
                skipped, checked, wrong);
    return wrong == 0 ? 0 : 1;
}
