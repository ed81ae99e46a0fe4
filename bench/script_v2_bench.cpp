// Script lines: the fingerprint table on long lines in the shapes that make the matcher work
// hardest, straight-line scripts, a long loop with and without a progress dialog, and the file
// statements writing a large graph listing and many XML lines.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "model/random.h"
#include "platform/ui/own_progress.h"
#include "scripting/script_v2/fingerprints.h"
#include "scripting/script_v2/interpreter.h"

using namespace TSPScript;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Tries the rows in table order as the dispatcher does; returns the matching row or 0.
int Dispatch(const std::string& line) {
    // One groups vector is reused across all rows. A row counts only when its pattern matches and
    // it captures exactly its expected number of groups. A match with any other group count falls
    // through to later rows.
    std::vector<std::string> groups;
    for (const Fingerprint& fp : FingerprintTable())
        if (fp.compiled.Match(line, groups) && static_cast<int>(groups.size()) == fp.groups) return fp.row;
    return 0;
}

// For each of three lengths, times Dispatch on eight lines. Each fitting shape has a near-miss
// twin, such as a trailing character or a missing closing quote, that fails only at the line's
// end. A row of 0 in the output means no row matched.
void MatcherShapes() {
    std::printf("matcher: one line against the whole table\n");
    std::printf("%-28s %9s %6s %10s %12s\n", "shape", "bytes", "row", "seconds", "ns per byte");
    for (std::size_t n : {std::size_t(10000), std::size_t(100000), std::size_t(1000000)}) {
        struct Shape {
            const char* name;
            std::string line;
        };
        std::string keywords;
        while (keywords.size() < n) keywords += "set ";
        const Shape shapes[] = {
            {"long number", "msgbox " + std::string(n, '7') + "\n"},
            {"long number, no fit", "msgbox " + std::string(n, '7') + "x\n"},
            {"long quoted text", "msgbox \"" + std::string(n, 'a') + "\"\n"},
            {"long quoted text, no fit", "msgbox \"" + std::string(n, 'a') + "\n"},
            {"long word", "dim $a as " + std::string(n, 'w') + "\n"},
            {"long word, no fit", "dim $a as " + std::string(n, 'w') + " x\n"},
            {"repeated keywords", keywords + "$a = 1\n"},
            {"repeated keywords, no fit", keywords + "\n"},
        };
        for (const Shape& s : shapes) {
            auto t0 = std::chrono::steady_clock::now();
            int row = Dispatch(s.line);
            double sec = Seconds(t0);
            // Nanoseconds per byte is seconds times 1e9 over the line length. For example, the
            // long number at n = 10000 is 7 + 10000 + 1 = 10008 bytes, so 0.002 s gives about
            // 199.8 ns per byte.
            std::printf("%-28s %9zu %6d %10.4f %12.2f\n", s.name, s.line.size(), row, sec, sec * 1e9 / s.line.size());
        }
    }
}

std::string WriteScript(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    // Binary mode writes each newline byte unchanged.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The dialog is optional, and the progress pointer is taken from it only when one is given. Only
// RunLines is timed, not loading. The lines-per-second rate is printed only for counts of 1000 or
// more, so a 7-line script shows just its time.
void Run(const char* name, const std::string& path, OwnProgressDialog* dialog, long lines, const std::string& folder) {
    ScriptInterpreter in(dialog, dialog ? &dialog->Progress() : nullptr);
    // The run folder is the bench folder, where big.tsp is saved and the output files are written.
    in.SetRunFolder(folder);
    if (!in.LoadScriptFile(path)) {
        std::printf("%s: cannot load\n", name);
        return;
    }
    auto t0 = std::chrono::steady_clock::now();
    bool ok = in.RunLines(nullptr);
    double sec = Seconds(t0);
    std::printf("%-44s %s %10.3f s", name, ok ? "ok    " : "FAILED", sec);
    if (lines >= 1000) std::printf(" %12.0f lines/s", lines / sec);
    std::printf("\n");
}

}  // namespace

int main() {
    MatcherShapes();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "ovix-script-v2-bench";
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string();

    // Straight-line scripts: 10^5 lines of several kinds, from early and late in the table.
    std::string text = "dim $i as int\ndim $d as double\ndim $s as string\n";
    // Counting starts at 3 for the dim lines, and each pass adds a 10-line block. The loop stops
    // after 10000 passes, at 100003 lines.
    long lines = 3;
    while (lines < 100000) {
        text += "set $i = $i + 1\nset $d = $i / 3\nset $s = \"7\"\nstring_prepad $s \"0\" 6\nseed 5\n"
                "set $s = $s + $i\nprg_inc_minor\n\n' comment\nset $i = 2.5\n";
        lines += 10;
    }
    std::printf("\nscripts\n");
    Run("straight line, 10^5 lines, headless", WriteScript(dir, "straight.tsps", text), nullptr, lines, folder);

    // A loop of 10^6 iterations: each runs four body lines and its next.
    std::string loop = "dim $k as int\ndim $s as string\nfor $k = 1 to 1000000\nset $s = \"7\"\n"
                       "string_prepad $s \"0\" 5\nset $s = $s + $k\nprg_inc_minor\nnext\n";
    std::string loopPath = WriteScript(dir, "loop.tsps", loop);
    // The count passed to Run is four lines per iteration, for 10^6 iterations.
    Run("loop of 10^6, headless", loopPath, nullptr, 4000000L, folder);
    {
        // The braces end the dialog's lifetime right after its run.
        RecordingProgressDialog dialog("Running ScriptV2: loop");
        Run("loop of 10^6, recording dialog", loopPath, &dialog, 4000000L, folder);
    }

    // A problem of 10^5 cities from an archive, its graph listed into a file variable, then 10^5
    // XML lines.
    {
        CTSPDoc doc;
        // A fixed seed makes the 10^5 cities the same on every run.
        MersenneTwisterSeed(7);
        doc.m_nMapWidth = doc.m_nMapHeight = 100000;
        for (int i = 0; i < 100000; ++i) doc.AddCity(RandomCoordinate(100000), RandomCoordinate(100000));
        // The document is saved inside its own scope, so it is released before the scripts run.
        doc.OnSaveDocument((dir / "big.tsp").string());
    }
    Run("graph listing of 10^5 vertices",
        WriteScript(dir, "listing.tsps",
                    "dim $d as doc\ndim $f as file\ndoc_open_tsp $d \"big.tsp\"\ndoc_build_graph $d\n"
                    "file_open $f \"listing.xml\"\ndoc_graph_as_xml_1 $d $f\nfile_close $f\n"),
        nullptr, 7, folder);
    std::printf("  listing of %ju bytes\n", static_cast<std::uintmax_t>(std::filesystem::file_size(dir / "listing.xml")));
    Run("10^5 xml_write lines",
        WriteScript(dir, "xml.tsps",
                    "dim $f as file\ndim $k as int\nfile_open $f \"values.xml\"\nxml_specifier $f\n"
                    "for $k = 1 to 100000\nxml_write $f \"value\" $k\nnext\nfile_close $f\n"),
        nullptr, 200000L, folder);
    // Removes every script, archive and output file written under the bench folder.
    std::filesystem::remove_all(dir);
    return 0;
}
