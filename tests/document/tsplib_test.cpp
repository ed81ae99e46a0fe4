// TSPLIB files and coordinate lists in, TSPLIB files out, and the import command.

#include <string>

#include "tests/document/doc_fixture.h"

namespace {

using Points = std::vector<Point>;

// Adds to DocTest helpers that write a case's text into the scratch folder, read back the city
// points, and fill the document before each case.
struct TsplibTest : DocTest {
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(WriteFileAtomically(path, text));
        return path;
    }
    Points Cities() const { return CityPoints(doc); }
    // A document with something of everything the import empties or keeps.
    void Fill() {
        doc.m_cities = {City(7, 7), City(9, 9), City(20, 1)};
        doc.m_obstacles = {Obstacle(1, 2, 3, 4)};
        doc.m_tours.resize(2);
        doc.m_graph.vertices = {GVertex{5, 5}};
        // The matrix is computed and checked to be non-empty so that a case can show whether the
        // read cleared it.
        ASSERT_TRUE(doc.UpdateDistanceMatrix());
        ASSERT_GT(doc.m_distances.GetPointCount(), 0);
        // The modified flag and the update count start from zero so each case sees only what the
        // read itself sets.
        doc.SetModifiedFlag(false);
        view.updates = 0;
    }
};

const std::string kSpecExample =
    "NAME : example\nDIMENSION : 3\nNODE_COORD_SECTION\n1 2 3\n2 12.5 -1\n3 102 49\nEOF\n";

// Each case refills the document, so every read is checked for the same effects: obstacles and
// tours cleared, the graph kept, distances marked invalid, the document modified and the views
// updated. Node numbers are ignored and records beyond DIMENSION are skipped; -0.9 truncates to 0
// and 7.99 to 7.
TEST_F(TsplibTest, FilesReadAsTheirRecordsSay) {
    struct Case {
        const char* what;
        std::string text;
        Points cities;
    };
    // With 100 x's in front of it, the keyword still splits off as a token of its own.
    const std::string longRun(100, 'x');
    const Case cases[] = {
        {"the count line with blanks", kSpecExample, {{2, 3}, {12, -1}, {102, 49}}},
        {"the colon attached to the keyword", "DIMENSION: 3\nNODE_COORD_SECTION\n1 2 3\n2 12.5 -1\n3 102 49\n",
         {{2, 3}, {12, -1}, {102, 49}}},
        {"more records than the count", "DIMENSION : 2\nNODE_COORD_SECTION\n1 1 1\n2 2 2\n3 3 3\nEOF\n",
         {{1, 1}, {2, 2}}},
        {"node numbers out of order keep the file order", "DIMENSION : 2 NODE_COORD_SECTION 9 5 6 1 7 8",
         {{5, 6}, {7, 8}}},
        {"exponents, signs and truncation toward zero",
         "TYPE : TSP\nDIMENSION : 3\nCOMMENT : x\nNODE_COORD_SECTION\n1 1.5e2 -2E1\n2 -0.9 +7.99\n3 3e-1 1e3\n",
         {{150, -20}, {0, 7}, {0, 1000}}},
        {"a run longer than 100 characters splits into tokens",
         longRun + "DIMENSION : 1\n" + longRun + "NODE_COORD_SECTION 1 4 5", {{4, 5}}},
        {"only the first keyword counts", "DIMENSION : 1 DIMENSION : 5 NODE_COORD_SECTION 1 4 5", {{4, 5}}},
        {"coordinates of int32's extremes", "DIMENSION : 2 NODE_COORD_SECTION 1 2147483647.9 -2147483648.5 2 0 0",
         {{2147483647, -2147483648}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Fill();
        ASSERT_TRUE(doc.ReadTSPLIB(Write("case.tsp", c.text), false)) << c.what;
        EXPECT_EQ(Cities(), c.cities) << c.what;
        EXPECT_TRUE(doc.m_obstacles.empty());
        EXPECT_TRUE(doc.m_tours.empty());
        EXPECT_EQ(doc.m_graph.GetVertexCount(), 1);  // the graph stays
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(doc.m_bDistancesValid);
        EXPECT_GT(view.updates, 0);
    }
}

// Every failure leaves the document empty and unmodified with its matrix cut to zero points, and
// the views are still updated. "DIMENSION:3" is a single token, so no count line is found; a huge
// count fails once the records run out; -1.7e308 to 1.7e308 gives a range that overflows double;
// coincident points give a range of zero.
TEST_F(TsplibTest, BadFilesLeaveTheDocumentEmptyWithItsMatrixCleared) {
    struct Case {
        const char* what;
        std::string text;
        bool rescale;
    };
    const Case cases[] = {
        {"no count line", "NODE_COORD_SECTION\n1 2 3\n", false},
        {"the count run into the keyword", "DIMENSION:3 NODE_COORD_SECTION 1 2 3 2 3 4 3 5 6", false},
        {"a count of 0", "DIMENSION : 0\nNODE_COORD_SECTION\n", false},
        {"a negative count", "DIMENSION : -2\nNODE_COORD_SECTION\n1 1 1\n", false},
        {"no number after the count's token", "DIMENSION : many\nNODE_COORD_SECTION\n1 1 1\n", false},
        {"the file ends after the keyword", "DIMENSION", false},
        {"no coordinate section", "DIMENSION : 2\nEDGE_WEIGHT_SECTION\n1 2\n", false},
        {"a short record", "DIMENSION : 2\nNODE_COORD_SECTION\n1 2 3\n2 5\n", false},
        {"a record that is not a number", "DIMENSION : 1\nNODE_COORD_SECTION\n1 a b\n", false},
        {"fewer records than a huge count", "DIMENSION : 2000000000\nNODE_COORD_SECTION\n1 2 3\n", false},
        {"a coordinate not finite", "DIMENSION : 2\nNODE_COORD_SECTION\n1 nan 3\n2 4 5\n", false},
        {"an infinite coordinate rescaled", "DIMENSION : 2\nNODE_COORD_SECTION\n1 inf 3\n2 4 5\n", true},
        {"a range beyond double", "DIMENSION : 2\nNODE_COORD_SECTION\n1 -1.7e308 3\n2 1.7e308 5\n", true},
        {"a coordinate beyond int32", "DIMENSION : 1\nNODE_COORD_SECTION\n1 2147483648 0\n", false},
        {"all points at one place, rescaled", "DIMENSION : 2\nNODE_COORD_SECTION\n1 4 4\n2 4 4\n", true},
    };
    for (const Case& c : cases) {
        Fill();
        EXPECT_FALSE(doc.ReadTSPLIB(Write("bad.tsp", c.text), c.rescale)) << c.what;
        EXPECT_TRUE(doc.m_cities.empty()) << c.what;
        EXPECT_TRUE(doc.m_obstacles.empty());
        EXPECT_TRUE(doc.m_tours.empty());
        EXPECT_FALSE(doc.m_bDistancesValid);
        EXPECT_EQ(doc.m_distances.GetPointCount(), 0) << c.what;
        EXPECT_FALSE(doc.IsModified()) << c.what;
        EXPECT_GT(view.updates, 0) << c.what;
    }
    // A file that cannot be opened empties the document in the same way.
    Fill();
    EXPECT_FALSE(doc.ReadTSPLIB(dir.File("missing.tsp"), false));
    EXPECT_TRUE(doc.m_cities.empty());
    EXPECT_EQ(doc.m_distances.GetPointCount(), 0);
}

// Here x is shifted by minus its smallest value (2) and y by minus its smallest (-1), and both are
// scaled by 512 / (100 + 1) = 5.0693. Truncated, (12.5 - 2) x 5.0693 = 53.2 gives 53, and (49 + 1)
// x 5.0693 = 253.5 gives 253.
TEST_F(TsplibTest, RescalingSpansTheMapWidthAndKeepsShiftAndScale) {
    ASSERT_TRUE(doc.ReadTSPLIB(Write("a.tsp", kSpecExample), true));
    EXPECT_EQ(Cities(), (Points{{0, 20}, {53, 0}, {506, 253}}));
    EXPECT_DOUBLE_EQ(doc.m_dImportScale, 512.0 / 101.0);
    EXPECT_DOUBLE_EQ(doc.m_dImportShiftX, -2.0);
    EXPECT_DOUBLE_EQ(doc.m_dImportShiftY, 1.0);
    // The width scales both axes.
    doc.m_nMapWidth = 101;
    doc.m_nMapHeight = 7;
    // With width 101 the factor is 101 / 101 = 1, so the points are only shifted.
    ASSERT_TRUE(doc.ReadTSPLIB(Write("a.tsp", kSpecExample), true));
    EXPECT_EQ(Cities(), (Points{{0, 4}, {10, 0}, {100, 50}}));
    // Coordinates far beyond int32 fit once rescaled.
    doc.m_nMapWidth = 512;
    // 2e12 x 512 / (2e12 + 1) is just under 512, so the far city truncates to 511.
    ASSERT_TRUE(doc.ReadTSPLIB(Write("b.tsp", "DIMENSION : 2 NODE_COORD_SECTION 1 -1e12 0 2 1e12 0"), true));
    EXPECT_EQ(Cities(), (Points{{0, 0}, {511, 0}}));
}

// Reads a TSPLIB file from the test data folder and spot-checks three of its cities.
TEST_F(TsplibTest, TheSixteenCitiesOfAStandardFile) {
    ASSERT_TRUE(doc.ReadTSPLIB(std::string(OVIX_TEST_DATA_DIR) + "/tsplib/ulysses16.tsp", false));
    ASSERT_EQ(doc.m_cities.size(), 16u);
    EXPECT_EQ(doc.m_cities[0].GetPoint(), (Point{38, 20}));
    EXPECT_EQ(doc.m_cities[1].GetPoint(), (Point{39, 26}));
    EXPECT_EQ(doc.m_cities[4].GetPoint(), (Point{33, 10}));
}

// Pairs are read until a number is missing or unreadable, so a trailing odd number is dropped and
// "x" ends the list. An empty file gives no cities but still succeeds when there is no rescaling.
TEST_F(TsplibTest, CoordinateListsReadPairsUntilTheFirstFailure) {
    struct Case {
        const char* text;
        Points cities;
    };
    const Case cases[] = {
        {"1 2 3 4 5", {{1, 2}, {3, 4}}},
        {"1.9 -2.9\n\t3e1 4", {{1, -2}, {30, 4}}},
        {"1 2 x 3 4", {{1, 2}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Fill();
        EXPECT_TRUE(doc.ReadCoordinatesList(Write("list.txt", c.text), false)) << c.text;
        EXPECT_EQ(Cities(), c.cities) << c.text;
        EXPECT_TRUE(doc.IsModified());
    }
    Fill();
    // With rescaling, coincident points fail and leave the document empty and unmodified, and an
    // empty list fails too.
    EXPECT_FALSE(doc.ReadCoordinatesList(Write("list.txt", "3 3 3 3"), true));
    EXPECT_TRUE(doc.m_cities.empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.ReadCoordinatesList(Write("list.txt", ""), true));
    EXPECT_FALSE(doc.ReadCoordinatesList(dir.File("missing.txt"), false));
}

// Export writes CRLF lines with 1-based node numbers after the header, ends with EOF, and reads
// back to the same cities.
TEST_F(TsplibTest, ExportWritesCrLfLinesThatImportBack) {
    doc.SetTitle("a.tsp");
    doc.m_cities = {City(3, 4), City(5, 6)};
    const std::string path = dir.File("out.tsp");
    ASSERT_TRUE(doc.ExportTSPLIB(path));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(path, &text));
    EXPECT_EQ(text,
              "NAME : a.tsp\r\nTYPE : TSP\r\nDIMENSION : 2\r\nEDGE_WEIGHT_TYPE : EUC_2D\r\nNODE_COORD_SECTION\r\n"
              "1 3 4\r\n2 5 6\r\nEOF\r\n");
    CTSPDoc other;
    ASSERT_TRUE(other.ReadTSPLIB(path, false));
    ASSERT_EQ(other.m_cities.size(), 2u);
    EXPECT_EQ(other.m_cities[0].GetPoint(), (Point{3, 4}));
    EXPECT_EQ(other.m_cities[1].GetPoint(), (Point{5, 6}));

    // A folder that does not exist: reported, false.
    const std::string bad = dir.File("no/such/folder/out.tsp");
    EXPECT_FALSE(doc.ExportTSPLIB(bad));
    // A failed write is reported in a message naming the path.
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Cannot write the file " + bad + "."}));
}

// Checks the dialog set-up, the rescaling question and the message that reports shift and scale.
TEST_F(TsplibTest, ImportCommandAsksAboutRescalingAndReports) {
    const std::string path = Write("a.tsp", kSpecExample);
    // Cancel at the file dialog: nothing happens.
    Fill();
    // An empty file queue stands for cancelling: the document keeps the three cities from Fill and
    // no message appears.
    ui.QueueFiles({});
    doc.OnImportTsplib();
    EXPECT_EQ(doc.m_cities.size(), 3u);
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    EXPECT_TRUE(ui.FileDialogs()[0].open);
    EXPECT_EQ(ui.FileDialogs()[0].defaultExtension, ".tsp");
    EXPECT_EQ(ui.FileDialogs()[0].filter, "TSPLIB (*.tsp)|*.tsp|All Files (*.*)|*.*||");
    EXPECT_TRUE(ui.MessageTexts().empty());

    const std::string question = "Apply shifting and rescaling to imported cities such that they span the whole map?";
    // Clearing the recorded ui traffic between runs lets each check see only its own messages.
    ui.Clear();
    ui.QueueFiles({path});
    // Yes rescales and reports the shift (-2, 1) and the factor 512 / 101 = 5.069307 to six
    // decimals.
    ui.QueueAnswer(IDYES);
    doc.OnImportTsplib();
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{question, "Each point set has been shifted by (-2.000000, 1.000000) and then "
                                                  "scaled by a factor of 5.069307."}));
    EXPECT_EQ(Cities(), (Points{{0, 20}, {53, 0}, {506, 253}}));

    ui.Clear();
    ui.QueueFiles({path});
    // No reads the raw truncated coordinates and adds no report.
    ui.QueueAnswer(IDNO);
    doc.OnImportTsplib();
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{question}));
    EXPECT_EQ(Cities(), (Points{{2, 3}, {12, -1}, {102, 49}}));

    ui.Clear();
    Fill();
    // A count of 0 fails after the question is answered, so the error message follows and the
    // document is left empty with distances marked invalid.
    ui.QueueFiles({Write("bad.tsp", "DIMENSION: 0")});
    ui.QueueAnswer(IDNO);
    doc.OnImportTsplib();
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{question, "Error oppening/reading tsplib file."}));
    EXPECT_TRUE(doc.m_cities.empty());
    EXPECT_FALSE(doc.m_bDistancesValid);
}

}  // namespace
