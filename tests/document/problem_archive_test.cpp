/*
 * Tests how a travelling-salesman problem is written to and read from its binary archive.
 * ProblemFile builds the raw bytes directly: a header, the cities, the obstacles and an optional
 * distance-matrix block. The tests feed these bytes to CTSPDoc::OnOpenDocument or
 * CTSPDoc::Serialize, and they compare what the document saves against byte sequences built by
 * hand. A damaged header or a bad count makes the open fail with one message and an empty
 * document. A matrix block that does not match the problem is dropped, and the problem still
 * opens.
 */
#include <cmath>
#include <limits>

#include "tests/document/doc_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A distance-matrix block as the file holds it.
struct Block {
    // Number of cities the block covers; it must equal the problem's city count, and when it is 0
    // nothing else of the block is written.
    std::int32_t m = 0;
    // Number of points the block covers, which is the cities plus both ends of each obstacle.
    std::int32_t n = 0;
    // Byte size of one path record; it is 3 in the obstacle-free test and 5 with one wall.
    std::int32_t s = 0;
    // n by n distances written as doubles, row by row.
    std::vector<double> distances;
    // m by m path records of s bytes each: a list of point numbers that ends with 255, padded with
    // zeros.
    std::vector<Bytes> records;
};

// Two cities either side of a wall: the path between them bends at the wall's start.
Block WallBlock() {
    // n is 4 because it counts 2 cities and the wall's 2 ends, so there are 4 × 4 = 16 distances.
    Block b{2, 4, 5, std::vector<double>(16, 1.0), {}};
    // Records run row by row (i*m + j). {0,2,1,255,0} goes from city 0 through point 2, the first
    // wall end, to city 1. A diagonal record names only its city, followed by 255.
    b.records = {{0, 0, 255, 0, 0}, {0, 2, 1, 255, 0}, {1, 2, 0, 255, 0}, {1, 1, 255, 0, 0}};
    return b;
}

// Writes version, map width and height (both 512), the city count and cities, then the obstacle
// count and obstacles, all as int32.
Bytes ProblemFile(std::int32_t version, const std::vector<City>& cities, const std::vector<Obstacle>& obstacles,
                  const Block* block) {
    ByteWriter w;
    w.I32(version).I32(512).I32(512).I32(static_cast<std::int32_t>(cities.size()));
    for (const City& c : cities) w.I32(c.x).I32(c.y);
    w.I32(static_cast<std::int32_t>(obstacles.size()));
    for (const Obstacle& o : obstacles) w.I32(o.x1).I32(o.y1).I32(o.x2).I32(o.y2);
    // A null block writes no trailing count, so the file ends after the obstacles, as a version 1
    // file does.
    if (block) {
        w.I32(block->m);
        if (block->m > 0) {
            w.I32(block->n).I32(block->s);
            for (double d : block->distances) w.F64(d);
            for (const Bytes& r : block->records) w.bytes.insert(w.bytes.end(), r.begin(), r.end());
        }
    }
    return w.bytes;
}

// The wall at x = 5 crosses the straight line between the two cities.
const std::vector<City> kTwoCities{{0, 0}, {10, 0}};
const std::vector<Obstacle> kWall{{5, -5, 5, 5}};

class ProblemArchive : public DocTest {
protected:
    // Writes under the fixture's temporary directory and returns the full path, so a case can open
    // the file straight away.
    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        std::string path = dir.File(name);
        EXPECT_TRUE(WriteFileAtomically(path, bytes));
        return path;
    }
    Bytes ReadFile(const std::string& path) {
        Bytes bytes;
        EXPECT_TRUE(ReadWholeFile(path, &bytes));
        return bytes;
    }
};

TEST_F(ProblemArchive, ProblemTypedInDialogsSavesExactBytesWithoutMatrixAndLoadsBack) {
    // Each city dialog is followed by the "add another?" prompt; IDYES asks for a second city and
    // IDNO ends the loop.
    ui.QueueGenericOk({"10", "20"});
    ui.QueueAnswer(IDYES);
    ui.QueueGenericOk({"30", "40"});
    ui.QueueAnswer(IDNO);
    doc.OnAddCityViaCoordinates();
    ui.QueueGenericOk({"5", "6", "7", "8"});
    ui.QueueAnswer(IDNO);
    doc.OnAddObstacleViaCoordinates();
    // The file dialog below offers this title as its default name.
    doc.SetTitle("TSP1");

    const std::string path = dir.File("typed.tsp");
    ui.QueueFiles({path});
    ASSERT_TRUE(doc.DoFileSave());
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    EXPECT_FALSE(ui.FileDialogs()[0].open);
    EXPECT_EQ(ui.FileDialogs()[0].defaultExtension, ".tsp");
    EXPECT_EQ(ui.FileDialogs()[0].fileName, "TSP1");
    EXPECT_EQ(ui.FileDialogs()[0].filter, "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||");

    ByteWriter expected;
    // The closing 0 is the block's city count: no valid matrix is stored, so no block follows.
    expected.I32(3).I32(512).I32(512).I32(2).I32(10).I32(20).I32(30).I32(40).I32(1).I32(5).I32(6).I32(7).I32(8).I32(0);
    EXPECT_EQ(ReadFile(path), expected.bytes);
    // The header is 20 bytes (five int32 counts and sizes), each city takes 8, the obstacle 16,
    // and the empty block 4, for 56 in total.
    EXPECT_EQ(ReadFile(path).size(), 20u + 8 * 2 + 16 * 1 + 4);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), "typed.tsp");
    EXPECT_EQ(doc.GetPathName(), path);

    CTSPDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path));
    EXPECT_EQ(loaded.m_cities, doc.m_cities);
    EXPECT_EQ(loaded.m_obstacles, doc.m_obstacles);
    EXPECT_FALSE(loaded.m_bDistancesValid);
    EXPECT_FALSE(loaded.IsModified());
    EXPECT_EQ(loaded.GetTitle(), "typed.tsp");  // the extension stays in the title
}

TEST_F(ProblemArchive, ValidMatrixIsStoredAsItsBlockAndLoadsBackValid) {
    doc.AddCity(0, 0);
    doc.AddCity(3, 4);
    doc.AddCity(0, 4);
    ASSERT_TRUE(doc.UpdateDistanceMatrix());
    const std::string path = dir.File("m.tsp");
    ASSERT_TRUE(doc.DoSave(path));

    ByteWriter expected;
    // The final 0 is the obstacle count.
    expected.I32(3).I32(512).I32(512).I32(3).I32(0).I32(0).I32(3).I32(4).I32(0).I32(4).I32(0);
    // With no obstacles, m, n and s are all 3.
    expected.I32(3).I32(3).I32(3);
    // Cities (0,0), (3,4) and (0,4) form a 3-4-5 triangle, which gives d(0,1)=5, d(0,2)=4 and
    // d(1,2)=3.
    for (double d : {0.0, 5.0, 4.0, 5.0, 0.0, 3.0, 4.0, 3.0, 0.0}) expected.F64(d);
    // With no obstacles, each path is direct: start city, end city, then 255.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) expected.U8(static_cast<std::uint8_t>(i)).U8(static_cast<std::uint8_t>(j)).U8(255);
    EXPECT_EQ(ReadFile(path), expected.bytes);

    CTSPDoc loaded;
    ASSERT_TRUE(loaded.OnOpenDocument(path));
    EXPECT_TRUE(loaded.m_bDistancesValid);
    EXPECT_EQ(loaded.m_distances, doc.m_distances);
}

TEST_F(ProblemArchive, VersionsOneTwoAndLaterLoad) {
    const Block wall = WallBlock();
    const Block empty{};
    struct Case {
        const char* what;
        std::int32_t version;
        const Block* block;
        bool matrixValid;
    };
    // The block pointer decides what follows the obstacles: nothing, a full wall block, or only a
    // zero count.
    const Case cases[] = {
        {"version 1 ends after the obstacles", 1, nullptr, false},
        {"version 2 is read like 3", 2, &wall, true},
        {"version 7 is read like 3", 7, &wall, true},
        {"version 3 with a valid block", 3, &wall, true},
        {"a block of city count 0", 3, &empty, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTSPDoc d;
        ASSERT_TRUE(d.OnOpenDocument(WriteFile("v.tsp", ProblemFile(c.version, kTwoCities, kWall, c.block))));
        EXPECT_EQ(d.m_cities, kTwoCities);
        EXPECT_EQ(d.m_obstacles, kWall);
        EXPECT_EQ(d.m_bDistancesValid, c.matrixValid);
        EXPECT_EQ(d.m_distances.GetCityCount(), c.matrixValid ? 2 : 0);
    }
    // Neither an older or newer version nor an empty block shows any message.
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ProblemArchive, DamagedProblemFailsOpenWithAMessage) {
    auto cut = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    const Bytes good = ProblemFile(3, kTwoCities, kWall, nullptr);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The first 16 bytes are the header without the obstacle count, so cutting at 20 keeps only
    // the first city's x. Cutting at 6 falls inside the width field.
    const Case cases[] = {
        {"empty file", {}},
        {"cut in the map size", cut(good, 6)},
        {"cut in the cities", cut(good, 20)},
        {"negative city count", ByteWriter().I32(3).I32(512).I32(512).I32(-1).I32(0).bytes},
        {"city count beyond the file", ByteWriter().I32(3).I32(512).I32(512).I32(0x10000000).I32(0).I32(0).bytes},
        {"negative obstacle count", ByteWriter().I32(3).I32(512).I32(512).I32(0).I32(-5).I32(0).bytes},
        {"obstacle count beyond the file", ByteWriter().I32(3).I32(512).I32(512).I32(0).I32(1000).I32(0).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.Clear();
        CTSPDoc d;
        d.SetTitle("TSP9");
        // A title is set so the test can show that a failed open still names the file, not the
        // title, in its message.
        EXPECT_FALSE(d.OnOpenDocument(WriteFile("bad.tsp", c.bytes)));
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_NE(ui.Messages()[0].text.find("bad.tsp"), std::string::npos);
        EXPECT_TRUE(d.m_cities.empty());
        EXPECT_TRUE(d.m_obstacles.empty());
        // A failed open does not take on the file's path.
        EXPECT_EQ(d.GetPathName(), "");
    }
    ui.Clear();
    CTSPDoc d;
    // A file that does not exist also fails with exactly one message.
    EXPECT_FALSE(d.OnOpenDocument(dir.File("missing.tsp")));
    EXPECT_EQ(ui.Messages().size(), 1u);
}

TEST_F(ProblemArchive, FailedLoadLeavesTheDocumentAsItWas) {
    doc.AddCity(1, 2);
    doc.m_nMapWidth = 100;
    // The city count says 4, but only one int32 follows, so reading runs past the end.
    CArchive ar(ByteWriter().I32(3).I32(512).I32(512).I32(4).I32(0).bytes);
    EXPECT_THROW(doc.Serialize(ar), ArchiveException);
    // The document's cities and map width survive the throw, so a failed read changes nothing in
    // the document.
    EXPECT_EQ(doc.m_cities, (std::vector<City>{{1, 2}}));
    EXPECT_EQ(doc.m_nMapWidth, 100);
}

TEST_F(ProblemArchive, MatrixBlockThatDoesNotFitTheProblemIsDropped) {
    struct Case {
        const char* what;
        void (*mutate)(Block&);
    };
    const Case cases[] = {
        {"fewer cities than the problem",
         [](Block& b) {
             // A complete, self-consistent block for one city, which the two-city problem still
             // rejects.
             b = Block{1, 3, 4, std::vector<double>(9, 1.0), {{0, 0, 255, 0}}};
         }},
        {"point count not cities plus obstacle ends",
         [](Block& b) {
             // The points should be 2 cities plus 2 wall ends, which is 4; 3 × 3 = 9 distances
             // keeps the block's own sizes consistent.
             b.n = 3;
             b.distances.resize(9);
         }},
        {"path record size not as computed",
         [](Block& b) {
             // Each record is padded to 6 bytes so the file stays readable; only the size no
             // longer matches.
             b.s = 6;
             for (Bytes& r : b.records) r.push_back(0);
         }},
        {"a distance that is not a number", [](Block& b) { b.distances[5] = std::nan(""); }},
        {"an infinite distance", [](Block& b) { b.distances[1] = std::numeric_limits<double>::infinity(); }},
        {"a path that does not start at its city", [](Block& b) { b.records[1] = {1, 2, 1, 255, 0}; }},
        {"a path that ends at the wrong city", [](Block& b) { b.records[1] = {0, 2, 0, 255, 0}; }},
        {"a path without its terminator", [](Block& b) { b.records[1] = {0, 2, 3, 2, 1}; }},
        {"a city in the middle of a path", [](Block& b) { b.records[1] = {0, 0, 1, 255, 0}; }},
        {"a point number beyond the points", [](Block& b) { b.records[1] = {0, 9, 1, 255, 0}; }},
        {"a detour on the diagonal", [](Block& b) { b.records[0] = {0, 2, 0, 255, 0}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block = WallBlock();
        c.mutate(block);
        CTSPDoc d;
        // Each mutated block still opens, because only the cached matrix is dropped.
        ASSERT_TRUE(d.OnOpenDocument(WriteFile("stale.tsp", ProblemFile(3, kTwoCities, kWall, &block))));
        EXPECT_EQ(d.m_cities, kTwoCities);
        EXPECT_FALSE(d.m_bDistancesValid);
        EXPECT_EQ(d.m_distances.GetCityCount(), 0);
    }
    // A block cut short only caches what can be computed again: the problem still opens.
    Bytes cut = ProblemFile(3, kTwoCities, kWall, nullptr);
    // Only m, n, s and the first of 16 distances are written; the records are missing.
    ByteWriter head;
    head.I32(2).I32(4).I32(5).F64(1.0);
    cut.insert(cut.end(), head.bytes.begin(), head.bytes.end());
    CTSPDoc d;
    ASSERT_TRUE(d.OnOpenDocument(WriteFile("cut.tsp", cut)));
    EXPECT_EQ(d.m_cities, kTwoCities);
    EXPECT_FALSE(d.m_bDistancesValid);
}

TEST_F(ProblemArchive, ShiftedProblemStoresShiftedCoordinatesAndLoadsInThePlainState) {
    doc.AddCity(10, 10);
    // The shift moves the city and puts the document into its doubled, shifted state before
    // saving.
    doc.ShiftCities(300, -300);
    CArchive out;
    doc.Serialize(out);

    CArchive in(out.Bytes());
    doc.Serialize(in);  // loading into the same document, as sessions and scripts do
    EXPECT_FALSE(doc.m_bMapDoubled);
    EXPECT_EQ(doc.m_nShiftX, 0);
    EXPECT_EQ(doc.m_nShiftY, 0);
    EXPECT_EQ(doc.m_nMapWidth, 1024);
    // The city (10,10), shifted by (300,-300), is stored and read back as (310,222).
    EXPECT_EQ(doc.m_cities, (std::vector<City>{{310, 222}}));
    // The loaded document is in the plain state, so unshifting has nothing left to undo.
    doc.UnshiftCities();
    EXPECT_EQ(doc.m_cities, (std::vector<City>{{310, 222}}));
    EXPECT_EQ(doc.m_nMapWidth, 1024);
}

}  // namespace
