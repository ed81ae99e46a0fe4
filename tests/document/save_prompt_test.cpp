/*
 * Tests the close-time save prompt (SaveModified) against a scripted UI that records each message
 * box and file dialog and replays answers queued beforehand, one per prompt in order. The fixture
 * sets every step of the prompt to fire, so a full run asks in this order: whether to save
 * modified tours, then each unsaved tour, the pixel pyramid, the quad pyramid and finally the
 * problem. Each Yes to a per-file question consumes the next queued file list. A Cancel at any
 * question or dialog, or a write that fails, makes SaveModified return false and leaves every
 * unsaved flag set.
 */
#include "tests/document/doc_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SavePrompt : public DocTest {
protected:
    // Two tours, the first unsaved; both classic pyramids unsaved; the problem modified.
    SavePrompt() {
        // The title supplies the last question's text and the default names: "prob" for the
        // pyramid dialogs and "prob.tsp" for the problem.
        doc.SetTitle("prob.tsp");
        Tour a;
        a.name = "first";
        a.AddPoint({1, 1}, 0);
        // Only "first" is marked unsaved, so exactly one per-tour question follows the
        // modified-tours question; "second" is never asked about.
        a.unsaved = true;
        Tour b;
        b.name = "second";
        doc.m_tours = {a, b};
        doc.m_pixelPyramid.m_unsaved = true;
        doc.m_quadPyramid.m_unsaved = true;
        doc.AddCity(5, 5);
    }
    // Resolves name inside the fixture's temporary directory, where the queued file paths also
    // point.
    bool FileExists(const std::string& name) { return std::filesystem::exists(dir.File(name)); }
};

TEST_F(SavePrompt, DuringASessionOnlyTheQuitMessageIsShown) {
    // While a session runs, closing is refused: a single OK box tells the user how to quit, and no
    // save dialog opens.
    g_bSessionActive = true;
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"If you want to quit, click on the red 'Quit' button on the left."});
    EXPECT_EQ(ui.Messages()[0].type & MB_TYPEMASK, MB_OK);
    EXPECT_TRUE(ui.FileDialogs().empty());
}

TEST_F(SavePrompt, StepsComeInOrderAndEachYesWritesItsFile) {
    // The modified-tours Yes takes no file; only the per-file Yes answers below consume a queued
    // path, in the same order as the questions.
    ui.QueueAnswer(IDYES);  // modified tours
    ui.QueueAnswer(IDYES);  // tour "first"
    ui.QueueFiles({dir.File("first.tor")});
    ui.QueueAnswer(IDYES);  // pixel pyramid
    ui.QueueFiles({dir.File("prob.tpp")});
    ui.QueueAnswer(IDYES);  // quad pyramid
    ui.QueueFiles({dir.File("prob.tqp")});
    ui.QueueAnswer(IDYES);  // the problem
    ui.QueueFiles({dir.File("prob.tsp")});

    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{"There are modified tours, save them?", "Save changes to tour first?",
                                        "Save changes to pixel pyramid?", "Save changes to quad pyramid?",
                                        "Save changes to prob.tsp?"}));
    // Every question offers Yes, No and Cancel; the streamed text names the box that failed.
    for (const auto& m : ui.Messages()) EXPECT_EQ(m.type & MB_TYPEMASK, MB_YESNOCANCEL) << m.text;

    const auto dialogs = ui.FileDialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    struct Expected {
        const char* extension;
        const char* name;
        const char* filter;
    };
    // The pyramids default to the title without its extension, while the problem keeps its full
    // title as the file name.
    const Expected expected[] = {
        {".tor", "first", "TSP Tour Files (*.tor)|*.tor|All Files (*.*)|*.*||"},
        {".tpp", "prob", "TSP Pixel Pyramid Files (*.tpp)|*.tpp|All Files (*.*)|*.*||"},
        {".tqp", "prob", "TSP Quad Pyramid Files (*.tqp)|*.tqp|All Files (*.*)|*.*||"},
        {".tsp", "prob.tsp", "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Each is a save dialog that asks before overwriting an existing file.
        EXPECT_FALSE(dialogs[i].open);
        EXPECT_TRUE(dialogs[i].overwritePrompt);
        EXPECT_EQ(dialogs[i].defaultExtension, expected[i].extension);
        EXPECT_EQ(dialogs[i].fileName, expected[i].name);
        EXPECT_EQ(dialogs[i].filter, expected[i].filter);
    }

    // The tour file is the tour's archive and loads back.
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(dir.File("first.tor"), &bytes));
    CArchive in(bytes);
    Tour back;
    // The written tour must read back through the same Serialize with identical points.
    back.Serialize(in);
    EXPECT_EQ(back.points, doc.m_tours[0].points);
    EXPECT_FALSE(doc.m_tours[0].unsaved);

    CArchive pixel;
    doc.m_pixelPyramid.Serialize(pixel);
    ASSERT_TRUE(ReadWholeFile(dir.File("prob.tpp"), &bytes));
    // The pyramid files must equal, byte for byte, a fresh serialization of the in-memory pyramid.
    EXPECT_EQ(bytes, pixel.Bytes());
    CArchive quad;
    doc.m_quadPyramid.Serialize(quad);
    ASSERT_TRUE(ReadWholeFile(dir.File("prob.tqp"), &bytes));
    EXPECT_EQ(bytes, quad.Bytes());
    EXPECT_FALSE(doc.m_pixelPyramid.m_unsaved);
    EXPECT_FALSE(doc.m_quadPyramid.m_unsaved);

    EXPECT_TRUE(FileExists("prob.tsp"));
    EXPECT_FALSE(doc.IsModified());
    // No queued answer is left over, so no question was skipped.
    EXPECT_EQ(ui.Unanswered(), 0);
}

TEST_F(SavePrompt, CancelAnywhereKeepsTheDocumentOpen) {
    struct Case {
        const char* what;
        std::vector<int> answers;  // message boxes in order
        int filesChosen;           // file dialogs answered before the cancelled one (-1: none cancelled)
        std::size_t messagesShown;
    };
    // A filesChosen of 0 queues an empty file list, which the dialog treats as Cancel. No to
    // modified tours skips the per-tour question, so {IDNO, IDNO, IDCANCEL} answers tours, pixel
    // and quad, giving 3 messages.
    const Case cases[] = {
        {"modified tours", {IDCANCEL}, -1, 1},
        {"one tour", {IDYES, IDCANCEL}, -1, 2},
        {"the tour's file dialog", {IDYES, IDYES}, 0, 2},
        {"pixel pyramid", {IDNO, IDCANCEL}, -1, 2},
        {"pixel pyramid file dialog", {IDNO, IDYES}, 0, 2},
        {"quad pyramid", {IDNO, IDNO, IDCANCEL}, -1, 3},
        {"quad pyramid file dialog", {IDNO, IDNO, IDYES}, 0, 3},
        {"the problem", {IDNO, IDNO, IDNO, IDCANCEL}, -1, 4},
        {"the problem's file dialog", {IDNO, IDNO, IDNO, IDYES}, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same document is reused for every case, which only works because each cancel leaves
        // it exactly as modified as before.
        ui.Clear();
        for (int a : c.answers) ui.QueueAnswer(a);
        if (c.filesChosen == 0) ui.QueueFiles({});
        EXPECT_FALSE(doc.SaveModified());
        EXPECT_EQ(ui.Messages().size(), c.messagesShown);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.m_tours[0].unsaved);
        EXPECT_TRUE(doc.m_pixelPyramid.m_unsaved);
    }
}

TEST_F(SavePrompt, NoToEveryQuestionClosesWithoutWriting) {
    // Four No answers: modified tours, pixel, quad, problem; the per-tour question never appears
    // after No to the first.
    for (int i = 0; i < 4; ++i) ui.QueueAnswer(IDNO);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(ui.Messages().size(), 4u);
    EXPECT_TRUE(ui.FileDialogs().empty());
    // Nothing at all is written, not even a temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(SavePrompt, NoTourQuestionsWhenNoTourIsUnsavedAndNoQuestionWhenNothingChanged) {
    // With nothing else unsaved, only the problem's own question remains.
    doc.m_tours[0].unsaved = false;
    doc.m_pixelPyramid.m_unsaved = false;
    doc.m_quadPyramid.m_unsaved = false;
    ui.QueueAnswer(IDNO);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save changes to prob.tsp?"});

    ui.Clear();
    // An unmodified document closes at once, with no question asked.
    doc.SetModifiedFlag(false);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SavePrompt, FileThatCannotBeWrittenIsReportedAndKeepsTheDocumentOpen) {
    // The folder does not exist, so writing the tour fails.
    const std::string nowhere = dir.File("no-such-folder/x.tor");
    ui.QueueAnswer(IDYES);
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({nowhere});
    EXPECT_FALSE(doc.SaveModified());
    ASSERT_EQ(ui.Messages().size(), 3u);
    // The third message is the error report, and it names the path that failed.
    EXPECT_NE(ui.Messages()[2].text.find(nowhere), std::string::npos);
    EXPECT_TRUE(doc.m_tours[0].unsaved);

    // The same for the problem itself.
    ui.Clear();
    doc.m_tours[0].unsaved = false;
    doc.m_pixelPyramid.m_unsaved = false;
    doc.m_quadPyramid.m_unsaved = false;
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({dir.File("no-such-folder/p.tsp")});
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(ui.Messages().size(), 2u);
    EXPECT_TRUE(doc.IsModified());
    // A failed save-as leaves the title unchanged.
    EXPECT_EQ(doc.GetTitle(), "prob.tsp");
}

TEST_F(SavePrompt, DocumentWithAPathIsSavedThereWithoutAFileDialog) {
    doc.m_tours[0].unsaved = false;
    doc.m_pixelPyramid.m_unsaved = false;
    doc.m_quadPyramid.m_unsaved = false;
    const std::string path = dir.File("kept.tsp");
    // With a path set, the question shows the full path and Yes writes straight there, with no
    // file dialog.
    doc.SetPathName(path);
    ui.QueueAnswer(IDYES);
    EXPECT_TRUE(doc.SaveModified());
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save changes to " + path + "?"});
    EXPECT_TRUE(ui.FileDialogs().empty());
    EXPECT_TRUE(FileExists("kept.tsp"));
}

}  // namespace
