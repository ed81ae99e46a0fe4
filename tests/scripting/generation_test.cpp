// Generating numbered problem sets: dialogs, files, log, test list and optimal tours.

#include <gtest/gtest.h>

#include <regex>

#include "tests/scripting/batch_fixture.h"

namespace {

class GenerationTest : public BatchTest {
protected:
    // Answers both dialogs and both questions; the save dialog gets listPath when not empty.
    void Queue(std::vector<std::string> first, std::vector<std::string> second, const std::string& listPath,
               bool optimal) {
        ui.QueueGenericOk(std::move(first));
        ui.QueueGenericOk(std::move(second));
        // The test-list question is answered yes only when a path is given, and only then is a
        // file queued for the save dialog; the optimal-path question is answered last, so the
        // queue follows the order in which a run asks.
        ui.QueueAnswer(listPath.empty() ? IDNO : IDYES);
        if (!listPath.empty()) ui.QueueFiles({listPath});
        ui.QueueAnswer(optimal ? IDYES : IDNO);
    }
    // The run's one time stamp, read from the log's first line.
    static std::string StampOf(const std::string& log) {
        // Every log opens with this fixed text followed by the run's time stamp. The same stamp
        // reappears in the finish line and in the test list header, so the tests rebuild whole
        // expected texts around it.
        const std::string head = "Starting batch job named. ";
        EXPECT_EQ(log.compare(0, head.size(), head), 0) << log;
        // The stamp runs from the end of the head to the first CR LF. If there is no CR LF, find
        // gives npos, and npos minus the head size is still huge, so substr takes the rest of the
        // log.
        const std::string stamp = log.substr(head.size(), log.find("\r\n") - head.size());
        // The pattern is a clock time, a comma, a three-letter day name, a two-digit day, a
        // three-letter month and a four-digit year.
        EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d\d:\d\d:\d\d, [A-Z][a-z]{2} \d\d [A-Z][a-z]{2} \d{4})")))
            << stamp;
        return stamp;
    }
};

TEST_F(GenerationTest, TestsWriteFilesLogAndTestListBesideTheList) {
    // The seed is the largest unsigned 32-bit value and must appear unchanged in both the log and
    // the list. The run makes three problems of six cities at least 20 apart on a 300 by 200 map.
    Queue({"set", "4294967295", "3", "300", "200"}, {"6", "20"}, Path("out/set.testlist"), false);
    // The save dialog answers with a path inside this folder, so the folder has to exist before
    // the run.
    fs::create_directories(Path("out"));
    batch::OnMakeManyTests();

    EXPECT_EQ(Texts().back(), "Completed creating TSPs and making test list");
    EXPECT_EQ(ui.Messages().back().type, MB_OK | MB_ICONINFORMATION);
    // The log takes the list's stem with a .txt extension and is written in the list's folder,
    // beside the numbered problem files.
    EXPECT_EQ(FilesIn(Path("out")), (std::vector<std::string>{"set-1.tsp", "set-2.tsp", "set-3.tsp", "set.testlist",
                                                              "set.txt"}));
    const std::string log = Read(Path("out/set.txt"));
    const std::string stamp = StampOf(log);
    // The log holds one tab-indented name and value per entered field, each line ending in CR LF.
    EXPECT_EQ(log, "Starting batch job named. " + stamp +
                       "\r\n\tName\tset\r\n\tSeed\t4294967295\r\n\tNumber of problems\t3\r\n\tX size\t300\r\n"
                       "\tY size\t200\r\nFinished making batch job. " +
                       stamp + "\r\n");
    // The list has a '#' header repeating the settings, then the problems' folder, then each
    // problem's name followed by its optimal length. The length is 0 here because no optimal paths
    // were asked for.
    EXPECT_EQ(Read(Path("out/set.testlist")),
              "# Made as part of a batch job on " + stamp +
                  "\r\n# Seed\t4294967295\r\n# Number of problems\t3\r\n# X size\t300\r\n# Y size\t200\r\n" +
                  Path("out") + "\r\nset-1.tsp\r\n0\r\nset-2.tsp\r\n0\r\nset-3.tsp\r\n0\r\n");
    // The first file dialog is the save dialog for the list. It is prefilled with the typed name
    // and the testlist extension and does not prompt before overwriting.
    const FileDialogSpec save = ui.FileDialogs().front();
    EXPECT_FALSE(save.open);
    EXPECT_FALSE(save.overwritePrompt);
    EXPECT_EQ(save.fileName, "set");
    EXPECT_EQ(save.defaultExtension, "testlist");

    // Each written problem must load back with the asked number of cities, the map size, and every
    // coordinate strictly below its bound.
    for (int i = 1; i <= 3; ++i) {
        CTSPDoc doc;
        ASSERT_TRUE(batch::LoadProblem(doc, Path(StrPrintf("out/set-%d.tsp", i))));
        EXPECT_EQ(doc.m_cities.size(), 6u);
        EXPECT_EQ(doc.m_nMapWidth, 300);
        EXPECT_EQ(doc.m_nMapHeight, 200);
        for (const City& c : doc.m_cities) {
            EXPECT_LT(c.x, 300);
            EXPECT_LT(c.y, 200);
        }
    }
    // The generating text is the only progress text, because no optimal tours were requested.
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Generating problems..."}));
}

TEST_F(GenerationTest, SameSeedGivesIdenticalFilesAndProblemsDiffer) {
    for (const char* folder : {"r1", "r2"}) {
        fs::create_directories(Path(folder));
        // Without a test list the files go to the current folder, so each run gets its own folder.
        fs::current_path(Path(folder));
        Queue({"s", "77", "2", "512", "512"}, {"8", "15"}, "", false);
        batch::OnMakeManyTests();
        // Without a list, the completion text leaves out the test-list part.
        EXPECT_EQ(Texts().back(), "Completed creating TSPs");
    }
    // The same seed and settings must give byte-identical problem files in both runs.
    EXPECT_EQ(Read(Path("r1/s-1.tsp")), Read(Path("r2/s-1.tsp")));
    EXPECT_EQ(Read(Path("r1/s-2.tsp")), Read(Path("r2/s-2.tsp")));
    // The generators keep running from one problem to the next.
    EXPECT_NE(Read(Path("r1/s-1.tsp")), Read(Path("r1/s-2.tsp")));
}

// The squares first dialog has one size for X and Y. Its second dialog has cities, separation,
// square count and an alternate-openings field, which is left empty here and logged as "no".
TEST_F(GenerationTest, SquaresLogCommentAndOptimalToursBySearch) {
    fs::create_directories(Path("sq"));
    Queue({"sq", "5", "2", "400"}, {"4", "10", "1", ""}, Path("sq/sq.testlist"), true);
    batch::OnMakeManySquares();

    EXPECT_EQ(Texts().back(), "Completed creating TSPs and making test list");
    const std::string log = Read(Path("sq/sq.txt"));
    const std::string stamp = StampOf(log);
    std::string lengths;
    std::string listLengths;
    for (int i = 1; i <= 2; ++i) {
        const std::string problem = Path(StrPrintf("sq/sq-%d.tsp", i));
        // The optimal tour is saved beside its problem as the problem path plus ".optimal.tor",
        // with a report at that path plus ".txt".
        const Tour tour = ReadTour(problem + ".optimal.tor");
        EXPECT_GT(tour.length, 0.0);
        // The report names the tour by its file.
        EXPECT_NE(Read(problem + ".optimal.tor.txt").find("Tour name: " + problem + ".optimal.tor\r\n"),
                  std::string::npos);
        // The %f format matches the run's own writing of lengths: name, tab and length in the log;
        // name and length on separate lines in the list.
        lengths += StrPrintf("sq-%d.tsp\t%f\r\n", i, tour.length);
        listLengths += StrPrintf("sq-%d.tsp\r\n%f\r\n", i, tour.length);
        CTSPDoc doc;
        ASSERT_TRUE(batch::LoadProblem(doc, problem));
        // The one square asked for yields six obstacles in each loaded problem, and the loaded
        // document must still pass its validity check.
        EXPECT_EQ(doc.m_obstacles.size(), 6u);
        EXPECT_TRUE(doc.CheckValidity());
    }
    // The squares' start line has no name line and an empty line after it.
    EXPECT_EQ(log, "Starting batch job named. " + stamp +
                       "\r\n\r\n\tSeed\t5\r\n\tNumber of problems\t2\r\n\tX and Y size\t400\r\n\tNumber of cities\t4\r\n"
                       "\tCity Separation\t10\r\n\tNumber of squares\t1\r\n\tAlternate square openings?\tno\r\n"
                       "Finished making batch job. " +
                       stamp + "\r\nOptimal tour lengths:\r\n" + lengths);
    EXPECT_EQ(Read(Path("sq/sq.testlist")),
              "# Made as part of a batch job on " + stamp +
                  "\r\n# Seed\t5\r\n# Number of problems\t2\r\n# X and Y size\t400\r\n# Number of cities\t4\r\n"
                  "# City Separation\t10\r\n# Number of squares\t1\r\n# Alternate square openings?\tno\r\n"
                  "# Calculated optimals\r\n" +
                  Path("sq") + "\r\n" + listLengths);
    // Squares find optimals by a depth-first search step that is announced once per problem.
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Generating problems...", "Running DFS for test 1 of 2",
                                                             "Running DFS for test 2 of 2"}));
}

TEST_F(GenerationTest, TestsOptimalPathUsesTheExactSolver) {
    // The run uses whatever solveExact the shared services hold, so the one of a default-made
    // BatchServices is copied in.
    batch::Services().solveExact = batch::BatchServices().solveExact;  // the real solver
    Queue({"t", "9", "2", "200", "200"}, {"5", "10"}, "", true);
    batch::OnMakeManyTests();
    // The tests path announces "Finding optimal" per problem rather than a DFS step.
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Generating problems...", "Finding optimal for test 1 of 2",
                                                             "Finding optimal for test 2 of 2"}));
    const std::string log = Read(Path("t.txt"));
    for (int i = 1; i <= 2; ++i) {
        const Tour tour = ReadTour(Path(StrPrintf("t-%d.tsp.optimal.tor", i)));
        // With no test list, each optimal length still goes into the log in the "name tab length"
        // form.
        EXPECT_NE(log.find(StrPrintf("t-%d.tsp\t%f\r\n", i, tour.length)), std::string::npos) << log;
        // The same optimum as the depth-first search finds.
        CTSPDoc doc;
        ASSERT_TRUE(batch::LoadProblem(doc, Path(StrPrintf("t-%d.tsp", i))));
        // Solving the reloaded problem by depth-first search gives a second optimum. The exact
        // solver's tour must match it within 1e-6, which allows for rounding between the two
        // methods.
        ASSERT_TRUE(doc.SolveDFS(0.0, nullptr));
        EXPECT_NEAR(tour.length, doc.m_tours.front().length, 1e-6);
    }
}

// Without a tour from the solver the run ends as a give-up does: files so far kept, no finish
// line, no test list.
TEST_F(GenerationTest, NoTourFromTheSolverEndsTheRun) {
    // A solver that never yields a tour makes the first problem's optimal step fail.
    batch::Services().solveExact = [](CTSPDoc&) { return false; };
    Queue({"n", "9", "3", "200", "200"}, {"5", "10"}, Path("n.testlist"), true);
    batch::OnMakeManyTests();
    EXPECT_EQ(Texts().back(), "No optimal tour was found for " + Path("n-1.tsp") + ".");
    // Only the first problem and the log exist, so the run stopped before writing the second
    // problem or the list.
    EXPECT_EQ(FilesIn(Path("")), (std::vector<std::string>{"n-1.tsp", "n.txt"}));
    EXPECT_EQ(Read(Path("n.txt")).find("Finished"), std::string::npos);
}

TEST_F(GenerationTest, UnwritableFilesKeepTheNumbering) {
    // A folder at a file's path makes writing that file fail without stopping the run.
    fs::create_directories(Path("u/u-2.tsp"));                    // the problem file's place is taken
    fs::create_directories(Path("u/u-3.tsp.optimal.tor"));        // and a tour file's
    Queue({"u", "3", "3", "200", "200"}, {"4", "10"}, Path("u/u.testlist"), true);
    batch::OnMakeManyTests();
    const std::vector<std::string> texts = Texts();
    // Each failed write is reported with the path that could not be written, and generation
    // continues with the next number.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Test file could not be written: " + Path("u/u-2.tsp")),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Test file could not be written: " + Path("u/u-3.tsp.optimal.tor")),
              texts.end());
    EXPECT_EQ(texts.back(), "Completed creating TSPs and making test list");
    const std::string list = Read(Path("u/u.testlist"));
    EXPECT_NE(list.find("u-1.tsp\r\n"), std::string::npos);
    // The unwritten problem is left out of the list, and the later problems keep their own numbers
    // rather than moving up.
    EXPECT_EQ(list.find("u-2.tsp"), std::string::npos);
    // The third problem's length is kept though its tour could not be written.
    EXPECT_NE(list.find("u-3.tsp\r\n"), std::string::npos);
    // u-3's entry must carry its computed length rather than 0.
    EXPECT_EQ(list.find("u-3.tsp\r\n0\r\n"), std::string::npos);
}

TEST_F(GenerationTest, SavingTheTestListFails) {
    fs::create_directories(Path("f.testlist"));  // a folder in the list's place
    Queue({"f", "3", "1", "200", "200"}, {"4", "10"}, Path("f.testlist"), false);
    batch::OnMakeManyTests();
    EXPECT_EQ(Texts().back(), "Saving test list failed.");
    // Problem files are written before the list is saved, so they remain after the save fails.
    EXPECT_TRUE(fs::exists(Path("f-1.tsp")));
}

TEST_F(GenerationTest, CancelAtEachDialogWritesNothing) {
    struct Case {
        const char* name;
        int stage;  // 0 first dialog, 1 second dialog, 2 save dialog
    } cases[] = {{"first dialog", 0}, {"second dialog", 1}, {"save dialog", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        // Stage 0 cancels at once. Later stages first fill the first dialog with valid values.
        if (c.stage == 0) ui.QueueGenericCancel();
        if (c.stage >= 1) ui.QueueGenericOk({"c", "3", "1", "200", "200"});
        if (c.stage == 1) ui.QueueGenericCancel();
        if (c.stage == 2) {
            ui.QueueGenericOk({"4", "10"});
            ui.QueueAnswer(IDYES);
            // Answering yes to the list question and then choosing no file ends the run like a
            // cancel.
            ui.QueueFiles({});
        }
        batch::OnMakeManyTests();
        // A cancel at any stage writes no file and opens no progress dialog.
        EXPECT_TRUE(FilesIn(Path("")).empty());
        EXPECT_TRUE(ui.OwnDialogTexts().empty());
    }
}

// Each invalid value: "An entry was not valid." and the same dialog again with the typed texts.
TEST_F(GenerationTest, InvalidEntriesReopenTheDialog) {
    struct Case {
        const char* name;
        bool squares;
        std::vector<std::string> first;
        std::vector<std::string> second;  // empty: the first dialog is the invalid one
    } cases[] = {
        {"seed 0", false, {"x", "0", "1", "100", "100"}, {}},
        {"seed not a number", false, {"x", "abc", "1", "100", "100"}, {}},
        {"size 0", false, {"x", "5", "1", "0", "100"}, {}},
        {"size 10001", false, {"x", "5", "1", "100", "10001"}, {}},
        {"count 0", false, {"x", "5", "0", "100", "100"}, {}},
        {"count empty", false, {"x", "5", "", "100", "100"}, {}},
        {"empty name", false, {"", "5", "1", "100", "100"}, {}},
        {"squares size 10001", true, {"x", "5", "1", "10001"}, {}},
        {"negative distance", false, {"x", "5", "1", "100", "100"}, {"5", "-1"}},
        {"one city", false, {"x", "5", "1", "100", "100"}, {"1", "10"}},
        {"256 cities", false, {"x", "5", "1", "100", "100"}, {"256", "0"}},
        {"squares over 255 points", true, {"x", "5", "1", "500"}, {"200", "5", "5", "yes"}},
        {"no squares", true, {"x", "5", "1", "500"}, {"10", "5", "0", "yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        ui.QueueGenericOk(c.first);
        if (!c.second.empty()) ui.QueueGenericOk(c.second);
        // After the invalid entry, the dialog reopens and this cancel ends the run, so only the
        // validation message remains.
        ui.QueueGenericCancel();
        c.squares ? batch::OnMakeManySquares() : batch::OnMakeManyTests();
        EXPECT_EQ(Texts(), (std::vector<std::string>{"An entry was not valid."}));
        const std::vector<GenericDlgData> shown = ui.GenericDialogs();
        ASSERT_FALSE(shown.empty());
        const std::vector<std::string>& typed = c.second.empty() ? c.first : c.second;
        // The reopened dialog keeps the texts as typed rather than resetting them to defaults.
        for (std::size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(shown.back().values[i], typed[i]);
        EXPECT_TRUE(FilesIn(Path("")).empty());
    }
}

TEST_F(GenerationTest, DialogLabelsDefaultsAndNumbersWithTrailingText) {
    // Numbers with trailing text are read up to the first non-digit: "12abc" gives seed 12 and
    // "2xyz" gives two problems.
    ui.QueueGenericOk({"n", "12abc", "2xyz", "100", "100"});
    ui.QueueGenericOk({"3", "0"});
    // No test list and no optimal paths, so only the problems and the log are written.
    ui.QueueAnswer(IDNO);
    ui.QueueAnswer(IDNO);
    batch::OnMakeManyTests();
    EXPECT_EQ(FilesIn(Path("")), (std::vector<std::string>{"n-1.tsp", "n-2.tsp", "n.txt"}));
    EXPECT_NE(Read(Path("n.txt")).find("\tSeed\t12\r\n"), std::string::npos);

    const std::vector<GenericDlgData> shown = ui.GenericDialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].labels, (std::array<std::string, 6>{"Name of files (suffexed with \"-<num>.tsp\")",
                                                           "Seed for randomizer", "Number of TSP problems", "X size",
                                                           "Y size", ""}));
    EXPECT_EQ(shown[0].values[0], "unnamed");
    // The default seed shown is a positive number without leading zeros.
    EXPECT_TRUE(std::regex_match(shown[0].values[1], std::regex("[1-9][0-9]*")));
    EXPECT_EQ(shown[0].values[2], "10");
    EXPECT_EQ(shown[0].values[3], "512");
    EXPECT_EQ(shown[0].values[4], "512");
    // The second dialog is the same object, its unused fields emptied.
    EXPECT_EQ(shown[1].labels, (std::array<std::string, 6>{"Number of cities", "Minimum distance between cities", "",
                                                           "", "", ""}));
    // The recorded values are those shown when the dialog opened, so the defaults appear rather
    // than the queued answers 3 and 0.
    EXPECT_EQ(shown[1].values, (std::array<std::string, 6>{"10", "15", "", "", "", ""}));
    // The two questions come before the completion text, in the order Queue answers them.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Make test list with these problems?", "Calculate optimal paths?",
                                                 "Completed creating TSPs"}));

    ui.Clear();
    // The squares dialog shows one size field, labelled as X and Y together, with the fifth field
    // unused.
    ui.QueueGenericCancel();
    batch::OnMakeManySquares();
    EXPECT_EQ(ui.GenericDialogs()[0].labels[3], "X and Y size");
    EXPECT_EQ(ui.GenericDialogs()[0].labels[4], "");
}

// Constraints too tight to fit (50 cities at least 15 apart on 20 x 20) end the run with the
// give-up box instead of looping for ever.
TEST_F(GenerationTest, TooTightConstraintsGiveUp) {
    fs::create_directories(Path("out"));
    Queue({"tight", "3", "1", "20", "20"}, {"50", "15"}, Path("out/tight.testlist"), false);
    batch::OnMakeManyTests();
    EXPECT_EQ(Texts().back(), "Failed to create cities. Maybe constraints too tight?");
    // When the cities cannot be placed, no problem file is left behind even though the folder
    // exists.
    EXPECT_FALSE(fs::exists(Path("out/tight-1.tsp")));
}

}  // namespace
