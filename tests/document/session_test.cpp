// Test lists and participant sessions, headless: the list's files, the order of questions, the
// files and log lines each Done leaves, retests, and every failure keeping the participant's data.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "document/test_list.h"
#include "model/random.h"
#include "platform/text/format.h"
#include "tests/document/doc_fixture.h"
#include "tests/support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

// Matches the timestamps in log lines: two-digit hour, minute and second, then a capitalised
// three-letter word, a two-digit number, another three-letter word and a four-digit number.
const char* const kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}, [A-Z][a-z]{2} [0-9]{2} [A-Z][a-z]{2} [0-9]{4}";

// A view that also records the document's requests to close.
class SessionView : public RecordingView {
public:
    // Counts close requests instead of closing, so the test can check that a session end closes
    // exactly once.
    void RequestClose() override { ++closeRequests; }
    // Records the last mouse mode the document set, so tests can see which drawing mode a session
    // starts in.
    void SetMouseDownAction(MouseDownAction a) override { action = a; }
    int closeRequests = 0;
    MouseDownAction action = MouseDownAction::Select;
};

class SessionTest : public DocTest {
protected:
    SessionTest() {
        // Swaps the fixture's recording view for this one before any session starts.
        doc.RemoveView(&view);
        doc.AddView(&sessionView);
        fs::create_directories(dir.Path() / "problems");
        // Problem a: a triangle; problem b: a square.
        WriteProblem("problems/a.tsp", {City(10, 10), City(100, 10), City(50, 90)});
        WriteProblem("problems/b.tsp", {City(10, 10), City(90, 10), City(90, 90), City(10, 90)});
        // List grammar: a comment line, the problem directory, then pairs of file name and optimal
        // length, where 0 means no length.
        std::string list = "# two problems\r\nproblems\r\na.tsp\r\n0\r\nb.tsp\r\n0\r\n";
        EXPECT_TRUE(WriteFileAtomically(dir.File("two.testlist"), list));
        g_bUseMersenneTwister = true;
        // The seeded generator makes the scrambled problem order the same on every run.
        MersenneTwisterSeed(5);
    }
    // Detaches the view before the fixture's document is destroyed.
    ~SessionTest() override { doc.RemoveView(&sessionView); }

    void WriteProblem(const std::string& name, std::vector<City> cities) {
        CTSPDoc problem;
        problem.m_cities = std::move(cities);
        ASSERT_TRUE(problem.OnSaveDocument(dir.File(name)));
    }
    // The session command: list, initials, instructions.
    bool Start(const std::string& list, const std::string& initials, int kind = 0) {
        g_bSessionActive = true;
        g_nSessionKind = kind;
        ui.QueueFiles({dir.File(list)});
        ui.QueueDialogAnswer(IDOK, {{"Your initials:", initials}});
        ui.QueueInstructions(true);
        return doc.OnNewDocument();
    }
    // Queues the answers asked once the last problem is confirmed; without them, the session ends.
    void NextParticipant(const std::string& initials) {
        ui.QueueDialogAnswer(IDOK, {{"Your initials:", initials}});
        ui.QueueInstructions(true);
    }
    // Draws the current problem's cities in order (or reversed) and closes the tour.
    void DrawTour(bool reversed = false) {
        const int n = static_cast<int>(doc.m_cities.size());
        const Tour& t = doc.m_tours.back();
        // In a retest the start city is already placed, so drawing continues from it and skips i =
        // 0.
        const int first = t.ids.empty() ? 0 : t.ids.front();
        for (int i = t.ids.empty() ? 0 : 1; i < n; ++i) {
            // Example with n = 4 and first = 2, reversed: i = 1, 2, 3 give cities 1, 0, 3, and the
            // tour then closes at 2.
            const int c = reversed ? (first - i + n) % n : (first + i) % n;
            ASSERT_TRUE(doc.AddCityToDrawnTour(c)) << c;
        }
        ASSERT_TRUE(doc.AddCityToDrawnTour(first));
    }
    void DrawTree() {
        for (std::size_t c = 1; c < doc.m_cities.size(); ++c) {
            const City& a = doc.m_cities[c - 1];
            const City& b = doc.m_cities[c];
            // Chains city c-1 to city c; n-1 such edges form a path, which is a spanning tree.
            doc.m_spanningTree.AddEdge(a.x, a.y, b.x, b.y, static_cast<int>(c - 1), static_cast<int>(c));
        }
        ASSERT_TRUE(doc.m_spanningTree.complete);
    }
    std::string Read(const std::string& name) const {
        std::string text;
        ReadWholeFile(dir.File(name), &text);
        return text;
    }
    std::vector<std::string> LogLines(const std::string& initials) const {
        std::vector<std::string> lines;
        ReadTextLines(dir.File("tsp." + initials + ".log"), &lines);
        return lines;
    }
    std::string Problem(int k) const { return doc.m_testFiles[static_cast<std::size_t>(k)]; }
    // Reads an archive written during the session and deserializes it as a Tour.
    Tour LoadTour(const std::string& name) const {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(ReadWholeFile(dir.File(name), &bytes)) << name;
        Tour t;
        CArchive ar(std::move(bytes));
        t.Serialize(ar);
        return t;
    }

    SessionView sessionView;
};

// ---- Test lists ----

TEST(TestList, WrittenListsReadBack) {
    TempDir dir;
    ScriptedUi ui;
    const std::string path = dir.File("l.testlist");
    // A nonzero length is written with %f; a zero length comes back as a bare entry.
    ASSERT_TRUE(WriteTestList(path, "C:/tests", {"a.tsp", "b.tsp"}, {1234.5678, 0.0}, "made by hand"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text, "# made by hand\r\nC:/tests\r\na.tsp\r\n1234.567800\r\nb.tsp\r\n0.000000\r\n");
    std::vector<std::string> entries;
    std::string directory;
    ASSERT_TRUE(ReadTestList(path, &entries, &directory));
    EXPECT_EQ(directory, "C:/tests");
    // Entries that carry a length are rebuilt as "# length #name"; entries without one stay bare.
    EXPECT_EQ(entries, (std::vector<std::string>{"# 1234.567800 #a.tsp", "b.tsp"}));

    ASSERT_TRUE(WriteTestList(path, "", {"a.tsp"}, {}, "none"));
    ASSERT_TRUE(ReadWholeFile(path, &text));
    // An empty directory still takes its line, and a missing length is written as 0.
    EXPECT_EQ(text, "# none\r\n\r\na.tsp\r\n0\r\n");
    ASSERT_TRUE(ReadTestList(path, &entries, &directory));
    EXPECT_EQ(directory, "");
    EXPECT_EQ(entries, std::vector<std::string>{"a.tsp"});

    // The folder does not exist, so the write fails and reports through a message box.
    EXPECT_FALSE(WriteTestList(dir.File("missing/l.testlist"), "", {"a"}, {}, ""));
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Problem writing to test file list"});
}

TEST(TestList, GrammarEdgeCases) {
    TempDir dir;
    ScriptedUi ui;
    struct Case {
        const char* text;
        bool ok;
        const char* directory;
        std::vector<std::string> entries;
    };
    // The cases: comments only fail; a directory alone is a valid empty list; a length that is not
    // a number fails; a name without a length fails; blank lines and comments between entries are
    // skipped, backslashes become slashes, and a length keeps only its leading number.
    const Case cases[] = {
        {"# only\n# comments\n", false, "", {}},
        {"# c\ndir\n", true, "dir", {}},
        {"dir\na.tsp\nword\n", false, "dir", {}},
        {"dir\na.tsp\n", false, "dir", {}},
        {"#x\n#y\ndir\\sub\n\n# skipped\na.tsp\n 2.5 trailing\n\nb\\c.tsp\n0\n", true, "dir/sub",
         {"# 2.500000 #a.tsp", "b/c.tsp"}},
        {"dir\r\na.tsp\r\n#\r\n", false, "dir", {}},  // the length line is not checked for '#'
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("g.testlist");
        ASSERT_TRUE(WriteFileAtomically(path, std::string(c.text)));
        std::vector<std::string> entries;
        std::string directory;
        EXPECT_EQ(ReadTestList(path, &entries, &directory), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(directory, c.directory) << c.text;
            EXPECT_EQ(entries, c.entries) << c.text;
        }
    }
    std::vector<std::string> entries;
    std::string directory;
    EXPECT_FALSE(ReadTestList(dir.File("none.testlist"), &entries, &directory));
    // A missing list fails with one message box.
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Problem reading from test file list"});
}

// ---- Tour sessions ----

TEST_F(SessionTest, TwoParticipantsDrawBothProblemsInOneOrder) {
    ASSERT_TRUE(Start("two.testlist", "AB"));
    EXPECT_TRUE(doc.m_bDrawingTour);
    EXPECT_FALSE(g_bIdle.load());
    EXPECT_EQ(sessionView.action, MouseDownAction::TourPoint);
    // Initials are lowercased before they are stored or used in file names.
    EXPECT_EQ(doc.m_strInitials, "ab");
    EXPECT_EQ(ui.StatusText(), "Starting problem 1 of 2");
    const std::vector<std::string> order = doc.m_testFiles;
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(ui.Messages().back().text, "Click OK when you are ready to start.");

    DrawTour();
    doc.OnConfirmTour();
    EXPECT_EQ(ui.MessageTexts().back(), "Press OK when you are ready to go on.");
    EXPECT_EQ(ui.StatusText(), "Starting problem 2 of 2");
    DrawTour();
    NextParticipant("Cd");
    doc.OnConfirmTour();
    EXPECT_EQ(doc.m_strInitials, "cd");
    // The second participant gets the same scrambled order as the first.
    EXPECT_EQ(doc.m_testFiles, order) << "one order for the session";
    DrawTour();
    doc.OnConfirmTour();
    DrawTour();
    // No initials are queued, so the session ends and the document asks its view to close once.
    doc.OnConfirmTour();  // no initials queued: the session ends and the document closes
    EXPECT_FALSE(g_bSessionActive.load());
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_EQ(sessionView.closeRequests, 1);

    for (const char* who : {"ab", "cd"}) {
        for (int k = 0; k < 2; ++k) {
            // Files are named problem.initials.number.tor and stored in the problem's folder.
            const std::string tourFile = StrPrintf("problems/%s.%s.1.tor", order[k].c_str(), who);
            const Tour t = LoadTour(tourFile);
            // The count includes the closing return to the start: a triangle gives 3 + 1 = 4 and a
            // square 4 + 1 = 5.
            EXPECT_EQ(t.GetCityCount(), order[k] == "a.tsp" ? 4 : 5);
            EXPECT_EQ(t.ids.front(), 0);
            const std::string report = Read(tourFile + ".txt");
            EXPECT_EQ(report.rfind(StrPrintf("Tour for %s\r\nTour name: %s\r\n", doc.GetTitle().c_str(),
                                             tourFile.c_str()),
                                   0),
                      0u)
                << report;
            EXPECT_NE(report.find("Confirmed\t"), std::string::npos);
        }
    }
    const std::vector<std::string> log = LogLines("ab");
    // Nine lines: session start; for each problem a start line, a finished line and a written
    // line; and the session-end line. The list line comes right after the first problem's start.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_TRUE(std::regex_match(log[0], std::regex(std::string("Participant ab start TSP session at ") + kTime)));
    EXPECT_EQ(log[1], "Start on TSP problem 1, " + order[0]);
    EXPECT_EQ(log[2], "Using test list file " + dir.File("two.testlist") + ". Scrambled");
    EXPECT_TRUE(std::regex_match(log[3], std::regex(std::string("\tFinished TSP problem 1 at ") + kTime + "\\.")));
    EXPECT_EQ(log[4], StrPrintf("\tTour written to problems/%s.ab.1.tor and problems/%s.ab.1.tor.txt",
                                order[0].c_str(), order[0].c_str()));
    EXPECT_EQ(log[5], "Start on TSP problem 2, " + order[1]);
    EXPECT_TRUE(std::regex_match(log[6], std::regex(std::string("\tFinished TSP problem 2 at ") + kTime + "\\.")));
    EXPECT_EQ(log[7], StrPrintf("\tTour written to problems/%s.ab.1.tor and problems/%s.ab.1.tor.txt",
                                order[1].c_str(), order[1].c_str()));
    EXPECT_TRUE(std::regex_match(log[8], std::regex(std::string("Participant ab finished TSP session at ") + kTime)));
    std::string raw = Read("tsp.ab.log");
    // The first LF directly follows the first CR, so lines end in CR LF.
    EXPECT_EQ(raw.find('\n'), raw.find("\r\n") + 1) << "CR LF";
}


TEST_F(SessionTest, ARetestFixesStartAndDirectionAndWritesTheNextNumber) {
    ASSERT_TRUE(Start("two.testlist", "ab"));
    const std::vector<std::string> order = doc.m_testFiles;
    DrawTour();
    doc.OnConfirmTour();
    // The second problem is drawn the other way, so its old tour runs in the opposite direction;
    // this lets the test tell which old tour the retest copies.
    DrawTour(true);  // the second problem the other way round
    doc.OnConfirmTour();
    ASSERT_EQ(sessionView.closeRequests, 1);
    const bool firstClockwise = PolygonIsClockwise(LoadTour("problems/" + order[0] + ".ab.1.tor"));
    const bool secondClockwise = PolygonIsClockwise(LoadTour("problems/" + order[1] + ".ab.1.tor"));
    ASSERT_NE(firstClockwise, secondClockwise);

    // Yes to "Start at same city as previous session?".
    ui.QueueAnswer(IDYES);  // start at the same city
    ASSERT_TRUE(Start("two.testlist", "AB"));
    EXPECT_TRUE(doc.m_bRetest);
    std::vector<std::string> questions;
    for (const auto& m : ui.Messages())
        if ((m.type & MB_TYPEMASK) == MB_YESNO) questions.push_back(m.text);
    EXPECT_EQ(questions, std::vector<std::string>{"Start at same city as previous session?"});
    // The required direction comes from the old tour of whichever problem is scrambled first.
    const bool clockwise = doc.m_testFiles[0] == order[0] ? firstClockwise : secondClockwise;
    EXPECT_EQ(doc.m_bClockwise, clockwise) << "the direction of the old tour";
    EXPECT_EQ(ui.MessageTexts().back(),
              StrPrintf("You must complete the tour in a %s direction.", clockwise ? "clockwise" : "counter clockwise"));
    ASSERT_EQ(doc.m_tours.back().ids, std::vector<std::int32_t>{0}) << "the start city is placed";
    EXPECT_EQ(doc.m_lastPoint, doc.m_cities[0].GetPoint());
    // Undo cannot remove the placed start city, so one point stays.
    doc.OnUndoInput();
    EXPECT_EQ(doc.m_tours.back().GetPointCount(), 1);

    // The other direction is refused and nothing is written.
    DrawTour();
    // Attempt .1 already exists, so the retest writes .2.
    const std::string next = "problems/" + doc.m_testFiles[0] + ".ab.2.tor";
    // Whether the forward drawing matches the required direction depends on the problem and the
    // old tour, so both outcomes are handled.
    if (PolygonIsClockwise(doc.m_tours.back()) != clockwise) {
        doc.OnConfirmTour();
        EXPECT_EQ(ui.MessageTexts().back(),
                  StrPrintf("You must complete the tour in a %s direction. Please start over.",
                            clockwise ? "clockwise" : "counter clockwise"));
        EXPECT_FALSE(fs::exists(dir.File(next)));
        doc.OnStartOver();
        DrawTour(true);
    }
    ASSERT_EQ(PolygonIsClockwise(doc.m_tours.back()), clockwise);
    doc.OnConfirmTour();
    EXPECT_TRUE(fs::exists(dir.File(next)));
    EXPECT_TRUE(fs::exists(dir.File(next + ".txt")));
    EXPECT_EQ(doc.m_tours.back().ids.front(), 0) << "the second problem starts at its old start city too";
}

TEST_F(SessionTest, TheWrongDirectionIsRefused) {
    ASSERT_TRUE(Start("two.testlist", "ab"));
    DrawTour();
    doc.OnConfirmTour();
    DrawTour();
    doc.OnConfirmTour();
    ui.QueueAnswer(IDYES);
    ASSERT_TRUE(Start("two.testlist", "ab"));
    const std::string problem = doc.m_testFiles[0];
    const bool clockwise = doc.m_bClockwise;
    DrawTour();
    // Makes sure the drawn tour runs against the required direction before confirming.
    if (PolygonIsClockwise(doc.m_tours.back()) == clockwise) {
        doc.OnStartOver();
        DrawTour(true);
    }
    ASSERT_NE(PolygonIsClockwise(doc.m_tours.back()), clockwise);
    doc.OnConfirmTour();
    EXPECT_EQ(ui.MessageTexts().back(), StrPrintf("You must complete the tour in a %s direction. Please start over.",
                                                  clockwise ? "clockwise" : "counter clockwise"));
    EXPECT_FALSE(fs::exists(dir.File("problems/" + problem + ".ab.2.tor")));
    // The refused tour keeps the participant on the first problem.
    EXPECT_EQ(doc.m_nTestIndex, 0);
}

TEST_F(SessionTest, SpanningTreeSessionWritesTreesReportsAndPerformance) {
    // Kind 1 starts a spanning-tree session instead of tour drawing.
    ASSERT_TRUE(Start("two.testlist", "ab", 1));
    EXPECT_TRUE(doc.m_bDrawingTree);
    EXPECT_EQ(sessionView.action, MouseDownAction::TreeEdge);
    EXPECT_EQ(ui.Instructions().back(), "TODO: Instructions go here or in mst.instructions.txt.");
    const std::vector<std::string> order = doc.m_testFiles;
    DrawTree();
    doc.OnConfirmTour();
    DrawTree();
    doc.OnConfirmTour();
    EXPECT_EQ(sessionView.closeRequests, 1);
    std::vector<std::string> perf;
    ASSERT_TRUE(ReadTextLines(dir.File("two.testlist.ab.performance.txt"), &perf));
    ASSERT_EQ(perf.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const std::string tree = "problems/" + order[k] + ".ab.1.ust";
        SpanningTree loaded;
        EXPECT_TRUE(loaded.LoadFile(dir.File(tree))) << tree;
        const std::string report = Read(tree + ".txt");
        EXPECT_NE(report.find("\r\n"), std::string::npos);
        // The drawn chains: a is 90 + sqrt(50^2 + 80^2) against its minimum tree 90 + sqrt(40^2 + 80^2);
        // b is 240, its minimum too.
        const bool a = order[k] == "a.tsp";
        // Triangle: drawn 90 + 94.340 = 184.340 against a minimum of 90 + 89.443 = 179.443, an
        // error of about 2.73%. Square: three edges of 80, so 240 for both.
        const double minimum = a ? 90.0 + std::sqrt(1600.0 + 6400.0) : 240.0;
        const double drawn = a ? 90.0 + std::sqrt(2500.0 + 6400.0) : 240.0;
        // Row fields are the problem, its city count, the minimum, the drawn length, an unchecked
        // number, the percent error and another unchecked number.
        const std::regex row(StrPrintf("%s\t%d\t%f\t%f\t[0-9.]+\t%f\t[0-9.]+", order[k].c_str(), a ? 3 : 4, minimum,
                                       drawn, (drawn - minimum) / minimum * 100.0));
        std::smatch m;
        EXPECT_TRUE(std::regex_match(perf[static_cast<std::size_t>(k)], m, row)) << perf[static_cast<std::size_t>(k)];
    }
    std::string raw = Read("two.testlist.ab.performance.txt");
    EXPECT_EQ(raw.find('\n'), raw.find("\r\n") + 1);
    const std::vector<std::string> log = LogLines("ab");
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[4], StrPrintf("\tSpanning tree written to problems/%s.ab.1.ust and problems/%s.ab.1.ust.txt",
                                order[0].c_str(), order[0].c_str()));
    EXPECT_TRUE(std::regex_match(log[3], std::regex(std::string("\tFinished TSP-MST problem 1 at ") + kTime + "\\.")));
    EXPECT_TRUE(std::regex_match(log[8], std::regex(std::string("Participant ab finished TSP-MST session at ") + kTime)));
}

TEST_F(SessionTest, OneCityTreeHasNoErrorToDivide) {
    WriteProblem("problems/one.tsp", {City(5, 5)});
    ASSERT_TRUE(WriteFileAtomically(dir.File("one.testlist"), std::string("problems\none.tsp\n0\n")));
    ASSERT_TRUE(Start("one.testlist", "ab", 1));
    // A single city needs no edges, so its tree is complete at once.
    ASSERT_TRUE(doc.m_spanningTree.complete);
    doc.OnConfirmTour();
    std::vector<std::string> perf;
    ASSERT_TRUE(ReadTextLines(dir.File("one.testlist.ab.performance.txt"), &perf));
    ASSERT_EQ(perf.size(), 1u);
    // The minimum is 0, and the error column prints 0 rather than dividing by it.
    EXPECT_TRUE(std::regex_match(perf[0], std::regex("one\\.tsp\t1\t0\\.000000\t0\\.000000\t[0-9.]+\t0\\.000000\t[0-9.]+")))
        << perf[0];
}

// Each row of the failure table: the message, the log line, and where the session is afterwards.
TEST_F(SessionTest, FailuresBeforeTheFirstProblemEndTheSession) {
    WriteFileAtomically(dir.File("empty.testlist"), std::string("# nothing\n"));
    WriteFileAtomically(dir.File("missing.testlist"), std::string("problems\nnot-there.tsp\n0\n"));
    WriteFileAtomically(dir.File("broken.tsp"), std::string("not a problem"));
    // An empty directory line and a problem file that is not an archive: the list reads, but the
    // problem load fails.
    WriteFileAtomically(dir.File("broken.testlist"), std::string("\nbroken.tsp\n0\n"));
    struct Case {
        const char* list;
        const char* message;
    };
    // Each message is compared as a prefix of the last message box.
    const Case cases[] = {
        {"empty.testlist", "Error reading test list file "},
        {"missing.testlist", "Test list file entry does not exist:not-there.tsp"},
        {"broken.testlist", "Test file not found: broken.tsp"},
    };
    for (const Case& c : cases) {
        const std::size_t before = ui.MessageTexts().size();
        g_bSessionActive = true;
        ui.QueueFiles({dir.File(c.list)});
        // This list fails only after the initials are asked, so initials are queued; its error
        // then goes to tsp.ab.log.
        if (std::string(c.list) == "broken.testlist") NextParticipant("ab");
        EXPECT_FALSE(doc.OnNewDocument()) << c.list;
        EXPECT_FALSE(g_bSessionActive.load());
        EXPECT_TRUE(g_bIdle.load());
        ASSERT_GT(ui.MessageTexts().size(), before) << c.list;
        EXPECT_EQ(ui.MessageTexts().back().rfind(c.message, 0), 0u) << ui.MessageTexts().back();
    }
    // Only the broken problem reaches the participant's log, because the other two lists fail
    // before initials are asked.
    EXPECT_TRUE(std::regex_match(LogLines("ab").back(),
                                 std::regex(std::string("Error: could not open file broken\\.tsp\\. Time is ") + kTime)));
    // The list dialog cancelled, then the initials cancelled.
    g_bSessionActive = true;
    // An empty file list cancels the list dialog.
    ui.QueueFiles({});
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_FALSE(g_bSessionActive.load());
    g_bSessionActive = true;
    g_nSessionKind = 1;
    ui.QueueFiles({dir.File("two.testlist")});
    ui.QueueDialogAnswer(IDCANCEL);
    EXPECT_FALSE(doc.OnNewDocument());
    EXPECT_FALSE(g_bSessionActive.load());
    // Cancelling the initials also resets the session kind to 0.
    EXPECT_EQ(g_nSessionKind.load(), 0);
    EXPECT_TRUE(g_bIdle.load());
}

TEST_F(SessionTest, InitialsThatCannotBeAFileNameAreAskedAgain) {
    g_bSessionActive = true;
    ui.QueueFiles({dir.File("two.testlist")});
    // Empty, a slash, a backslash, a colon and a tab are each rejected, and the initials are asked
    // again.
    for (const char* bad : {"", "a/b", "a\\b", "c:", "x\ty"}) ui.QueueDialogAnswer(IDOK, {{"Your initials:", bad}});
    ui.QueueDialogAnswer(IDOK, {{"Your initials:", "\xC3\x89Mi"}});  // É stays, M becomes m
    ui.QueueInstructions(false);  // Abort: the initials again
    ui.QueueDialogAnswer(IDOK, {{"Your initials:", "\xC3\x89Mi"}});
    ui.QueueInstructions(true);
    ASSERT_TRUE(doc.OnNewDocument());
    // Five rejected answers, then the accepted one, then one more after the instructions are
    // aborted: seven dialogs.
    EXPECT_EQ(ui.GenericDialogs().size(), 7u);
    EXPECT_EQ(doc.m_strInitials, "\xC3\x89mi");
    EXPECT_TRUE(fs::exists(dir.File("tsp.\xC3\x89mi.log")));
}

TEST_F(SessionTest, RetestFailuresEndTheSessionWithTheirLogLines) {
    ASSERT_TRUE(Start("two.testlist", "ab"));
    const std::vector<std::string> order = doc.m_testFiles;
    DrawTour();
    doc.OnConfirmTour();
    DrawTour();
    doc.OnConfirmTour();
    // The first problem's old tour starts at an obstacle end, not a city: not valid.
    for (const std::string& name : order) {
        Tour bad = LoadTour("problems/" + name + ".ab.1.tor");
        bad.ids.front() = ~0;
        CArchive ar;
        bad.Serialize(ar);
        ASSERT_TRUE(WriteFileAtomically(dir.File("problems/" + name + ".ab.1.tor"), ar.Bytes()));
    }
    ui.QueueAnswer(IDYES);
    EXPECT_FALSE(Start("two.testlist", "ab"));
    EXPECT_EQ(ui.MessageTexts().back(), "Error: old tour not valid for retest");
    EXPECT_TRUE(std::regex_match(LogLines("ab").back(),
                                 std::regex(std::string("Error: Previous tour file invalid: problems/[ab]\\.tsp\\.ab\\.1\\.tor\\. "
                                                        "Time is ") +
                                            kTime)));
    EXPECT_FALSE(g_bSessionActive.load());
}

TEST_F(SessionTest, QuitWithYesKeepsTheFilesAndAsksForInitials) {
    ASSERT_TRUE(Start("two.testlist", "ab"));
    DrawTour();
    doc.OnConfirmTour();
    doc.OnAbortSession();  // no answer queued: No
    EXPECT_TRUE(doc.m_bDrawingTour);
    ui.QueueAnswer(IDYES);
    NextParticipant("cd");
    doc.OnAbortSession();
    EXPECT_EQ(doc.m_strInitials, "cd");
    EXPECT_TRUE(doc.m_bDrawingTour);
    // The new participant restarts at the first problem, while the old participant's files stay.
    EXPECT_EQ(doc.m_nTestIndex, 0);
    EXPECT_TRUE(fs::exists(dir.File("problems/" + doc.m_testFiles[0] + ".ab.1.tor")));
    EXPECT_TRUE(std::regex_match(LogLines("ab").back(),
                                 std::regex(std::string("Participant ab aborted TSP session at ") + kTime)));
    // The status before the last one reports the abort; a later status follows it.
    EXPECT_EQ(ui.StatusTexts()[ui.StatusTexts().size() - 2], "Participant aborted");
}

TEST_F(SessionTest, AnUnwritableFolderKeepsTheParticipantOnTheProblem) {
    ASSERT_TRUE(Start("two.testlist", "ab"));
    const std::string first = doc.m_testFiles[0];
    DrawTour();
    // The problem folder goes away after loading: neither file can be written.
    fs::rename(dir.Path() / "problems", dir.Path() / "away");
    doc.OnConfirmTour();
    EXPECT_EQ(doc.m_nTestIndex, 0);
    EXPECT_TRUE(doc.m_bDrawingTour);
    // The drawn tour survives the failed write, so the participant can confirm it again.
    EXPECT_EQ(doc.m_tours.back().GetCityCount(), first == "a.tsp" ? 4 : 5) << "the tour is kept";
    EXPECT_EQ(ui.MessageTexts().back(), StrPrintf("Cannot write the file problems/%s.ab.1.tor.", first.c_str()));
    EXPECT_TRUE(std::regex_match(LogLines("ab").back(),
                                 std::regex(StrPrintf("Error: could not write file problems/.*\\.ab\\.1\\.tor\\. Time is ") + kTime)));
    fs::rename(dir.Path() / "away", dir.Path() / "problems");
    doc.OnConfirmTour();
    EXPECT_EQ(doc.m_nTestIndex, 1);
    EXPECT_TRUE(fs::exists(dir.File("problems/" + first + ".ab.1.tor")));
    EXPECT_TRUE(fs::exists(dir.File("problems/" + first + ".ab.1.tor.txt")));
    const std::vector<std::string> log = LogLines("ab");
    // The written line is second to last; one more line follows it.
    EXPECT_EQ(log[log.size() - 2], StrPrintf("\tTour written to problems/%s.ab.1.tor and problems/%s.ab.1.tor.txt",
                                             first.c_str(), first.c_str()));
}

TEST_F(SessionTest, AFailedTreeSaveKeepsTheParticipantOnTheProblem) {
    ASSERT_TRUE(Start("two.testlist", "ab", 1));
    const std::string first = doc.m_testFiles[0];
    DrawTree();
    fs::rename(dir.Path() / "problems", dir.Path() / "away");
    doc.OnConfirmTour();
    EXPECT_EQ(ui.MessageTexts().back(), "Error saving spanning tree.");
    EXPECT_EQ(doc.m_nTestIndex, 0);
    EXPECT_TRUE(doc.m_bDrawingTree);
    // The performance line is written only after both tree files succeed.
    EXPECT_FALSE(fs::exists(dir.File("two.testlist.ab.performance.txt"))) << "no performance line before the files";
    EXPECT_TRUE(std::regex_match(LogLines("ab").back(),
                                 std::regex(std::string("Error: could not write file problems/.*\\.ab\\.1\\.ust\\. Time is ") + kTime)));
    fs::rename(dir.Path() / "away", dir.Path() / "problems");
    doc.OnConfirmTour();
    EXPECT_EQ(doc.m_nTestIndex, 1);
    EXPECT_TRUE(fs::exists(dir.File("problems/" + first + ".ab.1.ust")));
    EXPECT_TRUE(fs::exists(dir.File("problems/" + first + ".ab.1.ust.txt")));
    std::vector<std::string> perf;
    ASSERT_TRUE(ReadTextLines(dir.File("two.testlist.ab.performance.txt"), &perf));
    EXPECT_EQ(perf.size(), 1u);
}

TEST_F(SessionTest, AFullDiskLeavesNoFileUnderAFinalName) {
    ASSERT_TRUE(Start("two.testlist", "ab"));
    const std::string first = doc.m_testFiles[0];
    DrawTour();
    // Room for the archive but not for its report, whose line ends take two bytes each.
    doc.m_tours.back().log += std::string(3000, '\n');
    {
        // The size limit lasts only for this block.
        FileSizeLimit limit(4500);
        doc.OnConfirmTour();
    }
    EXPECT_EQ(doc.m_nTestIndex, 0);
    // If the report fails, the archive is not left under its final name either.
    EXPECT_FALSE(fs::exists(dir.File("problems/" + first + ".ab.1.tor"))) << "no archive without its report";
    EXPECT_FALSE(fs::exists(dir.File("problems/" + first + ".ab.1.tor.txt")));
    for (const auto& e : fs::directory_iterator(dir.Path() / "problems"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    EXPECT_EQ(ui.MessageTexts().back(), StrPrintf("Cannot write the file problems/%s.ab.1.tor.txt.", first.c_str()));
    doc.OnConfirmTour();
    EXPECT_EQ(doc.m_nTestIndex, 1);
    EXPECT_TRUE(fs::exists(dir.File("problems/" + first + ".ab.1.tor")));
    std::vector<std::string> log = LogLines("ab");
    // A line with a stray CR would be a partial CR LF write.
    for (const std::string& line : log) EXPECT_EQ(line.find('\r'), std::string::npos) << "whole lines only";
}


// ---- Make Test List ----

class MakeTestListTest : public DocTest {
protected:
    MakeTestListTest() {
        fs::create_directories(dir.Path() / "set");
        // Thirteen right triangles with legs 30+i and 40, saved as set/p00.tsp to set/p12.tsp.
        for (int i = 0; i < 13; ++i) {
            CTSPDoc problem;
            problem.m_cities = {City(0, 0), City(30 + i, 0), City(0, 40)};
            EXPECT_TRUE(problem.OnSaveDocument(Problem(i)));
        }
    }
    std::string Problem(int i) const { return dir.File(StrPrintf("set/p%02d.tsp", i)); }
    std::vector<std::string> Problems(int n) const {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(Problem(i));
        return out;
    }
    std::string List() const {
        std::string text;
        ReadWholeFile(dir.File("made.testlist"), &text);
        return text;
    }
    // A solver standing in for the exact one: the tour through the cities in order.
    static bool InOrder(CTSPDoc& problem, ProgressSink*) {
        Tour t;
        for (std::size_t c = 0; c <= problem.m_cities.size(); ++c) {
            const std::size_t k = c % problem.m_cities.size();
            t.points.push_back(problem.m_cities[k].GetPoint());
            t.ids.push_back(static_cast<std::int32_t>(k));
        }
        t.ComputeLength();
        problem.m_tours.push_back(t);
        return true;
    }
};

TEST_F(MakeTestListTest, LengthsByHandOverThreePages) {
    ui.QueueFiles(Problems(13));
    ui.QueueFiles({dir.File("made.testlist")});
    ui.QueueAnswer(IDYES);  // include lengths
    ui.QueueAnswer(IDYES);  // by hand
    std::vector<std::string> page(6);
    for (int i = 0; i < 6; ++i) page[static_cast<std::size_t>(i)] = StrPrintf("%d.5", i + 1);
    // Lengths are typed six per page: 13 files make pages of 6, 6 and 1.
    ui.QueueGenericOk(page);
    // The bad "x" shows "Bad input." and the same page again, so four dialogs open for three
    // pages.
    ui.QueueGenericOk({"7", "8", "x", "10", "11", "12"});  // bad: the same page again
    ui.QueueGenericOk({"7", "8", "9", "10", "11", "12"});
    ui.QueueGenericOk({"13"});
    ui.QueueAnswer(IDYES);  // the lengths are right
    MakeTestList(nullptr);
    const std::vector<GenericDlgData> dialogs = ui.GenericDialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].title, "");
    EXPECT_EQ(dialogs[0].labels[0], "(1) p00.tsp");
    EXPECT_EQ(dialogs[0].labels[5], "(6) p05.tsp");
    EXPECT_EQ(dialogs[2].labels[0], "(7) p06.tsp");
    EXPECT_EQ(dialogs[2].values[2], "x") << "the page comes back with the typed values";
    EXPECT_EQ(dialogs[3].labels[0], "(13) p12.tsp");
    // Unused fields on the short last page have empty labels.
    EXPECT_EQ(dialogs[3].labels[1], "") << "the short last page";
    const std::vector<std::string> messages = ui.MessageTexts();
    EXPECT_EQ(messages.front().rfind("New test list:\nDirectory: " + dir.File("set") + "\nTest files:\np00.tsp\n", 0), 0u);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Bad input."), messages.end());
    EXPECT_EQ(messages.back(), "Testlist file written.");
    const std::string confirm = messages[messages.size() - 2];
    // The confirmation shows lengths with two decimals.
    EXPECT_EQ(confirm.rfind("Optimal Lengths:\n(1)\tp00.tsp\t1.50\n", 0), 0u) << confirm;
    std::string expected = "# Created from user selected TSP problems on .*\\. Optimal lengths input by hand\\.\r\n" +
                           dir.File("set") + "\r\n";
    // The first page's typed values, then the second page as retyped after the bad input.
    const double values[] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 13; ++i) expected += StrPrintf("p%02d\\.tsp\r\n%f\r\n", i, values[i]);
    EXPECT_TRUE(std::regex_match(List(), std::regex(expected))) << List();
}

TEST_F(MakeTestListTest, NoAtTheConfirmationStartsOver) {
    ui.QueueFiles(Problems(2));
    ui.QueueFiles({dir.File("made.testlist")});
    ui.QueueAnswer(IDYES);
    ui.QueueAnswer(IDYES);
    ui.QueueGenericOk({"1", "2"});
    // No at the confirmation asks for all lengths again, and the second answers replace the first.
    ui.QueueAnswer(IDNO);
    ui.QueueGenericOk({"3", "4"});
    ui.QueueAnswer(IDYES);
    MakeTestList(nullptr);
    EXPECT_NE(List().find("p00.tsp\r\n3.000000\r\np01.tsp\r\n4.000000\r\n"), std::string::npos) << List();
}

TEST_F(MakeTestListTest, WithoutLengthsAndWithOneFile) {
    ui.QueueFiles({Problem(3)});
    ui.QueueFiles({dir.File("made.testlist")});
    ui.QueueAnswer(IDNO);
    MakeTestList(nullptr);
    // Without lengths the header ends in ". " and every length is written as 0.
    EXPECT_TRUE(std::regex_match(List(), std::regex("# Created from user selected TSP problems on [^\r\n]*\\. \r\n" +
                                                    dir.File("set") + "\r\np03\\.tsp\r\n0\r\n")))
        << List();
    // Lengths wanted, neither typed nor computed.
    ui.QueueFiles({Problem(3)});
    ui.QueueFiles({dir.File("made.testlist")});
    ui.QueueAnswer(IDYES);
    // Yes to include lengths, No to typing them, No to computing them.
    ui.QueueAnswer(IDNO);
    ui.QueueAnswer(IDNO);
    MakeTestList(nullptr);
    EXPECT_EQ(ui.MessageTexts()[ui.MessageTexts().size() - 2], "Not including optimal tour lengths, then.");
    EXPECT_NE(List().find("p03.tsp\r\n0\r\n"), std::string::npos);
}

TEST_F(MakeTestListTest, ComputedLengthsStoreTheOptimalToursBesideTheProblems) {
    ui.QueueFiles(Problems(2));
    ui.QueueFiles({dir.File("made.testlist")});
    // Yes to include lengths, No to typing them, Yes to computing them now.
    for (int i = 0; i < 3; ++i) ui.QueueAnswer(i == 1 ? IDNO : IDYES);  // include, not by hand, compute now
    MakeTestList(&MakeTestListTest::InOrder);
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Finding optimal for test 1 of 2", "Finding optimal for test 2 of 2"}));
    EXPECT_NE(List().find("Optimal lengths calculated.\r\n"), std::string::npos);
    // p01's tour is 31 + 40 + sqrt(31² + 40²) = 31 + 40 + 50.606 = 121.606.
    EXPECT_NE(List().find(StrPrintf("p01.tsp\r\n%f\r\n", 31.0 + 40.0 + std::sqrt(31.0 * 31 + 1600))), std::string::npos)
        << List();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(fs::exists(Problem(i) + ".optimal.tor"));
        std::string report;
        ASSERT_TRUE(ReadWholeFile(Problem(i) + ".optimal.tor.txt", &report));
        EXPECT_EQ(report.rfind("Tour for ", 0), 0u);
        EXPECT_NE(report.find("Tour name: " + Problem(i) + "\r\n"), std::string::npos);
    }
}

TEST_F(MakeTestListTest, ComputedByTheExactSolver) {
    ui.QueueFiles(Problems(3));
    ui.QueueFiles({dir.File("made.testlist")});
    for (int i = 0; i < 3; ++i) ui.QueueAnswer(i == 1 ? IDNO : IDYES);
    MakeTestList([](CTSPDoc& problem, ProgressSink*) { return problem.SolveExact(); });
    for (int i = 0; i < 3; ++i) {
        const double side = 30.0 + i;
        const double optimal = side + 40.0 + std::sqrt(side * side + 1600.0);
        // The solver's distances are rounded to whole units; the stored length is the drawn one.
        EXPECT_NE(List().find(StrPrintf("p%02d.tsp\r\n%f\r\n", i, optimal)), std::string::npos) << List();
        EXPECT_TRUE(fs::exists(Problem(i) + ".optimal.tor"));
    }
    EXPECT_EQ(ui.MessageTexts().back(), "Testlist file written.");
}

TEST_F(MakeTestListTest, FailuresAndCancelsWriteNoList) {
    struct Case {
        const char* name;
        std::vector<int> answers;  // Yes/No in order
        bool removeSecond;
        TestListSolver solve;
        const char* lastMessage;
    };
    // The cases: a problem missing at compute time, a solver that finds no tour, and no solver at
    // all.
    const Case cases[] = {
        {"missing file", {IDYES, IDNO, IDYES}, true, &MakeTestListTest::InOrder, "Test file not found: "},
        {"no tour", {IDYES, IDNO, IDYES}, false, [](CTSPDoc&, ProgressSink*) { return false; },
         "Failed to find an optimal solution.\n"},
        {"no solver", {IDYES, IDNO, IDYES}, false, nullptr, "Failed to find an optimal solution.\n"},
    };
    for (const Case& c : cases) {
        // Deleted before the dialogs run, so it is missing when lengths are computed.
        if (c.removeSecond) fs::remove(Problem(1));
        ui.QueueFiles(Problems(2));
        ui.QueueFiles({dir.File("made.testlist")});
        for (int a : c.answers) ui.QueueAnswer(a);
        MakeTestList(c.solve);
        // No list file is written after a failure.
        EXPECT_FALSE(fs::exists(dir.File("made.testlist"))) << c.name;
        EXPECT_EQ(ui.MessageTexts().back().rfind(c.lastMessage, 0), 0u) << c.name << ": " << ui.MessageTexts().back();
    }
    // Cancelled at each dialog.
    const std::size_t before = ui.GenericDialogs().size();
    // Cancels the problem selection, then the list's save dialog, then the typing page; only the
    // last reaches a generic dialog.
    ui.QueueFiles({});
    MakeTestList(nullptr);
    ui.QueueFiles(Problems(1));
    ui.QueueFiles({});
    MakeTestList(nullptr);
    ui.QueueFiles(Problems(1));
    ui.QueueFiles({dir.File("made.testlist")});
    ui.QueueAnswer(IDYES);
    ui.QueueAnswer(IDYES);
    ui.QueueGenericCancel();
    MakeTestList(nullptr);
    EXPECT_EQ(ui.GenericDialogs().size(), before + 1);
    EXPECT_FALSE(fs::exists(dir.File("made.testlist")));
    // A list that cannot be written.
    ui.QueueFiles(Problems(1));
    // The folder does not exist, so writing the list fails after every question is answered.
    ui.QueueFiles({dir.File("nowhere/made.testlist")});
    ui.QueueAnswer(IDNO);
    MakeTestList(nullptr);
    const std::vector<std::string> messages = ui.MessageTexts();
    EXPECT_EQ(messages[messages.size() - 2], "Problem writing to test file list");
    EXPECT_EQ(messages.back(), "Saving test list failed.");
}

}  // namespace
