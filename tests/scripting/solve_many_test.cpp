// The problem list and the commands that work through it: solve, check and matrix output.

#include <gtest/gtest.h>

#include "tests/scripting/batch_fixture.h"

namespace {

// Each row pairs an entry line with what the three entry helpers must give: an entry that starts
// with "# <length> #" has a known length, and the file name is what follows the last "/" or "#" in
// these rows.
TEST(BatchEntries, KnownLengthFileNameAndPath) {
    struct Case {
        std::string entry;
        bool known;
        double length;
        std::string fileName;
    } cases[] = {
        {"plain.tsp", false, 0.0, "plain.tsp"},
        {"# 1234.500000 #set-1.tsp", true, 1234.5, "set-1.tsp"},
        // A "#" inside the name: the name is cut at its last "#".
        {"# 7.250000 #odd#name.tsp", true, 7.25, "name.tsp"},
        {"dir/with#hash.tsp", false, 0.0, "hash.tsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(batch::HasKnownLength(c.entry), c.known);
        // The length is only compared when it is known, since the other rows have no length to
        // read.
        if (c.known) { EXPECT_DOUBLE_EQ(batch::KnownLength(c.entry), c.length); }
        EXPECT_EQ(batch::EntryFileName(c.entry), c.fileName);
    }
    // EntryPath joins the folder and the name with "/", and an empty folder leaves the name as it
    // is.
    EXPECT_EQ(batch::EntryPath("/data/probs", "a.tsp"), "/data/probs/a.tsp");
    EXPECT_EQ(batch::EntryPath("", "a.tsp"), "a.tsp");
}

using SolveManyTest = BatchTest;

// The list lies in "lists", its problems in "probs": entries resolve against the directory
// line, and the summary lands in the list's folder.
TEST_F(SolveManyTest, TestListMixingKnownAndUnknownLengths) {
    // The 30 by 40 rectangle has the perimeter 2 * (30 + 40) = 140, and the 60, 80, 100 right
    // triangle sums to 240: these are the optimal lengths checked below.
    const std::string a = WriteProblem("probs/a.tsp", {{0, 0}, {30, 0}, {30, 40}, {0, 40}});
    const std::string b = WriteProblem("probs/b.tsp", {{0, 0}, {60, 0}, {0, 80}});
    // After the "#" comment line comes the folder line, then a name line and a length line for
    // each entry. Here the 0 entries are solved and known.tsp, with 99.5, is skipped.
    WriteText("lists/series.testlist", "# made by hand\n" + Path("probs") + "\na.tsp\n0\nknown.tsp\n99.5\nb.tsp\n0\n");

    // Answers are taken in the order the command asks: yes to reading a list, the list file from
    // the dialog, then yes to proceeding.
    ui.QueueAnswer(IDYES);  // read from a test list
    ui.QueueFiles({Path("lists/series.testlist")});
    ui.QueueAnswer(IDYES);  // proceed
    batch::OnDfsSolveMany();

    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Read from a test list?");
    // Only the two entries with no known length are offered for solving.
    EXPECT_EQ(texts[1], "Proceed with solving the following?\na.tsp\nb.tsp\n");
    EXPECT_EQ(texts[2], "Solutions complete. Tours Written to disk.");
    // The progress text counts all three list entries, so the solved ones are numbered 1 and 3,
    // and the skipped entry 2 shows no dialog.
    EXPECT_EQ(ui.OwnDialogTexts(),
              (std::vector<std::string>{"Running DFS for test 1 of 3", "Running DFS for test 3 of 3"}));

    EXPECT_DOUBLE_EQ(ReadTour(a + ".optimal.tor").length, 140.0);
    EXPECT_DOUBLE_EQ(ReadTour(b + ".optimal.tor").length, 240.0);
    // The report names the problem by its path and the tour by its file.
    EXPECT_EQ(Read(a + ".optimal.tor.txt").rfind("Tour for " + a + "\r\nTour name: " + a + ".optimal.tor\r\n", 0), 0u);
    // The known entry is never opened or solved, so nothing is written for it.
    EXPECT_FALSE(fs::exists(Path("lists/known.tsp.optimal.tor")));
    // The summary is named after the list with ".txt", sits in the list's folder, uses CRLF line
    // ends and prints lengths with six decimals.
    EXPECT_EQ(Read(Path("lists/series.txt")),
              "Optimal tour lengths calculated:\r\na.tsp\t140.000000\r\nb.tsp\t240.000000\r\n");

    // A second run appends a second block.
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("lists/series.testlist")});
    ui.QueueAnswer(IDYES);
    batch::OnDfsSolveMany();
    // The summary is appended to, never rewritten, so both runs' blocks remain.
    EXPECT_EQ(Read(Path("lists/series.txt")),
              "Optimal tour lengths calculated:\r\na.tsp\t140.000000\r\nb.tsp\t240.000000\r\n"
              "Optimal tour lengths calculated:\r\na.tsp\t140.000000\r\nb.tsp\t240.000000\r\n");
}

TEST_F(SolveManyTest, AllLengthsKnownSolvesNothingAndWritesTheHeadingOnly) {
    // The folder "nowhere" is never used, because both entries carry lengths.
    WriteText("all.testlist", "nowhere\nx.tsp\n10\ny.tsp\n20\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("all.testlist")});
    ui.QueueAnswer(IDYES);
    batch::OnCombinationSolveMany();
    // The proceed question is still asked when the list to solve is empty.
    EXPECT_EQ(Texts()[1], "Proceed with solving the following?\n");
    EXPECT_TRUE(ui.OwnDialogTexts().empty());
    // Only the heading is written, since no entry was solved.
    EXPECT_EQ(Read(Path("all.txt")), "Optimal tour lengths calculated:\r\n");
}

TEST_F(SolveManyTest, SelectionOfSeveralFilesUsesBareNamesAndWritesNoSummary) {
    const std::string a = WriteProblem("sel/a.tsp", {{0, 0}, {30, 0}, {30, 40}, {0, 40}});
    const std::string b = WriteProblem("sel/b.tsp", {{0, 0}, {60, 0}, {0, 80}});
    // Answering no to the list question makes the command ask for problem files directly.
    ui.QueueAnswer(IDNO);
    ui.QueueFiles({a, b});
    ui.QueueAnswer(IDYES);
    batch::OnCombinationSolveMany();

    // With several files chosen, the prompt shows their bare names and not full paths.
    EXPECT_EQ(Texts()[1], "Proceed with solving the following?\na.tsp\nb.tsp\n");
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Running Combinatorial Solver for test 1 of 2",
                                                             "Running Combinatorial Solver for test 2 of 2"}));
    EXPECT_DOUBLE_EQ(ReadTour(a + ".optimal.tor").length, 140.0);
    EXPECT_DOUBLE_EQ(ReadTour(b + ".optimal.tor").length, 240.0);
    // The first file dialog is the problem dialog: it allows several selections and filters for
    // .tsp files.
    const FileDialogSpec spec = ui.FileDialogs().front();
    EXPECT_TRUE(spec.multiSelect);
    EXPECT_EQ(spec.filter, "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||");
    // Only problems, tours and tour reports are present, which shows that no summary file was
    // written for a plain selection.
    EXPECT_EQ(FilesIn(Path("sel")), (std::vector<std::string>{"a.tsp", "a.tsp.optimal.tor", "a.tsp.optimal.tor.txt",
                                                              "b.tsp", "b.tsp.optimal.tor", "b.tsp.optimal.tor.txt"}));
}

TEST_F(SolveManyTest, OneFileChosenIsItsFullPathWithNoSeries) {
    const std::string a = WriteProblem("one/a.tsp", {{0, 0}, {30, 0}, {30, 40}, {0, 40}});
    ui.QueueAnswer(IDNO);
    ui.QueueFiles({a});
    ui.QueueAnswer(IDYES);
    batch::OnDfsSolveMany();
    // A single chosen file is listed by its full path.
    EXPECT_EQ(Texts()[1], "Proceed with solving the following?\n" + a + "\n");
    EXPECT_EQ(Read(a + ".optimal.tor.txt").rfind("Tour for " + a + "\r\nTour name: " + a + ".optimal.tor\r\n", 0), 0u);
    // The folder gains only the tour and its report, with no summary.
    EXPECT_EQ(FilesIn(Path("one")), (std::vector<std::string>{"a.tsp", "a.tsp.optimal.tor", "a.tsp.optimal.tor.txt"}));
}

// A missing problem and one that is not a problem archive both end the run at that entry,
// with the tours of the earlier problems kept and no summary.
TEST_F(SolveManyTest, MissingOrGarbledProblemEndsTheRun) {
    // The first pass leaves bad.tsp absent and the second writes text that is not a problem, and
    // both must give the same "not found" message.
    for (const bool garbled : {false, true}) {
        SCOPED_TRACE(garbled);
        // Each pass starts with a cleared UI and an emptied folder. Dialog texts are counted from
        // this point so that only this pass's dialogs are compared.
        ui.Clear();
        const std::size_t dialogsBefore = ui.OwnDialogTexts().size();
        fs::remove_all(Path("run"));
        const std::string a = WriteProblem("run/a.tsp", {{0, 0}, {30, 0}, {30, 40}, {0, 40}});
        if (garbled) WriteText("run/bad.tsp", "not a problem");
        // a.tsp is listed again after bad.tsp, so a run that went on past the failure would show a
        // third progress text.
        WriteText("run/l.testlist", Path("run") + "\na.tsp\n0\nbad.tsp\n0\na.tsp\n0\n");
        ui.QueueAnswer(IDYES);
        ui.QueueFiles({Path("run/l.testlist")});
        ui.QueueAnswer(IDYES);
        batch::OnDfsSolveMany();
        EXPECT_EQ(Texts().back(), "Test file not found: " + Path("run/bad.tsp"));
        EXPECT_TRUE(fs::exists(a + ".optimal.tor"));
        EXPECT_FALSE(fs::exists(Path("run/l.txt")));
        const std::vector<std::string> dialogs = ui.OwnDialogTexts();
        // Only entry 1 shows a dialog: the failing entry 2 ends the run before its own dialog, and
        // entry 3 is never reached.
        EXPECT_EQ(std::vector<std::string>(dialogs.begin() + dialogsBefore, dialogs.end()),
                  (std::vector<std::string>{"Running DFS for test 1 of 3"}));
    }
}

// A problem the search refuses (more than 255 points) gets the length -1.
TEST_F(SolveManyTest, UnsolvableProblemGetsMinusOne) {
    // 256 points is one more than the search accepts.
    WriteGridProblem("big/big.tsp", 256);
    WriteProblem("big/small.tsp", {{0, 0}, {60, 0}, {0, 80}});
    WriteText("big/l.testlist", Path("big") + "\nbig.tsp\n0\nsmall.tsp\n0\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("big/l.testlist")});
    ui.QueueAnswer(IDYES);
    batch::OnDfsSolveMany();
    // The refused problem is recorded as -1.000000, and the run still solves small.tsp after it.
    EXPECT_EQ(Read(Path("big/l.txt")),
              "Optimal tour lengths calculated:\r\nbig.tsp\t-1.000000\r\nsmall.tsp\t240.000000\r\n");
    // No tour file is written for the refused problem.
    EXPECT_FALSE(fs::exists(Path("big/big.tsp.optimal.tor")));
}

// A tour file that cannot be written is reported; the run goes on with its length.
TEST_F(SolveManyTest, FailedTourWriteIsReportedAndTheLengthKept) {
    const std::string a = WriteProblem("w/a.tsp", {{0, 0}, {30, 0}, {30, 40}, {0, 40}});
    // Opening the tour file for writing fails because a folder already exists at that path.
    fs::create_directories(a + ".optimal.tor");  // a folder in the tour file's place
    WriteText("w/l.testlist", Path("w") + "\na.tsp\n0\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("w/l.testlist")});
    ui.QueueAnswer(IDYES);
    batch::OnDfsSolveMany();
    const std::vector<std::string> texts = Texts();
    // The four boxes are the list question, the proceed question, the write error and the
    // completion message.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[2], "Test file could not be written: " + a + ".optimal.tor");
    EXPECT_EQ(texts[3], "Solutions complete. Tours Written to disk.");
    // The length is still recorded in the summary even though its tour could not be saved.
    EXPECT_EQ(Read(Path("w/l.txt")), "Optimal tour lengths calculated:\r\na.tsp\t140.000000\r\n");
}

TEST_F(SolveManyTest, CancelAndNoEndSilently) {
    // Each case lists the answers to queue and whether the problem dialog returns a file. With no
    // file queued, the scripted dialog returns nothing, as when the user cancels.
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool file;
    } cases[] = {
        {"list dialog cancelled", {IDYES}, false},
        {"selection cancelled", {IDNO}, false},
        {"proceed declined", {IDNO, IDNO}, true},
    };
    const std::string a = WriteProblem("c/a.tsp", {{0, 0}, {30, 0}, {30, 40}, {0, 40}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        for (int answer : c.answers) ui.QueueAnswer(answer);
        if (c.file) ui.QueueFiles({a});
        batch::OnDfsSolveMany();
        // One box appears for each queued answer, so no error or completion box follows a cancel
        // or a no.
        EXPECT_EQ(Texts().size(), c.answers.size());
        // Nothing is written beside the problem in any case.
        EXPECT_EQ(FilesIn(Path("c")), (std::vector<std::string>{"a.tsp"}));
    }
}

TEST_F(SolveManyTest, TestListErrors) {
    // The list has a comment and a folder line but no name and length pairs.
    WriteText("empty.testlist", "# only a comment\n" + Path("") + "\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("empty.testlist")});
    batch::OnCheckValidityMany();
    EXPECT_EQ(Texts().back(), "Test list contains no entries!");

    ui.Clear();
    ui.QueueAnswer(IDYES);
    // none.testlist is never written, so reading it fails.
    ui.QueueFiles({Path("none.testlist")});
    batch::OnCheckValidityMany();
    EXPECT_EQ(Texts().back(), "Error reading test list file");
    // The list dialog filters for .testlist files.
    EXPECT_EQ(ui.FileDialogs().back().filter, "Test List Files (*.testlist)|*.testlist|All Files (*.*)|*.*||");
}

// An Abort left set by an earlier command does not stop the next batch's solves.
TEST_F(SolveManyTest, StaleAbortDoesNotStopTheNextBatch) {
    const std::string a = WriteProblem("s/a.tsp", {{0, 0}, {30, 0}, {30, 40}, {0, 40}});
    // The flag is set before the command starts. The tour being written below shows that the solve
    // still ran.
    g_bAbortRequested = true;
    ui.QueueAnswer(IDNO);
    ui.QueueFiles({a});
    ui.QueueAnswer(IDYES);
    batch::OnDfsSolveMany();
    EXPECT_DOUBLE_EQ(ReadTour(a + ".optimal.tor").length, 140.0);
}

using CheckValidityManyTest = BatchTest;

TEST_F(CheckValidityManyTest, NamesEveryInvalidProblemThenCompletes) {
    // The three-city triangle is a valid problem, and its known length does not keep the list from
    // being checked.
    WriteProblem("v/ok.tsp", {{0, 0}, {30, 0}, {30, 40}});
    // A single city is reported as not valid.
    WriteProblem("v/single.tsp", {{5, 5}});
    // City 1 sits inside a closed box of walls.
    WriteProblem("v/walled.tsp", {{10, 10}, {200, 200}},
                 {Obstacle(150, 150, 250, 150), Obstacle(250, 150, 250, 250), Obstacle(250, 250, 150, 250),
                  Obstacle(150, 250, 150, 150)});
    // The check continues past each invalid problem, so every one is named before "Check
    // complete".
    WriteText("v/l.testlist", Path("v") + "\nsingle.tsp\n0\nok.tsp\n12\nwalled.tsp\n0\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("v/l.testlist")});
    batch::OnCheckValidityMany();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Read from a test list?", "Problem " + Path("v/single.tsp") + " not valid!",
                                                 "Problem " + Path("v/walled.tsp") + " not valid!", "Check complete"}));

    ui.Clear();
    // The check stops at a missing problem with the same message the solve command gives.
    WriteText("v/gone.testlist", Path("v") + "\nok.tsp\n0\ngone.tsp\n0\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("v/gone.testlist")});
    batch::OnCheckValidityMany();
    EXPECT_EQ(Texts().back(), "Test file not found: " + Path("v/gone.tsp"));
}

using MatrixManyTest = BatchTest;

TEST_F(MatrixManyTest, WritesTheCityMatrixInTextMode) {
    // The 5-12-13 triangle puts the two cities 13 apart. In b, the 3-4-5 triangle gives 5 between
    // neighbours and (0,0) to (0,8) gives 8.
    const std::string a = WriteProblem("m/a.tsp", {{0, 0}, {5, 12}});
    const std::string b = WriteProblem("m/b.tsp", {{0, 0}, {3, 4}, {0, 8}});
    // b's known length 25 does not stop its matrix from being written.
    WriteText("m/l.testlist", Path("m") + "\na.tsp\n0\nb.tsp\n25\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("m/l.testlist")});
    batch::OnOutputDistanceMatrixMany();
    // Diagonal cells print as "0" and others with three decimals, each followed by a space, and
    // rows end in CRLF.
    EXPECT_EQ(Read(a + ".matrix"), "0 13.000 \r\n13.000 0 \r\n");
    EXPECT_EQ(Read(b + ".matrix"), "0 5.000 8.000 \r\n5.000 0 5.000 \r\n8.000 5.000 0 \r\n");
    // Unlike the solve commands, the matrix progress counts from 0.
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Making distance matrix for TSP 0 of 2",
                                                             "Making distance matrix for TSP 1 of 2"}));
    EXPECT_EQ(Texts().back(), "Output complete. Data written to *.matrix");
}

TEST_F(MatrixManyTest, FirstProblemInvalidWritesNothing) {
    WriteProblem("m/single.tsp", {{5, 5}});
    WriteProblem("m/a.tsp", {{0, 0}, {5, 12}});
    WriteText("m/l.testlist", Path("m") + "\nsingle.tsp\n0\na.tsp\n0\n");
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("m/l.testlist")});
    batch::OnOutputDistanceMatrixMany();
    // An invalid first problem ends the run with only its box and no completion message.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Read from a test list?", "Problem " + Path("m/single.tsp") + " not valid!"}));
    // a.tsp gets no matrix, because the run stopped before reaching it.
    EXPECT_EQ(FilesIn(Path("m")), (std::vector<std::string>{"a.tsp", "l.testlist", "single.tsp"}));
}

TEST_F(MatrixManyTest, UnwritableMatrixFileEndsTheRun) {
    const std::string a = WriteProblem("m/a.tsp", {{0, 0}, {5, 12}});
    // A folder at the matrix path makes the write fail.
    fs::create_directories(a + ".matrix");
    // The matrix command asks no proceed question, so only the list answer and the file are
    // queued.
    ui.QueueAnswer(IDNO);
    ui.QueueFiles({a});
    batch::OnOutputDistanceMatrixMany();
    EXPECT_EQ(Texts().back(), "Error writing to " + a + ".matrix");
}

// An Abort pressed during the run (here while the file dialog is open) stops the matrix build,
// which then shows no error box.
class AbortingUi : public ScriptedUi {
public:
    // The flag is set while the dialog is open, before the matrix build starts, and the scripted
    // choice is then returned as usual.
    bool ChooseFiles(const FileDialogSpec& spec, std::vector<std::string>* paths) override {
        g_bAbortRequested = true;
        return ScriptedUi::ChooseFiles(spec, paths);
    }
};

TEST_F(MatrixManyTest, AbortInTheBuildShowsNoErrorBox) {
    // The wall between the cities makes the build search for a path around it.
    const std::string a = WriteProblem("m/a.tsp", {{0, 50}, {100, 50}}, {Obstacle(50, 20, 50, 80)});
    AbortingUi aborting;
    aborting.QueueAnswer(IDNO);
    aborting.QueueFiles({a});
    batch::OnOutputDistanceMatrixMany();
    // The only box is the list question: the aborted build adds no error or completion box.
    EXPECT_EQ(aborting.MessageTexts(), (std::vector<std::string>{"Read from a test list?"}));
    // An aborted build leaves no matrix file.
    EXPECT_FALSE(fs::exists(a + ".matrix"));
}

}  // namespace
