// Test lists and participant sessions, headless: the list's files, the order of questions, the
// files and log lines each Done leaves, retests, and every failure keeping the participant's data.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <regex>

#include "document/test_list.h"
#include "model/random.h"
#include "platform/text/format.h"
#include "tests/document/doc_fixture.h"

namespace {

namespace fs = std::filesystem;

const char* const kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}, [A-Z][a-z]{2} [0-9]{2} [A-Z][a-z]{2} [0-9]{4}";

// A view that also records the document's requests to close.
class SessionView : public RecordingView {
public:
    void RequestClose() override { ++closeRequests; }
    void SetMouseDownAction(MouseDownAction a) override { action = a; }
    int closeRequests = 0;
    MouseDownAction action = MouseDownAction::Select;
};

class SessionTest : public DocTest {
protected:
    SessionTest() {
        doc.RemoveView(&view);
        doc.AddView(&sessionView);
        fs::create_directories(dir.Path() / "problems");
        // Problem a: a triangle; problem b: a square.
        WriteProblem("problems/a.tsp", {City(10, 10), City(100, 10), City(50, 90)});
        WriteProblem("problems/b.tsp", {City(10, 10), City(90, 10), City(90, 90), City(10, 90)});
        std::string list = "# two problems\r\nproblems\r\na.tsp\r\n0\r\nb.tsp\r\n0\r\n";
        EXPECT_TRUE(WriteFileAtomically(dir.File("two.testlist"), list));
        g_bUseMersenneTwister = true;
        MersenneTwisterSeed(5);
    }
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
    void NextParticipant(const std::string& initials) {
        ui.QueueDialogAnswer(IDOK, {{"Your initials:", initials}});
        ui.QueueInstructions(true);
    }
    // Draws the current problem's cities in order (or reversed) and closes the tour.
    void DrawTour(bool reversed = false) {
        const int n = static_cast<int>(doc.m_cities.size());
        const Tour& t = doc.m_tours.back();
        const int first = t.ids.empty() ? 0 : t.ids.front();
        for (int i = t.ids.empty() ? 0 : 1; i < n; ++i) {
            const int c = reversed ? (first - i + n) % n : (first + i) % n;
            ASSERT_TRUE(doc.AddCityToDrawnTour(c)) << c;
        }
        ASSERT_TRUE(doc.AddCityToDrawnTour(first));
    }
    void DrawTree() {
        for (std::size_t c = 1; c < doc.m_cities.size(); ++c) {
            const City& a = doc.m_cities[c - 1];
            const City& b = doc.m_cities[c];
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
    ASSERT_TRUE(WriteTestList(path, "C:/tests", {"a.tsp", "b.tsp"}, {1234.5678, 0.0}, "made by hand"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text, "# made by hand\r\nC:/tests\r\na.tsp\r\n1234.567800\r\nb.tsp\r\n0.000000\r\n");
    std::vector<std::string> entries;
    std::string directory;
    ASSERT_TRUE(ReadTestList(path, &entries, &directory));
    EXPECT_EQ(directory, "C:/tests");
    EXPECT_EQ(entries, (std::vector<std::string>{"# 1234.567800 #a.tsp", "b.tsp"}));

    ASSERT_TRUE(WriteTestList(path, "", {"a.tsp"}, {}, "none"));
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text, "# none\r\n\r\na.tsp\r\n0\r\n");
    ASSERT_TRUE(ReadTestList(path, &entries, &directory));
    EXPECT_EQ(directory, "");
    EXPECT_EQ(entries, std::vector<std::string>{"a.tsp"});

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
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Problem reading from test file list"});
}

// ---- Tour sessions ----

TEST_F(SessionTest, TwoParticipantsDrawBothProblemsInOneOrder) {
    ASSERT_TRUE(Start("two.testlist", "AB"));
    EXPECT_TRUE(doc.m_bDrawingTour);
    EXPECT_FALSE(g_bIdle.load());
    EXPECT_EQ(sessionView.action, MouseDownAction::TourPoint);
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
    EXPECT_EQ(doc.m_testFiles, order) << "one order for the session";
    DrawTour();
    doc.OnConfirmTour();
    DrawTour();
    doc.OnConfirmTour();  // no initials queued: the session ends and the document closes
    EXPECT_FALSE(g_bSessionActive.load());
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_EQ(sessionView.closeRequests, 1);

    for (const char* who : {"ab", "cd"}) {
        for (int k = 0; k < 2; ++k) {
            const std::string tourFile = StrPrintf("problems/%s.%s.1.tor", order[k].c_str(), who);
            const Tour t = LoadTour(tourFile);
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
    EXPECT_EQ(raw.find('\n'), raw.find("\r\n") + 1) << "CR LF";
}

}  // namespace
