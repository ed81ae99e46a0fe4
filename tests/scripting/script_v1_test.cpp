// The line script: its check pass, settings and setup commands, logs and the end of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <cfloat>
#include <cmath>
#include <memory>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "model/random.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "pyramids/classic/quad_pyramid.h"
#include "scripting/script_v1/script_v1.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The constructor and destructor reset two globals that tests set and that outlive a test: the
// abort flag and g_pProgressCtrl, which may point at a test's local bar.
class ScriptV1Test : public ::testing::Test {
protected:
    ScriptV1Test() { g_bAbortRequested = false; }
    ~ScriptV1Test() override {
        g_bAbortRequested = false;
        g_pProgressCtrl = nullptr;
    }
    // Binary mode keeps "\r\n" and "\n" exactly as written, so the script reader sees both
    // endings.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Builds a document with a square map of the given size, serializes it through CArchive and
    // writes it atomically, giving a file that "load tsp" can read.
    std::string WriteProblem(const std::string& name, const std::vector<std::pair<int, int>>& cities, int size = 512) {
        CTSPDoc doc;
        doc.m_nMapWidth = doc.m_nMapHeight = size;
        for (auto [x, y] : cities) doc.m_cities.emplace_back(x, y);
        CArchive ar;
        doc.Serialize(ar);
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFileAtomically(path, ar.Bytes()));
        return path;
    }
    // A missing file reads as "<missing>", so it can never match an expected empty log.
    static std::string Read(const std::string& path) {
        std::string text;
        return ReadWholeFile(path, &text) ? text : "<missing>";
    }
    // The log without its begin line, whose seed is the clock's.
    static std::string LogAfterBegin(const std::string& script) {
        // The log must start with CRLF and the begin line up to "Randomizer seed ". Everything
        // through the first " random number generator.\r\n" is then dropped, so neither the seed
        // nor the generator name affects comparisons. Callers remove the log first so only one run
        // precedes this point.
        const std::string log = Read(script + ".log");
        const std::string head = "\r\nBegin script execution for script " + script + ". Randomizer seed ";
        EXPECT_EQ(log.compare(0, head.size(), head), 0) << log;
        const std::size_t end = log.find(" random number generator.\r\n");
        EXPECT_NE(end, std::string::npos);
        return log.substr(end + std::string(" random number generator.\r\n").size());
    }
    TempDir dir;
    ScriptedUi ui;
};

// Each faulty script fails its check with one box naming the line; nothing is written.
TEST_F(ScriptV1Test, CheckPassRefusesFaultyScripts) {
    const std::string problem = WriteProblem("p.tsp", {{10, 10}, {100, 100}});
    // The content is no tour, yet the cases expect the check to accept this file's line and fail
    // on a later one, so the check pass does not parse tour content.
    const std::string tour = Write("t.tor", "x");
    struct Case {
        const char* name;
        std::string script;
        std::string message;
    } cases[] = {
        {"trailing blank", "print \n", "Unrecognized command in line 1\n"},
        {"unknown text", "# c\nfly away\n", "Unrecognized command in line 2\n"},
        {"load tsp last", "# 1\n# 2\n# 3\nload tsp\n", "Missing filename after line 4\n"},
        {"a # file name", "load tsp\n# not a file\n", "Error reading file in line 2\n"},
        {"k max x", "set k max\nx\n", "Param not a integer in line 2\n"},
        {"k max -3", "set k max\n-3\n", "k not positive in line 2\n"},
        {"k max 0", "\nset k max\n0\n", "k not positive in line 3\n"},
        {"k max 20000", "set k max\n20000\n", "k max larger than 10000 in line 2\n"},
        {"k max missing", "set k max\n", "Missing param after line 1\n"},
        {"fraction 1.5", "overlap fraction\n1.5\n", "Param out of range (0.0 to 1.0) in line 2\n"},
        {"fraction -0.1", "overlap fraction\n-0.1\n", "Param out of range (0.0 to 1.0) in line 2\n"},
        {"fraction nan", "overlap fraction\nnan\n", "Param out of range (0.0 to 1.0) in line 2\n"},
        {"fraction text", "overlap fraction\nabc\n", "Param not a fraction in line 2\n"},
        {"size one number", "import tsp as tsplib\n" + problem + "\n300\n", "Params not a document size in line 3\n"},
        {"size 0 300", "import tsp as tsplib\n" + problem + "\n0 300\n", "Document size invalid in line 3\n"},
        {"size missing", "import tsp as tsplib\n" + problem + "\n", "Missing param after line 2\n"},
        {"length 0", "solve quad pyramid given optimal tour length\n0\n", "Optimal tour length invalid in line 2\n"},
        {"length -2", "solve quad pyramid given optimal tour length\n-2\n", "Optimal tour length invalid in line 2\n"},
        {"length inf", "solve quad pyramid given optimal tour length\ninf\n", "Optimal tour length invalid in line 2\n"},
        {"subject missing", "fit model\n", "Missing filename (subject tour) after line 1\n"},
        {"subject unreadable", "fit model\nnone.tor\n" + tour + "\n", "Error reading file (subject tour) in line 2\n"},
        {"optimal missing", "solve quad pyramid\n" + tour + "\n", "Missing filename (optimal tour) after line 2\n"},
        {"optimal unreadable", "build and solve best translation\n" + tour + "\nnone.tor\n",
         "Error reading file (optimal tour) in line 3\n"},
        {"tour 2 missing", "compare tours\n" + tour + "\n", "Missing filename (tour 1) after line 2\n"},
        {"tour 2 unreadable", "compare tours\n" + tour + "\nnone.tor\n", "Error reading file (tour 2) in line 3\n"},
    };
    // The second argument true selects the check pass. Each case must fail with exactly one box
    // and create neither the log nor the .txt table. Line numbers count blank and comment lines,
    // and a trailing space makes "print " unrecognized.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        const std::string script = Write("s.script", c.script);
        EXPECT_FALSE(scriptv1::RunScriptV1(script, true));
        EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{c.message}));
        EXPECT_FALSE(fs::exists(script + ".log"));
        EXPECT_FALSE(fs::exists(script + ".txt"));
    }
}

TEST_F(ScriptV1Test, CheckPassAcceptsSoundScripts) {
    const std::string problem = WriteProblem("p.tsp", {{10, 10}, {100, 100}});
    // Commands match regardless of case, CRLF endings are read, "7 and more" passes as an integer,
    // and 0 and 1 are both inside the fraction range. A passing check shows nothing and writes no
    // log.
    const std::string script = Write("s.script",
                                     "# settings\r\nSET K MAX\r\n7 and more\r\nOverlap Fraction\r\n0\r\noverlap fraction\r\n1\r\n"
                                     "start randomly\r\noverlap share\r\nbuild quad pyramid\r\nload tsp\r\n" +
                                         problem + "\r\nimport tsp as tsplib\r\n" + problem + "\r\n300 200\r\n");
    EXPECT_TRUE(scriptv1::RunScriptV1(script, true));
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_FALSE(fs::exists(script + ".log"));
}

// In a real run (false) a missing script yields one box and returns false.
TEST_F(ScriptV1Test, MissingScriptFile) {
    EXPECT_FALSE(scriptv1::RunScriptV1(dir.File("none.script"), false));
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Problem opening script file"}));
}

TEST_F(ScriptV1Test, EmptyAndCommentOnlyScriptsCompleteAndRunsAppend) {
    // Both an empty script and a comment-only script succeed, and their log after the begin line
    // is only the completion line.
    for (const char* text : {"", "# only\n#comments\n"}) {
        SCOPED_TRACE(text);
        const std::string script = Write("e.script", text);
        // The log is removed so LogAfterBegin sees only this run.
        fs::remove(script + ".log");
        EXPECT_TRUE(scriptv1::RunScriptV1(script, false));
        EXPECT_EQ(LogAfterBegin(script), "Script " + script + " completed successfully\r\n");
    }
    const std::string script = dir.File("e.script");
    // A third run on the comment-only script without removing the log: the log now holds two runs,
    // so runs append rather than overwrite.
    EXPECT_TRUE(scriptv1::RunScriptV1(script, false));
    const std::string log = Read(script + ".log");
    auto count = [&log](const std::string& what) {
        int n = 0;
        // Restarting at at + 1 counts every occurrence, not only the first.
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Begin script execution"), 2);
    EXPECT_EQ(count(" completed successfully\r\n"), 2);
    // The generator named in the begin line depends on the global generator choice, so either
    // wording is accepted.
    EXPECT_TRUE(log.find("Using MT random number generator.") != std::string::npos ||
                log.find("Using C random number generator.") != std::string::npos);
}

TEST_F(ScriptV1Test, SetupCommandsLogAndStepTheBar) {
    const std::string problem = WriteProblem("p.tsp", {{1, 1}, {10, 10}, {30, 5}, {20, 25}}, 32);
    const std::string pyramid = dir.File("q.tqp");
    // "print" copies the next line verbatim, tab included, to the script's .txt with CRLF. The
    // pyramid is built, then saved and loaded back from the same file.
    const std::string script = Write("s.script", "print\nFirst row\tx\nload tsp\n" + problem +
                                                     "\nbuild quad pyramid\nsave quad pyramid\n" + pyramid +
                                                     "\nload quad pyramid\n" + pyramid + "\n");
    EXPECT_TRUE(scriptv1::RunScriptV1(script, false));
    EXPECT_EQ(Read(script + ".txt"), "First row\tx\r\n");
    // Each setup command logs a blank line, then a tab-indented start line and end line.
    EXPECT_EQ(LogAfterBegin(script),
              "\r\n\tLoading TSP file from " + problem + "\r\n\tLoading complete\r\n" +
                  "\r\n\tBuilding full quad pyramid using shifting.\r\n\tBuild complete.\r\n" +
                  "\r\n\tSaving Quad Pyramid to " + pyramid + "\r\n\tSave complete\r\n" +
                  "\r\n\tLoading Quad Pyramid from " + pyramid + "\r\n\tLoading complete\r\n" + "Script " + script +
                  " completed successfully\r\n");
    EXPECT_TRUE(ui.MessageTexts().empty());

    // Each load, import and save steps the running job's bar once (the build steps it too).
    const std::string steps = Write("b.script", "load tsp\n" + problem + "\nimport tsp as tsplib\n" +
                                                    Write("t.tsp", "DIMENSION: 2\nNODE_COORD_SECTION\n1 0 0\n2 5 5\nEOF\n") +
                                                    "\n32 32\nsave quad pyramid\n" + pyramid + "\nload quad pyramid\n" +
                                                    pyramid + "\n");
    // Prepared like the runner's bar and published through g_pProgressCtrl; the fixture destructor
    // clears the pointer because the bar is local.
    ProgressSink bar;
    bar.SetRange(0, 100);
    bar.SetStep(1);
    bar.SetPos(0);
    g_pProgressCtrl = &bar;
    EXPECT_TRUE(scriptv1::RunScriptV1(steps, false));
    EXPECT_EQ(bar.GetPos(), 4);
}

// Concatenates points then more, so ids follow list order; ToCities(nine, {{15, 15}}) gives (15,
// 15) the id 9.
std::vector<City> ToCities(const std::vector<std::pair<int, int>>& points, const std::vector<std::pair<int, int>>& more = {}) {
    std::vector<City> cities;
    for (const auto& list : {points, more})
        for (auto [x, y] : list) cities.emplace_back(x, y);
    return cities;
}

// A failing setup command ends the run with false and writes its reason only to the log; no box is
// shown.
TEST_F(ScriptV1Test, SetupFailuresAreLoggedNotShown) {
    const std::string garbled = Write("g.tsp", "not a problem");
    // Pyramids that are no pyramid of the nine-city problem: one whose layer-1 cell names an
    // empty base cell of another parent in place of city 1's, and one of a ten-city problem.
    const std::vector<std::pair<int, int>> nine = {{1, 1}, {7, 1}, {13, 1}, {1, 7}, {7, 7}, {13, 7}, {1, 13}, {7, 13}, {13, 13}};
    const std::string problem = WriteProblem("nine.tsp", nine, 16);
    // Builds a full pyramid with the same settings as in the script. With moveMember, it finds the
    // base cluster c that holds only city 1 and the first empty base cluster e under a different
    // parent, then swaps c for e in the member list of c's layer-1 parent, so no path from the top
    // reaches city 1.
    auto writePyramid = [&](const std::string& name, std::vector<City> cities, bool moveMember) {
        QuadPyramid q;
        q.BuildPyramid(16, 16, cities, {}, QuadPyramid::kFullPyramid, 0.25, 0, 0, nullptr);
        if (moveMember) {
            const std::vector<Cluster>& base = q.m_layers.at(0).m_clusters;
            std::size_t c = 0, e = 0;
            while (base.at(c).m_cities != std::vector<std::int32_t>{1}) ++c;
            while (!base.at(e).m_cities.empty() || base.at(e).m_parent == base.at(c).m_parent) ++e;
            // The layer-1 cluster indexed by c's parent; its members are base cluster indices.
            std::vector<std::int32_t>& members = q.m_layers.at(1).m_clusters.at(static_cast<std::size_t>(base.at(c).m_parent)).m_members;
            *std::find(members.begin(), members.end(), static_cast<std::int32_t>(c)) = static_cast<std::int32_t>(e);
        }
        // Serialized the way "save quad pyramid" writes it, so only the content, not the format,
        // is wrong.
        CArchive ar;
        q.Serialize(ar);
        EXPECT_TRUE(WriteFileAtomically(dir.File(name), ar.Bytes()));
        return dir.File(name);
    };
    struct Case {
        const char* name;
        std::string script;
        std::string tail;  // the log after the begin line
    } cases[] = {
        {"build without a problem", "\nbuild quad pyramid\n", "Error in line 2. No TSP loaded.\r\n"},
        {"garbled problem", "load tsp\n" + garbled + "\n",
         "\r\n\tLoading TSP file from " + garbled + "\r\nError reading file in line 2\r\n"},
        {"garbled pyramid", "load quad pyramid\n" + garbled + "\n",
         "\r\n\tLoading Quad Pyramid from " + garbled + "\r\nError reading file in line 2\r\n"},
        {"pyramid skipping a city",
         "load tsp\n" + problem + "\nload quad pyramid\n" + writePyramid("moved.tqp", ToCities(nine), true) + "\n",
         "\r\n\tLoading TSP file from " + problem + "\r\n\tLoading complete\r\n\r\n\tLoading Quad Pyramid from " +
             dir.File("moved.tqp") + "\r\nError reading file in line 4\r\n"},
        {"pyramid of a larger problem",
         "load tsp\n" + problem + "\nload quad pyramid\n" + writePyramid("ten.tqp", ToCities(nine, {{15, 15}}), false) + "\n",
         "\r\n\tLoading TSP file from " + problem + "\r\n\tLoading complete\r\n\r\n\tLoading Quad Pyramid from " +
             dir.File("ten.tqp") + "\r\nError reading file in line 4\r\n"},
        {"unwritable pyramid", "save quad pyramid\n" + dir.File("no/such/q.tqp") + "\n",
         "\r\n\tSaving Quad Pyramid to " + dir.File("no/such/q.tqp") + "\r\nError writing file in line 2\r\n"},
        {"non-square import then build", "import tsp as tsplib\n" + Write("t.tsp",
                                                                             "NAME: t\nTYPE: TSP\nDIMENSION: 3\n"
                                                                             "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n"
                                                                             "1 0 0\n2 10 0\n3 0 10\nEOF\n") +
                                                 "\n300 200\nbuild quad pyramid\n",
         "\r\n\tImporting TSPLIB file from " + dir.File("t.tsp") +
             "\r\n\tImporting complete complete with translation <-0.000000, -0.000000> and scaling 27.272727.\r\n"
             "\r\n\tBuilding full quad pyramid using shifting.\r\nError in build, aborting.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        const std::string script = Write("f.script", c.script);
        // The log is removed so the tail holds only this case's run.
        fs::remove(script + ".log");
        EXPECT_FALSE(scriptv1::RunScriptV1(script, false));
        EXPECT_EQ(LogAfterBegin(script), c.tail);
        EXPECT_TRUE(ui.MessageTexts().empty());
    }
}

TEST_F(ScriptV1Test, AbortEndsTheRunAsAborted) {
    const std::string problem = WriteProblem("p.tsp", {{10, 10}, {100, 100}, {300, 50}});
    const std::string script = Write("a.script", "load tsp\n" + problem + "\nbuild quad pyramid\n");
    // The flag is set before the run: the load still completes and is logged, and the run stops
    // before the build with "Scripting aborted".
    g_bAbortRequested = true;
    EXPECT_FALSE(scriptv1::RunScriptV1(script, false));
    EXPECT_EQ(LogAfterBegin(script),
              "\r\n\tLoading TSP file from " + problem + "\r\n\tLoading complete\r\nScripting aborted\r\n");

    // In the check pass too.
    EXPECT_FALSE(scriptv1::RunScriptV1(script, true));
    EXPECT_NE(Read(script + ".log").rfind("Scripting aborted\r\nScripting aborted\r\n"), std::string::npos);
}

}  // namespace

namespace {

// The experiments on a small problem, their rows assembled here from the pyramid's own search.
class ScriptV1ExperimentTest : public ScriptV1Test {
protected:
    // A five-city problem on a 32 by 32 map, plus two closed tours starting and ending at city 0:
    // the subject in id order, and the optimal in another order.
    ScriptV1ExperimentTest() {
        problem = WriteProblem("p.tsp", cities, 32);
        subject = WriteTour("subject.tor", {0, 1, 2, 3, 4, 0});
        optimal = WriteTour("optimal.tor", {0, 2, 3, 4, 1, 0});
    }
    // One test replaces the orientation service, so it is restored here for later tests.
    ~ScriptV1ExperimentTest() override { scriptv1::PolygonIsClockwiseService() = PolygonIsClockwise; }

    // Points come from the fixture cities with their ids, and the length is computed before
    // serializing so the file carries it.
    std::string WriteTour(const std::string& name, const std::vector<int>& order) {
        Tour t;
        for (int id : order) t.AddPoint({cities[id].first, cities[id].second}, id);
        t.ComputeLength();
        CArchive ar;
        t.Serialize(ar);
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFileAtomically(path, ar.Bytes()));
        return path;
    }
    // Reads a tour back through a CArchive built from the file bytes, the reverse of WriteTour.
    Tour Load(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(path, &bytes));
        Tour t;
        CArchive ar(bytes);
        t.Serialize(ar);
        return t;
    }
    // The problem's document with the pyramid built as the script builds it.
    std::unique_ptr<CTSPDoc> Built(int flags = 4, int x = 0, int y = 0) {
        auto doc = std::make_unique<CTSPDoc>();
        doc->m_nMapWidth = doc->m_nMapHeight = 32;
        for (auto [cx, cy] : cities) doc->m_cities.emplace_back(cx, cy);
        doc->m_quadPyramid.BuildPyramid(32, 32, doc->m_cities, doc->m_obstacles, flags, 0.25, x, y, nullptr);
        return doc;
    }
    // Asymmetric searches pass (1, k, 0) and symmetric ones (0, k, k), and the last tour found is
    // taken as the model's.
    static Tour Model(CTSPDoc& doc, bool symmetric, int k, int start, bool clockwise) {
        std::vector<Tour> tours;
        doc.m_quadPyramid.FindTour(tours, doc.m_cities, symmetric ? 0 : 1, k, symmetric ? k : 0, start, clockwise, nullptr);
        return tours.back();
    }
    // Percentage error against the optimal length; for example, 99 against 90 gives 10.
    static double Err(double length, double opt) { return std::fabs(length - opt) / opt * 100.0; }
    std::string Table() { return Read(dir.File("s.script.txt")); }
    std::string Script(const std::string& body) { return Write("s.script", body); }

    const std::vector<std::pair<int, int>> cities = {{1, 1}, {10, 10}, {30, 5}, {20, 25}, {5, 28}};
    std::string problem, subject, optimal;
};

// For K = 1 the whole table text is fixed. The fit header is printed before "start randomly" and
// reads "Start same", while the solve header printed after it reads "Start random".
TEST_F(ScriptV1ExperimentTest, HeadersLineUpWithTheirRows) {
    EXPECT_TRUE(scriptv1::RunScriptV1(Script("set k max\n1\nprint fit header\nstart randomly\nprint solve header\n"
                                             "print compare header\n"),
                                      false));
    EXPECT_EQ(Table(),
              "Start same\tError\t\t\t\tSimilarity\r\n\tAsymmetric\t\tSymmetric\t\tAsymmetric\t\tSymmetric\r\n"
              "Subject\t0\t1\t0\t1\t0\t1\t0\t1\r\n"
              "Start random\tError\t\t\t\t\tSimilarity to subject\t\t\t\tTranslation x\ty\r\n"
              "\t\tAsymmetric\t\tSymmetric\t\tAsymmetric\t\tSymmetric\r\n"
              "Subject\tSbj Err\t0\t1\t0\t1\t0\t1\t0\t1\r\n"
              "Tour 1\tTour 2\tSimilarity\r\n");
    // For K = 2 and 3 the headers' columns fall where the rows put their values.
    for (int K : {2, 3}) {
        SCOPED_TRACE(K);
        fs::remove(dir.File("s.script.txt"));
        EXPECT_TRUE(scriptv1::RunScriptV1(Script(StrPrintf("set k max\n%d\nprint fit header\nprint solve header\n", K)), false));
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadTextLines(dir.File("s.script.txt"), &lines));
        ASSERT_EQ(lines.size(), 6u);
        // Counts the tabs before the first occurrence of word, giving the word's 0-based column.
        auto column = [](const std::string& line, const std::string& word) {
            return static_cast<int>(std::count(line.begin(), line.begin() + line.find(word), '\t'));
        };
        // With K = 1, as in the exact table above, these come to 5, 3, 8, 6, 10 and 9 tabs,
        // matching each formula.
        EXPECT_EQ(column(lines[0], "Similarity"), 2 * K + 3);
        EXPECT_EQ(column(lines[1], "Symmetric"), K + 2);
        EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '\t'), 4 * K + 4);
        EXPECT_EQ(column(lines[3], "Similarity to subject"), 2 * K + 4);
        EXPECT_EQ(column(lines[3], "Translation x"), 4 * K + 6);
        EXPECT_EQ(std::count(lines[5].begin(), lines[5].end(), '\t'), 4 * K + 5);
    }
}

TEST_F(ScriptV1ExperimentTest, FitSolveAndCompareRows) {
    // Runs the fit, solve and compare commands, first through the check pass and then for real.
    const std::string script = Script("set k max\n2\nload tsp\n" + problem + "\nbuild quad pyramid\nfit model\n" + subject +
                                      "\n" + optimal + "\nsolve quad pyramid\n" + subject + "\n" + optimal +
                                      "\ncompare tours\n" + subject + "\n" + subject + "\n");
    EXPECT_TRUE(scriptv1::RunScriptV1(script, true));
    EXPECT_TRUE(scriptv1::RunScriptV1(script, false)) << Read(script + ".log");

    // The expected rows are rebuilt from the subject, the optimal tour and a pyramid built the
    // same way, searched from city 0 in the subject's orientation.
    const Tour s = Load(subject), o = Load(optimal);
    auto doc = Built();
    const bool cw = scriptv1::PolygonIsClockwiseService()(s);
    const double es = Err(s.length, o.length);
    std::string fit = subject + "\t", solve = StrPrintf("%s\t%0.3f\t", subject.c_str(), es), sims;
    for (bool symmetric : {false, true})
        for (int k = 0; k <= 2; ++k) {
            const Tour m = Model(*doc, symmetric, k, 0, cw);
            // Fit cells are the model's error minus the subject's own error es; solve cells are
            // the plain errors.
            fit += StrPrintf("%0.3f\t", Err(m.length, o.length) - es);
            solve += StrPrintf("%0.3f\t", Err(m.length, o.length));
            sims += StrPrintf("%0.2f\t", TourSimilarity(m, s));
        }
    // The fit errors and similarities share one row, the solve row follows, and comparing the
    // subject with itself gives 1.00.
    EXPECT_EQ(Table(), fit + sims + "\r\n" + solve + "\r\n" + subject + "\t" + subject + "\t1.00\r\n");
    EXPECT_NE(Read(script + ".log").find(StrPrintf("\tLoading complete. Starting model fitting using start city 0 and "
                                                   "orientation %s\r\n",
                                                   cw ? "cw" : "ccw")),
              std::string::npos);
}

TEST_F(ScriptV1ExperimentTest, GivenLengthRowOnAProblemArchive) {
    // Solves the problem against a stated optimal length of 90 instead of an optimal tour.
    const std::string script =
        Script("set k max\n2\nload tsp\n" + problem + "\nbuild quad pyramid\nsolve quad pyramid given optimal tour length\n90\n");
    EXPECT_TRUE(scriptv1::RunScriptV1(script, false)) << Read(script + ".log");
    std::vector<std::string> cells;
    const std::string row = Table();
    std::size_t b = 0;
    // Only tab-terminated cells are kept, so the text after the last tab, which is the line end,
    // is dropped.
    for (std::size_t e; (e = row.find('\t', b)) != std::string::npos; b = e + 1) cells.push_back(row.substr(b, e - b));
    // cities, empty, build time, empty; 3 errors, empty, 3 times, empty, empty; 3 errors, empty, 3 times.
    ASSERT_EQ(cells.size(), 20u) << row;
    EXPECT_EQ(cells[0], "5");
    auto doc = Built();
    for (int k = 0; k <= 2; ++k) {
        // Given-length solves use start -1 and clockwise orientation; asymmetric errors sit in
        // cells 4 to 6 and symmetric ones in 13 to 15.
        EXPECT_EQ(cells[4 + k], StrPrintf("%0.3f", Err(Model(*doc, false, k, -1, true).length, 90.0)));
        EXPECT_EQ(cells[13 + k], StrPrintf("%0.3f", Err(Model(*doc, true, k, -1, true).length, 90.0)));
    }
}

// Three solves in each of two runs give six random starts, each in 1 to 4 and never 0, the
// subject's first city.
TEST_F(ScriptV1ExperimentTest, RandomStartIsNeverTheSubjectsCity) {
    const std::string script = Script("set k max\n1\nstart randomly\nload tsp\n" + problem + "\nbuild quad pyramid\n" +
                                      "solve quad pyramid\n" + subject + "\n" + optimal + "\n" + "solve quad pyramid\n" +
                                      subject + "\n" + optimal + "\n" + "solve quad pyramid\n" + subject + "\n" + optimal +
                                      "\n");
    for (bool twister : {true, false}) {
        // Both generators are used; the global is set back to true afterwards. The log appends
        // across the two runs.
        g_bUseMersenneTwister = twister;
        EXPECT_TRUE(scriptv1::RunScriptV1(script, false));
    }
    g_bUseMersenneTwister = true;
    const std::string log = Read(script + ".log");
    int starts = 0;
    for (std::size_t at = log.find("\tUsing random start city: "); at != std::string::npos;
         at = log.find("\tUsing random start city: ", at + 1)) {
        const int city = std::atoi(log.c_str() + at + std::string("\tUsing random start city: ").size());
        EXPECT_GT(city, 0);
        EXPECT_LT(city, 5);
        ++starts;
    }
    EXPECT_EQ(starts, 6);
}

// Repeats the script's search. Each translation in -4 to 4 on both axes is scored as the sum over
// j = 0..2 of (2 - j / 2) times the symmetric error, weights 2, 1.5 and 1; for example, errors 3,
// 2, 1 score 10. Builds that throw are skipped, and a score of 0 ends the search.
TEST_F(ScriptV1ExperimentTest, BestTranslationMatchesADirectSearch) {
    const std::string script = Script("set k max\n2\nload tsp\n" + problem + "\nbuild and solve best translation\n" +
                                      subject + "\n" + optimal + "\n");
    ProgressSink bar;
    bar.SetRange(0, 100000);
    bar.SetStep(1);
    g_pProgressCtrl = &bar;
    EXPECT_TRUE(scriptv1::RunScriptV1(script, false)) << Read(script + ".log");
    // The script leaves the global bar pointer as it found it.
    EXPECT_EQ(g_pProgressCtrl.load(), &bar);

    const Tour s = Load(subject), o = Load(optimal);
    const bool cw = scriptv1::PolygonIsClockwiseService()(s);
    // R = 32 / 8 = 4, s = max(1, 4 / 8) = 1.
    double best = DBL_MAX;
    int bx = 0, by = 0;
    for (int x = -4; x <= 4 && best != 0.0; ++x)
        for (int y = -4; y <= 4 && best != 0.0; ++y) {
            std::unique_ptr<CTSPDoc> doc;
            try {
                doc = Built(4 | 8, x, y);
            } catch (...) {
                continue;
            }
            double score = 0.0;
            for (int j = 0; j <= 2; ++j) score += (2.0 - j / 2.0) * Err(Model(*doc, true, j, 0, cw).length, o.length);
            // Strict < keeps the first best in x-then-y order when scores tie.
            if (score < best) {
                best = score;
                bx = x;
                by = y;
            }
        }
    const std::string row = Table();
    EXPECT_NE(row.find(StrPrintf("\t%d\t%d\r\n", bx, by)), std::string::npos) << row;
}

// A first translation scoring 0 ends the search at (-R, -R), R = map width / 8; an optimal
// tour equal to the model's own tour at every k gives that. Below a width of 8, R = 0 and
// (0, 0) is the only translation there is.
TEST_F(ScriptV1ExperimentTest, PerfectFirstTranslationStopsTheSearch) {
    struct Case {
        int mapSize;
        std::pair<int, int> a, b;
        const char* rowEnd;
    } cases[] = {{32, {3, 3}, {20, 20}, "\t-4\t-4\r\n"},
                 {8, {2, 2}, {5, 5}, "\t-1\t-1\r\n"},
                 {4, {1, 1}, {2, 2}, "\t0\t0\r\n"}};
    // Each map size gets its own two-city problem and tour, named by the size.
    for (const Case& c : cases) {
        // Two cities: every search finds the one tour there is.
        const std::string name = StrPrintf("two%d", c.mapSize);
        const std::string two = WriteProblem(name + ".tsp", {c.a, c.b}, c.mapSize);
        Tour t;
        // A closed tour a, b, a, the only tour two cities have.
        t.AddPoint({c.a.first, c.a.second}, 0);
        t.AddPoint({c.b.first, c.b.second}, 1);
        t.AddPoint({c.a.first, c.a.second}, 0);
        t.ComputeLength();
        CArchive ar;
        t.Serialize(ar);
        const std::string tour = dir.File(name + ".tor");
        ASSERT_TRUE(WriteFileAtomically(tour, ar.Bytes()));
        const std::string script = Script("set k max\n1\nload tsp\n" + two + "\nbuild and solve best translation\n" +
                                          tour + "\n" + tour + "\n");
        EXPECT_TRUE(scriptv1::RunScriptV1(script, false)) << c.mapSize << Read(script + ".log");
        const std::string table = Table();
        // Starting the reverse search 3 from the end skips the row's own "\r\n", so this finds the
        // newline ending the previous row.
        const std::string lastRow = table.substr(table.rfind('\n', table.size() - 3) + 1);
        EXPECT_EQ(lastRow.substr(lastRow.size() - std::string(c.rowEnd).size()), c.rowEnd)
            << c.mapSize << " " << table;
    }
}

TEST_F(ScriptV1ExperimentTest, FailuresAndAbortWriteNoRow) {
    // An empty tour, for the no-vertices case.
    const std::string empty = WriteTour("empty.tor", {});
    // A one-city problem and a one-vertex tour, so a random start has no city other than the
    // subject's to pick.
    const std::string one = WriteProblem("one.tsp", {{3, 3}}, 32);
    const std::string oneTour = dir.File("one.tor");
    {
        Tour t;
        t.AddPoint({3, 3}, 0);
        CArchive ar;
        t.Serialize(ar);
        ASSERT_TRUE(WriteFileAtomically(oneTour, ar.Bytes()));
    }
    // A subject starting at a city the problem lacks: no cluster holds the start.
    const std::string stranger = dir.File("stranger.tor");
    {
        Tour t;
        // The first and last vertex carry id 99 at city 0's position, a city the problem lacks.
        for (int id : {99, 1, 2, 3, 4, 99}) t.AddPoint({cities[id == 99 ? 0 : id].first, cities[id == 99 ? 0 : id].second}, id);
        t.ComputeLength();
        CArchive ar;
        t.Serialize(ar);
        ASSERT_TRUE(WriteFileAtomically(stranger, ar.Bytes()));
    }
    struct Case {
        const char* name;
        std::string body;
        std::string logEnd;
    } cases[] = {
        {"fit from a start no cluster holds",
         "load tsp\n" + problem + "\nbuild quad pyramid\nfit model\n" + stranger + "\n" + optimal + "\n",
         "Error solving with quad pyramid: asymmetric k=0\r\n"},
        {"solve from a start no cluster holds",
         "load tsp\n" + problem + "\nbuild quad pyramid\nsolve quad pyramid\n" + stranger + "\n" + optimal + "\n",
         "Error solving with quad pyramid: asymmetric k=0\r\n"},
        {"no cities", "fit model\n" + subject + "\n" + optimal + "\n",
         "Error solving with quad pyramid: no cities in line 3.\r\n"},
        {"no pyramid", "load tsp\n" + problem + "\nsolve quad pyramid\n" + subject + "\n" + optimal + "\n",
         "Error solving with quad pyramid: no pyramid in line 5.\r\n"},
        {"subject without vertices", "load tsp\n" + problem + "\nbuild quad pyramid\nfit model\n" + empty + "\n" + optimal + "\n",
         "Error: subject tour has no vertices in line 5\r\n"},
        {"no other start city", "start randomly\nload tsp\n" + one + "\nbuild and solve best translation\n" + oneTour + "\n" +
                                    optimal + "\n",
         "Error: no other start city in line 6\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.File("s.script.log"));
        const std::string script = Script(c.body);
        EXPECT_FALSE(scriptv1::RunScriptV1(script, false));
        const std::string log = Read(script + ".log");
        // Compares the log's end with the expected text; min keeps substr in range if the log is
        // shorter.
        EXPECT_EQ(log.substr(log.size() - std::min(log.size(), c.logEnd.size())), c.logEnd);
        EXPECT_FALSE(fs::exists(dir.File("s.script.txt")));
    }

    // An abort during the experiment: no row, "Scripting aborted", false.
    fs::remove(dir.File("s.script.log"));
    const std::string script =
        Script("load tsp\n" + problem + "\nbuild quad pyramid\nfit model\n" + subject + "\n" + optimal + "\n");
    // Setting the abort flag when the orientation is computed places the abort after the setup
    // commands and just before the searches.
    scriptv1::PolygonIsClockwiseService() = [](const Tour&) {
        g_bAbortRequested = true;  // pressed just before the searches start
        return true;
    };
    EXPECT_FALSE(scriptv1::RunScriptV1(script, false));
    EXPECT_FALSE(fs::exists(dir.File("s.script.txt")));
    const std::string log = Read(script + ".log");
    // 19 is the length of "Scripting aborted\r\n".
    EXPECT_EQ(log.substr(log.size() - 19), "Scripting aborted\r\n");
}

}  // namespace
