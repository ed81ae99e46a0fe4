/*
 * Tests the background ScriptV2 runner. Each test writes a script into a temporary folder, starts
 * it with StartScriptV2Run and polls ScriptV2RunnerIdle until the worker stops. It then checks the
 * boxes and progress dialog recorded by the scripted UI, along with the global g_scriptRunner
 * state and the g_bAbortRequested flag. ActingUi lets a test act from inside a message box, which
 * is how aborts and second starts are injected while a run is still going. The last two tests
 * drive a ScriptInterpreter directly, without the runner, to check the progress statements.
 */
#include "scripting/script_v2/script_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "tests/scripting/script_fixture.h"

using namespace TSPScript;

namespace {

// A recording port that calls back on a chosen message text, as a user acting while a box shows.
class ActingUi : public ScriptedUi {
public:
    // Compared by exact equality with the shown text, so only that one message fires the action.
    std::string trigger;
    std::function<void()> action;
    // The action runs before the base class records the box, so the triggering text still appears
    // in MessageTexts; with no action set this is a plain recording port.
    int ShowMessage(const std::string& text, unsigned type) override {
        if (text == trigger && action) action();
        return ScriptedUi::ShowMessage(text, type);
    }
};

class RunnerTest : public ::testing::Test {
protected:
    // g_bAbortRequested is global and outlives a test (AbortFlagRules leaves it set), so each test
    // starts with it cleared.
    void SetUp() override { g_bAbortRequested = false; }
    void TearDown() override {
        // The worker must be idle before FinishScriptV2Run, so the next test finds the global
        // runner released; the flag is cleared again for the same reason as in SetUp.
        WaitIdle();
        FinishScriptV2Run();
        g_bAbortRequested = false;
    }
    // Every call overwrites the same run.tsps, so a later Write in a test replaces the earlier
    // script.
    std::string Write(const std::string& text) {
        std::string path = dir.File("run.tsps");
        std::ofstream(path) << text;
        return path;
    }
    // Polls every 5 ms for at most 20 seconds, then asserts the runner really went idle.
    void WaitIdle() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ScriptV2RunnerIdle() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(ScriptV2RunnerIdle());
    }
    TempDir dir;
    ActingUi ui;
};

// A script with no output of its own yields exactly one box: the completion text with the elapsed
// time to six decimals.
TEST_F(RunnerTest, SuccessfulRun) {
    std::string path = Write("dim $a as int\nset $a = 2\n");
    ASSERT_TRUE(StartScriptV2Run(path, dir.Path().string()));
    WaitIdle();
    std::vector<std::string> msgs = ui.MessageTexts();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_TRUE(std::regex_match(msgs[0], std::regex("Script complete without any errors! \\[[0-9]+\\.[0-9]{6} seconds\\]")))
        << msgs[0];
    EXPECT_EQ(ui.OwnDialogTexts(), std::vector<std::string>{"Running ScriptV2: " + path});
    EXPECT_TRUE(ui.LastOwnDialog()->IsHidden());
    // The first bar state recorded is the dialog's setup: range 0 to 100, step 1, position 0.
    RecordingProgressDialog::BarState first = ui.LastOwnDialog()->BarStates().front();
    EXPECT_EQ(first.lower, 0);
    EXPECT_EQ(first.upper, 100);
    EXPECT_EQ(first.step, 1);
    EXPECT_EQ(first.pos, 0);
    // After the run the global runner is back to idle, with no path and no dialog, and no abort
    // was raised.
    EXPECT_EQ(g_scriptRunner.m_nRunState.load(), ScriptRunner::kIdle);
    EXPECT_EQ(g_scriptRunner.m_strScriptPath, "");
    EXPECT_EQ(g_scriptRunner.m_pProgressDlg, nullptr);
    EXPECT_FALSE(g_bAbortRequested.load());
}

TEST_F(RunnerTest, FileThatDoesNotLoad) {
    // An empty file counts as a failed load, so the only box is the read error naming the path,
    // and the dialog is still hidden.
    std::string path = Write("");
    ASSERT_TRUE(StartScriptV2Run(path, dir.Path().string()));
    WaitIdle();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Error reading script file: " + path});
    EXPECT_TRUE(ui.LastOwnDialog()->IsHidden());
}

TEST_F(RunnerTest, FailingLine) {
    std::string path = Write("dim $a as nothing\n");
    ASSERT_TRUE(StartScriptV2Run(path, dir.Path().string()));
    WaitIdle();
    std::vector<std::string> msgs = ui.MessageTexts();
    ASSERT_EQ(msgs.size(), 3u);
    // rfind(text, 0) == 0 is a starts-with test, so the rest of the report is left unchecked.
    EXPECT_EQ(msgs[0].rfind("Script Error: invalid type\n", 0), 0u);
    EXPECT_EQ(msgs[1], "Debug - Vars:\n");
    EXPECT_EQ(msgs[2], "Error in script!");
}

TEST_F(RunnerTest, AbortDuringTheLastLineAndDuringAnEarlierOne) {
    ui.trigger = "Script: last";
    // Aborts through the run's own progress dialog, as the user would.
    ui.action = [&] { ui.LastOwnDialog()->Abort(); };
    ASSERT_TRUE(StartScriptV2Run(Write("msgbox \"last\"\n"), dir.Path().string()));
    WaitIdle();
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Script: last", "Script aborted by user!"}));
    // This run's own Abort is cleared after the run.
    EXPECT_FALSE(g_bAbortRequested.load());

    // Finishing the first run and clearing its boxes lets the second run start on a released
    // runner and count only its own boxes.
    FinishScriptV2Run();
    ui.Clear();
    std::string path = Write("msgbox \"last\"\ndim $a as int\n");
    ASSERT_TRUE(StartScriptV2Run(path, dir.Path().string()));
    WaitIdle();
    std::vector<std::string> msgs = ui.MessageTexts();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[1], "Script Error: User aborted!\nScript File: " + path +
                           "\nScript Line: 2\nProgram File: TSPScript\nProgram Line: 192");
    EXPECT_EQ(msgs[3], "Script aborted by user!");
}

TEST_F(RunnerTest, AbortFlagRules) {
    // A flag left by an earlier command is cleared as the run starts.
    g_bAbortRequested = true;
    // Another job's Abort while the run goes on survives the run's end.
    ui.trigger = "Script: pause";
    // Sets the global flag directly rather than through the run's dialog, standing for an abort
    // from another job.
    ui.action = [] { g_bAbortRequested = true; };
    ASSERT_TRUE(StartScriptV2Run(Write("msgbox \"pause\"\n"), dir.Path().string()));
    WaitIdle();
    ASSERT_EQ(ui.MessageTexts().size(), 2u);
    // The run still reports completion, and the externally raised flag is left set afterwards.
    EXPECT_EQ(ui.MessageTexts()[1].rfind("Script complete", 0), 0u);
    EXPECT_TRUE(g_bAbortRequested.load());
    // A normal end raises nothing.
    FinishScriptV2Run();
    // With the flag cleared and the action removed, this run sees no abort at all.
    g_bAbortRequested = false;
    ui.action = nullptr;
    ASSERT_TRUE(StartScriptV2Run(Write("msgbox \"pause\"\n"), dir.Path().string()));
    WaitIdle();
    EXPECT_FALSE(g_bAbortRequested.load());
}

// While the first run's box shows, a second start and a direct RunScript are both refused, and
// only one dialog is ever created.
TEST_F(RunnerTest, SecondRunRefused) {
    ui.trigger = "Script: pause";
    // Atomic because it is written inside the box callback and read by the test only after
    // WaitIdle.
    std::atomic<bool> refused{false};
    ui.action = [&] {
        // && short-circuits, so RunScript is tried only once StartScriptV2Run has already refused.
        refused = !StartScriptV2Run(dir.File("other.tsps"), dir.Path().string()) && !g_scriptRunner.RunScript();
    };
    ASSERT_TRUE(StartScriptV2Run(Write("msgbox \"pause\"\n"), dir.Path().string()));
    WaitIdle();
    EXPECT_TRUE(refused.load());
    EXPECT_EQ(ui.OwnDialogTexts().size(), 1u);
}

// The run's folder, not the current one, holds the relative names of the script and of the
// scripts it calls.
TEST_F(RunnerTest, RunFolderHandedToNestedCalls) {
    // The current directory is moved to this empty subfolder, so relative names resolve correctly
    // only if they go through the run folder passed to StartScriptV2Run.
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    std::ofstream(dir.File("sub.tsps")) << "extern $f\nfile_open $f \"out.xml\"\nxml_write $f \"a\" 1\n";
    // The main script declares a file variable and hands it to sub.tsps as $f, which opens the
    // relative out.xml on it.
    std::string path = Write("dim $g as file\ncall \"sub.tsps\"\nparam $f is $g\nendcall\n");
    std::error_code ec;
    // The error_code overload keeps a failed lookup from throwing; in that case the directory is
    // later reset to the temp folder instead.
    std::filesystem::path old = std::filesystem::current_path(ec);
    std::filesystem::current_path(dir.Path() / "elsewhere");
    ASSERT_TRUE(StartScriptV2Run(path, dir.Path().string()));
    WaitIdle();
    // Restored before any ASSERT, so a failing assertion cannot leave later tests in the
    // subfolder.
    std::filesystem::current_path(ec ? std::filesystem::temp_directory_path() : old);
    ASSERT_EQ(ui.MessageTexts().size(), 1u);
    EXPECT_EQ(ui.MessageTexts()[0].rfind("Script complete", 0), 0u);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(dir.File("out.xml"), &bytes));
    EXPECT_EQ(bytes, "<a>1</a>\r\n");
    // Nothing was written relative to the current directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "elsewhere"));
}

// RequestAbort leaves a finished runner finished. ResetRunner clears a non-running runner to idle
// with no path, but leaves a running runner's path alone. An abort while running moves to
// kAbortRequested, after which RunScript refuses to start.
TEST(ScriptRunner, StateChanges) {
    ScriptRunner r;
    r.m_nRunState = ScriptRunner::kFinished;
    r.RequestAbort();
    EXPECT_EQ(r.m_nRunState.load(), ScriptRunner::kFinished);
    r.m_strScriptPath = "x";
    r.ResetRunner();
    EXPECT_EQ(r.m_nRunState.load(), ScriptRunner::kIdle);
    EXPECT_EQ(r.m_strScriptPath, "");
    r.m_nRunState = ScriptRunner::kRunning;
    r.m_strScriptPath = "y";
    r.ResetRunner();
    EXPECT_EQ(r.m_strScriptPath, "y");
    r.RequestAbort();
    EXPECT_EQ(r.m_nRunState.load(), ScriptRunner::kAbortRequested);
    EXPECT_FALSE(r.RunScript());
}

// Headless: no dialog, so the progress statements change nothing; with one, each shows.
TEST_F(ScriptTest, ProgressStatements) {
    // Headless: with no dialog, every progress statement is a no-op and the run succeeds.
    ASSERT_TRUE(Run("prg_set_major_range 3\nprg_inc_major\nprg_inc_minor\n"));
    RecordingProgressDialog dialog("Running ScriptV2: x");
    std::string script =
        "prg_inc_minor\nprg_set_major_range 3\nprg_inc_major\nprg_inc_major\nprg_inc_major\nprg_inc_major\n"
        "prg_set_minor_range 2\nprg_inc_minor\nprg_inc_minor\nprg_inc_minor\nprg_inc_minor\nprg_reset_minor\n"
        "prg_inc_minor\nprg_reset_major\n";
    // The bar gets the same 0 to 100, step 1 setup as the runner's dialog before the interpreter
    // takes it.
    dialog.Progress().SetRange(0, 100);
    dialog.Progress().SetStep(1);
    std::string path = Write("p.tsps", script);
    // Built directly rather than through Run, so the interpreter drives this prepared dialog and
    // its bar.
    interp = std::make_unique<ScriptInterpreter>(&dialog, &dialog.Progress());
    ASSERT_TRUE(interp->LoadScriptFile(path));
    ASSERT_TRUE(interp->RunLines(nullptr));
    // Each prg_inc_major shows count / major range, and the count is not capped at the range (4 /
    // 3). prg_set_major_range and prg_reset_major both show 0 / 3.
    EXPECT_EQ(dialog.StatusTexts(),
              (std::vector<std::string>{"Running ScriptV2: x", "0 / 3 complete", "1 / 3 complete", "2 / 3 complete",
                                        "3 / 3 complete", "4 / 3 complete", "0 / 3 complete"}));
    std::vector<int> positions;
    for (const auto& b : dialog.BarStates()) positions.push_back(b.pos);
    // Step past the top wraps to 0.
    EXPECT_EQ(positions, (std::vector<int>{1, 0, 0, 0, 0, 0, 1, 2, 0, 1, 0, 1, 0}));
    // The sixth state is the one recorded by prg_set_minor_range 2: the top becomes 2 and the step
    // stays 1.
    EXPECT_EQ(dialog.BarStates()[5].upper, 2);
    EXPECT_EQ(dialog.BarStates()[5].step, 1);
}

TEST_F(ScriptTest, ProgressStatementErrors) {
    RecordingProgressDialog dialog("d");
    struct Case {
        std::string line;
        int programLine;
    } cases[] = {{"prg_set_major_range \"3\"", 2090}, {"prg_set_minor_range $q", 2108}};
    for (const Case& c : cases) {
        ui.Clear();
        EXPECT_FALSE(Run(c.line + "\n", &dialog));
        ASSERT_EQ(ui.MessageTexts().size(), 2u);
        EXPECT_EQ(ui.MessageTexts()[0], Report("invalid parameters", 1, c.programLine));
    }
    struct Direct {
        // Handler pointer called with a hand-built argument vector, bypassing line parsing.
        bool (ScriptInterpreter::*handler)(const std::vector<std::string>&);
        std::vector<std::string> groups;
        int programLine;
    } direct[] = {
        {&ScriptInterpreter::CmdPrgSetMajorRange, {}, 2086}, {&ScriptInterpreter::CmdPrgSetMinorRange, {"1", "2"}, 2104},
        {&ScriptInterpreter::CmdPrgIncMajor, {"1"}, 2120},   {&ScriptInterpreter::CmdPrgIncMinor, {"1"}, 2133},
        {&ScriptInterpreter::CmdPrgResetMajor, {"1"}, 2142}, {&ScriptInterpreter::CmdPrgResetMinor, {"1"}, 2155},
    };
    for (const Direct& d : direct) {
        ui.Clear();
        interp->m_nCurrentLine = 0;
        // Each handler gets an argument count it does not accept (none for the major range, two
        // for the minor range, one where none is taken) and must fail with invalid parameters.
        EXPECT_FALSE((interp.get()->*d.handler)(d.groups));
        ASSERT_FALSE(ui.MessageTexts().empty());
        EXPECT_EQ(ui.MessageTexts()[0], Report("invalid parameters", 1, d.programLine));
    }
}

}  // namespace
