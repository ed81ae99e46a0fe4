// The classic pyramids run many times over a list: options, table, log and failures.

#include <gtest/gtest.h>

#include "tests/scripting/batch_fixture.h"

namespace {

class PyramidSolveManyTest : public BatchTest {
protected:
    // Each test starts with the quad pyramid selected; tests that need the pixel pyramid call
    // SelectQuad(false) in their body.
    PyramidSolveManyTest() { SelectQuad(true); }
    // Restoring quad on teardown keeps a pixel selection from leaking into the next test, whatever
    // order the tests run in.
    ~PyramidSolveManyTest() override { SelectQuad(true); }
    // The two globals are always set as complements, so exactly one pyramid kind is selected at
    // any time.
    static void SelectQuad(bool quad) {
        g_bQuadPyramid = quad;
        g_bPixelPyramid = !quad;
    }
    // Splits on "\r\n" and keeps only pieces followed by one, so text after the final CRLF is
    // dropped: "a\r\nb\r\n" gives {"a", "b"}, "a\r\nb" gives {"a"}, and empty text gives no lines.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t b = 0;
        for (std::size_t e; (e = text.find("\r\n", b)) != std::string::npos; b = e + 2) lines.push_back(text.substr(b, e - b));
        return lines;
    }
    // Splits on tabs and keeps empty cells, so there is always at least one: "a\t\tb" gives {"a",
    // "", "b"} and "" gives {""}.
    static std::vector<std::string> Cells(const std::string& line) {
        std::vector<std::string> cells;
        std::size_t b = 0;
        for (;;) {
            const std::size_t e = line.find('\t', b);
            cells.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
            if (e == std::string::npos) return cells;
            b = e + 1;
        }
    }
};

// Each case types into the options dialog and presses OK. An invalid entry shows one message and
// then the options again, which the queued Cancel closes. A valid one reaches the test-list
// question instead. The cases expect the fraction to be accepted only from 0 to 1 inclusive, and
// expect "nan", empty fraction text and non-numeric "ahead k" text to be refused.
TEST_F(PyramidSolveManyTest, QuadOptionsValidity) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> typed;
        bool valid;
    } cases[] = {
        {"fraction 1.5", {{"Fraction of side length considered overlap (0.0-1.0)", "1.5"}}, false},
        {"fraction -0.1", {{"Fraction of side length considered overlap (0.0-1.0)", "-0.1"}}, false},
        {"fraction nan", {{"Fraction of side length considered overlap (0.0-1.0)", "nan"}}, false},
        {"fraction empty", {{"Fraction of side length considered overlap (0.0-1.0)", ""}}, false},
        {"ahead k text", {{"ahead k", "x"}}, false},
        {"fraction 0", {{"Fraction of side length considered overlap (0.0-1.0)", "0"}}, true},
        {"fraction 1", {{"Fraction of side length considered overlap (0.0-1.0)", "1"}}, true},
        {"overlap abc", {{"Overlap handling 0=none, 1=shift, 2=share", "abc"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing between cases drops queued answers and recorded texts, so Texts() holds only
        // the current case's messages.
        ui.Clear();
        ui.QueueDialogAnswer(IDOK, c.typed);
        ui.QueueDialogAnswer(IDCANCEL);
        if (c.valid) ui.QueueAnswer(IDNO);  // no test list; the selection is then cancelled
        batch::OnPyramidSolveMany();
        const std::vector<std::string> texts = Texts();
        if (c.valid)
            EXPECT_EQ(texts, (std::vector<std::string>{"Read from a test list?"}));
        else
            EXPECT_EQ(texts, (std::vector<std::string>{"An entry was not valid."}));
    }
    // After the last Clear this is the first dialog of the final case, so its values are the
    // defaults shown before anything was typed.
    const GenericDlgData shown = ui.GenericDialogs().front();
    EXPECT_EQ(shown.title, "Pyramid Solving Options");
    EXPECT_EQ(shown.labels[4], "Asymetric funnel? (blank for no)");
    EXPECT_EQ(shown.values, (std::array<std::string, 6>{"2", "0.15", "2", "2", "", ""}));
}

TEST_F(PyramidSolveManyTest, QuadRunWritesDescriptionHeaderRowsAndLog) {
    // Five cities on a 32 by 32 map; both files hold the same problem, so one reference length
    // serves both rows.
    const std::vector<std::pair<int, int>> cities = {{1, 1}, {10, 10}, {30, 5}, {20, 25}, {5, 28}};
    CTSPDoc doc;
    doc.m_nMapWidth = doc.m_nMapHeight = 32;
    for (auto [x, y] : cities) doc.m_cities.emplace_back(x, y);
    // A fresh archive per file, so each file gets exactly one serialised document.
    for (const char* name : {"q/a.tsp", "q/b.tsp"}) {
        CArchive ar;
        doc.Serialize(ar);
        fs::create_directories(Path("q"));
        ASSERT_TRUE(WriteFileAtomically(Path(name), ar.Bytes()));
    }
    // Test list format: the folder on the first line, then pairs of file name and known length (0
    // for a.tsp, 80 for b.tsp). With 80 the last column is (length - 80) / 80 * 100; for example,
    // a length of 88 gives 10.0.
    WriteText("q/s.testlist", Path("q") + "\na.tsp\n0\nb.tsp\n80\n");
    // Non-blank text ("x", "y") turns the funnel and full-pyramid options on; 1 selects shifting
    // cities in the overlap.
    ui.QueueDialogAnswer(IDOK, {{"Asymetric funnel? (blank for no)", "x"},
                                {"behind k", "5"},
                                {"Overlap handling 0=none, 1=shift, 2=share", "1"},
                                {"Build full pyramid? (blank for no)", "y"}});
    // Answer order: yes to reading a test list, the list file, yes to the proceed question, then
    // Cancel when the options come back after the run.
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("q/s.testlist")});
    ui.QueueAnswer(IDYES);
    ui.QueueDialogAnswer(IDCANCEL);  // the options again after the run
    batch::OnPyramidSolveMany();

    const std::vector<std::string> texts = Texts();
    // The three messages are the test-list question, the proceed confirmation and the completion
    // notice.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "Proceed with solving the following?\na.tsp\nb.tsp\n");
    EXPECT_EQ(texts[2], "Solutions complete for s. Table of statistics written to disk.");
    ASSERT_EQ(ui.GenericDialogs().size(), 2u);
    EXPECT_EQ(ui.GenericDialogs()[1].values[3], "5");  // the last texts shown again

    // The length the search itself finds with the same options: shift, full, asymmetric.
    doc.m_quadPyramid.BuildPyramid(32, 32, doc.m_cities, doc.m_obstacles, 1 | 4, 0.15, 0, 0, nullptr);
    std::vector<Tour> tours;
    doc.m_quadPyramid.FindTour(tours, doc.m_cities, 1, 2, 0, -1, true, nullptr);
    const double length = tours.back().length;

    // Outputs are named after the list's stem "s" and written in the list's folder.
    const std::vector<std::string> lines = Lines(Read(Path("q/s.sim.txt")));
    // Description line, header, then one row per problem, since each has one pyramid with one
    // tour.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Quad pyramid. Asymmetric. Cities in overlap shifted. Full pyramid. Ahead k=2. Behind k=0.");
    EXPECT_EQ(lines[1], "File\tPyramid #\tTour #\tBuild Seed\tLayers\tBuild comps\tSolve seed\tTour Length\tSolve comps\t% Error");
    const std::vector<std::string> a = Cells(lines[2]), b = Cells(lines[3]);
    ASSERT_EQ(a.size(), 10u);
    ASSERT_EQ(b.size(), 10u);
    // Every cell except the two seeds is compared; the seeds vary, so they are only checked
    // against each other below.
    EXPECT_EQ((std::vector<std::string>{a[0], a[1], a[2], a[4], a[5], a[7], a[8], a[9]}),
              (std::vector<std::string>{"a.tsp", "1", "1", "0", "0", StrPrintf("%0.2f", length), "0", "0.0"}));
    EXPECT_EQ(a[3], a[6]);  // the solve seed of tour 1 is the build seed
    EXPECT_EQ((std::vector<std::string>{b[0], b[4], b[5], b[7], b[8], b[9]}),
              (std::vector<std::string>{"b.tsp", "0", "0", StrPrintf("%0.2f", length), "0.00",
                                        StrPrintf("%0.1f", (length - 80.0) / 80.0 * 100.0)}));
    // The log uses CRLF endings and the full paths built from the list's folder line.
    EXPECT_EQ(Read(Path("q/s.sim.log")),
              "Start of simulation batch for series s\r\nUsing quad pyramid with ahead k=2, solve options=1, and cities in "
              "overlap shifted\r\nLoading problem " + Path("q/a.tsp") + "\r\nBegin building pyramid 1 of 1 for " +
                  Path("q/a.tsp") + ".\r\nUsing quad pyramid\r\nBegin finding tour 1 of 1 for pyramid 1 of " + Path("q/a.tsp") +
                  ". Using quad pyramid\r\nTour complete. Results written to s.sim.txt.\r\nLoading problem " + Path("q/b.tsp") +
                  "\r\nBegin building pyramid 1 of 1 for " + Path("q/b.tsp") +
                  ".\r\nUsing quad pyramid\r\nBegin finding tour 1 of 1 for pyramid 1 of " + Path("q/b.tsp") +
                  ". Using quad pyramid\r\nTour complete. Results written to s.sim.txt.\r\n");
    // One progress text per problem, numbered against the total.
    EXPECT_EQ(ui.OwnDialogTexts(), (std::vector<std::string>{"Running Pyramid Algorithm for problem 1 of 2",
                                                             "Running Pyramid Algorithm for problem 2 of 2"}));
}

TEST_F(PyramidSolveManyTest, PixelRunLaysTheTourAroundTheWall) {
    // Must be set before the command runs; the destructor restores quad.
    SelectQuad(false);
    // A small map keeps the pixel layer small.
    CTSPDoc problem;
    problem.m_nMapWidth = problem.m_nMapHeight = 64;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {50, 8}, {30, 50}, {8, 40}}) problem.m_cities.emplace_back(x, y);
    // A vertical wall from (30,0) to (30,30) lies between the cities at (5,5) and (50,8).
    problem.m_obstacles.emplace_back(30, 0, 30, 30);
    CArchive ar;
    problem.Serialize(ar);
    fs::create_directories(Path("x"));
    const std::string p = Path("x/w.tsp");
    ASSERT_TRUE(WriteFileAtomically(p, ar.Bytes()));
    // The pixel options dialog takes four fields. The row count and the pyramid and tour columns
    // checked below show the first two are the pyramid and tour counts, here 2 and 2.
    ui.QueueGenericOk({"2", "2", "yes", "yes"});
    // Choosing the file directly leaves the series name empty, so the outputs are ".sim.txt" and
    // ".sim.log" beside it and the completion text reads "for .".
    ui.QueueAnswer(IDNO);
    ui.QueueFiles({p});
    ui.QueueAnswer(IDYES);
    ui.QueueDialogAnswer(IDCANCEL);
    batch::OnPyramidSolveMany();
    EXPECT_EQ(Texts().back(), "Solutions complete for . Table of statistics written to disk.");

    const std::vector<std::string> lines = Lines(Read(Path("x/.sim.txt")));
    ASSERT_EQ(lines.size(), 5u);  // the header and 2 x 2 rows
    CTSPDoc doc;
    // The problem is reloaded with its distance matrix so the recorded seeds can rebuild the same
    // pyramids and tours.
    ASSERT_TRUE(batch::LoadProblem(doc, p));
    ASSERT_TRUE(doc.UpdateDistanceMatrix());
    // Rows are pyramid-major: r = 0..3 maps to (pyramid, tour) = (1,1), (1,2), (2,1), (2,2).
    for (int r = 0; r < 4; ++r) {
        const std::vector<std::string> c = Cells(lines[1 + r]);
        ASSERT_EQ(c.size(), 10u);
        EXPECT_EQ(c[0], p);  // one file chosen: its entry is the full path
        EXPECT_EQ(c[1], std::to_string(r / 2 + 1));
        EXPECT_EQ(c[2], std::to_string(r % 2 + 1));
        const unsigned buildSeed = static_cast<unsigned>(std::stoul(c[3]));
        // The solve seed is the build seed plus the tour index minus one; for example, tour 2 uses
        // build seed + 1.
        EXPECT_EQ(std::stoul(c[6]), buildSeed + static_cast<unsigned>(r % 2));
        EXPECT_EQ(c[5], "0");
        EXPECT_EQ(c[8], "0");
        EXPECT_EQ(c[9], "0.0");
        // The same build and search, laid around the wall through the matrix's paths.
        ASSERT_TRUE(doc.m_pixelPyramid.BuildPyramid(buildSeed, doc.m_nMapWidth, doc.m_nMapHeight, doc.m_cities,
                                                    doc.m_obstacles, doc.m_distances, 3, nullptr));
        EXPECT_EQ(c[4], std::to_string(doc.m_pixelPyramid.m_layers.size()));
        std::vector<Tour> tours;
        ASSERT_TRUE(doc.m_pixelPyramid.FindTour(tours, doc.m_distances, buildSeed + r % 2, nullptr));
        std::vector<int> order(tours.back().ids.begin(), tours.back().ids.end());
        // The tour is closed by repeating its first city unless its ids already end there.
        if (order.front() != order.back()) order.push_back(order.front());
        const Tour around = doc.MatrixPathTour(order);
        EXPECT_EQ(c[7], StrPrintf("%0.2f", around.length));
        // More points than cities means the matrix paths added at least one bend around the wall.
        EXPECT_GT(around.points.size(), order.size());  // the wall's end is on the path
    }
}

TEST_F(PyramidSolveManyTest, FailuresAreLoggedShownAndEndTheRun) {
    SelectQuad(false);
    // With the pixel pyramid, the expected message shows that this 256 grid stops the run when
    // building the distance matrix.
    WriteGridProblem("f/big.tsp", 256);
    WriteText("f/l.testlist", Path("f") + "\nbig.tsp\n0\n");
    ui.QueueGenericOk({"1", "1", "", ""});
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("f/l.testlist")});
    ui.QueueAnswer(IDYES);
    batch::OnPyramidSolveMany();
    // The message uses "\n"; the log is searched for its ToTextMode form.
    const std::string matrix = "Error building distance matrix for " + Path("f/big.tsp") + ". Aborting\n";
    EXPECT_EQ(Texts().back(), matrix);
    EXPECT_NE(Read(Path("f/l.sim.log")).find(ToTextMode(matrix)), std::string::npos);

    ui.Clear();
    SelectQuad(true);
    WriteText("f/m.testlist", Path("f") + "\ngone.tsp\n0\n");
    // OK with nothing typed accepts the quad defaults.
    ui.QueueDialogAnswer(IDOK);
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("f/m.testlist")});
    ui.QueueAnswer(IDYES);
    batch::OnPyramidSolveMany();
    // A listed file that does not exist ends the batch with this text.
    const std::string gone = Path("f/gone.tsp") + " not found.\nTerminating batch job\n";
    EXPECT_EQ(Texts().back(), gone);
    EXPECT_NE(Read(Path("f/m.sim.log")).find(ToTextMode(gone)), std::string::npos);

    // A quad build refused (an obstacle): the build's failure.
    ui.Clear();
    WriteProblem("f/wall.tsp", {{1, 1}, {10, 10}, {30, 5}}, {Obstacle(5, 0, 5, 20)});
    WriteText("f/w.testlist", Path("f") + "\nwall.tsp\n0\n");
    ui.QueueDialogAnswer(IDOK);
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({Path("f/w.testlist")});
    ui.QueueAnswer(IDYES);
    batch::OnPyramidSolveMany();
    EXPECT_EQ(Texts().back(), "Error building pyramid for " + Path("f/wall.tsp") + ". Aborting\n");
}

TEST_F(PyramidSolveManyTest, NoPyramidsLoadsAndLogsWithoutRows) {
    SelectQuad(false);
    // Three cities, pixel pyramid, zero pyramids and -1 tours.
    const std::string p = WriteProblem("z/a.tsp", {{10, 10}, {50, 12}, {30, 50}});
    ui.QueueGenericOk({"0", "-1", "", ""});
    ui.QueueAnswer(IDNO);
    ui.QueueFiles({p});
    ui.QueueAnswer(IDYES);
    ui.QueueDialogAnswer(IDCANCEL);
    batch::OnPyramidSolveMany();
    // The result file gets a single line and no data rows; the log records only the start and the
    // load.
    EXPECT_EQ(Lines(Read(Path("z/.sim.txt"))).size(), 1u);
    EXPECT_EQ(Read(Path("z/.sim.log")), "Start of simulation batch for series \r\nLoading problem " + p + "\r\n");

    ui.Clear();
    // Blank counts are refused; the queued Cancel closes the options shown again after the
    // message.
    ui.QueueGenericOk({"", "", "yes", "yes"});  // the counts have no default
    ui.QueueGenericCancel();
    batch::OnPyramidSolveMany();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"An entry was not valid."}));
}

}  // namespace
