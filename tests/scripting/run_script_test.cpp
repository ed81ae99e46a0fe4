// "Run Script": the check of every chosen file, the worker job that runs them and its outcome.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/worker_job.h"
#include "scripting/script_v1/run_script_command.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Hands back at once, on the worker, as the application's queued call would on its thread.
class RecordingHandBack : public WorkerHandBack {
public:
    // Counts the hand-back and finishes the job directly on the worker thread that calls it.
    void PostWorkerDone(int jobId) override {
        ++handBacks;
        FinishWorkerJob(jobId);
    }
    // Atomic because the worker writes it and the test thread reads it after the join.
    std::atomic<int> handBacks{0};
};

class RunScriptTest : public ::testing::Test {
protected:
    // The current folder is saved because one test moves it; the flags are reset so a value left
    // by an earlier test does not carry over.
    RunScriptTest() : saved_(fs::current_path()) {
        g_bIdle = true;
        g_bBusy = false;
        g_bAbortRequested = false;
    }
    ~RunScriptTest() override {
        // Workers are joined first so no job is still running while the folder and flags are
        // restored.
        JoinWorkerThreads();
        fs::current_path(saved_);
        g_bIdle = true;
        g_bAbortRequested = false;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        // Binary mode keeps "\n" exactly as written in the script text.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    void Run() {
        // The factory hands back this fixture's recorder; the join makes the job's final state
        // visible to the assertions.
        scriptv1::OnRunScript([this]() -> WorkerHandBack* { return &handBack; });
        JoinWorkerThreads();
    }
    static std::string Read(const std::string& path) {
        std::string text;
        // The "<missing>" marker makes an absent file fail equality with a readable value.
        return ReadWholeFile(path, &text) ? text : "<missing>";
    }
    TempDir dir;
    ScriptedUi ui;
    RecordingHandBack handBack;

private:
    fs::path saved_;
};

TEST(ScriptV1FileList, SplitSkipsEmptyPieces) {
    // Pieces are separated by '|'; leading, trailing and doubled separators yield no empty
    // entries.
    EXPECT_EQ(scriptv1::SplitFileList("a.script|b.script|"), (std::vector<std::string>{"a.script", "b.script"}));
    EXPECT_EQ(scriptv1::SplitFileList("/x/one.script"), (std::vector<std::string>{"/x/one.script"}));
    EXPECT_EQ(scriptv1::SplitFileList("||a||"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(scriptv1::SplitFileList("").empty());
}

TEST_F(RunScriptTest, OneFileRunsAndReportsItsFullPath) {
    const std::string s = Write("one.script", "print\nrow\n");
    ui.QueueFiles({s});
    Run();
    // The deprecation notice comes first; with one file, the completion text names its full path.
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Keep in mind that this (ScriptV1) is depreicated.",
                                                           "Completed executing " + s}));
    EXPECT_EQ(ui.Messages().back().type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(ui.ProgressTexts(), (std::vector<std::string>{"Running Script."}));
    EXPECT_EQ(ui.ProgressDialogHides(), 1);
    // A print command writes the following line into the script's ".txt" file with a CRLF ending.
    EXPECT_EQ(Read(s + ".txt"), "row\r\n");
    EXPECT_EQ(handBack.handBacks.load(), 1);
    // After the hand-back the flags are back to idle, not busy, no abort, and no progress control
    // is held.
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bBusy.load());
    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
    EXPECT_FALSE(g_bAbortRequested.load());
    const FileDialogSpec spec = ui.FileDialogs().front();
    EXPECT_TRUE(spec.multiSelect);
    EXPECT_EQ(spec.defaultExtension, "script");
    EXPECT_EQ(spec.filter, "Script Files (*.script)|*.script|All Files (*.*)|*.*||");
}

// Every file is checked before any runs, so b's parse failure stops even a, which was already
// checked.
TEST_F(RunScriptTest, SecondFileFailingItsCheckRunsNothing) {
    const std::string a = Write("a.script", "print\nA\n");
    const std::string b = Write("b.script", "bad command\n");
    const std::string c = Write("c.script", "print\nC\n");
    ui.QueueFiles({a, b, c});
    Run();
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{"Keep in mind that this (ScriptV1) is depreicated.", "Unrecognized command in line 1\n",
                                        "Error parsing b.script, aborting"}));
    EXPECT_TRUE(ui.ProgressTexts().empty());
    EXPECT_FALSE(fs::exists(a + ".txt"));
    EXPECT_FALSE(fs::exists(a + ".log"));
}

TEST_F(RunScriptTest, FailureAtRunTimeStopsTheList) {
    const std::string a = Write("a.script", "print\nA\n");
    // The script passes the check but fails when run, since no problem is loaded; a has already
    // run and c never starts.
    const std::string b = Write("b.script", "build quad pyramid\n");  // no problem loaded
    const std::string c = Write("c.script", "print\nC\n");
    ui.QueueFiles({a, b, c});
    Run();
    EXPECT_EQ(ui.MessageTexts().back(), "Script execution error: b.script");
    EXPECT_EQ(ui.Messages().back().type, MB_OK);
    EXPECT_EQ(Read(a + ".txt"), "A\r\n");
    EXPECT_NE(Read(b + ".log").find("Error in line 1. No TSP loaded.\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(c + ".log"));
    EXPECT_TRUE(g_bIdle.load());
}

// The files are found in their folder though the current folder moves during the run.
TEST_F(RunScriptTest, FolderMovedMidRunStillFindsTheScripts) {
    fs::create_directories(dir.File("elsewhere"));
    const std::string a = Write("a.script", "print\nA\n");
    const std::string b = Write("b.script", "print\nB\n");
    ui.QueueFiles({a, b});
    // The check runs before the job; move the folder once the files are chosen.
    scriptv1::OnRunScript([this]() -> WorkerHandBack* {
        fs::current_path(dir.File("elsewhere"));
        return &handBack;
    });
    JoinWorkerThreads();
    // With several files, the completion text is the file names joined by '|' with a trailing '|'.
    EXPECT_EQ(ui.MessageTexts().back(), "Completed executing a.script|b.script|");
    EXPECT_EQ(Read(a + ".txt"), "A\r\n");
    EXPECT_EQ(Read(b + ".txt"), "B\r\n");
    // An empty "elsewhere" shows no output was written relative to the moved folder.
    EXPECT_TRUE(fs::is_empty(dir.File("elsewhere")));
}

TEST_F(RunScriptTest, StaleAbortDoesNotStopASoundScript) {
    const std::string a = Write("a.script", "print\nA\n");
    // An abort flag set before the command starts does not stop the run.
    g_bAbortRequested = true;
    ui.QueueFiles({a});
    Run();
    EXPECT_EQ(ui.MessageTexts().back(), "Completed executing " + a);
}

TEST_F(RunScriptTest, CancelAfterTheNotice) {
    // No files are queued, so the file dialog returns nothing after the notice and no job starts.
    Run();
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Keep in mind that this (ScriptV1) is depreicated."}));
    EXPECT_TRUE(ui.ProgressTexts().empty());
}

}  // namespace
