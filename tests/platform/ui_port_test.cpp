#include "platform/ui/ui_port.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"

namespace {

TEST(ScriptedUi, RecordsMessagesAndAnswersFromTheQueue) {
    ScriptedUi ui;
    ui.QueueAnswer(IDNO);
    EXPECT_EQ(Ui().ShowMessage("Save?", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(Ui().ShowMessage("Done.", MB_OK), IDOK);
    // Nothing queued: a question is answered with its negative and counted.
    EXPECT_EQ(Ui().ShowMessage("Restore defaults?", MB_YESNO), IDNO);
    EXPECT_EQ(Ui().ShowMessage("Continue?", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Save?", "Done.", "Restore defaults?", "Continue?"}));
    EXPECT_EQ(ui.Unanswered(), 2);
    Ui().SetStatusText("Working");
    EXPECT_EQ(ui.StatusText(), "Working");
}

TEST(ScriptedUi, UninstallsItself) {
    {
        ScriptedUi ui;
        EXPECT_EQ(&Ui(), &ui);
    }
    ScriptedUi other;
    EXPECT_EQ(&Ui(), &other);
}

TEST(ScriptedUi, TakesMessagesFromWorkerThreads) {
    ScriptedUi ui;
    std::thread t([] {
        for (int i = 0; i < 100; ++i) Ui().ShowMessage("from worker", MB_OK);
    });
    for (int i = 0; i < 100; ++i) Ui().ShowMessage("from interface", MB_OK);
    t.join();
    EXPECT_EQ(ui.Messages().size(), 200u);
}

TEST(ProgressSink, StepsAndWrapsLikeABar) {
    ProgressSink bar;
    bar.SetRange(0, 20);
    bar.SetStep(10);
    bar.SetPos(0);
    bar.StepIt();
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 20);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 0);
}

TEST(JobState, StartsIdleWithDefaultDisplaySettings) {
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bBusy.load());
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
    EXPECT_TRUE(g_bQuadPyramid.load() != g_bPixelPyramid.load());
    EXPECT_EQ(g_dZoom.load(), 100.0);
    EXPECT_EQ(g_nCitySize.load(), 15);
    EXPECT_EQ(g_nTourThickness.load(), 5);
    EXPECT_EQ(g_nObstacleThickness.load(), 5);
    EXPECT_EQ(g_nCursorSize.load(), 20);
}

}  // namespace
