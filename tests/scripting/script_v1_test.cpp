// The line script: its check pass, settings and setup commands, logs and the end of a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "scripting/script_v1/script_v1.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ScriptV1Test : public ::testing::Test {
protected:
    ScriptV1Test() { g_bAbortRequested = false; }
    ~ScriptV1Test() override {
        g_bAbortRequested = false;
        g_pProgressCtrl = nullptr;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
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
    static std::string Read(const std::string& path) {
        std::string text;
        return ReadWholeFile(path, &text) ? text : "<missing>";
    }
    // The log without its begin line, whose seed is the clock's.
    static std::string LogAfterBegin(const std::string& script) {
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
    const std::string script = Write("s.script",
                                     "# settings\r\nSET K MAX\r\n7 and more\r\nOverlap Fraction\r\n0\r\noverlap fraction\r\n1\r\n"
                                     "start randomly\r\noverlap share\r\nbuild quad pyramid\r\nload tsp\r\n" +
                                         problem + "\r\nimport tsp as tsplib\r\n" + problem + "\r\n300 200\r\n");
    EXPECT_TRUE(scriptv1::RunScriptV1(script, true));
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_FALSE(fs::exists(script + ".log"));
}

TEST_F(ScriptV1Test, MissingScriptFile) {
    EXPECT_FALSE(scriptv1::RunScriptV1(dir.File("none.script"), false));
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Problem opening script file"}));
}

TEST_F(ScriptV1Test, EmptyAndCommentOnlyScriptsCompleteAndRunsAppend) {
    for (const char* text : {"", "# only\n#comments\n"}) {
        SCOPED_TRACE(text);
        const std::string script = Write("e.script", text);
        fs::remove(script + ".log");
        EXPECT_TRUE(scriptv1::RunScriptV1(script, false));
        EXPECT_EQ(LogAfterBegin(script), "Script " + script + " completed successfully\r\n");
    }
    const std::string script = dir.File("e.script");
    EXPECT_TRUE(scriptv1::RunScriptV1(script, false));
    const std::string log = Read(script + ".log");
    auto count = [&log](const std::string& what) {
        int n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Begin script execution"), 2);
    EXPECT_EQ(count(" completed successfully\r\n"), 2);
    EXPECT_TRUE(log.find("Using MT random number generator.") != std::string::npos ||
                log.find("Using C random number generator.") != std::string::npos);
}

TEST_F(ScriptV1Test, SetupCommandsLogAndStepTheBar) {
    const std::string problem = WriteProblem("p.tsp", {{1, 1}, {10, 10}, {30, 5}, {20, 25}}, 32);
    const std::string pyramid = dir.File("q.tqp");
    const std::string script = Write("s.script", "print\nFirst row\tx\nload tsp\n" + problem +
                                                     "\nbuild quad pyramid\nsave quad pyramid\n" + pyramid +
                                                     "\nload quad pyramid\n" + pyramid + "\n");
    EXPECT_TRUE(scriptv1::RunScriptV1(script, false));
    EXPECT_EQ(Read(script + ".txt"), "First row\tx\r\n");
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
    ProgressSink bar;
    bar.SetRange(0, 100);
    bar.SetStep(1);
    bar.SetPos(0);
    g_pProgressCtrl = &bar;
    EXPECT_TRUE(scriptv1::RunScriptV1(steps, false));
    EXPECT_EQ(bar.GetPos(), 4);
}

TEST_F(ScriptV1Test, SetupFailuresAreLoggedNotShown) {
    const std::string garbled = Write("g.tsp", "not a problem");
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
        fs::remove(script + ".log");
        EXPECT_FALSE(scriptv1::RunScriptV1(script, false));
        EXPECT_EQ(LogAfterBegin(script), c.tail);
        EXPECT_TRUE(ui.MessageTexts().empty());
    }
}

TEST_F(ScriptV1Test, AbortEndsTheRunAsAborted) {
    const std::string problem = WriteProblem("p.tsp", {{10, 10}, {100, 100}, {300, 50}});
    const std::string script = Write("a.script", "load tsp\n" + problem + "\nbuild quad pyramid\n");
    g_bAbortRequested = true;
    EXPECT_FALSE(scriptv1::RunScriptV1(script, false));
    EXPECT_EQ(LogAfterBegin(script),
              "\r\n\tLoading TSP file from " + problem + "\r\n\tLoading complete\r\nScripting aborted\r\n");

    // In the check pass too.
    EXPECT_FALSE(scriptv1::RunScriptV1(script, true));
    EXPECT_NE(Read(script + ".log").rfind("Scripting aborted\r\nScripting aborted\r\n"), std::string::npos);
}

}  // namespace
