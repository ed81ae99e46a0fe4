#pragma once
// The document's commands as data: the shell builds its menus, toolbar, status prompts and
// its one enable pass from this table, and tests read it without a window.

#include <string>
#include <vector>

class CTSPDoc;

// What the enable rules read besides the document.
struct JobState {
    bool idle = true;          // no job, creation mode, drag, collection or session runs
    bool busy = false;         // a computation is inside its work
    bool pixelPyramid = true;  // the classic pyramid commands work on the pixel pyramid
    static JobState Current();
};

enum class DocCommand {
    // The framework's own.
    FileNew, FileOpen, FileClose, FileSave, FileSaveAs, FilePrint, FilePrintPreview, FilePrintSetup, AppExit,
    AppAbout, EditCut, EditCopy, EditPaste,
    // File.
    ImportTsplib,
    // Creation.
    MakeRandomCities, MakeCitiesOnCircle, AddCityViaCoordinates, RemoveAllCities, DumpProblemToText,
    // Collection.
    CollectSingleTour, InputTourViaText, SaveTour, DumpTourToText, LoadTour, ClearTour, ClearAllTours,
    // Graph.
    BuildMst, ClearGraph, MstInfo, CollectSpanningTree, ClearUserSpanningTree, UserSpanningTreeInfo,
    SaveUserSpanningTree, LoadUserSpanningTree, DumpUstToText,
    // Pyramid.
    BuildBisectionPyramid, SolveTreePyramid, SaveIntermediateTours,
    // Algorithm.
    KestrinSolver, FindWorstTour, FlipVertically, CheckValidity,
    // Developer menu: edit, creation.
    EditUndo, MakeCitiesOnLine, MakeRandomObstacles, MakeSquaresTsp, AddObstacleViaCoordinates, RemoveAllObstacles,
    ShiftCities, UnshiftCities,
    // Developer menu: classic and tree pyramids.
    ClassicPyramidBuild, ClassicPyramidInformation, ClassicPyramidSave, ClassicPyramidLoad, ClassicPyramidRemove,
    BuildBinaryPyramid, BuildAdaptiveBinaryPyramid, BuildUQuadPyramid, BuildQuadPyramidV2,
    // Developer menu: algorithms and views.
    Bfs, Dfs, CombinatorialSolver, RunScriptV2OnDoc, DistanceMatrix, EuclidianLengthDistortion,
    // Developer menu: devel.
    BuildQuadPyramid, BuildShiftPyramid, BuildPickedShiftPyramid, BuildPickedTranslationPyramid, BuildLinePyramid,
    PyramidView, PyramidViewNext, PyramidViewPrevious, PyramidViewFinal, PyramidExportSolutions, BreakIntoClusters,
    RemoveLongestEdges, WindowedClusters, ClusterByEdgeBlurring, DisplayEdgeLengths, ClearEdgeAttributes,
    ClearVertexAttributes, TestRegex, ArchiveConnect, ArchiveAddTspFile, ArchiveLoadTspFile, ArchiveGenerateAndAdd,
    FindBestTranslation, FindWorstTranslation, Fxn,
    // Toolbar and commands without a menu item.
    AbortSession, ConfirmTour, StartOver, UndoInput, ClassicPyramidSolve, KestrinSolverDirect,
};

using EnableRule = bool (*)(const CTSPDoc& doc, const JobState& job);
using CommandHandler = void (*)(CTSPDoc& doc);

// Who carries a command out.
enum class CommandRunner {
    document,  // the handler below
    shell,     // the window layer (new, open, close, print, exit, about)
    other,     // code outside this table: the view, the sessions, the generators, file
               // formats, searches and pyramids attach their handlers here as they come
};

struct DocCommandInfo {
    DocCommand id;
    // Each place the command appears, from the top-level popup to the item, with "&"
    // mnemonics and "\t" accelerator texts; empty for the toolbar and keyless commands.
    std::vector<std::vector<std::string>> menuPaths;
    // Shown in the status bar while the item or button is highlighted; empty when none.
    std::string prompt;
    EnableRule enabled;
    // Non-null for an item with a check mark.
    EnableRule checked;
    CommandRunner runner;
    CommandHandler handler;  // non-null exactly when runner is document
};

// Every command of the document in menu order.
const std::vector<DocCommandInfo>& DocumentCommands();
// The entry of a command; never null.
const DocCommandInfo& FindDocumentCommand(DocCommand id);
