/*
 * Checks the interface port that Ui() returns. Without a ScriptedUi it is a headless port. A
 * ScriptedUi installs itself as Ui() for its lifetime, records messages, dialogs, file choices and
 * tour selections, and answers from queues filled in advance. Queued answers are used in order,
 * and a question asked with nothing queued gets a negative default and raises Unanswered(). The
 * file also covers ProgressSink stepping and the startup values of the shared job-state globals.
 */
#include "platform/ui/ui_port.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

namespace {

TEST(ScriptedUi, RecordsMessagesAndAnswersFromTheQueue) {
    ScriptedUi ui;
    ui.QueueAnswer(IDNO);
    // The queued IDNO answers the first question. The MB_OK box that follows returns IDOK.
    EXPECT_EQ(Ui().ShowMessage("Save?", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(Ui().ShowMessage("Done.", MB_OK), IDOK);
    // Nothing queued: a question is answered with its negative and counted.
    EXPECT_EQ(Ui().ShowMessage("Restore defaults?", MB_YESNO), IDNO);
    // For yes/no/cancel the negative answer is IDCANCEL rather than IDNO.
    EXPECT_EQ(Ui().ShowMessage("Continue?", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Save?", "Done.", "Restore defaults?", "Continue?"}));
    // Only the two questions that found nothing queued are counted; the MB_OK box is not.
    EXPECT_EQ(ui.Unanswered(), 2);
    Ui().SetStatusText("Working");
    EXPECT_EQ(ui.StatusText(), "Working");
}

TEST(ScriptedUi, UninstallsItself) {
    {
        ScriptedUi ui;
        // While ui is alive, Ui() returns it.
        EXPECT_EQ(&Ui(), &ui);
    }
    ScriptedUi other;
    // Once the first port is destroyed, a newly constructed one becomes Ui().
    EXPECT_EQ(&Ui(), &other);
}

TEST(ScriptedUi, TakesMessagesFromWorkerThreads) {
    ScriptedUi ui;
    std::thread t([] {
        for (int i = 0; i < 100; ++i) Ui().ShowMessage("from worker", MB_OK);
    });
    for (int i = 0; i < 100; ++i) Ui().ShowMessage("from interface", MB_OK);
    t.join();
    // All 200 messages from the two threads are recorded, none lost.
    EXPECT_EQ(ui.Messages().size(), 200u);
}

// Two labelled fields, of which only the second has a default value.
GenericDlgData TwoFieldDialog() {
    GenericDlgData f;
    f.title = "Parameters";
    f.labels[0] = "Count";
    f.labels[1] = "Percent";
    f.values[1] = "30";
    return f;
}

TEST(GenericDialog, HeadlessPortCancelsAndLeavesTheFields) {
    GenericDlgData f = TwoFieldDialog();
    // With no ScriptedUi installed, the port cancels and leaves the default "30" in place.
    EXPECT_FALSE(Ui().ShowGenericDialog(f));
    EXPECT_EQ(f.values[1], "30");
}

TEST(GenericDialog, ScriptedAnswersTypeIntoLabelledFieldsInOrder) {
    ScriptedUi ui;
    // Answers are matched to fields by label, and an empty string clears the field.
    ui.QueueDialogAnswer(IDOK, {{"Count", "5"}, {"Percent", ""}});
    ui.QueueDialogAnswer(IDCANCEL, {{"Count", "typed then cancelled"}});
    GenericDlgData f = TwoFieldDialog();
    EXPECT_TRUE(Ui().ShowGenericDialog(f));
    EXPECT_EQ(f.values[0], "5");
    EXPECT_EQ(f.values[1], "");
    // The third field has no label and stays empty.
    EXPECT_EQ(f.values[2], "");
    EXPECT_FALSE(Ui().ShowGenericDialog(f));
    // The text typed into the cancelled dialog is discarded.
    EXPECT_EQ(f.values[0], "5");
    // Nothing queued: cancelled and counted.
    EXPECT_FALSE(Ui().ShowGenericDialog(f));
    EXPECT_EQ(ui.Unanswered(), 1);
    // The dialogs are recorded as the user saw them, before typing.
    std::vector<GenericDlgData> shown = ui.Dialogs();
    // All three dialogs are recorded, including the unanswered one. shown[1] and shown[2] carry
    // the "5" typed into the first dialog.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Parameters");
    EXPECT_EQ(shown[0].values[1], "30");
    EXPECT_EQ(shown[1].values[0], "5");
    EXPECT_EQ(shown[2].values[0], "5");
}

TEST(GenericDialog, ScriptedAnswerForAMissingLabelIsRejected) {
    ScriptedUi ui;
    ui.QueueDialogAnswer(IDOK, {{"Sigma", "1"}});
    GenericDlgData f = TwoFieldDialog();
    // A label that matches no field throws rather than being ignored.
    EXPECT_THROW(Ui().ShowGenericDialog(f), std::invalid_argument);
}

TEST(ProgressSink, StepsAndWrapsLikeABar) {
    ProgressSink bar;
    bar.SetRange(0, 20);
    bar.SetStep(10);
    bar.SetPos(0);
    bar.StepIt();
    bar.StepIt();
    // Range 0 to 20 with step 10 goes 0 → 10 → 20. The third step passes the upper bound and wraps
    // back to the lower bound, 0.
    EXPECT_EQ(bar.GetPos(), 20);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 0);
}

TEST(JobState, StartsIdleWithDefaultDisplaySettings) {
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bBusy.load());
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_EQ(g_pProgressCtrl.load(), nullptr);
    // Exactly one of the two pyramid modes is on.
    EXPECT_TRUE(g_bQuadPyramid.load() != g_bPixelPyramid.load());
    // The zoom is stored as a percentage; MapScale::Current turns 100 into a scale of 1.0.
    EXPECT_EQ(g_dZoom.load(), 100.0);
    EXPECT_EQ(g_nCitySize.load(), 15);
    EXPECT_EQ(g_nTourThickness.load(), 5);
    EXPECT_EQ(g_nObstacleThickness.load(), 5);
    EXPECT_EQ(g_nCursorSize.load(), 20);
}

}  // namespace

namespace {

TEST(ScriptedUi, GenericDialogKeepsDefaultsOrTakesTypedValues) {
    ScriptedUi ui;
    // Only values[1] is set, so the other fields keep the dialog's current values.
    ScriptedUi::GenericAnswer partial;
    partial.values[1] = "7";
    ui.QueueGeneric(partial);
    // An OK answer with two values replaces every field, and fields it doesn't cover become empty.
    ui.QueueGenericOk({"a", ""});
    ui.QueueGenericCancel();

    GenericDlgData d;
    d.title = "Remove Longest Edges";
    d.values = {"1", "2", "", "", "", ""};
    ASSERT_TRUE(Ui().ShowGenericDialog(d));
    EXPECT_EQ(d.values[0], "1");  // untouched default
    EXPECT_EQ(d.values[1], "7");
    ASSERT_TRUE(Ui().ShowGenericDialog(d));
    EXPECT_EQ(d.values[0], "a");
    EXPECT_EQ(d.values[1], "");  // a full answer replaces every field
    EXPECT_FALSE(Ui().ShowGenericDialog(d));
    EXPECT_FALSE(Ui().ShowGenericDialog(d));  // nothing queued: cancelled and counted
    EXPECT_EQ(ui.Unanswered(), 1);
    // Four dialogs are recorded, including the one that found nothing queued.
    ASSERT_EQ(ui.GenericDialogs().size(), 4u);
    EXPECT_EQ(ui.GenericDialogs()[0].title, "Remove Longest Edges");
    EXPECT_EQ(ui.GenericDialogs()[1].values[1], "7");  // shown as the user left it
}

TEST(ScriptedUi, FileChoiceMovesTheCurrentFolder) {
    ScriptedUi ui;
    TempDir dir;
    std::filesystem::path before = std::filesystem::current_path();
    // The second, empty choice acts as a cancel.
    ui.QueueFiles({dir.File("list.testlist")});
    ui.QueueFiles({});
    FileDialogSpec spec;
    spec.defaultExtension = "testlist";
    std::vector<std::string> paths;
    ASSERT_TRUE(Ui().ChooseFiles(spec, &paths));
    EXPECT_EQ(paths, std::vector<std::string>{dir.File("list.testlist")});
    // Choosing a file moves the current folder to that file's folder. The comparison uses
    // canonical form because the current path comes back resolved.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.Path()));
    // Restored so that the test can show the cancelled choice leaves the current folder alone.
    std::filesystem::current_path(before);
    EXPECT_FALSE(Ui().ChooseFiles(spec, &paths));
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(ui.FileDialogs().size(), 2u);
}

TEST(ScriptedUi, SelectionAnswers) {
    ScriptedUi ui;
    ui.QueueSelection(2);
    ui.QueueSelection(-1);
    ui.QueueSelectionCancel();
    // Answers 2 and −1 are passed through as given with success, and the third call is cancelled.
    std::vector<TourListRow> rows(3);
    int sel = 99;
    EXPECT_TRUE(Ui().SelectTour("Select which tour to save:", rows, &sel));
    EXPECT_EQ(sel, 2);
    EXPECT_TRUE(Ui().SelectTour("p", rows, &sel));
    EXPECT_EQ(sel, -1);
    EXPECT_FALSE(Ui().SelectTour("p", rows, &sel));
    EXPECT_EQ(ui.SelectPrompts().front(), "Select which tour to save:");
}

}  // namespace
