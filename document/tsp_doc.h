#pragma once
// The document: one problem (a rectangular map with cities and obstacles) together with what is
// computed on it or collected for it. Headless: the shell drives its new, open, save and close
// flow, its windows follow it through DocumentView, and every dialog goes through the UI port.
//
// The document is shared by the interface thread and at most one worker without a lock; the
// command table's enable rules keep commands off it while a worker runs. Only the modified
// flag is written from a worker (a distance matrix computed there), so it is atomic.

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/city.h"
#include "model/distance_matrix.h"
#include "model/graph.h"
#include "model/obstacle.h"
#include "model/spanning_tree.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/geometry.h"
#include "pyramids/classic/pixel_pyramid.h"
#include "pyramids/classic/quad_pyramid.h"
#include "pyramids/pyramid.h"

class DocumentView;
class ProgressSink;
class WorkerHandBack;

// The problem archive (*.tsp).
constexpr std::int32_t kProblemArchiveVersion = 3;
constexpr const char* kProblemFileExtension = ".tsp";
constexpr const char* kProblemFileFilter = "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||";
// Tour archives (*.tor).
constexpr const char* kTourFileFilter = "TSP Tour Files (*.tor)|*.tor|All Files (*.*)|*.*||";

// Test and benchmark hooks of the layered searches.
struct LayeredSearchOptions {
    std::function<double()> clock;  // the time bound's clock; the system clock when empty
    std::size_t maxStates = 0;      // states stored at most; 0: as many as fill half the memory
};
struct LayeredSearchStats {
    std::size_t peakStates = 0;
    std::uint64_t expansions = 0;
};

// A point read from another program's file, before it becomes a city.
struct PointD {
    double x = 0.0;
    double y = 0.0;
};
// True when the closed tour runs clockwise on the screen (y grows downward).
bool PolygonIsClockwise(const Tour& tour);

// A new document's map.
constexpr std::int32_t kDefaultMapSize = 512;
// The widest and highest map the generator dialogs accept.
constexpr std::int32_t kMaxMapSize = 1000000;

class CTSPDoc {
public:
    CTSPDoc();
    ~CTSPDoc();
    CTSPDoc(const CTSPDoc&) = delete;
    CTSPDoc& operator=(const CTSPDoc&) = delete;

    // ---- Document framework: title, path, modified flag, views ----

    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Remembers the file and makes its name (with its extension) the title.
    void SetPathName(const std::string& path);

    bool IsModified() const { return m_bModified.load(); }
    void SetModifiedFlag(bool modified = true);

    void AddView(DocumentView* view);
    // When the first view goes while a tour or tree is being drawn, the next view becomes first
    // and takes over the drawing press.
    void RemoveView(DocumentView* view);
    // Every view redraws; sender (when given) is skipped.
    void UpdateAllViews(DocumentView* sender = nullptr);
    // The first view, or null.
    DocumentView* GetTSPView() const;
    // The views in the order they were attached; the first is the one that the state reset,
    // sessions, collections and worker jobs use.
    std::vector<DocumentView*> Views() const;
    // Where the document's worker jobs hand back: to the view that is first when the job ends,
    // so a job outlives the closing of the view that was first when it started.
    WorkerHandBack& HandBack() const;
    // Expires when the document is destroyed; a call queued for later checks it first.
    std::weak_ptr<const void> Lifetime() const { return m_lifetime; }

    // ---- Document lifecycle ----

    // Empties the problem, the tours and the test list; pyramids, graph, spanning tree, shift
    // and import values stay.
    void DeleteContents();
    // A 512 by 512 map and no drawing, retest or last point.
    void ResetState();
    // File New: empties the document and clears the modified flag; with a session requested,
    // hands the document to the session, whose answer decides.
    bool OnNewDocument();
    // File Open: empties the document and loads the file. A failure shows why and leaves the
    // document empty; the caller discards it.
    bool OnOpenDocument(const std::string& path);
    // Writes the problem archive to path (through a temporary file); a failure shows why.
    bool OnSaveDocument(const std::string& path);
    // Save As (path empty or replace: asks for the file) and Save; true when the file was
    // written. With replace the document takes the new name.
    bool DoSave(const std::string& path, bool replace = true);
    bool DoFileSave();
    bool DoFileSaveAs() { return DoSave(std::string(), true); }
    // The handler hears of the path each time the document is saved under a name chosen in the
    // save dialog and takes that name (Save As, the first Save of a new document); the shell
    // keeps its recent-file list with it.
    void SetSavedAsHandler(std::function<void(const std::string& path)> handler) { m_savedAs = std::move(handler); }
    // Asked before the document's window closes and before the program ends: saves what the
    // user wants saved; true when the document may close.
    bool SaveModified();

    // The problem archive. Loading replaces cities, obstacles, map size and matrix only when
    // the whole problem was read; a matrix block that does not fit the problem is dropped.
    void Serialize(CArchive& ar);

    // The map in window units at the current zoom, margins included.
    Size GetViewExtent() const;
    // Header of a printed map: the problem, then all tours (tourIndex < 0) or one tour's log.
    void FormatProblemSummary(std::string& text, int tourIndex) const;

    // ---- Editing the problem and the tour list ----

    void AddCity(std::int32_t x, std::int32_t y);
    void AddObstacle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    // Later numbers move down by one; tours, graph and recorder keep the old numbers. The
    // caller repaints.
    void RemoveCity(int index);
    void RemoveObstacle(int index);
    // Shifts the cities on a doubled map; a second shift starts from the plain state again.
    void ShiftCities(std::int32_t dx, std::int32_t dy);
    // Back to the plain state.
    void UnshiftCities();
    // The command "F&lip Vertically": y becomes map height - y for every city.
    void FlipVertically();
    // Asks for one of the tours; -1 when there is none or none was chosen. One tour is
    // chosen without asking.
    int SelectTour(const std::string& prompt);
    // The first other obstacle with an end at the given end of obstacle index.
    bool FindJoinedObstacle(int index, bool atStart, int* other, bool* otherAtStart) const;

    void OnAddCityViaCoordinates();
    void OnAddObstacleViaCoordinates();
    void OnRemoveAllCities();
    void OnRemoveAllObstacles();
    void OnShiftCities();
    void OnUnshiftCities();
    void OnClearTour();
    void OnClearAllTours();
    void OnClearUserSpanningTree();
    void OnInputTourViaText();

    // ---- Distances around obstacles ----

    // Makes m_distances current; false when the problem has too many points, two cities
    // cannot be joined, or the computation was aborted.
    bool UpdateDistanceMatrix();
    // Every city can be reached from city 0.
    bool CheckValidity();
    // The straight segment p-q crosses no obstacle.
    bool SegmentAvoidsObstacles(const Point& p, const Point& q) const;
    void OnCheckValidity();
    void OnDistanceMatrix();

    // ---- Classic pyramid commands ----

    // Jobs on the selected classic pyramid (pixel or quad): build, solve, translation searches.
    void OnPyramidBuild();
    void OnPyramidSolveClassic();
    void OnFindBestTranslation();
    void OnFindWorstTranslation();
    void OnPyramidInformation();
    void OnPyramidSave();
    void OnPyramidLoad();
    void OnPyramidRemove();
    // Builds a line pyramid on a worker and makes it the current pyramid.
    void OnBuildLinePyramid();

    // ---- Tree pyramids ----

    // Each builds a new pyramid of its kind in a worker job; the job's hand-over appends it to
    // m_pyramids as the current one.
    void OnBuildQuadPyramid();
    void OnBuildBinaryPyramid();
    void OnBuildUQuadPyramid();
    void OnBuildShiftPyramid();
    void OnBuildQuadPyramidV2();
    void OnBuildPickedShiftPyramid();
    void OnBuildPickedTranslationPyramid();
    void OnBuildBisectionPyramid();
    void OnBuildAdaptiveBinaryPyramid();
    // Finds the current pyramid's tours in a worker job; the hand-over appends them to m_tours.
    void OnSolveTreePyramid();
    void OnPyramidViewParameters();
    // Appends the current pyramid's final tour.
    void OnExportPyramidSolution();

    // ---- Drawn tours and trees, single collections ----

    // Offers a clicked city or obstacle end as the next vertex of the last tour; false (and
    // nothing changed) when the drawing rules refuse it.
    bool AddCityToDrawnTour(int city);
    bool AddObstacleEndToDrawnTour(int obstacle, bool startEnd);
    // Whether the step to the candidate may arrive at, or leave, a corner where two walls meet.
    bool CheckObstacleTurn(const Tour& tour, int number, bool isObstacleEnd, bool startEnd) const;
    void OnUndoInput();
    void OnEditUndo();
    void OnStartOver();
    void OnCollectSingleTour();
    void OnCollectSpanningTree();
    // Asks for a count, a distance and a seed, then places cities at traced points (traceLine)
    // or inside the ellipse of the rectangle press-release, each further than the distance from
    // every city. The caller repaints.
    void GenerateCitiesFromMouse(bool traceLine, const std::vector<Point>& tracePoints, const Point& press,
                                 const Point& release);
    // Done and Quit of the toolbar.
    void OnConfirmTour();
    void OnAbortSession();

    // ---- Text dumps and reports ----

    std::string FormatCityInfo() const;
    std::string FormatObstacleInfo() const;
    // Shows its own failures.
    void WriteProblemDump(const std::string& path);
    // The tour's text report; false for an index outside the tour list or a failed write,
    // which leaves no file.
    bool WriteTourInfo(std::int32_t index, const std::string& path);
    void OnDumpProblemToText();
    void OnDumpTourToText();
    void OnDumpUstToText();
    void OnUserSpanningTreeInfo();

    // ---- Participant sessions ----

    // The session code takes a freshly emptied document from here; true when a session now
    // runs in it.
    bool ChooseSessionTestList();
    bool ReadSessionTestList(const std::string& path);
    // Shuffles the names in place: one order for every participant of the session.
    void ShuffleTestList(std::vector<std::string>& names);
    // One participant from the initials on; false ends the session.
    bool StartParticipantSession();
    bool ShowInstructions();

    // ---- Exact searches around obstacles ----
    // The shortest tour strictly below bound (0: no bound) over the matrix distances, appended
    // as "<title>.optimal.tor"; false for a negative bound, fewer than 3 cities, an abort, or
    // no tour below the bound (the failures but the abort leave a line in "error.log").
    bool SolveDFS(double bound, ProgressSink* progress);
    bool SolveCombinatorial(double bound, ProgressSink* progress);
    // The same, filling tour instead of appending it: a job appends on the interface thread.
    // work (for the benchmark): paths popped, or positions tried.
    bool FindDFSTour(double bound, ProgressSink* progress, Tour* tour, std::uint64_t* work = nullptr);
    bool FindCombinatorialTour(double bound, ProgressSink* progress, Tour* tour, std::uint64_t* work = nullptr);
    // A closed city order as a tour that bends around the obstacles along the matrix's paths;
    // the matrix must be current.
    Tour MatrixPathTour(const std::vector<int>& closedOrder) const;

    // ---- Layered best-first searches over straight distances ----
    // The shortest tour (lower bounds; bound 0: none), appended as "<title>.optimal.tor", and
    // the longest (upper bounds; bound 0: the furthest-neighbour length) as
    // "<title>.pessimal.tor". False for more than 255 or fewer than 3 cities, a negative
    // bound (shortest only), an abort, the time bound, too many states, or no tour that the
    // bound lets through.
    bool SolveBFS(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                  std::uint32_t burstLayers, ProgressSink* progress);
    bool SolvePessimal(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                       std::uint32_t burstLayers, ProgressSink* progress);
    // The same, filling tour instead of appending it.
    bool FindBFSTour(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                     std::uint32_t burstLayers, ProgressSink* progress, Tour* tour,
                     const LayeredSearchOptions& options = {}, LayeredSearchStats* stats = nullptr);
    bool FindPessimalTour(double bound, double timeBound, std::uint32_t layerSize, std::uint32_t burstDistance,
                          std::uint32_t burstLayers, ProgressSink* progress, Tour* tour,
                          const LayeredSearchOptions& options = {}, LayeredSearchStats* stats = nullptr);
    // From every start city, always on to the farthest unvisited city; the longest of these
    // tours (lowest start on ties), appended. Always true.
    bool FurthestNeighbourWorstTour();
    // That tour without appending it.
    Tour FurthestNeighbourTour() const;
    // The longest tour with the default settings, on the interface thread.
    void OnFxn();

    // ---- The exact solver ----
    // The optimal tour from the exact solver, appended as "optimal - Kestrin TSP Solver" with
    // its first city repeated; its seconds go to m_dExactSolveSeconds. False, with nothing
    // appended, when it fails or there are fewer than 3 cities; m_strExactSolveFailure then says
    // why when that is known. One solve at a time in the process, each in a private temporary
    // folder that goes with it: the solver writes its working files into its current folder, and
    // the user's current folder may be read-only or hold the user's data.
    bool SolveExact();
    static bool SolveExactStatic(CTSPDoc* doc);
    // The menu command with its message boxes, and the quiet one that reports only failure.
    void OnKestrinSolver();
    void OnSolveExactQuiet();
    // The four searches as worker jobs.
    void OnRunDFS();
    void OnCombinatorialSolver();
    void OnRunBFS();
    void OnFindWorstTour();

    // ---- How much the obstacles lengthen the distances between cities ----
    void OnLengthDistortion();
    // "mean\tstddev\tmax" of the relative increase over all city pairs, or "\t\t".
    std::string GetDistortionStatistics();

    // ---- Problem generators ----
    // Each appends to what is there, seeded by a nonzero seed; the try limit: > 0 gives up
    // after that many refused candidates in a row (starting over at half), 0 asks the user,
    // < 0 never gives up. False leaves the cities or obstacles as they were. They neither
    // mark the document modified nor invalidate the matrix: the commands do.

    bool MakeRandomCities(std::int32_t n, double minimumDistance, unsigned seed, std::int32_t tryLimit);
    bool MakeCitiesOnCircle(std::int32_t n, double minimumDistance, unsigned seed, std::int32_t tryLimit,
                            std::int32_t centreX, std::int32_t centreY, double radius, double bandWidth);
    bool MakeRandomObstacles(std::int32_t n, std::int32_t minimumLength, std::int32_t maximumLength,
                             double minimumDistance, unsigned seed, std::int32_t tryLimit);
    bool MakeCitiesOnLine(std::int32_t n, double minimumDistance, unsigned seed, std::int32_t lineTries,
                          std::int32_t length, std::int32_t bandWidth);
    // mode: bit 1 walls with openings (required), bit 2 alternating openings.
    bool MakeSquaresWithObstacles(std::int32_t mapSize, std::int32_t n, double minimumDistance,
                                  std::int32_t squareCount, unsigned mode, unsigned seed);
    void OnMakeRandomCities();
    void OnMakeCitiesOnCircle();
    void OnMakeCitiesOnLine();
    void OnMakeRandomObstacles();
    void OnMakeSquaresTsp();

    // ---- TSPLIB files, coordinate lists, tour and tree files ----

    // Both empty the cities, obstacles, tours and quad pyramid first; a failure leaves them
    // empty and the matrix cleared, without marking the document modified.
    bool ReadTSPLIB(const std::string& path, bool rescale);
    bool ReadCoordinatesList(const std::string& path, bool rescale);
    // The points become the cities, truncated; with rescale shifted and scaled to span the
    // map's width. False (cities unchanged) for a value that is not finite or not an int32,
    // and with rescale for no point or all points at one place.
    bool SetCitiesFromPoints(const std::vector<PointD>& points, bool rescale);
    // Writes the cities as a TSPLIB file; a failure keeps the old file and is shown.
    bool ExportTSPLIB(const std::string& path);
    void OnImportTsplib();
    void OnSaveTour();
    void OnLoadTour();
    void OnSaveUserSpanningTree();
    void OnLoadUserSpanningTree();

    // ---- Fields ----

    std::vector<City> m_cities;
    std::vector<Obstacle> m_obstacles;
    std::vector<Tour> m_tours;
    PixelPyramid m_pixelPyramid;
    QuadPyramid m_quadPyramid;
    Graph m_graph;
    // The tree and line pyramids built on this problem, in creation order.
    std::vector<std::unique_ptr<Pyramid>> m_pyramids;
    Pyramid* m_pCurrentPyramid = nullptr;  // one of m_pyramids, or null
    std::int32_t m_nPyramidTourToView = 0;
    DistanceMatrix m_distances;
    bool m_bDistancesValid = false;
    std::int32_t m_nMapWidth = kDefaultMapSize;
    std::int32_t m_nMapHeight = kDefaultMapSize;
    std::int32_t m_nShiftX = 0;
    std::int32_t m_nShiftY = 0;
    bool m_bMapDoubled = false;
    bool m_bDrawingTour = false;
    bool m_bDrawingTree = false;
    std::int32_t m_nUnnamedTourCount = 0;
    std::string m_strTestDir;
    std::string m_strInitials;
    std::vector<std::string> m_testFiles;
    std::vector<double> m_optimalLengths;
    std::string m_strTestListPath;
    std::int32_t m_nTestIndex = 0;
    bool m_bScrambled = false;
    bool m_bShowTourLength = false;
    bool m_bRetest = false;
    Point m_lastPoint{-1, -1};
    bool m_bClockwise = false;
    bool m_bProblemReady = false;
    bool m_bSaveIntermediateTours = true;
    std::int32_t m_nTreeFirstCity = -1;
    SpanningTree m_spanningTree{0};
    double m_dImportScale = 0.0;
    double m_dImportShiftX = 0.0;
    double m_dImportShiftY = 0.0;
    double m_dExactSolveSeconds = 0.0;
    // Why the last SolveExact failed, when known; empty after a success.
    std::string m_strExactSolveFailure;

    // Invalidates the matrix: the problem's points changed.
    void InvalidateDistances() { m_bDistancesValid = false; }

private:
    // The tour holds every city and is closed.
    bool TourIsComplete(const Tour& tour) const;
    // The status line while a tour is drawn; offerDone asks for Done on a complete tour.
    void ShowDrawnTourStatus(const Tour& tour, bool offerDone);
    // Back to selecting, the program idle again.
    void EndDrawing();
    // The path of problem k of the list, and the first free or the last used file of the
    // participant beside it ("<problem>.<initials>.<n><extension>").
    std::string SessionProblemPath(int k) const;
    std::string SessionFile(int k, int n, const char* extension) const;
    int FirstFreeSessionNumber(int k, const char* extension) const;
    // Loads problem k; false when the session ended (and, past the first problem, the document
    // was asked to close).
    bool LoadSessionProblem(int k);
    // The start city and direction of the participant's last tour of problem k; false as above.
    bool RetestStart(int k, int* startCity);
    // Ends the session after a failure at problem k.
    void EndSessionOnError(int k);
    void AppendToParticipantLog(const std::string& text) const;
    // Starts drawing problem m_nTestIndex, already loaded.
    void BeginSessionProblem(int startCity);
    void ConfirmSessionTour();
    void ConfirmSessionTree();
    // After the last problem: the next participant, or the document closes.
    void FinishParticipant(const char* logFormat);
    void RequestCloseDocument();
    // The steps both exact searches take first: false to fail, done with the tour made
    // directly for three cities without obstacles; bound 0 becomes no bound.
    bool SearchStart(double* bound, Tour* tour, bool* done);
    // Starts a search job handing back to the first view.
    void StartSearchJob(const char* progressText, int rangeUpper, std::function<bool()> askParameters,
                        std::function<std::string()> compute, std::function<void()> handOver);
    // The hand-over of a search job: its tour, when found, joins the document.
    void HandOverSearchTour(Tour& tour, bool found);
    // Runs a generator under the wait cursor; then, whatever it answered, the document is
    // modified, its matrix invalid and its views updated. Returns the generator's answer.
    bool RunGenerator(const std::function<bool()>& make);
    void EmptyForImport();
    bool ImportPoints(const std::vector<PointD>& points, bool rescale);
    // Leaves a failed import's document consistent; returns false.
    bool ImportFailed();
    // The framework's part of the save prompt: "Save changes to %1?".
    bool AskToSaveDocument();
    // The steps of the save prompt before the document's own.
    bool SaveModifiedTours();
    bool SaveModifiedPixelPyramid();
    bool SaveModifiedQuadPyramid();

    std::string m_strTitle;
    std::string m_strPathName;
    std::function<void(const std::string& path)> m_savedAs;
    std::atomic<bool> m_bModified{false};
    // Recursive: the hand-back holds it while the first view queues the call, and a view that
    // hands back at once (tests) runs the hand-over, which updates the views, on that thread.
    mutable std::recursive_mutex m_viewsMutex;
    std::vector<DocumentView*> m_views;
    class FirstViewHandBack;
    std::unique_ptr<FirstViewHandBack> m_handBack;
    std::shared_ptr<const void> m_lifetime = std::make_shared<int>(0);
};
