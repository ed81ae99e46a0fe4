/*
 * Tests the document command table. Each entry is looked up by id through FindDocumentCommand and
 * carries menu paths, a prompt, an enabled predicate over the document and a JobState, an optional
 * checked predicate, and a handler. The tests set fields on the fixture's doc, or on a fresh
 * CTSPDoc, and evaluate the predicates under two job states, kIdle and kWorking. Handlers are
 * called directly on the document. Their effects are read back from the document, from the fixture
 * view's update counter and from the messages recorded by the fixture's ui.
 */
#include <set>

#include "document/command_table.h"
#include "tests/document/doc_fixture.h"

namespace {

using CommandTable = DocTest;

// Looks up the entry for id and evaluates its enabled predicate, so a test never touches the table
// itself.
bool Enabled(DocCommand id, const CTSPDoc& d, const JobState& j) { return FindDocumentCommand(id).enabled(d, j); }

// kIdle and kWorking differ only in their first two flags. Both keep the third flag true, which
// the pyramid test below uses as the pixel kind, so pyramid rules never differ between these two
// states.
const JobState kIdle{true, false, true};
const JobState kWorking{false, true, true};

// Every id must be inserted only once; the failing id is printed as a number. Entries run by the
// document must have a handler, and all others must have none. Each menu path holds at least a
// menu and an item.
TEST_F(CommandTable, EveryCommandIsListedOnceAndTheDocumentsOwnHaveHandlers) {
    std::set<DocCommand> seen;
    for (const DocCommandInfo& c : DocumentCommands()) {
        EXPECT_TRUE(seen.insert(c.id).second) << static_cast<int>(c.id);
        EXPECT_NE(c.enabled, nullptr);
        EXPECT_EQ(c.handler != nullptr, c.runner == CommandRunner::document) << static_cast<int>(c.id);
        for (const auto& path : c.menuPaths) EXPECT_GE(path.size(), 2u);
    }
    // Once the ids are known to be unique, this ties the table's size to the value of its last
    // enumerator. For example, if that value were 60, the table would need 61 distinct entries.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(DocCommand::KestrinSolverDirect) + 1);
}

TEST_F(CommandTable, MenuPathsAndPromptsAreTheProgramsTexts) {
    struct Case {
        DocCommand id;
        std::vector<std::vector<std::string>> menus;
        const char* prompt;
    };
    // Texts are compared character for character, so the ampersands, the tab before Ctrl+Z and the
    // trailing space after ShiftPyramid are all part of the expected text. An empty menu list
    // means the command has no menu entry but still has a prompt.
    const Case cases[] = {
        {DocCommand::CheckValidity,
         {{"&Algorithm", "Check &Validity"}, {"Ovix", "Algorithm", "Check Validity"}},
         "Checks this TSP problem for reachability of all cities"},
        {DocCommand::DistanceMatrix, {{"Ovix", "&View", "Distance Matrix"}}, "Shows distance matrix for TSP"},
        {DocCommand::FlipVertically,
         {{"&Algorithm", "F&lip Vertically"}, {"Ovix", "Algorithm", "Flip Vertically"}},
         "TSPLIB uses a bottom-left origin; the program displays using a top-left."},
        {DocCommand::InputTourViaText, {{"Co&llection", "I&nput Tour Via Text..."}}, "Inputs a tour via text"},
        {DocCommand::RemoveAllObstacles, {{"Ovix", "Creation", "Remove All Ob&stacles"}}, "Removes all obsticles"},
        {DocCommand::MakeRandomObstacles, {{"Ovix", "Creation", "Make Random &Obstacles..."}},
         "Generate random obsticles"},
        {DocCommand::BuildShiftPyramid, {{"Ovix", "Devel", "Pyramid", "Build", "ShiftPyramid "}}, ""},
        {DocCommand::EditUndo, {{"Ovix", "&Edit", "&Undo\tCtrl+Z"}}, "Undo the last action"},
        {DocCommand::AbortSession, {}, "Abort this experiment. Data will be thrown out."},
        {DocCommand::ConfirmTour, {}, "Confirm this tour and move on to next problem"},
        {DocCommand::StartOver, {}, "Start over this tour"},
        {DocCommand::UndoInput, {}, "Undo last input"},
        {DocCommand::ClassicPyramidSolve,
         {{"Ovix", "&Pyramid", "Solve Classic Pyramid..."}},
         "Solve TSP problem using pyramid representation"},
        {DocCommand::KestrinSolver,
         {{"&Algorithm", "&Kestrin Solver"}, {"Ovix", "Algorithm", "Kestrin Solver..."}},
         "Solve the TSP instance using the Kestrin TSP solver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        const DocCommandInfo& info = FindDocumentCommand(c.id);
        EXPECT_EQ(info.menuPaths, c.menus);
        EXPECT_EQ(info.prompt, c.prompt);
    }
}

// Every framework command is enabled exactly when idle. The cut, copy and paste handlers must
// change nothing that can be observed.
TEST_F(CommandTable, FrameworkCommandsFollowIdleAndCutCopyPasteDoNothing) {
    for (DocCommand id : {DocCommand::FileNew, DocCommand::FileOpen, DocCommand::FileSave, DocCommand::FileSaveAs,
                          DocCommand::FileClose, DocCommand::FilePrint, DocCommand::FilePrintPreview,
                          DocCommand::FilePrintSetup, DocCommand::AppExit, DocCommand::AppAbout, DocCommand::EditCut,
                          DocCommand::EditCopy, DocCommand::EditPaste}) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_TRUE(Enabled(id, doc, kIdle));
        EXPECT_FALSE(Enabled(id, doc, kWorking));
    }
    // A city is added and the modified flag cleared, so any change by a handler would show up in
    // the city count or the flag.
    doc.AddCity(1, 1);
    doc.SetModifiedFlag(false);
    const int updates = view.updates;
    for (DocCommand id : {DocCommand::EditCut, DocCommand::EditCopy, DocCommand::EditPaste}) {
        FindDocumentCommand(id).handler(doc);
    }
    EXPECT_EQ(doc.m_cities.size(), 1u);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(view.updates, updates);
    EXPECT_TRUE(ui.Messages().empty());
}

// Three cities enable most solvers, while the Kestrin solvers and FindWorstTour stay off.
// Everything is off under kWorking.
TEST_F(CommandTable, CityCountRules) {
    doc.m_cities = {{0, 0}, {1, 1}, {2, 2}};
    struct Case {
        DocCommand id;
        bool withThree;
    };
    const Case cases[] = {
        {DocCommand::Bfs, true},
        {DocCommand::Dfs, true},
        {DocCommand::CombinatorialSolver, true},
        {DocCommand::KestrinSolver, false},
        {DocCommand::FindWorstTour, false},
        {DocCommand::KestrinSolverDirect, false},
        {DocCommand::BuildMst, true},
        {DocCommand::CheckValidity, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        EXPECT_EQ(Enabled(c.id, doc, kIdle), c.withThree);
        EXPECT_FALSE(Enabled(c.id, doc, kWorking));
    }
    // A fourth city turns Kestrin on, so it needs more than three cities.
    doc.m_cities.emplace_back(3, 3);
    EXPECT_TRUE(Enabled(DocCommand::KestrinSolver, doc, kIdle));

    // An empty document disables the check, the matrix and the flip. A single obstacle is enough
    // to enable them, but it does not enable removing cities.
    CTSPDoc empty;
    EXPECT_FALSE(Enabled(DocCommand::CheckValidity, empty, kIdle));
    EXPECT_FALSE(Enabled(DocCommand::DistanceMatrix, empty, kIdle));
    EXPECT_FALSE(Enabled(DocCommand::FlipVertically, empty, kIdle));
    empty.m_obstacles.emplace_back(0, 0, 1, 1);
    EXPECT_TRUE(Enabled(DocCommand::DistanceMatrix, empty, kIdle));
    EXPECT_TRUE(Enabled(DocCommand::FlipVertically, empty, kIdle));
    EXPECT_TRUE(Enabled(DocCommand::RemoveAllObstacles, empty, kIdle));
    EXPECT_FALSE(Enabled(DocCommand::RemoveAllCities, empty, kIdle));
}

// The predicate is evaluated under kWorking, so ConfirmTour does not depend on being idle. It only
// follows the tour or tree being drawn.
TEST_F(CommandTable, ConfirmWaitsForAClosedTourThroughEveryCity) {
    doc.m_cities = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_FALSE(Enabled(DocCommand::ConfirmTour, doc, kWorking));
    doc.m_bDrawingTour = true;
    doc.m_tours.push_back(Tour{});
    Tour& t = doc.m_tours.back();
    struct Step {
        Point point;
        std::int32_t id;
        bool confirmable;
    };
    // The id ~0 marks a point that is no city, so it does not count. Only the fifth step closes on
    // city 0 after cities 0, 1 and 2 have all been visited.
    const Step steps[] = {
        {{0, 0}, 0, false}, {{10, 0}, 1, false}, {{5, 5}, ~0, false}, {{0, 10}, 2, false}, {{0, 0}, 0, true},
    };
    for (const Step& s : steps) {
        t.AddPoint(s.point, s.id);
        EXPECT_EQ(Enabled(DocCommand::ConfirmTour, doc, kWorking), s.confirmable) << t.ids.size();
    }
    // Closed too early: the count of city ids is short.
    Tour early;
    early.AddPoint({0, 0}, 0);
    early.AddPoint({10, 0}, 1);
    early.AddPoint({0, 0}, 0);
    doc.m_tours.back() = early;
    EXPECT_FALSE(Enabled(DocCommand::ConfirmTour, doc, kWorking));

    // A tree is confirmable once it is complete.
    doc.m_bDrawingTour = false;
    doc.m_bDrawingTree = true;
    // A tree over two cities is complete after one edge. Here that edge joins city 0 at (0,0) and
    // city 1 at (10,0).
    doc.m_spanningTree = SpanningTree(2);
    doc.m_spanningTree.Start();
    EXPECT_FALSE(Enabled(DocCommand::ConfirmTour, doc, kWorking));
    doc.m_spanningTree.AddEdge(0, 0, 10, 0, 0, 1);
    EXPECT_TRUE(Enabled(DocCommand::ConfirmTour, doc, kWorking));
}

// Each case is checked under both job states, and the answers must be the same in both. UndoInput,
// StartOver and EditUndo share one expectation.
TEST_F(CommandTable, DrawingCommandsFollowTheDrawnTourNotIdle) {
    struct Case {
        const char* what;
        bool drawingTour, drawingTree, retest;
        int points;  // of the last tour; -1: no tour
        bool abort, undo;
    };
    // Abort needs a tour or a tree being drawn. Undo needs a tree, or a tour with at least one
    // point. A retest needs a second point, since its first point is given.
    const Case cases[] = {
        {"nothing drawn", false, false, false, 2, false, false},
        {"a tree", false, true, false, -1, true, true},
        {"a tour without a tour", true, false, false, -1, true, false},
        {"a tour at its start", true, false, false, 0, true, false},
        {"a tour with a point", true, false, false, 1, true, true},
        {"a retest with its given start", true, false, true, 1, true, false},
        {"a retest with a second point", true, false, true, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTSPDoc d;
        d.m_bDrawingTour = c.drawingTour;
        d.m_bDrawingTree = c.drawingTree;
        d.m_bRetest = c.retest;
        // A points value of -1 leaves m_tours empty, which the case of a tour being drawn without
        // any tour uses.
        if (c.points >= 0) {
            Tour t;
            for (int i = 0; i < c.points; ++i) t.AddPoint({i, i}, i);
            d.m_tours.push_back(t);
        }
        for (const JobState& j : {kIdle, kWorking}) {
            EXPECT_EQ(Enabled(DocCommand::AbortSession, d, j), c.abort);
            EXPECT_EQ(Enabled(DocCommand::UndoInput, d, j), c.undo);
            EXPECT_EQ(Enabled(DocCommand::StartOver, d, j), c.undo);
            EXPECT_EQ(Enabled(DocCommand::EditUndo, d, j), c.undo);
        }
    }
}

// With the pixel kind, Build is enabled even when the quad pyramid has layers, while information,
// save, remove and solve are off. With the quad kind, Build needs m_quadPyramid to have no layers,
// and information needs it to have some.
TEST_F(CommandTable, ClassicPyramidRulesFollowTheSelectedKind) {
    doc.m_cities = {{1, 1}};
    const JobState pixel{true, false, true};
    const JobState quad{true, false, false};
    EXPECT_TRUE(Enabled(DocCommand::ClassicPyramidBuild, doc, pixel));
    for (DocCommand id : {DocCommand::ClassicPyramidInformation, DocCommand::ClassicPyramidSave,
                          DocCommand::ClassicPyramidRemove, DocCommand::ClassicPyramidSolve}) {
        EXPECT_FALSE(Enabled(id, doc, pixel)) << static_cast<int>(id);
    }
    EXPECT_TRUE(Enabled(DocCommand::ClassicPyramidLoad, doc, pixel));

    doc.m_quadPyramid.m_layers.resize(1);
    EXPECT_FALSE(Enabled(DocCommand::ClassicPyramidBuild, doc, quad));
    EXPECT_TRUE(Enabled(DocCommand::ClassicPyramidInformation, doc, quad));
    EXPECT_TRUE(Enabled(DocCommand::ClassicPyramidBuild, doc, pixel));
    // FindBestTranslation is off while quad layers exist and comes on once they are cleared.
    // FindWorstTranslation stays off under the pixel state.
    EXPECT_FALSE(Enabled(DocCommand::FindBestTranslation, doc, quad));
    doc.m_quadPyramid.m_layers.clear();
    EXPECT_TRUE(Enabled(DocCommand::FindBestTranslation, doc, quad));
    EXPECT_FALSE(Enabled(DocCommand::FindWorstTranslation, doc, pixel));
}

// Each case lists only the commands it pins down. Every listed command is also required to be off
// under kWorking.
TEST_F(CommandTable, ToursGraphAndTreeRules) {
    struct Case {
        const char* what;
        void (*setup)(CTSPDoc&);
        std::vector<std::pair<DocCommand, bool>> expected;
    };
    const Case cases[] = {
        {"no tours",
         [](CTSPDoc&) {},
         {{DocCommand::SaveTour, false}, {DocCommand::ClearTour, false}, {DocCommand::LoadTour, true},
          {DocCommand::ClearGraph, false}, {DocCommand::MstInfo, false},
          {DocCommand::ClearUserSpanningTree, false}, {DocCommand::LoadUserSpanningTree, true}}},
        {"a tour",
         [](CTSPDoc& d) { d.m_tours.push_back(Tour{}); },
         {{DocCommand::SaveTour, true}, {DocCommand::ClearTour, true}, {DocCommand::ClearAllTours, true},
          {DocCommand::DumpTourToText, true}}},
        {"a tour while one is drawn",
         [](CTSPDoc& d) {
             // While a tour is being drawn, saving, clearing or loading tours and making random
             // cities are off, but dumping the tour as text stays on.
             d.m_tours.push_back(Tour{});
             d.m_bDrawingTour = true;
         },
         {{DocCommand::SaveTour, false}, {DocCommand::ClearTour, false}, {DocCommand::DumpTourToText, true},
          {DocCommand::LoadTour, false}, {DocCommand::MakeRandomCities, false}}},
        {"a graph edge",
         [](CTSPDoc& d) {
             // A single graph edge is enough to enable ClearGraph and MstInfo.
             d.m_cities = {{0, 0}, {3, 4}};
             d.m_graph.vertices.resize(2);
             d.m_graph.edges.resize(1);
         },
         {{DocCommand::ClearGraph, true}, {DocCommand::MstInfo, true}}},
        {"a complete tree being drawn",
         [](CTSPDoc& d) {
             // While a tree is being drawn, clearing, saving or loading the user spanning tree is
             // off, even when the tree is complete.
             d.m_spanningTree.complete = true;
             d.m_bDrawingTree = true;
         },
         {{DocCommand::ClearUserSpanningTree, false}, {DocCommand::SaveUserSpanningTree, false},
          {DocCommand::LoadUserSpanningTree, false}}},
        {"a complete tree",
         [](CTSPDoc& d) { d.m_spanningTree.complete = true; },
         {{DocCommand::ClearUserSpanningTree, true}, {DocCommand::UserSpanningTreeInfo, true},
          {DocCommand::SaveUserSpanningTree, true}, {DocCommand::DumpUstToText, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTSPDoc d;
        c.setup(d);
        for (auto [id, enabled] : c.expected) {
            EXPECT_EQ(Enabled(id, d, kIdle), enabled) << static_cast<int>(id);
            EXPECT_FALSE(Enabled(id, d, kWorking)) << static_cast<int>(id);
        }
    }
}

TEST_F(CommandTable, TreePyramidRulesNeedACurrentBuiltPyramid) {
    // A pyramid whose overrides do nothing, so only its m_bBuilt flag and its presence as the
    // current pyramid affect the rules.
    struct Unbuilt : Pyramid {
        bool AskBuildParameters() override { return true; }
        bool AskSolveParameters() override { return true; }
        int Build(const std::vector<City>&, const std::vector<Obstacle>&, const Size&) override { return 0; }
        void Clear() override {}
        int FindTour() override { return 0; }
        void Draw(Canvas&, unsigned) const override {}
        Tour GetFinalTour() const override { return Tour{}; }
        int GetStepTours(std::vector<Tour>&) const override { return 0; }
    };
    doc.m_cities = {{1, 1}};
    // With no current pyramid, both commands are off.
    EXPECT_FALSE(Enabled(DocCommand::SolveTreePyramid, doc, kIdle));
    EXPECT_FALSE(Enabled(DocCommand::PyramidView, doc, kIdle));
    doc.m_pyramids.push_back(std::make_unique<Unbuilt>());
    doc.m_pCurrentPyramid = doc.m_pyramids.back().get();
    // Viewing needs only a current pyramid, while solving also needs m_bBuilt.
    EXPECT_FALSE(Enabled(DocCommand::SolveTreePyramid, doc, kIdle));
    EXPECT_TRUE(Enabled(DocCommand::PyramidView, doc, kIdle));
    doc.m_pCurrentPyramid->m_bBuilt = true;
    EXPECT_TRUE(Enabled(DocCommand::SolveTreePyramid, doc, kIdle));

    const int updates = view.updates;
    // With a current pyramid, stepping the view triggers exactly one view update.
    FindDocumentCommand(DocCommand::PyramidViewNext).handler(doc);
    EXPECT_EQ(view.updates, updates + 1);
    doc.m_pCurrentPyramid = nullptr;
    // With no current pyramid, the Final handler triggers no update, so the count stays at its
    // earlier value plus one.
    FindDocumentCommand(DocCommand::PyramidViewFinal).handler(doc);
    EXPECT_EQ(view.updates, updates + 1);
}

// The archive items are off even when idle. The intermediate-tours toggle starts checked, and each
// run of its handler flips m_bSaveIntermediateTours.
TEST_F(CommandTable, ArchiveItemsAreNeverEnabledAndIntermediateToursToggle) {
    for (DocCommand id : {DocCommand::ArchiveConnect, DocCommand::ArchiveAddTspFile, DocCommand::ArchiveLoadTspFile,
                          DocCommand::ArchiveGenerateAndAdd}) {
        EXPECT_FALSE(Enabled(id, doc, kIdle)) << static_cast<int>(id);
    }
    const DocCommandInfo& toggle = FindDocumentCommand(DocCommand::SaveIntermediateTours);
    ASSERT_NE(toggle.checked, nullptr);
    EXPECT_TRUE(toggle.checked(doc, kIdle));
    toggle.handler(doc);
    EXPECT_FALSE(doc.m_bSaveIntermediateTours);
    EXPECT_FALSE(toggle.checked(doc, kIdle));
    toggle.handler(doc);
    EXPECT_TRUE(doc.m_bSaveIntermediateTours);
}

TEST_F(CommandTable, HandlersRunTheDocumentsCommandsAndGraphCommands) {
    // Three cities on one line give a spanning tree of n - 1 = 2 edges.
    doc.m_cities = {{0, 0}, {3, 4}, {6, 8}};
    FindDocumentCommand(DocCommand::BuildMst).handler(doc);
    EXPECT_EQ(doc.m_graph.GetEdgeCount(), 2);
    const int updates = view.updates;
    // Clearing removes both edges and updates the view exactly once.
    FindDocumentCommand(DocCommand::ClearGraph).handler(doc);
    EXPECT_EQ(doc.m_graph.GetEdgeCount(), 0);
    EXPECT_EQ(view.updates, updates + 1);

    FindDocumentCommand(DocCommand::CheckValidity).handler(doc);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"TSP checks out OK."});
    FindDocumentCommand(DocCommand::RemoveAllCities).handler(doc);
    EXPECT_TRUE(doc.m_cities.empty());
}

// JobState::Current copies g_bIdle, g_bBusy and g_bPixelPyramid into idle, busy and pixelPyramid.
TEST_F(CommandTable, CurrentJobStateReadsTheSharedFlags) {
    g_bIdle = false;
    g_bBusy = true;
    g_bPixelPyramid = false;
    const JobState j = JobState::Current();
    EXPECT_FALSE(j.idle);
    EXPECT_TRUE(j.busy);
    EXPECT_FALSE(j.pixelPyramid);
}

}  // namespace
