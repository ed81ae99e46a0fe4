/*
 * Exercises the document's lifecycle through the DocTest fixture, which supplies a document with
 * one recording view, a ui that answers dialogs from queued replies, and a scratch folder. The
 * tests cover how a DocumentTemplate numbers new documents, what DeleteContents resets, how views
 * hear of updates, titles and the modified flag, how the view extent is sized, the problem summary
 * text and Save As.
 */
#include <thread>

#include "document/doc_template.h"
#include "tests/document/doc_fixture.h"

namespace {

using DocLifecycle = DocTest;

// Each successful initialisation takes the next number for the title, so the first two documents
// are TSP1 and TSP2.
TEST_F(DocLifecycle, NewDocumentIsAnEmpty512MapNamedInSequence) {
    DocumentTemplate tmpl;
    CTSPDoc first;
    CTSPDoc second;
    ASSERT_TRUE(tmpl.InitialiseNewDocument(first));
    ASSERT_TRUE(tmpl.InitialiseNewDocument(second));
    EXPECT_EQ(first.GetTitle(), "TSP1");
    EXPECT_EQ(second.GetTitle(), "TSP2");
    EXPECT_EQ(first.m_nMapWidth, 512);
    EXPECT_EQ(first.m_nMapHeight, 512);
    EXPECT_TRUE(first.m_cities.empty());
    EXPECT_TRUE(first.m_obstacles.empty());
    EXPECT_TRUE(first.m_tours.empty());
    EXPECT_TRUE(first.m_bSaveIntermediateTours);
    EXPECT_FALSE(first.IsModified());
    EXPECT_EQ(first.m_lastPoint, (Point{-1, -1}));
    EXPECT_EQ(first.m_nTreeFirstCity, -1);

    // A session request that is dropped discards the document and uses up no number.
    g_bSessionActive = true;
    // While a session is active and the program is not idle, initialisation fails, clears the
    // session flag and sets the idle flag.
    g_bIdle = false;
    CTSPDoc dropped;
    EXPECT_FALSE(tmpl.InitialiseNewDocument(dropped));
    EXPECT_FALSE(g_bSessionActive.load());
    EXPECT_TRUE(g_bIdle.load());
    CTSPDoc third;
    ASSERT_TRUE(tmpl.InitialiseNewDocument(third));
    EXPECT_EQ(third.GetTitle(), "TSP3");
}

// Every field is first moved off its fresh value, so each check below shows that DeleteContents
// reset it.
TEST_F(DocLifecycle, DeleteContentsEmptiesTheProblemAndResetsTheState) {
    doc.AddCity(1, 1);
    doc.AddObstacle(0, 0, 5, 5);
    doc.m_tours.push_back(Tour{});
    doc.m_testFiles = {"a.tsp"};
    doc.m_optimalLengths = {1.0};
    doc.m_nMapWidth = 40;
    doc.m_bDrawingTour = true;
    doc.m_bRetest = true;
    doc.m_nUnnamedTourCount = 3;
    doc.m_lastPoint = {4, 4};
    doc.m_bDistancesValid = true;
    doc.m_graph.vertices.resize(2);
    doc.m_dImportScale = 2.0;
    // The count is taken now so that only resets done by DeleteContents are counted; exactly one
    // is expected.
    const int resetsBefore = view.mouseResets;

    doc.DeleteContents();
    EXPECT_TRUE(doc.m_cities.empty());
    EXPECT_TRUE(doc.m_obstacles.empty());
    EXPECT_TRUE(doc.m_tours.empty());
    EXPECT_TRUE(doc.m_testFiles.empty());
    EXPECT_TRUE(doc.m_optimalLengths.empty());
    EXPECT_EQ(doc.m_nMapWidth, 512);
    EXPECT_FALSE(doc.m_bDrawingTour);
    EXPECT_FALSE(doc.m_bRetest);
    EXPECT_FALSE(doc.m_bDistancesValid);
    EXPECT_EQ(doc.m_nUnnamedTourCount, 0);
    EXPECT_EQ(doc.m_lastPoint, (Point{-1, -1}));
    EXPECT_EQ(view.mouseResets, resetsBefore + 1);
    // The graph and the import values are not part of the contents.
    EXPECT_EQ(doc.m_graph.vertices.size(), 2u);
    EXPECT_EQ(doc.m_dImportScale, 2.0);
}

TEST_F(DocLifecycle, ViewsAreToldOfUpdatesTitlesAndTheModifiedFlag) {
    CTSPDoc lone;
    EXPECT_EQ(lone.GetTSPView(), nullptr);
    EXPECT_EQ(doc.GetTSPView(), &view);

    RecordingView second;
    doc.AddView(&second);
    // The view passed in is the sender and is skipped: it gets no update while the second view
    // gets one.
    doc.UpdateAllViews(&view);
    EXPECT_EQ(view.updates, 0);
    EXPECT_EQ(second.updates, 1);
    // Removed so that the document keeps no pointer to the local view once it goes out of scope.
    doc.RemoveView(&second);

    doc.SetPathName("/some/where/name.tsp");
    EXPECT_EQ(doc.GetTitle(), "name.tsp");
    EXPECT_EQ(view.titles.back(), "name.tsp");

    // A worker may set the flag; only changes are reported.
    std::thread worker([&] { doc.SetModifiedFlag(true); });
    worker.join();
    // The worker has already set the flag, so this call is no change and is not reported; only
    // true, then false, is recorded.
    doc.SetModifiedFlag(true);
    doc.SetModifiedFlag(false);
    EXPECT_EQ(view.modifiedChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(doc.IsModified());
}

// The extent is zoom percent times the map plus one city size on each side, truncated: 1.5 x (512
// + 2 x 15) = 813 on both axes.
TEST_F(DocLifecycle, ViewExtentScalesTheMapAndItsMargins) {
    g_dZoom = 150.0;
    g_nCitySize = 15;
    EXPECT_EQ(doc.GetViewExtent(), (Size{813, 813}));
    doc.m_nMapWidth = 101;
    doc.m_nMapHeight = 7;
    g_dZoom = 33.0;
    g_nCitySize = 2;
    // 0.33 x 105 = 34.65 and 0.33 x 11 = 3.63, truncated.
    EXPECT_EQ(doc.GetViewExtent(), (Size{34, 3}));
    // An archive may hold any map size: the extent clamps instead of wrapping.
    doc.m_nMapWidth = 2000000000;
    g_dZoom = 400.0;
    // (2000000000 + 4) x 4 is about 8e9, beyond int, so the width comes back as the largest int.
    EXPECT_EQ(doc.GetViewExtent().cx, 2147483647);
}

// Index -1 lists every tour with its length to one decimal, so 12.25 shows as 12.2; a valid index
// gives that tour's vertex count, length and log; an index past the tours gives the header alone.
// The tour (0,0)-(3,4)-(0,0) has length 5 + 5 = 10.
TEST_F(DocLifecycle, ProblemSummaryListsToursOrOneTourWithItsLog) {
    doc.SetTitle("p.tsp");
    doc.AddCity(0, 0);
    doc.AddCity(3, 4);
    doc.AddObstacle(1, 1, 2, 2);
    doc.m_nMapWidth = 600;
    Tour t;
    t.name = "mine";
    t.AddPoint({0, 0}, 0);
    t.AddPoint({3, 4}, 1);
    t.AddPoint({0, 0}, 0);
    t.log = "LOG";
    Tour u;
    u.name = "other";
    u.length = 12.25;
    doc.m_tours = {t, u};

    const std::string head = "TSP: p.tsp\tCities: 2\tObstacles: 1\tSize: 600,512";
    struct Case {
        int index;
        std::string expected;
    };
    const Case cases[] = {
        {-1, head + "\nTour: mine\tTour length: 10.0\nTour: other\tTour length: 12.2"},
        {0, head + "\nTour: mine\tTotal # vertices: 2\tLength: 10.0\nLOG"},
        {2, head},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Starting from "old" shows that the summary replaces the string rather than appending to
        // it.
        std::string text = "old";
        doc.FormatProblemSummary(text, c.index);
        EXPECT_EQ(text, c.expected);
    }
}

// An empty file queue stands for cancelling the dialog: the save fails and the document keeps its
// path and the modified flag that AddCity set.
TEST_F(DocLifecycle, SaveAsTakesTheNewNameAndCancelChangesNothing) {
    doc.AddCity(1, 1);
    ui.QueueFiles({});
    EXPECT_FALSE(doc.DoFileSaveAs());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), "");

    const std::string path = dir.File("as.tsp");
    ui.QueueFiles({path});
    EXPECT_TRUE(doc.DoFileSaveAs());
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_EQ(doc.GetTitle(), "as.tsp");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
