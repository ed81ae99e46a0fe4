// The line script's translation search on random problems of 20, 50 and 100 cities with k max 2:
// seconds, builds and solves of one search, and how long an Abort takes to end the run.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "document/tsp_doc.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "scripting/script_v1/script_v1.h"

namespace fs = std::filesystem;

namespace {


// Writes a closed tour that visits the cities in index order, ending where it began. The loop runs
// one step more than there are cities, and the modulo maps that last step back to city 0, so 3
// cities give the indices 0, 1, 2, 0. The tour's length is computed before it is serialized, and
// the function returns the path it wrote.
std::string WriteTour(const fs::path& path, const CTSPDoc& doc) {
    Tour t;
    for (std::size_t i = 0; i <= doc.m_cities.size(); ++i) {
        const std::size_t c = i % doc.m_cities.size();
        t.AddPoint(doc.m_cities[c].GetPoint(), static_cast<std::int32_t>(c));
    }
    t.ComputeLength();
    CArchive ar;
    t.Serialize(ar);
    WriteFileAtomically(path.string(), ar.Bytes());
    return path.string();
}

}  // namespace

int main() {
    ScriptedUi ui;
    // The process id in the folder name keeps two benches running at once from sharing files.
    const fs::path root = fs::temp_directory_path() / ("ovix-script-v1-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::printf("%-7s %10s %8s %8s %16s\n", "cities", "seconds", "builds", "solves", "abort reaction s");
    for (int n : {20, 50, 100}) {
        CTSPDoc doc;
        // The seed 1000 + n gives each size its own problem, and the same one on every run.
        doc.MakeRandomCities(n, 10.0, 1000u + n, 100);
        CArchive ar;
        doc.Serialize(ar);
        const std::string problem = (root / ("p" + std::to_string(n) + ".tsp")).string();
        WriteFileAtomically(problem, ar.Bytes());
        const std::string tour = WriteTour(root / ("t" + std::to_string(n) + ".tor"), doc);
        const std::string script = (root / ("s" + std::to_string(n) + ".script")).string();
        // Each statement line is followed by its argument line, and the tour file is given twice,
        // once for each of the statement's two tour arguments.
        std::ofstream(script) << "set k max\n2\nload tsp\n" << problem << "\nbuild and solve best translation\n" << tour
                              << "\n" << tour << "\n";

        // With R = 64 and s = 8: 17 x 17 translations, each a build and K + 1 = 3 solves.
        const int translations = 17 * 17;
        const auto start = std::chrono::steady_clock::now();
        // Only this first, uninterrupted run is timed. Its result decides whether the log is
        // printed below.
        const bool ok = scriptv1::RunScriptV1(script, false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        // Abort a second run a little way in and time its end.
        double reaction = 0.0;
        std::thread run([&] { scriptv1::RunScriptV1(script, false); });
        // Sleeping a quarter of the measured time makes the abort land partway through the search.
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 4));
        const auto pressed = std::chrono::steady_clock::now();
        // The running script reads this global flag. It is cleared after the join, or the next
        // size's runs would stop at once.
        g_bAbortRequested = true;
        run.join();
        reaction = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        g_bAbortRequested = false;
        // The build and solve counts are computed, not measured. For 17 x 17 = 289 translations
        // this prints 290 builds and 289 x 3 + 6 = 873 solves.
        std::printf("%-7d %10.3f %8d %8d %16.4f\n", n, seconds, translations + 1, translations * 3 + 6, reaction);
        if (!ok) {
            std::string log;
            // The log is read from the script's path plus ".log", and only when the timed run
            // failed.
            ReadWholeFile(script + ".log", &log);
            std::printf("  the run failed; its log:\n%s\n", log.c_str());
        }
    }
    fs::remove_all(root);
    return 0;
}
