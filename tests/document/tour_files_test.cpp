// Saving and loading single tours and the drawn spanning tree through their commands.

#include "document/archive_file.h"
#include "tests/document/doc_fixture.h"

namespace {

// Reads the whole file for a byte comparison. A failed read is recorded as a non-fatal failure
// naming the path, so the comparison that follows still runs.
std::vector<std::uint8_t> Bytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
    return bytes;
}

// Both tours hold the same points and are flagged unsaved, differing only by name, so a test can
// tell which tour a command acted on.
struct TourFilesTest : DocTest {
    TourFilesTest() {
        Tour t;
        // The tour leaves {1, 2} (id 0), visits {30, 40} (id 1) and comes back to {1, 2}, giving
        // three points.
        t.Start();
        t.AddPoint({1, 2}, 0);
        t.AddPoint({30, 40}, 1);
        t.AddPoint({1, 2}, 0);
        t.Confirm();
        t.name = "first";
        t.unsaved = true;
        // push_back stores a copy, so renaming t afterwards yields a second, separate tour.
        doc.m_tours.push_back(t);
        t.name = "second";
        doc.m_tours.push_back(t);
        doc.SetTitle("prob.v2.tsp");
    }
};

TEST_F(TourFilesTest, SaveTourWritesTheChosenTourAndClearsOnlyItsFlag) {
    ui.QueueSelection(1);
    const std::string path = dir.File("saved.tor");
    ui.QueueFiles({path});
    doc.OnSaveTour();
    EXPECT_EQ(ui.SelectPrompts(), (std::vector<std::string>{"Select which tour to save:"}));
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    const FileDialogSpec spec = ui.FileDialogs()[0];
    EXPECT_FALSE(spec.open);
    EXPECT_TRUE(spec.overwritePrompt);
    EXPECT_EQ(spec.defaultExtension, ".tor");
    EXPECT_EQ(spec.fileName, "second");
    EXPECT_EQ(spec.filter, "TSP Tour Files (*.tor)|*.tor|All Files (*.*)|*.*||");
    // Only the chosen tour loses its unsaved flag; the other keeps it.
    EXPECT_TRUE(doc.m_tours[0].unsaved);
    EXPECT_FALSE(doc.m_tours[1].unsaved);
    // The file holds the tour as it stores itself.
    Tour copy = doc.m_tours[1];
    // Serializing a copy into an in-memory archive gives the reference bytes without touching the
    // document's tour.
    CArchive ar;
    copy.Serialize(ar);
    EXPECT_EQ(Bytes(path), ar.Bytes());

    // Loading it and saving it again gives the same bytes.
    ui.Clear();
    ui.QueueFiles({path});
    // The loaded tour is appended as the third tour, index 2, which is then saved again for the
    // round trip.
    doc.OnLoadTour();
    ASSERT_EQ(doc.m_tours.size(), 3u);
    ui.QueueSelection(2);
    const std::string again = dir.File("again.tor");
    ui.QueueFiles({again});
    doc.OnSaveTour();
    EXPECT_EQ(Bytes(again), Bytes(path));
}

TEST_F(TourFilesTest, SaveTourIntoAMissingFolderIsReportedAndTheTourStaysUnsaved) {
    ui.QueueSelection(0);
    // The folder "missing" is never created, so the write fails.
    const std::string path = dir.File("missing/saved.tor");
    ui.QueueFiles({path});
    doc.OnSaveTour();
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Cannot write the file " + path + "."}));
    EXPECT_TRUE(doc.m_tours[0].unsaved);
    // Cancel at the selection or the file dialog writes nothing.
    ui.Clear();
    // A cancelled selection stops before any file dialog.
    ui.QueueSelectionCancel();
    doc.OnSaveTour();
    ui.QueueSelection(0);
    // An empty file queue answers the file dialog with cancel.
    ui.QueueFiles({});
    doc.OnSaveTour();
    EXPECT_TRUE(doc.m_tours[0].unsaved);
    EXPECT_TRUE(ui.MessageTexts().empty());
}

TEST_F(TourFilesTest, LoadTourIsNamedByItsFileAndOffersTheProblemsOwnTours) {
    // The subfolder must exist for WriteTourArchive to write into it.
    std::filesystem::create_directories(dir.Path() / "sub");
    const std::string path = dir.File("sub/mytour.tor");
    Tour original = doc.m_tours[0];
    ASSERT_TRUE(WriteTourArchive(path, original));
    // Clearing the tours and the update count isolates what the load itself adds and redraws.
    doc.m_tours.clear();
    view.updates = 0;
    ui.QueueFiles({path});
    doc.OnLoadTour();
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    const FileDialogSpec spec = ui.FileDialogs()[0];
    EXPECT_TRUE(spec.open);
    EXPECT_EQ(spec.defaultExtension, ".tor");
    EXPECT_EQ(spec.filter, "prob.v2 Tour Files|prob.v2.*.tor|TSP Tour Files (*.tor)|*.tor|All Files (*.*)|*.*||");
    ASSERT_EQ(doc.m_tours.size(), 1u);
    // The name is the file name with its extension, without its folder.
    EXPECT_EQ(doc.m_tours[0].name, "mytour.tor");
    EXPECT_FALSE(doc.m_tours[0].unsaved);
    EXPECT_EQ(doc.m_tours[0].points, original.points);
    EXPECT_EQ(doc.m_tours[0].ids, original.ids);
    EXPECT_GT(view.updates, 0);

    // A title without an extension is its own stem.
    ui.Clear();
    // With "plain" as the title the stem is the whole title; the empty file queue cancels, so only
    // the filter is checked and no tour is added.
    doc.SetTitle("plain");
    ui.QueueFiles({});
    doc.OnLoadTour();
    EXPECT_EQ(ui.FileDialogs()[0].filter,
              "plain Tour Files|plain.*.tor|TSP Tour Files (*.tor)|*.tor|All Files (*.*)|*.*||");
    EXPECT_EQ(doc.m_tours.size(), 1u);
}

TEST_F(TourFilesTest, FailedLoadsAddNoTourAndSayWhy) {
    struct Case {
        std::string path;
        std::string content;  // not written when empty
        std::string message;
    };
    const std::string missing = dir.File("missing.tor");
    const std::string garbage = dir.File("garbage.tor");
    const Case cases[] = {
        {missing, "", "Cannot open the file " + missing + "."},
        {garbage, "not a tour", "Cannot read " + garbage + ": unexpected file format."},
    };
    for (const Case& c : cases) {
        // An empty content leaves the file unwritten, so the missing case fails at open while the
        // text file fails the format check.
        if (!c.content.empty()) {
            ASSERT_TRUE(WriteFileAtomically(c.path, c.content));
        }
        ui.Clear();
        ui.QueueFiles({c.path});
        doc.OnLoadTour();
        EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{c.message}));
        // Both fixture tours stay and nothing is appended.
        EXPECT_EQ(doc.m_tours.size(), 2u);
    }
}

struct TreeFilesTest : DocTest {
    // A drawn tree stored with the test data; it doubles as the expected bytes when saving.
    const std::string fixture = std::string(OVIX_TEST_DATA_DIR) + "/drawn_tree.ust";
};

TEST_F(TreeFilesTest, TreesSaveAndLoadByteForByte) {
    doc.SetTitle("prob.tsp");
    ui.QueueFiles({fixture});
    doc.OnLoadUserSpanningTree();
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    EXPECT_TRUE(ui.FileDialogs()[0].open);
    EXPECT_EQ(ui.FileDialogs()[0].defaultExtension, ".ust");
    EXPECT_EQ(ui.FileDialogs()[0].filter,
              "prob Tour Files|prob.*.ust|TSP UST Files (*.ust)|*.ust|All Files (*.*)|*.*||");
    EXPECT_TRUE(ui.MessageTexts().empty());
    // A successful load fills the tree's event list.
    ASSERT_FALSE(doc.m_spanningTree.events.empty());

    ui.Clear();
    const std::string path = dir.File("tree.ust");
    ui.QueueFiles({path});
    doc.OnSaveUserSpanningTree();
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    const FileDialogSpec spec = ui.FileDialogs()[0];
    EXPECT_FALSE(spec.open);
    EXPECT_TRUE(spec.overwritePrompt);
    EXPECT_EQ(spec.defaultExtension, ".ust");
    // The suggested name is fixed and does not come from the title.
    EXPECT_EQ(spec.fileName, "user spanning tree");
    EXPECT_EQ(spec.filter, "TSP Spanning Tree Files (*.ust)|*.ust|All Files (*.*)|*.*||");
    // Saving the loaded tree reproduces the fixture byte for byte.
    EXPECT_EQ(Bytes(path), Bytes(fixture));
}

TEST_F(TreeFilesTest, FailedTreeFilesKeepTheTreeAndSayWhy) {
    ui.QueueFiles({fixture});
    doc.OnLoadUserSpanningTree();
    // The event count is kept so each failure below can be shown to leave the tree as it was.
    const std::size_t events = doc.m_spanningTree.events.size();
    ASSERT_GT(events, 0u);

    const std::string missing = dir.File("missing.ust");
    const std::string garbage = dir.File("garbage.ust");
    // A short file that is not a valid tree, used to trigger the format error.
    ASSERT_TRUE(WriteFileAtomically(garbage, std::string("\x05\x00\x00\x00", 4)));
    // Its folder does not exist, so the save case fails to write.
    const std::string unwritable = dir.File("missing/tree.ust");
    struct Case {
        bool load;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {true, missing, "Cannot open the file " + missing + "."},
        {true, garbage, "Cannot read " + garbage + ": unexpected file format."},
        {false, unwritable, "Cannot write the file " + unwritable + "."},
    };
    for (const Case& c : cases) {
        ui.Clear();
        ui.QueueFiles({c.path});
        if (c.load)
            doc.OnLoadUserSpanningTree();
        else
            doc.OnSaveUserSpanningTree();
        EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{c.message}));
        // Neither a failed load nor a failed save changes the tree.
        EXPECT_EQ(doc.m_spanningTree.events.size(), events);
    }
}

}  // namespace
