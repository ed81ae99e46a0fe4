#pragma once
// The map view of a document: a scrolling view over the map's extent. It follows the document
// through DocumentView, takes the worker jobs' hand-back on the interface thread, paints the map
// through a back buffer and prints it.

#include <QAbstractScrollArea>
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document_view.h"
#include "platform/draw/canvas.h"
#include "platform/geometry.h"
#include "platform/ui/command_table.h"
#include "platform/ui/worker_job.h"

class CTSPDoc;
class QMdiSubWindow;
class QPainter;
class QPainterCanvas;
class QPrinter;

class CTSPView : public QAbstractScrollArea, public DocumentView, public WorkerHandBack {
    Q_OBJECT
public:
    // Above this many pixels a side the view paints straight onto the window: the extent grows
    // with the zoom and the map, and a buffer of that size could not be allocated.
    static constexpr int kMaxBackBufferSide = 16384;

    explicit CTSPView(CTSPDoc& doc, QWidget* parent = nullptr);
    ~CTSPView() override;

    CTSPDoc& GetDocument() const { return m_doc; }

    // DocumentView.
    void OnDocumentUpdate(CTSPDoc& doc) override;
    void OnModifiedChanged(CTSPDoc& doc, bool modified) override;
    void OnTitleChanged(CTSPDoc& doc) override;
    void ShowTour(int index) override;
    WorkerHandBack* GetHandBack() override { return this; }
    void ResetMouseDownAction() override { m_mouseDownAction = MouseDownAction::Select; }
    void SetMouseDownAction(MouseDownAction action) override { m_mouseDownAction = action; }
    // Closes the window once the running command has returned.
    void RequestClose() override;

    // ---- Mouse input (view_interaction.cpp) ----

    // What a click hit: a city (city), an obstacle end (obstacle, start), or nothing (index -1).
    struct Hit {
        int index = -1;
        bool city = false;
        bool obstacle = false;
        bool start = false;
    };
    Hit HitTestCityOrObstacleEnd(std::int32_t x, std::int32_t y) const;
    void OnLButtonDown(const QPoint& viewportPoint);
    void OnMouseMove(const QPoint& viewportPoint);
    void OnLButtonUp(const QPoint& viewportPoint);
    void OnMouseDownSelect(const Point& p);
    void OnMouseDownCreate(const Point& p);
    void OnMouseDownTourPoint(const Point& p);
    void OnMouseDownTreeEdge(const Point& p);
    void TrackMouse(const Point& p);
    void FinishMouseAction(const Point& p);
    // The mode commands and their menu entries, routed before the document's.
    CommandTable ViewCommands();
    void OnAddCity();
    void OnAddObstacle();
    void OnTraceLine();
    void OnAddCluster();
    void OnDragCities();
    void OnOptimalWhileDragging();
    // Any creation or drag mode is on.
    bool InMode() const { return m_bAddCity || m_bAddObstacle || m_bTraceLine || m_bAddCluster || m_bDragCities; }

    MouseDownAction m_mouseDownAction = MouseDownAction::Select;

    // ---- View commands (view_commands.cpp) ----

    void OnDisplayOptions();
    void OnDisplayLayer();
    void OnHigherLayer();
    void OnLowerLayer();
    void OnToggleTours();
    void OnToggleGraphs();
    void OnToggleLabels();
    void OnToggleCurrentLayerTours();
    void OnToggleDoubleBuffering();
    void OnNextTour();
    void OnPreviousTour();
    void OnOneTourOnly();
    void OnTourInfo();
    void OnCityInfo();
    void OnObstacleInfo();
    void OnRemoveSelectedCity();
    void OnRemoveSelectedObstacle();
    void OnChartOfCities();
    void OnChartOfObstacles();
    void OnChartOfClusters();
    void OnFurthestNeighbor();
    void OnCenterWindow();
    void OnExportImage();
    void OnExportAllImages();
    void OnExportTsplib();
    void OnImportCoordinatesList();
    // Updates all views of the document, then repaints this window at once.
    void Refresh();
    // The picture as last painted; null before the first paint or without double buffering.
    const QImage& BackBuffer() const { return m_backBuffer; }

    // WorkerHandBack: queued onto the interface thread.
    void PostWorkerDone(int jobId) override;
    // The hand-back: ends the job, updates every view of the document and repaints at once.
    void OnWorkerDone(int jobId);

    // The first showing of a new view: scroll sizes, then its frame shrunk to fit the map and
    // centred in the workspace.
    void OnInitialUpdate();

    // The window frame has been placed in the workspace (Cascade, Tile): it keeps that size,
    // larger than the map or not, until the view extent changes.
    void KeepFrameSize();

    // Map units and window pixels at the current display settings. WindowToMap takes a point of
    // the viewport and accounts for the scroll position.
    static Point MapToWindow(const Point& map);
    Point WindowToMap(const QPoint& viewportPoint) const;

    // Painting: the scene on dc in the map's window coordinates, through the back buffer unless
    // double buffering is off or the extent is too large for one.
    void OnDraw(QPainter& dc);
    // Every layer in order; false when the scene was not drawn in full (busy, or a session
    // between problems), which leaves m_bFullRedraw set.
    bool DrawScene(Canvas& dc);
    bool DrawPyramidLayer(Canvas& dc);
    bool DrawCities(Canvas& dc);
    bool DrawObstacles(Canvas& dc);
    bool DrawTours(Canvas& dc);
    bool DrawGraph(Canvas& dc);
    bool DrawVisitedCities(Canvas& dc);
    bool DrawDrawnTour(Canvas& dc);
    bool DrawTreeCities(Canvas& dc);
    bool DrawTreeEdges(Canvas& dc);
    bool DrawCursorMark(Canvas& dc);
    bool DrawLabels(Canvas& dc);
    bool DrawRubberBand(Canvas& dc);

    // Off deletes the back buffer at once; the next paint with it on makes a new one.
    void SetDoubleBuffering(bool on);
    bool HasBackBuffer() const { return !m_backBuffer.isNull(); }

    // Printing: File Print asks for the printer, File Print Preview shows the pages. The first
    // page holds the map at a zoom made for the device's resolution with the problem's summary
    // under it; a summary too long for it goes on over further pages.
    void OnFilePrint();
    void OnFilePrintPreview();
    // The pages on an open printer; false when the printer cannot be painted on.
    bool PrintDocument(QPrinter& printer);
    // The pages as a PDF file at path; false when the file cannot be written.
    bool PrintToFile(const QString& path);
    // The first page on dc, whose drawing rectangle is page (device pixels) at dpiX by dpiY.
    // Returns the summary's first line left for further pages, or -1 when it fitted.
    int OnPrint(QPainter& dc, const QRect& page, int dpiX, int dpiY);
    int PrintPageHeader(QPainterCanvas& dc, const QRect& page, int dpiX, int dpiY, const std::string& text);
    // A further page of the summary, from line first on, within half-inch margins; returns as
    // OnPrint does.
    int PrintSummaryPage(QPainter& dc, const QRect& page, int dpiX, int dpiY, const std::string& text, int first);

    // Display state of this view.
    std::int32_t m_nLayer = 0;        // pyramid layer shown; 0 none
    std::int32_t m_nShownTour = -1;   // the only tour shown; -1 all
    bool m_bShowTours = true;
    bool m_bShowGraphs = true;
    bool m_bCurrentLayerToursOnly = true;  // pyramid tours of other layers hidden, step colours on
    bool m_bShowLabels = false;
    bool m_bRubberBandPass = false;  // set only while a mouse move forces a repaint
    bool m_bOptimalWhileDragging = true;
    bool m_bDoubleBuffering = true;
    // The back buffer must be repainted at the next paint.
    bool m_bFullRedraw = true;

    // Creation and drag modes, and the selection.
    bool m_bAddCity = false;
    bool m_bAddObstacle = false;
    bool m_bTraceLine = false;
    bool m_bAddCluster = false;
    std::vector<Point> m_tracePoints;  // map units
    bool m_bDragCities = false;
    std::int32_t m_nSelected = -1;     // city or obstacle index; -1 none
    bool m_bObstacleSelected = false;  // the selection is an obstacle end
    Point m_pressPoint{-1, -1};        // map units
    Point m_currentPoint{-1, -1};
    bool m_bButtonDown = false;

signals:
    // The document's title or modified flag changed; the window shell updates its caption.
    void captionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateScrollSizes();
    // The window frame of this view in the workspace, or null.
    QMdiSubWindow* ParentFrame() const;
    // Shrinks the window frame around the view so that it shows no more than the map.
    void ShrinkParentFrameToFit();
    // Moves the window frame to the middle of the workspace.
    void CentreParentFrame();
    // A selection whose city or obstacle is gone is none.
    void RepairSelection();
    // Repaints the window at once with the rubber band drawn into the picture.
    void RubberBandRepaint();
    // Updates all views, then repaints this window at once.
    void UpdateAndRepaint();
    // The selection when its city or obstacle still exists, else none.
    bool SelectedCity(int* city) const;
    // The view's own commands besides the modes, for ViewCommands.
    void AddDisplayCommands(CommandTable& table);
    // The save dialog of the two image exports, after their checks; empty when refused or cancelled.
    std::string AskImagePath();
    // Brings the back buffer up to date with the scene.
    void PaintBackBuffer();
    // Writes the back buffer to path in the format of ext, reporting failures.
    void SaveBackBuffer(const std::string& path, const std::string& ext);
    // The selected city or obstacle, when it still exists.
    bool SelectedObstacle(int* obstacle) const;
    // Turns a creation mode on or off: the program's idle state and the press follow it.
    void ToggleCreationMode(bool& mode);
    // A press in a creation mode was taken; a release after a refused press creates nothing.
    bool m_bPressTaken = false;
    // An outlined stroke: white thick pen, then the thin pen in colour over it.
    void OutlinedStroke(Canvas& dc, const Point& from, const Point& to, const Rgb& colour) const;

    CTSPDoc& m_doc;
    // The back buffer; the memory context is a painter opened on it for each full redraw.
    QImage m_backBuffer;
    bool m_bShrinkPending = false;
    // Set by KeepFrameSize: the extent the frame's arranged size was kept for.
    bool m_bFrameSizeKept = false;
    Size m_keptExtent;
    // The first paint after the initial update centres the frame at its final size.
    bool m_bCentrePending = false;
};
