#include "platform/ui/ui_port.h"

#include <gtest/gtest.h>

#include <stdexcept>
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

GenericDialogFields TwoFieldDialog() {
    GenericDialogFields f;
    f.title = "Parameters";
    f.labels[0] = "Count";
    f.labels[1] = "Percent";
    f.values[1] = "30";
    return f;
}

TEST(GenericDialog, HeadlessPortCancelsAndLeavesTheFields) {
    GenericDialogFields f = TwoFieldDialog();
    EXPECT_EQ(Ui().ShowGenericDialog(f), IDCANCEL);
    EXPECT_EQ(f.values[1], "30");
}

TEST(GenericDialog, ScriptedAnswersTypeIntoLabelledFieldsInOrder) {
    ScriptedUi ui;
    ui.QueueDialogAnswer(IDOK, {{"Count", "5"}, {"Percent", ""}});
    ui.QueueDialogAnswer(IDCANCEL, {{"Count", "typed then cancelled"}});
    GenericDialogFields f = TwoFieldDialog();
    EXPECT_EQ(Ui().ShowGenericDialog(f), IDOK);
    EXPECT_EQ(f.values[0], "5");
    EXPECT_EQ(f.values[1], "");
    EXPECT_EQ(f.values[2], "");
    EXPECT_EQ(Ui().ShowGenericDialog(f), IDCANCEL);
    EXPECT_EQ(f.values[0], "5");
    // Nothing queued: cancelled and counted.
    EXPECT_EQ(Ui().ShowGenericDialog(f), IDCANCEL);
    EXPECT_EQ(ui.Unanswered(), 1);
    // The dialogs are recorded as the user saw them, before typing.
    std::vector<GenericDialogFields> shown = ui.Dialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Parameters");
    EXPECT_EQ(shown[0].values[1], "30");
    EXPECT_EQ(shown[1].values[0], "5");
    EXPECT_EQ(shown[2].values[0], "5");
}

TEST(GenericDialog, ScriptedAnswerForAMissingLabelIsRejected) {
    ScriptedUi ui;
    ui.QueueDialogAnswer(IDOK, {{"Sigma", "1"}});
    GenericDialogFields f = TwoFieldDialog();
    EXPECT_THROW(Ui().ShowGenericDialog(f), std::invalid_argument);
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
