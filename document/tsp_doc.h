#pragma once
// The document: one problem (a rectangular map with cities and obstacles) together with what is
// computed on it or collected for it. Headless: the shell drives its new, open, save and close
// flow, its windows follow it through DocumentView, and every dialog goes through the UI port.
//
// The document is shared by the interface thread and at most one worker without a lock; the
// command table's enable rules keep commands off it while a worker runs. Only the modified
// flag is written from a worker (a distance matrix computed there), so it is atomic.

#include <atomic>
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

// The problem archive (*.tsp).
constexpr std::int32_t kProblemArchiveVersion = 3;
constexpr const char* kProblemFileExtension = ".tsp";
constexpr const char* kProblemFileFilter = "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||";
// A new document's map.
constexpr std::int32_t kDefaultMapSize = 512;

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
    void RemoveView(DocumentView* view);
    // Every view redraws; sender (when given) is skipped.
    void UpdateAllViews(DocumentView* sender = nullptr);
    // The first view, or null.
    DocumentView* GetTSPView() const;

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

    // The session code takes a freshly emptied document from here; true when a session now
    // runs in it.
    bool ChooseSessionTestList();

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

private:
    // Invalidates the matrix: the problem's points changed.
    void InvalidateDistances() { m_bDistancesValid = false; }
    // The framework's part of the save prompt: "Save changes to %1?".
    bool AskToSaveDocument();
    // The steps of the save prompt before the document's own.
    bool SaveModifiedTours();
    bool SaveModifiedPixelPyramid();
    bool SaveModifiedQuadPyramid();
    std::vector<DocumentView*> Views() const;

    std::string m_strTitle;
    std::string m_strPathName;
    std::atomic<bool> m_bModified{false};
    mutable std::mutex m_viewsMutex;
    std::vector<DocumentView*> m_views;
};
