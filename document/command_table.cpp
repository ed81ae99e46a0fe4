/*
 * Builds the one table of document commands. Each row holds the command's menu paths, prompt text,
 * enable rule, an optional second predicate, the runner kind and a handler. Enable rules read the
 * document's counts and drawing flags together with a JobState made from three global flags.
 * DocumentCommands builds the table on first use and FindDocumentCommand looks a row up by id.
 * Shell rows carry no handler. Document rows call a CTSPDoc member, a graph command, or DoNothing.
 */
#include "document/command_table.h"

#include <stdexcept>

#include "document/tsp_doc.h"
#include "model/graph_commands.h"
#include "platform/ui/job_state.h"

// The three flags are loaded one at a time, so a JobState is not one atomic snapshot: another
// thread may change a flag between the loads.
JobState JobState::Current() { return JobState{g_bIdle.load(), g_bBusy.load(), g_bPixelPyramid.load()}; }

namespace {

using Paths = std::vector<std::vector<std::string>>;

// The counts are container sizes narrowed to int for the comparisons in the rules below.
int Cities(const CTSPDoc& d) { return static_cast<int>(d.m_cities.size()); }
int Obstacles(const CTSPDoc& d) { return static_cast<int>(d.m_obstacles.size()); }
int Tours(const CTSPDoc& d) { return static_cast<int>(d.m_tours.size()); }
bool TreeComplete(const CTSPDoc& d) { return d.m_spanningTree.complete; }
// The job state's pixelPyramid flag picks which classic pyramid is tested, so the Build, Solve,
// Information, Save and Remove rules follow the selected kind.
bool ClassicPyramidEmpty(const CTSPDoc& d, const JobState& j) {
    return j.pixelPyramid ? d.m_pixelPyramid.m_layers.empty() : d.m_quadPyramid.m_layers.empty();
}

// ---- Enable rules ----

bool Never(const CTSPDoc&, const JobState&) { return false; }
// The base of most rules. The framework's File and Help rows use it alone.
bool Idle(const CTSPDoc&, const JobState& j) { return j.idle; }
// m_bDrawingTour is set while the user draws a tour, and commands that would replace cities or
// tours wait for it to end.
bool IdleNotDrawingTour(const CTSPDoc& d, const JobState& j) { return j.idle && !d.m_bDrawingTour; }
bool IdleNotDrawingTree(const CTSPDoc& d, const JobState& j) { return j.idle && !d.m_bDrawingTree; }
// Any city at all. Used by the collection, checking and pyramid-building rows.
bool IdleCities(const CTSPDoc& d, const JobState& j) { return j.idle && Cities(d) > 0; }
bool IdleCitiesNotDrawingTour(const CTSPDoc& d, const JobState& j) {
    return j.idle && Cities(d) > 0 && !d.m_bDrawingTour;
}
// At least two cities. Only Build MST uses it.
bool IdleMoreThanOneCity(const CTSPDoc& d, const JobState& j) { return j.idle && Cities(d) > 1; }
// At least three cities, for BFS, DFS and the combinatorial solver.
bool IdleAtLeastThreeCities(const CTSPDoc& d, const JobState& j) { return j.idle && Cities(d) >= 3; }
// At least four cities, for the Kestrin solver, its quiet variant and Find Worst Tour.
bool IdleMoreThanThreeCities(const CTSPDoc& d, const JobState& j) { return j.idle && Cities(d) > 3; }
// Either kind of content is enough, as for Dump Problem, Flip Vertically and the two views.
bool IdleCitiesOrObstacles(const CTSPDoc& d, const JobState& j) {
    return j.idle && (Cities(d) > 0 || Obstacles(d) > 0);
}
bool IdleObstacles(const CTSPDoc& d, const JobState& j) { return j.idle && Obstacles(d) > 0; }
bool IdleTours(const CTSPDoc& d, const JobState& j) { return j.idle && Tours(d) > 0; }
// Save, Clear and Clear All Tours need a tour that is not being drawn.
bool IdleToursNotDrawingTour(const CTSPDoc& d, const JobState& j) {
    return j.idle && Tours(d) > 0 && !d.m_bDrawingTour;
}
// Graph commands that inspect or clear edges need at least one edge.
bool IdleGraphEdges(const CTSPDoc& d, const JobState& j) { return j.idle && d.m_graph.GetEdgeCount() > 0; }
bool IdleTreeCompleteNotDrawingTree(const CTSPDoc& d, const JobState& j) {
    return j.idle && !d.m_bDrawingTree && TreeComplete(d);
}
// The pointer is tested before m_bBuilt is read. Cities are also required, so a built pyramid
// cannot be solved once the cities are removed.
bool IdleCurrentPyramidBuilt(const CTSPDoc& d, const JobState& j) {
    return j.idle && Cities(d) > 0 && d.m_pCurrentPyramid && d.m_pCurrentPyramid->m_bBuilt;
}
// Only a current pyramid is required, built or not, and no cities.
bool IdleCurrentPyramid(const CTSPDoc& d, const JobState& j) { return j.idle && d.m_pCurrentPyramid; }
// Not gated on idle: it only reports the flag that its row's handler flips, and it is that row's
// second predicate.
bool SavingIntermediateTours(const CTSPDoc& d, const JobState&) { return d.m_bSaveIntermediateTours; }
// Build needs an empty selected pyramid, while Solve and the others need layers. Example:
// pixelPyramid set, quad pyramid built, pixel pyramid empty: Build is enabled and Solve disabled.
bool IdleCitiesClassicEmpty(const CTSPDoc& d, const JobState& j) {
    return j.idle && Cities(d) > 0 && ClassicPyramidEmpty(d, j);
}
bool IdleClassicBuilt(const CTSPDoc& d, const JobState& j) { return j.idle && !ClassicPyramidEmpty(d, j); }
// Translation searches only run with the quad kind selected and its classic pyramid still empty.
bool IdleTranslationSearch(const CTSPDoc& d, const JobState& j) {
    return j.idle && Cities(d) > 0 && !j.pixelPyramid && d.m_quadPyramid.m_layers.empty();
}

// The toolbar's drawing commands follow the tour or tree being drawn, idle or not.
bool Drawing(const CTSPDoc& d, const JobState&) { return d.m_bDrawingTour || d.m_bDrawingTree; }
// While a tour is drawn, the last tour must be closed (last id equals first) and have GetCityCount
// one above the city count. Example: 4 cities need a count of 5 such as 0,2,1,3,0. Otherwise only
// a complete tree being drawn qualifies.
bool DrawnTourOrTreeComplete(const CTSPDoc& d, const JobState&) {
    if (d.m_bDrawingTour) {
        if (d.m_tours.empty()) return false;
        const Tour& t = d.m_tours.back();
        const int cityIds = t.GetCityCount();
        return cityIds > 1 && t.ids.back() == t.ids.front() && cityIds == Cities(d) + 1;
    }
    return d.m_bDrawingTree && TreeComplete(d);
}
// Any tree being drawn counts. A tour needs points beyond the first when m_bRetest is set: one
// point enables nothing in retest mode, while otherwise one point suffices.
bool SomethingDrawn(const CTSPDoc& d, const JobState&) {
    if (d.m_bDrawingTree) return true;
    if (!d.m_bDrawingTour || d.m_tours.empty()) return false;
    return d.m_tours.back().GetPointCount() > (d.m_bRetest ? 1 : 0);
}

// ---- Handlers ----

void DoNothing(CTSPDoc&) {}
// Used by the three pyramid solution views, which only repaint.
void Redraw(CTSPDoc& d) { d.UpdateAllViews(); }
// Binds a graph command at compile time. Views repaint only when the command returns true.
template <bool (*Command)(Graph&)>
void GraphCommand(CTSPDoc& d) {
    if (Command(d.m_graph)) d.UpdateAllViews();
}

// Top-level menu names shared by the ovix and devel path builders.
const std::string kOvix = "Ovix";
const std::string kDevel = "Devel";

// Builds the rows once for DocumentCommands. The order of the rows is the order
// FindDocumentCommand searches.
std::vector<DocCommandInfo> BuildTable() {
    using R = CommandRunner;
    // A path under the File menu.
    auto F = [&](const std::string& item) { return std::vector<std::string>{"&File", item}; };
    // Ovix, then Devel, then the given items.
    auto devel = [&](std::vector<std::string> rest) {
        std::vector<std::string> p{kOvix, kDevel};
        p.insert(p.end(), rest.begin(), rest.end());
        return p;
    };
    // Ovix, then the given items.
    auto ovix = [&](std::vector<std::string> rest) {
        std::vector<std::string> p{kOvix};
        p.insert(p.end(), rest.begin(), rest.end());
        return p;
    };
    // Prompt texts used as the third field of some rows.
    const char* checkValidityPrompt = "Checks this TSP problem for reachability of all cities";
    const char* combinatorialPrompt = "Solve TSP using combinatorial solver";
    const char* kestrinPrompt = "Solve the TSP instance using the Kestrin TSP solver";
    const char* flipPrompt = "TSPLIB uses a bottom-left origin; the program displays using a top-left.";
    const char* quitPrompt = "Abort this experiment. Data will be thrown out.";
    const char* confirmPrompt = "Confirm this tour and move on to next problem";
    const char* startOverPrompt = "Start over this tour";
    const char* undoPrompt = "Undo last input";

    // Row fields in order: id, menu paths (several place one command in several menus, none leaves
    // it to the toolbar), prompt, enable rule, second predicate, runner, handler. In this table
    // every shell row has a null handler and every document row has one.
    return {
        // The framework's commands: while a document is active, its rule is idle.
        {DocCommand::FileNew, {F("&New\tCtrl+N")}, "", Idle, nullptr, R::shell, nullptr},
        {DocCommand::FileOpen, {F("&Open...\tCtrl+O")}, "", Idle, nullptr, R::shell, nullptr},
        {DocCommand::FileClose, {F("&Close")}, "", Idle, nullptr, R::shell, nullptr},
        {DocCommand::FileSave, {F("&Save\tCtrl+S")}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.DoFileSave(); }},
        {DocCommand::FileSaveAs, {F("Save &As...")}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.DoFileSaveAs(); }},
        {DocCommand::ImportTsplib, {{"&File", "&Import", "&TSPLIB (*.TSP)"}}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.OnImportTsplib(); }},
        {DocCommand::FilePrint, {F("&Print...\tCtrl+P")}, "", Idle, nullptr, R::shell, nullptr},
        {DocCommand::FilePrintPreview, {F("Print Pre&view")}, "", Idle, nullptr, R::shell, nullptr},
        {DocCommand::FilePrintSetup, {F("P&rint Setup...")}, "", Idle, nullptr, R::shell, nullptr},
        {DocCommand::AppExit, {F("E&xit")}, "", Idle, nullptr, R::shell, nullptr},

        // Creation.
        {DocCommand::MakeRandomCities, {{"&Creation", "&Make Random Cities..."}}, "Randomly generate cities",
         IdleNotDrawingTour, nullptr, R::document,
         [](CTSPDoc& d) { d.OnMakeRandomCities(); }},
        {DocCommand::MakeCitiesOnCircle, {{"&Creation", "Make Cities On &Circle..."}}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.OnMakeCitiesOnCircle(); }},
        {DocCommand::AddCityViaCoordinates, {{"&Creation", "Add City &Via Coordinates..."}}, "", Idle, nullptr,
         R::document, [](CTSPDoc& d) { d.OnAddCityViaCoordinates(); }},
        {DocCommand::RemoveAllCities, {{"&Creation", "&Remove All Cities"}}, "Remove all cities",
         IdleCitiesNotDrawingTour, nullptr, R::document, [](CTSPDoc& d) { d.OnRemoveAllCities(); }},
        {DocCommand::DumpProblemToText, {{"&Creation", "&Dump Problem to Text..."}}, "", IdleCitiesOrObstacles,
         nullptr, R::document, [](CTSPDoc& d) { d.OnDumpProblemToText(); }},

        // Collection.
        {DocCommand::CollectSingleTour, {{"Co&llection", "Collect Single &Tour"}},
         "Record a single tour of the currently selected graph", IdleCities, nullptr, R::document, [](CTSPDoc& d) { d.OnCollectSingleTour(); }},
        {DocCommand::InputTourViaText, {{"Co&llection", "I&nput Tour Via Text..."}}, "Inputs a tour via text",
         IdleCities, nullptr, R::document, [](CTSPDoc& d) { d.OnInputTourViaText(); }},
        {DocCommand::SaveTour, {{"Co&llection", "S&ave Tour..."}}, "Save this tour to disk.", IdleToursNotDrawingTour,
         nullptr, R::document,
         [](CTSPDoc& d) { d.OnSaveTour(); }},
        {DocCommand::DumpTourToText, {{"Co&llection", "&Dump Tour to Text..."}}, "", IdleTours, nullptr, R::document, [](CTSPDoc& d) { d.OnDumpTourToText(); }},
        {DocCommand::LoadTour, {{"Co&llection", "&Load Tour..."}},
         "Load a saved tour from disk, any current tour will be lost", IdleNotDrawingTour, nullptr, R::document,
         [](CTSPDoc& d) { d.OnLoadTour(); }},
        {DocCommand::ClearTour, {{"Co&llection", "&Clear Tour"}}, "Clear current tour.", IdleToursNotDrawingTour,
         nullptr, R::document, [](CTSPDoc& d) { d.OnClearTour(); }},
        {DocCommand::ClearAllTours, {{"Co&llection", "Clear All Tours"}}, "Clear all tours", IdleToursNotDrawingTour,
         nullptr, R::document, [](CTSPDoc& d) { d.OnClearAllTours(); }},

        // Graph.
        {DocCommand::BuildMst, {{"&Graph", "&Build MST"}, devel({"Graph", "Build MST"})}, "", IdleMoreThanOneCity,
         nullptr, R::document,
         [](CTSPDoc& d) {
             // Unlike GraphCommand, this one also needs the cities, so it is written out. Views
             // repaint only when the command reports true.
             if (BuildMstCommand(d.m_graph, d.m_cities)) d.UpdateAllViews();
         }},
        {DocCommand::ClearGraph, {{"&Graph", "&Clear Graph"}, devel({"Graph", "Clear Graph"})}, "", IdleGraphEdges,
         nullptr, R::document, GraphCommand<ClearGraphCommand>},
        {DocCommand::MstInfo, {{"&Graph", "&MST Info"}, devel({"Graph", "Info"})}, "", IdleGraphEdges, nullptr,
         R::document, [](CTSPDoc& d) { MstInfoCommand(d.m_graph); }},
        {DocCommand::CollectSpanningTree, {{"&Graph", "C&ollect Spanning Tree"}}, "", IdleCities, nullptr, R::document, [](CTSPDoc& d) { d.OnCollectSpanningTree(); }},
        {DocCommand::ClearUserSpanningTree, {{"&Graph", "Cl&ear User Spanning Tree"}}, "",
         IdleTreeCompleteNotDrawingTree, nullptr, R::document, [](CTSPDoc& d) { d.OnClearUserSpanningTree(); }},
        {DocCommand::UserSpanningTreeInfo, {{"&Graph", "&User Spanning Tree Info"}}, "",
         IdleTreeCompleteNotDrawingTree, nullptr, R::document, [](CTSPDoc& d) { d.OnUserSpanningTreeInfo(); }},
        {DocCommand::SaveUserSpanningTree, {{"&Graph", "&Save User Spanning Tree..."}}, "",
         IdleTreeCompleteNotDrawingTree, nullptr, R::document,
         [](CTSPDoc& d) { d.OnSaveUserSpanningTree(); }},
        {DocCommand::LoadUserSpanningTree, {{"&Graph", "&Load User Spanning Tree..."}}, "", IdleNotDrawingTree,
         nullptr, R::document,
         [](CTSPDoc& d) { d.OnLoadUserSpanningTree(); }},
        {DocCommand::DumpUstToText, {{"&Graph", "&Dump UST to Text..."}}, "", IdleTreeCompleteNotDrawingTree, nullptr,
         R::document, [](CTSPDoc& d) { d.OnDumpUstToText(); }},

        // Pyramid.
        {DocCommand::BuildBisectionPyramid,
         {{"&Pyramid", "&Build Adaptive Pyramid..."},
          ovix({"&Pyramid", "Build", "Adaptive Binary Pyramid"}),
          devel({"Pyramid", "Build", "BisectionPyramid"})},
         "", IdleCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildBisectionPyramid(); }},
        {DocCommand::SolveTreePyramid,
         {{"&Pyramid", "&Solve..."}, ovix({"&Pyramid", "Solve"}), devel({"Pyramid", "Solve"})}, "",
         IdleCurrentPyramidBuilt, nullptr, R::document,
         [](CTSPDoc& d) { d.OnSolveTreePyramid(); }},
        {DocCommand::SaveIntermediateTours, {{"&Pyramid", "Save Intermediate &Tours"}}, "", Idle,
         SavingIntermediateTours, R::document,
         [](CTSPDoc& d) { d.m_bSaveIntermediateTours = !d.m_bSaveIntermediateTours; }},

        // Algorithm.
        {DocCommand::KestrinSolver, {{"&Algorithm", "&Kestrin Solver"}, ovix({"Algorithm", "Kestrin Solver..."})},
         kestrinPrompt, IdleMoreThanThreeCities, nullptr, R::document, [](CTSPDoc& d) { d.OnKestrinSolver(); }},
        {DocCommand::FindWorstTour, {{"&Algorithm", "Find &Worst Tour..."}}, "", IdleMoreThanThreeCities, nullptr,
         R::document,
         [](CTSPDoc& d) { d.OnFindWorstTour(); }},
        {DocCommand::FlipVertically, {{"&Algorithm", "F&lip Vertically"}, ovix({"Algorithm", "Flip Vertically"})},
         flipPrompt, IdleCitiesOrObstacles, nullptr, R::document, [](CTSPDoc& d) { d.FlipVertically(); }},
        {DocCommand::CheckValidity, {{"&Algorithm", "Check &Validity"}, ovix({"Algorithm", "Check Validity"})},
         checkValidityPrompt, IdleCities, nullptr, R::document, [](CTSPDoc& d) { d.OnCheckValidity(); }},

        // The help menu.
        {DocCommand::AppAbout, {{"&Help", "&About..."}}, "", Idle, nullptr, R::shell, nullptr},

        // Developer menu: edit. Cut, copy and paste exist and do nothing.
        {DocCommand::EditUndo, {ovix({"&Edit", "&Undo\tCtrl+Z"})}, "Undo the last action", SomethingDrawn, nullptr,
         R::document, [](CTSPDoc& d) { d.OnEditUndo(); }},
        {DocCommand::EditCut, {ovix({"&Edit", "Cu&t\tCtrl+X"})}, "", Idle, nullptr, R::document, DoNothing},
        {DocCommand::EditCopy, {ovix({"&Edit", "&Copy\tCtrl+C"})}, "", Idle, nullptr, R::document, DoNothing},
        {DocCommand::EditPaste, {ovix({"&Edit", "&Paste\tCtrl+V"})}, "", Idle, nullptr, R::document, DoNothing},

        // Developer menu: creation.
        {DocCommand::MakeCitiesOnLine, {ovix({"Creation", "Make Cities On Line..."})}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.OnMakeCitiesOnLine(); }},
        {DocCommand::MakeRandomObstacles, {ovix({"Creation", "Make Random &Obstacles..."})},
         "Generate random obsticles", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.OnMakeRandomObstacles(); }},
        {DocCommand::MakeSquaresTsp, {ovix({"Creation", "Make Squares TSP..."})},
         "Make a TSP problem with concentric squares as obstacles", IdleNotDrawingTour, nullptr, R::document,
         [](CTSPDoc& d) { d.OnMakeSquaresTsp(); }},
        {DocCommand::AddObstacleViaCoordinates, {ovix({"Creation", "Add Obstacle V&ia Coordinates..."})}, "", Idle,
         nullptr, R::document, [](CTSPDoc& d) { d.OnAddObstacleViaCoordinates(); }},
        {DocCommand::RemoveAllObstacles, {ovix({"Creation", "Remove All Ob&stacles"})}, "Removes all obsticles",
         IdleObstacles, nullptr, R::document, [](CTSPDoc& d) { d.OnRemoveAllObstacles(); }},
        {DocCommand::ShiftCities, {ovix({"Creation", "Shift cities..."})}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.OnShiftCities(); }},
        {DocCommand::UnshiftCities, {ovix({"Creation", "Unshift cities..."})}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.OnUnshiftCities(); }},

        // Developer menu: pyramids.
        {DocCommand::ClassicPyramidBuild, {ovix({"&Pyramid", "Build..."})}, "Build a pyramid representation",
         IdleCitiesClassicEmpty, nullptr, R::document, [](CTSPDoc& d) { d.OnPyramidBuild(); }},
        {DocCommand::ClassicPyramidSolve, {ovix({"&Pyramid", "Solve Classic Pyramid..."})},
         "Solve TSP problem using pyramid representation", IdleClassicBuilt, nullptr, R::document,
         [](CTSPDoc& d) { d.OnPyramidSolveClassic(); }},
        {DocCommand::ClassicPyramidInformation, {ovix({"&Pyramid", "Information"})},
         "Show information about pyramid", IdleClassicBuilt, nullptr, R::document,
         [](CTSPDoc& d) { d.OnPyramidInformation(); }},
        {DocCommand::ClassicPyramidSave, {ovix({"&Pyramid", "Save Pyramid..."})}, "Saves pyramid to file",
         IdleClassicBuilt, nullptr, R::document, [](CTSPDoc& d) { d.OnPyramidSave(); }},
        {DocCommand::ClassicPyramidLoad, {ovix({"&Pyramid", "Load Pyramid..."})}, "Loads pyramid from file", Idle,
         nullptr, R::document, [](CTSPDoc& d) { d.OnPyramidLoad(); }},
        {DocCommand::ClassicPyramidRemove, {ovix({"&Pyramid", "Remove"})}, "Removes the existing pyramid",
         IdleClassicBuilt, nullptr, R::document, [](CTSPDoc& d) { d.OnPyramidRemove(); }},
        {DocCommand::BuildBinaryPyramid,
         {ovix({"&Pyramid", "Build", "Regular Binary Pyramid"}), devel({"Pyramid", "Build", "BinaryPyramid"})}, "",
         IdleCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildBinaryPyramid(); }},
        {DocCommand::BuildAdaptiveBinaryPyramid, {ovix({"&Pyramid", "Build", "Adaptive Binary Pyramid [with Overlap]"})},
         "", IdleCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildAdaptiveBinaryPyramid(); }},
        {DocCommand::BuildUQuadPyramid,
         {ovix({"&Pyramid", "Build", "Regular QuadPyramid"}), devel({"Pyramid", "Build", "UQuadPyramid"})}, "",
         IdleCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildUQuadPyramid(); }},
        {DocCommand::BuildQuadPyramidV2,
         {ovix({"&Pyramid", "Build", "Adaptive QuadPyramid"}), devel({"Pyramid", "Build", "QuadPyramid - v2"})}, "",
         IdleCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildQuadPyramidV2(); }},

        // Developer menu: algorithms and views.
        {DocCommand::Bfs, {ovix({"Algorithm", "BFS..."})}, "", IdleAtLeastThreeCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnRunBFS(); }},
        {DocCommand::Dfs, {ovix({"Algorithm", "DFS..."})}, "", IdleAtLeastThreeCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnRunDFS(); }},
        {DocCommand::CombinatorialSolver,
         {ovix({"Algorithm", "Combinatorial &Solver..."}), ovix({"Algorithm", "Combinatorial Solver..."})},
         combinatorialPrompt, IdleAtLeastThreeCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnCombinatorialSolver(); }},
        {DocCommand::RunScriptV2OnDoc, {ovix({"Algorithm", "Run Script V2 On Doc"})}, "", Idle, nullptr, R::document,
         DoNothing},
        {DocCommand::DistanceMatrix, {ovix({"&View", "Distance Matrix"})}, "Shows distance matrix for TSP",
         IdleCitiesOrObstacles, nullptr, R::document, [](CTSPDoc& d) { d.OnDistanceMatrix(); }},
        {DocCommand::EuclidianLengthDistortion, {ovix({"&View", "Euclidian Length Distortion"})},
         "Shows how much obstacles distort euclidian distances in TSP", IdleCitiesOrObstacles, nullptr, R::document,
         [](CTSPDoc& d) { d.OnLengthDistortion(); }},

        // Developer menu: devel.
        {DocCommand::BuildQuadPyramid,
         {devel({"Pyramid", "Build", "QuadPyramid"}), devel({"Pyramid", "Build", "[Basic QuadPyramid]"})}, "",
         IdleCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildQuadPyramid(); }},
        {DocCommand::BuildShiftPyramid, {devel({"Pyramid", "Build", "ShiftPyramid "})}, "", IdleCities, nullptr,
         R::document,
         [](CTSPDoc& d) { d.OnBuildShiftPyramid(); }},
        {DocCommand::BuildPickedShiftPyramid, {devel({"Pyramid", "Build", "PickedShiftPyramid"})}, "", IdleCities,
         nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildPickedShiftPyramid(); }},
        {DocCommand::BuildPickedTranslationPyramid, {devel({"Pyramid", "Build", "PickedTranslationPyramid"})}, "",
         IdleCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnBuildPickedTranslationPyramid(); }},
        {DocCommand::BuildLinePyramid, {devel({"Pyramid", "Build", "LinePyramid"})}, "", IdleCities, nullptr,
         R::document, [](CTSPDoc& d) { d.OnBuildLinePyramid(); }},
        {DocCommand::PyramidView, {devel({"Pyramid", "View..."})}, "", IdleCurrentPyramid, nullptr, R::document,
         [](CTSPDoc& d) { d.OnPyramidViewParameters(); }},
        {DocCommand::PyramidViewNext, {devel({"Pyramid", "Solutions", "View next"})}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) {
             // View next, previous and final each only repaint, and do nothing without a current
             // pyramid.
             if (d.m_pCurrentPyramid) Redraw(d);
         }},
        {DocCommand::PyramidViewPrevious, {devel({"Pyramid", "Solutions", "View previous"})}, "", Idle, nullptr,
         R::document,
         [](CTSPDoc& d) {
             if (d.m_pCurrentPyramid) Redraw(d);
         }},
        {DocCommand::PyramidViewFinal, {devel({"Pyramid", "Solutions", "View final"})}, "", Idle, nullptr,
         R::document,
         [](CTSPDoc& d) {
             if (d.m_pCurrentPyramid) Redraw(d);
         }},
        {DocCommand::PyramidExportSolutions, {devel({"Pyramid", "Solutions", "Export"})}, "", Idle, nullptr,
         R::document,
         [](CTSPDoc& d) { d.OnExportPyramidSolution(); }},
        {DocCommand::BreakIntoClusters, {devel({"Graph", "Break Into Clusters"})}, "", Idle, nullptr, R::document,
         GraphCommand<BreakIntoClustersCommand>},
        {DocCommand::RemoveLongestEdges, {devel({"Graph", "Remove Longest Edges"})}, "", Idle, nullptr, R::document,
         GraphCommand<RemoveLongestEdgesCommand>},
        {DocCommand::WindowedClusters, {devel({"Graph", "Windowed Clusters"})}, "", Idle, nullptr, R::document,
         GraphCommand<WindowedClustersCommand>},
        {DocCommand::ClusterByEdgeBlurring, {devel({"Graph", "Cluster By Edge Blurring"})}, "", Idle, nullptr,
         R::document, GraphCommand<ClusterByEdgeBlurringCommand>},
        {DocCommand::DisplayEdgeLengths, {devel({"Graph", "Attributes", "Display Edge Lengths"})}, "", Idle, nullptr,
         R::document, GraphCommand<DisplayEdgeLengthsCommand>},
        {DocCommand::ClearEdgeAttributes, {devel({"Graph", "Attributes", "Clear Edge Attributes"})}, "", Idle,
         nullptr, R::document, GraphCommand<ClearEdgeAttributesCommand>},
        {DocCommand::ClearVertexAttributes, {devel({"Graph", "Attributes", "Clear Vertex Attributes"})}, "", Idle,
         nullptr, R::document, GraphCommand<ClearVertexAttributesCommand>},
        {DocCommand::TestRegex, {devel({"ScriptV2", "Test Regex"})}, "", Idle, nullptr, R::document, DoNothing},
        {DocCommand::ArchiveConnect, {devel({"Archive", "Connect..."})}, "", Never, nullptr, R::shell, nullptr},
        {DocCommand::ArchiveAddTspFile, {devel({"Archive", "Add TSP file..."})}, "", Never, nullptr, R::document,
         DoNothing},
        {DocCommand::ArchiveLoadTspFile, {devel({"Archive", "Load TSP file..."})}, "", Never, nullptr, R::shell,
         nullptr},
        {DocCommand::ArchiveGenerateAndAdd, {devel({"Archive", "Generate and Add..."})}, "", Never, nullptr,
         R::document, DoNothing},
        {DocCommand::FindBestTranslation, {devel({"Find best translation..."})}, "", IdleTranslationSearch, nullptr,
         R::document, [](CTSPDoc& d) { d.OnFindBestTranslation(); }},
        {DocCommand::FindWorstTranslation, {devel({"Find worst translation..."})}, "", IdleTranslationSearch,
         nullptr, R::document, [](CTSPDoc& d) { d.OnFindWorstTranslation(); }},
        {DocCommand::Fxn, {devel({"Fxn"})}, "", Idle, nullptr, R::document,
         [](CTSPDoc& d) { d.OnFxn(); }},

        // The toolbar and the commands without a menu item.
        {DocCommand::AbortSession, {}, quitPrompt, Drawing, nullptr, R::document, [](CTSPDoc& d) { d.OnAbortSession(); }},
        {DocCommand::ConfirmTour, {}, confirmPrompt, DrawnTourOrTreeComplete, nullptr, R::document, [](CTSPDoc& d) { d.OnConfirmTour(); }},
        {DocCommand::StartOver, {}, startOverPrompt, SomethingDrawn, nullptr, R::document, [](CTSPDoc& d) { d.OnStartOver(); }},
        {DocCommand::UndoInput, {}, undoPrompt, SomethingDrawn, nullptr, R::document, [](CTSPDoc& d) { d.OnUndoInput(); }},
        {DocCommand::KestrinSolverDirect, {}, "", IdleMoreThanThreeCities, nullptr, R::document,
         [](CTSPDoc& d) { d.OnSolveExactQuiet(); }},
    };
}

}  // namespace

// A function-local static, built on the first call. C++ makes its initialisation run once even
// across threads, and the returned reference stays valid for the rest of the program.
const std::vector<DocCommandInfo>& DocumentCommands() {
    static const std::vector<DocCommandInfo> table = BuildTable();
    return table;
}

// A linear search in table order, so if an id appeared twice the first row would win.
const DocCommandInfo& FindDocumentCommand(DocCommand id) {
    for (const DocCommandInfo& c : DocumentCommands())
        if (c.id == id) return c;
    // An id with no row is an error for the caller, not a default row.
    throw std::invalid_argument("Unknown document command.");
}
