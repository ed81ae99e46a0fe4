// The tree-pyramid commands driven through their table entries, each job run to its hand-back.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "document/command_table.h"
#include "platform/ui/worker_job.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "tests/document/doc_fixture.h"

namespace {

// A view that takes the hand-back; the test thread plays the interface thread.
class JobView : public RecordingView, public WorkerHandBack {
public:
    // Returning itself routes the job's completion to this view, where the test can see it.
    WorkerHandBack* GetHandBack() override { return this; }
    // Records the finished job's id; the field is atomic because it may be set from the job's side
    // while Run polls it.
    void PostWorkerDone(int jobId) override { posted = jobId; }
    // Keeps every tour index the document asks to show, so tests can check which tour ended up
    // displayed.
    void ShowTour(int index) override { shown.push_back(index); }

    std::atomic<int> posted{0};
    std::vector<int> shown;
};

// Scripted answers; Abort is pressed right after the parameter dialog when asked to.
class AbortingUi : public ScriptedUi {
public:
    // The scripted answer is given first and the abort flag is raised only after it, so the abort
    // reaches the job rather than the dialog.
    bool ShowGenericDialog(GenericDlgData& data) override {
        const bool ok = ScriptedUi::ShowGenericDialog(data);
        if (abortAfterDialog) g_bAbortRequested = true;
        return ok;
    }
    std::atomic<bool> abortAfterDialog{false};
};

class TreePyramidCommands : public ::testing::Test {
protected:
    TreePyramidCommands() {
        // Resets the global flags a previous test may have left set.
        g_bIdle = true;
        g_bBusy = false;
        g_bAbortRequested = false;
        doc.AddView(&view);
        // Four corners of a square plus one city inside it.
        doc.m_cities = {City(100, 100), City(100, 400), City(400, 100), City(400, 400), City(250, 260)};
    }
    ~TreePyramidCommands() override {
        // Joining first lets a job still running finish before the view it hands back to is
        // detached.
        JoinWorkerThreads();
        doc.RemoveView(&view);
        g_bIdle = true;
        g_bAbortRequested = false;
    }

    // Runs the command's handler; for a job, waits for its hand-back, checks that the document
    // has not changed before it, and hands back.
    void Run(DocCommand command) {
        // The command must be one the document runs itself and must have a handler.
        const DocCommandInfo& info = FindDocumentCommand(command);
        ASSERT_EQ(info.runner, CommandRunner::document);
        ASSERT_NE(info.handler, nullptr);
        // Snapshot of pyramids, current pyramid and tours, compared once the job has handed back.
        const std::size_t pyramids = doc.m_pyramids.size();
        Pyramid* current = doc.m_pCurrentPyramid;
        const std::size_t tours = doc.m_tours.size();
        // Cleared so an id from an earlier job is not taken for this one.
        view.posted = 0;
        info.handler(doc);
        // No job was started, e.g. after a refusal, a cancel or a plain command, so the handler's
        // effects are already final.
        if (CurrentWorkerJob() == 0) return;
        // Polls every millisecond for at most 30 seconds before giving up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (view.posted == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(view.posted, 0) << "no hand-back";
        // The job must not touch the document before the hand-back; its results are applied only
        // by FinishWorkerJob.
        EXPECT_EQ(doc.m_pyramids.size(), pyramids);
        EXPECT_EQ(doc.m_pCurrentPyramid, current);
        EXPECT_EQ(doc.m_tours.size(), tours);
        // The test thread applies the results here, as the interface thread would.
        FinishWorkerJob(view.posted);
        JoinWorkerThreads();
        // After the hand-back no job is current and the idle flag is set again.
        EXPECT_EQ(CurrentWorkerJob(), 0);
        EXPECT_TRUE(g_bIdle);
    }

    // Asks the command's enabled rule with the current job state, as a menu update would.
    bool Enabled(DocCommand command) const { return FindDocumentCommand(command).enabled(doc, JobState::Current()); }

    // The message includes an elapsed time that varies, so only its fixed start and end are
    // matched.
    static bool IsBuildMessage(const std::string& text) {
        return text.starts_with("Building complete in ") && text.ends_with(" seconds.");
    }

    AbortingUi ui;
    CTSPDoc doc;
    JobView view;
};

TEST_F(TreePyramidCommands, EachKindIsBuiltAndBecomesCurrent) {
    // Each kind's expected pyramid name and dialog title; an empty title means no OK is queued and
    // no dialog should appear.
    const struct {
        DocCommand command;
        const char* name;
        const char* dialog;  // empty: no parameters asked
    } cases[] = {
        {DocCommand::BuildQuadPyramid, "QuadPyramid", ""},
        {DocCommand::BuildBinaryPyramid, "Regular Binary Pyramid", "Build Pyramid"},
        {DocCommand::BuildUQuadPyramid, "Regular QuadPyramid", "Build Pyramid"},
        {DocCommand::BuildShiftPyramid, "ShiftPyramid", "Build Pyramid"},
        {DocCommand::BuildQuadPyramidV2, "Adaptive QuadPyramid", "Build Pyramid"},
        {DocCommand::BuildPickedShiftPyramid, "PickedShiftPyramid", "Build Pyramid"},
        {DocCommand::BuildPickedTranslationPyramid, "PickedTranslationPyramid", ""},
        {DocCommand::BuildBisectionPyramid, "BisectionPyramid", "Build Bisection Pyramid"},
        {DocCommand::BuildAdaptiveBinaryPyramid, "Adaptive Binary Pyramid [with Overlap]", "Build Pyramid"},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        EXPECT_TRUE(Enabled(c.command));
        if (*c.dialog) ui.QueueDialogAnswer(IDOK);
        Run(c.command);
        // Each build appends exactly one pyramid, so the count rises by one per case.
        ASSERT_EQ(doc.m_pyramids.size(), ++count);
        EXPECT_EQ(doc.m_pCurrentPyramid, doc.m_pyramids.back().get());
        EXPECT_EQ(doc.m_pCurrentPyramid->m_name, c.name);
        EXPECT_TRUE(doc.m_pCurrentPyramid->m_bBuilt);
        // Every kind reports the same progress text.
        EXPECT_EQ(ui.ProgressTexts(), std::vector<std::string>{"Building Pyramid."});
        const auto dialogs = ui.GenericDialogs();
        ASSERT_EQ(dialogs.size(), *c.dialog ? 1u : 0u);
        if (*c.dialog) { EXPECT_EQ(dialogs[0].title, c.dialog); }
        ASSERT_EQ(ui.MessageTexts().size(), 1u);
        EXPECT_TRUE(IsBuildMessage(ui.MessageTexts()[0])) << ui.MessageTexts()[0];
        EXPECT_FALSE(g_bBusy);
        EXPECT_TRUE(ui.WaitCursorLevels().empty());  // the map stays as it is while a tree is built
    }
}

TEST_F(TreePyramidCommands, ObstaclesAreRefusedBeforeAnyJob) {
    // A single obstacle is enough for each kind to refuse with a message before any progress is
    // shown or pyramid added.
    doc.m_obstacles = {Obstacle(10, 10, 50, 50)};
    for (DocCommand command : {DocCommand::BuildQuadPyramid, DocCommand::BuildBinaryPyramid, DocCommand::BuildBisectionPyramid}) {
        ui.Clear();
        Run(command);
        EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"The current Pyramid implementation currently does not support obstacles."});
        EXPECT_TRUE(ui.ProgressTexts().empty());
        EXPECT_TRUE(doc.m_pyramids.empty());
    }
}

TEST_F(TreePyramidCommands, CancelLeavesTheNewPyramidCurrentAndUnbuilt) {
    // Cancelling the parameter dialog starts no job, yet the new pyramid is already added and
    // current; it stays unbuilt, so solving is disabled while viewing is not.
    ui.QueueGenericCancel();
    Run(DocCommand::BuildBinaryPyramid);
    ASSERT_EQ(doc.m_pyramids.size(), 1u);
    EXPECT_EQ(doc.m_pCurrentPyramid, doc.m_pyramids[0].get());
    EXPECT_FALSE(doc.m_pCurrentPyramid->m_bBuilt);
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_FALSE(Enabled(DocCommand::SolveTreePyramid));
    EXPECT_TRUE(Enabled(DocCommand::PyramidView));
}

TEST_F(TreePyramidCommands, AbortDuringABuildKeepsTheUnbuiltPyramid) {
    ui.abortAfterDialog = true;
    ui.QueueDialogAnswer(IDOK);
    Run(DocCommand::BuildUQuadPyramid);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Pyramid building aborted."});
    ASSERT_EQ(doc.m_pyramids.size(), 1u);
    EXPECT_FALSE(doc.m_pCurrentPyramid->m_bBuilt);
    EXPECT_FALSE(g_bAbortRequested);
}

TEST_F(TreePyramidCommands, BuildErrorsAreReported) {
    // Two cities at one point cannot be separated.
    doc.m_cities = {City(30, 30), City(30, 30)};
    // QuadPyramid asks no parameters, so nothing is queued.
    Run(DocCommand::BuildQuadPyramid);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Error while building pyramid."});
    ASSERT_EQ(doc.m_pyramids.size(), 1u);
    EXPECT_FALSE(doc.m_pCurrentPyramid->m_bBuilt);

    // No city: the density grid of the root has nothing to stand on.
    ui.Clear();
    doc.m_cities.clear();
    // The command is disabled without cities, but calling the handler directly still adds a
    // pyramid and reports a bare "Error".
    EXPECT_FALSE(Enabled(DocCommand::BuildPickedTranslationPyramid));
    Run(DocCommand::BuildPickedTranslationPyramid);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Error"});
    ASSERT_EQ(doc.m_pyramids.size(), 2u);
    EXPECT_EQ(doc.m_pCurrentPyramid->m_name, "PickedTranslationPyramid");
}

TEST_F(TreePyramidCommands, BuildDialogsValidateTheirEntries) {
    // 1 lies outside [0, 1) and -0.1 below it; each invalid entry shows a message and reopens the
    // dialog, and 0 is finally accepted.
    ui.QueueDialogAnswer(IDOK, {{"Overlap [0, 1.0)", "1"}});
    ui.QueueDialogAnswer(IDOK, {{"Overlap [0, 1.0)", "-0.1"}});
    ui.QueueDialogAnswer(IDOK, {{"Overlap [0, 1.0)", "0"}});
    Run(DocCommand::BuildBinaryPyramid);
    const auto messages = ui.MessageTexts();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "An entry was not valid.");
    EXPECT_EQ(messages[1], "An entry was not valid.");
    EXPECT_TRUE(IsBuildMessage(messages[2]));
    EXPECT_EQ(dynamic_cast<pyramids::CutPyramid&>(*doc.m_pCurrentPyramid).m_overlap, 0.0);

    ui.Clear();
    // -6 is rejected and 9 accepted, so one message and a stored size of 9.
    ui.QueueDialogAnswer(IDOK, {{"max kernel grid size", "-6"}});
    ui.QueueDialogAnswer(IDOK, {{"max kernel grid size", "9"}});
    Run(DocCommand::BuildBisectionPyramid);
    ASSERT_EQ(ui.MessageTexts().size(), 2u);
    EXPECT_EQ(ui.MessageTexts()[0], "An entry was not valid.");
    EXPECT_EQ(dynamic_cast<pyramids::BisectionPyramid&>(*doc.m_pCurrentPyramid).m_maxKernelGridSize, 9);
}

class TreePyramidSolve : public TreePyramidCommands {
protected:
    // Starts each solve test with one empty tour and a built QuadPyramid, with the interface
    // record and shown tours cleared.
    TreePyramidSolve() {
        doc.m_tours = {Tour()};
        Run(DocCommand::BuildQuadPyramid);
        ui.Clear();
        view.shown.clear();
    }
};

TEST_F(TreePyramidSolve, IntermediateToursOnAndOff) {
    for (bool save : {true, false}) {
        SCOPED_TRACE(save);
        ui.Clear();
        view.shown.clear();
        doc.m_bSaveIntermediateTours = save;
        const std::size_t before = doc.m_tours.size();
        ASSERT_TRUE(Enabled(DocCommand::SolveTreePyramid));
        ui.QueueDialogAnswer(IDOK);
        Run(DocCommand::SolveTreePyramid);
        std::vector<Tour> steps;
        const int n = doc.m_pCurrentPyramid->GetStepTours(steps);
        ASSERT_GT(n, 1);
        // With saving on, the tours appended number exactly the step tours, from "Step 0" to the
        // final "Tour"; with it off, only the final tour is added.
        EXPECT_EQ(doc.m_tours.size(), before + (save ? static_cast<std::size_t>(n) : 1u));
        EXPECT_EQ(doc.m_tours.back().name, "Tour - QuadPyramid");
        if (save) { EXPECT_EQ(doc.m_tours[before].name, "Step 0 - QuadPyramid"); }
        // Only the last tour is shown, once.
        EXPECT_EQ(view.shown, std::vector<int>{static_cast<int>(doc.m_tours.size()) - 1});
        ASSERT_EQ(ui.MessageTexts().size(), 1u);
        EXPECT_TRUE(ui.MessageTexts()[0].starts_with("Tour found in ")) << ui.MessageTexts()[0];
        EXPECT_EQ(ui.GenericDialogs().at(0).title, "Solve Pyramid");
        // Solving reuses the build's progress text.
        EXPECT_EQ(ui.ProgressTexts(), std::vector<std::string>{"Building Pyramid."});
    }
}

TEST_F(TreePyramidSolve, AbortAppendsNothing) {
    ui.abortAfterDialog = true;
    ui.QueueDialogAnswer(IDOK);
    Run(DocCommand::SolveTreePyramid);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Pyramid solving aborted."});
    EXPECT_EQ(doc.m_tours.size(), 1u);
    // An abort appends nothing and the view goes back to the last existing tour, index 0.
    EXPECT_EQ(view.shown, std::vector<int>{0});  // the last tour that was there
}

TEST_F(TreePyramidSolve, SettingsDialogValidation) {
    // "Linear" in capitals is rejected though "linear" is listed; the reopened dialog is then
    // cancelled, so no solve runs.
    ui.QueueDialogAnswer(IDOK, {{"Insert method [dfs, simple, linear, bilinear]", "Linear"}});
    ui.QueueGenericCancel();
    Run(DocCommand::SolveTreePyramid);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"An entry was not valid."});
    EXPECT_EQ(doc.m_tours.size(), 1u);
    EXPECT_EQ(view.shown, std::vector<int>{0});

    ui.Clear();
    // "2d" is accepted even though the label does not list it, and a blank balance entry means no
    // balancing.
    ui.QueueDialogAnswer(IDOK, {{"Insert method [dfs, simple, linear, bilinear]", "2d"}, {"Balance tree? [blank for no]", ""}});
    Run(DocCommand::SolveTreePyramid);
    auto& tree = dynamic_cast<pyramids::TreePyramid&>(*doc.m_pCurrentPyramid);
    EXPECT_EQ(tree.m_insertMethod, pyramids::kInsert2d);
    EXPECT_FALSE(tree.m_bBalanceTree);
    EXPECT_GT(doc.m_tours.size(), 1u);
}

TEST_F(TreePyramidSolve, NothingToSolve) {
    // With no current pyramid the command is disabled; called directly it reports the error and
    // shows tour 0.
    doc.m_pCurrentPyramid = nullptr;
    EXPECT_FALSE(Enabled(DocCommand::SolveTreePyramid));
    Run(DocCommand::SolveTreePyramid);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Solving error: There is no Pyramid to solve with."});
    EXPECT_EQ(view.shown, std::vector<int>{0});
}

TEST_F(TreePyramidSolve, ViewParameters) {
    // "x" is rejected and the dialog reopens with it; "3" is then stored and the view redrawn
    // once.
    ui.QueueDialogAnswer(IDOK, {{"Tour to view", "x"}});
    ui.QueueDialogAnswer(IDOK, {{"Tour to view", "3"}});
    const int updates = view.updates;
    Run(DocCommand::PyramidView);
    EXPECT_EQ(doc.m_nPyramidTourToView, 3);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"An entry was not valid."});
    const auto dialogs = ui.GenericDialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, "Pyramid View Parameters");
    EXPECT_EQ(dialogs[0].labels[1], "Tour to view");
    EXPECT_EQ(dialogs[0].values[1], "0");
    EXPECT_EQ(dialogs[1].values[1], "x");  // opened again with what was typed
    EXPECT_EQ(view.updates, updates + 1);

    ui.Clear();
    ui.QueueGenericCancel();
    // Cancel leaves the stored tour index at 3.
    Run(DocCommand::PyramidView);
    EXPECT_EQ(doc.m_nPyramidTourToView, 3);

    ui.Clear();
    doc.m_pCurrentPyramid = nullptr;
    // Without a pyramid no parameter dialog is opened.
    Run(DocCommand::PyramidView);
    EXPECT_TRUE(ui.GenericDialogs().empty());
}

TEST_F(TreePyramidSolve, ExportAppendsTheFinalTour) {
    // Exporting before any solve appends one tour with no points.
    Run(DocCommand::PyramidExportSolutions);  // no search yet: an empty tour
    ASSERT_EQ(doc.m_tours.size(), 2u);
    EXPECT_EQ(doc.m_tours[1].GetPointCount(), 0);

    ui.QueueDialogAnswer(IDOK);
    Run(DocCommand::SolveTreePyramid);
    const std::size_t before = doc.m_tours.size();
    Run(DocCommand::PyramidExportSolutions);
    ASSERT_EQ(doc.m_tours.size(), before + 1);
    EXPECT_EQ(doc.m_tours.back().name, "Tour - QuadPyramid");
    // After a solve the exported tour has six points for the five cities.
    EXPECT_EQ(doc.m_tours.back().GetPointCount(), 6);

    // With no current pyramid, export appends nothing.
    doc.m_pCurrentPyramid = nullptr;
    Run(DocCommand::PyramidExportSolutions);
    EXPECT_EQ(doc.m_tours.size(), before + 1);
}

}  // namespace
