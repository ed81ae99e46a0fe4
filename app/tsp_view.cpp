/*
 * Draws a document's map in a scrolling workspace window and prints it. Painting runs paintEvent,
 * then OnDraw, then DrawScene. paintEvent resets the scroll ranges, queues a frame shrink and
 * centre, and shifts the painter by the scroll positions. OnDraw either copies a back buffer or
 * draws straight onto the window. DrawScene fixes the selection and then runs the Draw steps in a
 * fixed order. m_bFullRedraw is the shared flag that says the buffer's picture is out of date:
 * document updates, ShowTour and worker hand-backs set it, and only a DrawScene that succeeds
 * clears it. Printing runs the same DrawScene under a temporary g_dZoom, then adds pages for the
 * problem summary.
 */
#include "app/tsp_view.h"

#include "app/app_printer.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <memory>

#include "app/qpainter_canvas.h"
#include "app/queued_call.h"
#include "app/tsp_app.h"
#include "document/tsp_doc.h"
#include "platform/draw/map_scale.h"
#include "platform/draw/tour_colours.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"

namespace {

// kCityRed and kBlockedRed are separate names for the same colour, so either can change without
// the other.
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kCityRed{255, 0, 0};
constexpr Rgb kFadedTour{240, 240, 240};
constexpr Rgb kCursorBlue{0, 0, 255};
constexpr Rgb kRubberBandGrey{128, 128, 128};
constexpr Rgb kBlockedRed{255, 0, 0};
constexpr int kRubberBandWidth = 2;

// Shown at the top-left corner in place of the whole map while g_bBusy is set.
const char* const kBusyText = "No visualization available while process is working.";
// DrawScene selects this for all scene text and selects the previous font again at its end.
const Font kMapFont{"Arial", 80};

// Selects a pen and a brush for one drawing step and puts the previous ones back at its end.
class PenScope {
public:
    // SelectPen returns the pen it replaces; that pen is kept so the destructor can select it
    // again.
    PenScope(Canvas& dc, const Pen& pen) : m_dc(dc), m_oldPen(dc.SelectPen(pen)) {}
    PenScope(Canvas& dc, const Pen& pen, const Brush& brush)
        : m_dc(dc), m_oldPen(dc.SelectPen(pen)), m_oldBrush(dc.SelectBrush(brush)), m_hasBrush(true) {}
    // Restores in the reverse order of selection, brush then pen; the brush is restored only when
    // the three-argument constructor selected one.
    ~PenScope() {
        if (m_hasBrush) m_dc.SelectBrush(m_oldBrush);
        m_dc.SelectPen(m_oldPen);
    }
    // Not copyable, so each old pen and brush is selected back exactly once.
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;

private:
    Canvas& m_dc;
    Pen m_oldPen;
    Brush m_oldBrush;
    bool m_hasBrush = false;
};

// The midpoint of two map points by integer halves of the sums.
Point Midpoint(const Point& a, const Point& b) {
    // The sums are taken in 64 bits, so two coordinates near the int32 limit cannot overflow; the
    // division truncates toward zero, so (3,5) and (4,8) give (3,6).
    return Point{static_cast<std::int32_t>((static_cast<std::int64_t>(a.x) + b.x) / 2),
                 static_cast<std::int32_t>((static_cast<std::int64_t>(a.y) + b.y) / 2)};
}

// rfind starting at position 0 can only match at the start, so this is true exactly when s begins
// with prefix.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Widths of the pens of this paint.
struct Pens {
    // Each width is a global setting passed through scale.Scaled. A thin pen is the thick width
    // less two, never below zero, so it draws inside the thick stroke. Example before scaling:
    // tour thickness 5 and cursor size 9 give thick 5, thin 3, cursor pen min(max(3,1),5)=3 and
    // start marker 8.
    explicit Pens(const MapScale& scale) {
        const int tour = g_nTourThickness.load();
        const int obstacle = g_nObstacleThickness.load();
        const int cursor = g_nCursorSize.load();
        thickTour = scale.Scaled(tour);
        thinTour = scale.Scaled(std::max(tour - 2, 0));
        thickObstacle = scale.Scaled(obstacle);
        thinObstacle = scale.Scaled(std::max(obstacle - 2, 0));
        cursorPen = scale.Scaled(std::min(std::max(cursor / 3, 1), tour));
        startMarker = scale.Scaled(static_cast<double>(tour) + 3);
    }
    int thickTour, thinTour, thickObstacle, thinObstacle, cursorPen, startMarker;
};

}  // namespace

// Registering with the document makes it send this view its updates; the scroll range is set from
// the extent at once.
CTSPView::CTSPView(CTSPDoc& doc, QWidget* parent) : QAbstractScrollArea(parent), m_doc(doc) {
    setObjectName("CTSPView");
    // paintEvent fills the viewport white on every paint, so the viewport does not fill its own
    // background as well.
    viewport()->setAutoFillBackground(false);
    m_doc.AddView(this);
    UpdateScrollSizes();
}

CTSPView::~CTSPView() {
    // A mode ends with its view: the program is idle again.
    if (InMode()) g_bIdle = true;
    m_doc.RemoveView(this);
}

void CTSPView::OnDocumentUpdate(CTSPDoc&) {
    // The extent follows the map and the display settings: a view hidden behind others takes
    // its scroll range now, not at its next paint.
    UpdateScrollSizes();
    // Any document change makes the buffer's picture stale: the next paint draws the scene again
    // instead of copying the old image.
    m_bFullRedraw = true;
    viewport()->update();
}

void CTSPView::OnModifiedChanged(CTSPDoc&, bool) {
    // May come from a worker: the caption changes on this view's thread.
    PostToThreadOf(this, [this] { emit captionChanged(); });
}

void CTSPView::OnTitleChanged(CTSPDoc&) { emit captionChanged(); }

// Clamps index into -1..count-1, where -1 shows every tour. With 3 tours, 7 gives 2 and -5 gives
// -1; with no tours every index gives -1.
void CTSPView::ShowTour(int index) {
    const int count = static_cast<int>(m_doc.m_tours.size());
    m_nShownTour = index >= count ? count - 1 : std::max(index, -1);
    m_bFullRedraw = true;
    viewport()->update();
}

void CTSPView::PostWorkerDone(int jobId) {
    // Queued to the application rather than to this view: the view may close before the call
    // arrives, and then the view that is first by that time takes the hand-back.
    CTSPDoc* doc = &m_doc;
    // A call that arrives after alive has expired returns at once without touching doc.
    std::weak_ptr<const void> alive = m_doc.Lifetime();
    PostToThreadOf(QCoreApplication::instance(), [doc, alive, jobId] {
        if (alive.expired()) return;
        // When the document's first view is a CTSPView, it finishes the job and repaints itself.
        // Otherwise the job is finished here and all views are updated.
        if (auto* first = dynamic_cast<CTSPView*>(doc->GetTSPView())) {
            first->OnWorkerDone(jobId);
        } else {
            FinishWorkerJob(jobId);
            doc->UpdateAllViews();
        }
    });
}

// The job is finished before the views update, and repaint draws now rather than queueing, so the
// new picture appears as soon as the worker hands back.
void CTSPView::OnWorkerDone(int jobId) {
    FinishWorkerJob(jobId);
    m_doc.UpdateAllViews();
    m_bFullRedraw = true;
    viewport()->repaint();
}

// Sets the scroll range, then fits and centres the frame to the sizes that are known at this
// point.
void CTSPView::OnInitialUpdate() {
    OnDocumentUpdate(m_doc);
    UpdateScrollSizes();
    ShrinkParentFrameToFit();
    CentreParentFrame();
    // The frame's layout and the workspace take their sizes when they are first shown (the
    // start-up document's before the main window is): the first paint shrinks and centres again.
    m_bCentrePending = true;
}

// Centres the frame in the workspace viewport and clamps the position at 0 when the frame is
// larger. With an area 800 wide, a frame 600 wide goes to x=100 and one 900 wide goes to 0.
// Maximised frames, and frames outside a workspace, are left alone.
void CTSPView::CentreParentFrame() {
    QMdiSubWindow* frame = ParentFrame();
    if (frame && frame->mdiArea() && !frame->isMaximized()) {
        const QSize area = frame->mdiArea()->viewport()->size();
        frame->move(std::max(0, (area.width() - frame->width()) / 2), std::max(0, (area.height() - frame->height()) / 2));
    }
}

// ---- Map and window coordinates ----

Point CTSPView::MapToWindow(const Point& map) { return MapScale::Current().ToWindow(map); }

// Adding the scroll positions gives the logical point, matching the translation paintEvent applies
// before drawing.
Point CTSPView::WindowToMap(const QPoint& viewportPoint) const {
    const Point logical{viewportPoint.x() + horizontalScrollBar()->value(),
                        viewportPoint.y() + verticalScrollBar()->value()};
    return MapScale::Current().ToMap(logical);
}

void CTSPView::UpdateScrollSizes() {
    const Size extent = m_doc.GetViewExtent();
    // The page is what the window shows once the bars the extent needs are in place: a bar
    // shown for a larger extent must not keep a range for itself when the extent shrinks again.
    const QSize room = maximumViewportSize();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    bool across = extent.cx > room.width();
    bool down = extent.cy > room.height();
    // A horizontal bar takes height from the page, so it can make a vertical bar necessary, and
    // the other way round. Example: room 500x400, bars 16, extent 600x390. across is true, then
    // 390 > 384 makes down true, and the page is 484x384.
    if (across && !down) down = extent.cy > room.height() - barHeight;
    if (down && !across) across = extent.cx > room.width() - barWidth;
    const QSize page(std::max(0, room.width() - (down ? barWidth : 0)),
                     std::max(0, room.height() - (across ? barHeight : 0)));
    // The positions stay within the new ranges.
    horizontalScrollBar()->setRange(0, std::max(0, extent.cx - page.width()));
    verticalScrollBar()->setRange(0, std::max(0, extent.cy - page.height()));
    horizontalScrollBar()->setPageStep(page.width());
    verticalScrollBar()->setPageStep(page.height());
    // A line is a hundredth of the map.
    horizontalScrollBar()->setSingleStep(std::max(1, extent.cx / 100));
    verticalScrollBar()->setSingleStep(std::max(1, extent.cy / 100));
}

// Walks up the parent chain because the view may sit inside other widgets within its sub-window;
// returns null when no workspace window holds it.
QMdiSubWindow* CTSPView::ParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) return frame;
    return nullptr;
}

// Records the extent the user's frame size belongs to. ShrinkParentFrameToFit leaves the frame
// alone until the extent differs from it.
void CTSPView::KeepFrameSize() {
    m_bFrameSizeKept = true;
    m_keptExtent = m_doc.GetViewExtent();
}

// Only ever shrinks: on each axis the frame loses the part of the viewport beyond the map.
// Example: viewport 700x500 and extent 600x550 take 100 off the width and leave the height.
void CTSPView::ShrinkParentFrameToFit() {
    QMdiSubWindow* frame = ParentFrame();
    if (!frame || frame->isMaximized() || frame->isMinimized()) return;
    const Size extent = m_doc.GetViewExtent();
    if (m_bFrameSizeKept) {
        if (extent == m_keptExtent) return;
        m_bFrameSizeKept = false;  // a new zoom or map: the frame fits it again
    }
    const QSize page = viewport()->size();
    const int dw = std::max(0, page.width() - std::max(0, extent.cx));
    const int dh = std::max(0, page.height() - std::max(0, extent.cy));
    if (dw > 0 || dh > 0) frame->resize(frame->width() - dw, frame->height() - dh);
}

// ---- Painting ----

void CTSPView::paintEvent(QPaintEvent*) {
    UpdateScrollSizes();
    // The frame is resized after this paint, not inside it.
    if (!m_bShrinkPending) {
        // The flag allows one queued shrink at a time, however many paints arrive before it runs.
        m_bShrinkPending = true;
        // The zero-delay timer runs once control returns to the event loop. Because it is tied to
        // this view, it does not run if the view is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_bShrinkPending = false;
            ShrinkParentFrameToFit();
            // OnInitialUpdate sets m_bCentrePending, so centring happens once more after the first
            // paint, on the sizes the frame and workspace have by then.
            if (m_bCentrePending) CentreParentFrame();
            m_bCentrePending = false;
        });
    }
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    // The scene is drawn in logical coordinates; the translation brings the scrolled-to part into
    // the viewport.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    OnDraw(painter);
}

void CTSPView::OnDraw(QPainter& dc) {
    const Size extent = m_doc.GetViewExtent();
    // The buffer covers the whole extent, so it is used only when both sides are positive and
    // neither exceeds kMaxBackBufferSide. Otherwise any old buffer is dropped and the scene goes
    // straight to the window.
    const bool fits = extent.cx > 0 && extent.cy > 0 && extent.cx <= kMaxBackBufferSide &&
                      extent.cy <= kMaxBackBufferSide;
    if (!m_bDoubleBuffering || !fits) {
        m_backBuffer = QImage();
        QPainterCanvas canvas(dc);
        DrawScene(canvas);
        return;
    }
    const QSize size(extent.cx, extent.cy);
    // A new buffer is made when there is none, or when a full redraw is due and the extent's size
    // has changed. A size change without a full redraw keeps the old image.
    if (m_backBuffer.isNull() || (m_bFullRedraw && m_backBuffer.size() != size)) {
        m_backBuffer = QImage(size, QImage::Format_RGB32);
        if (m_backBuffer.isNull()) {  // out of memory: paint straight onto the window
            QPainterCanvas canvas(dc);
            DrawScene(canvas);
            return;
        }
        // Text and fonts come out as they would on the window.
        const QPaintDevice* device = dc.device();
        const int dpiX = device ? device->logicalDpiX() : 96;
        const int dpiY = device ? device->logicalDpiY() : 96;
        // Dots per inch divided by metres per inch, rounded: 96 dpi gives 3779.53 + 0.5, which
        // truncates to 3780.
        m_backBuffer.setDotsPerMeterX(static_cast<int>(dpiX / 0.0254 + 0.5));
        m_backBuffer.setDotsPerMeterY(static_cast<int>(dpiY / 0.0254 + 0.5));
        m_bFullRedraw = true;  // a new buffer holds no picture yet
    }
    // Without a full redraw the buffer's last picture is copied as it is, so scrolling and
    // repeated paints draw nothing new.
    if (m_bFullRedraw) {
        m_backBuffer.fill(Qt::white);
        QPainter memDC(&m_backBuffer);
        QPainterCanvas canvas(memDC);
        DrawScene(canvas);
    }
    dc.drawImage(0, 0, m_backBuffer);
}

// Turning buffering off frees the buffer. Turning it back on leaves the buffer null, so the next
// OnDraw builds a new one.
void CTSPView::SetDoubleBuffering(bool on) {
    m_bDoubleBuffering = on;
    if (!on) m_backBuffer = QImage();
}

// Clears a selection whose index no longer fits the cities or obstacles. If the whole list is
// empty, m_lastPoint.x is also set to -1, which DrawCursorMark treats as no mark. Example: city 4
// selected with 3 cities left clears the selection and keeps the mark.
void CTSPView::RepairSelection() {
    const auto cities = static_cast<std::int64_t>(m_doc.m_cities.size());
    const auto obstacles = static_cast<std::int64_t>(m_doc.m_obstacles.size());
    if (!m_bObstacleSelected && m_nSelected >= 0) {
        if (cities == 0) {
            m_nSelected = -1;
            m_doc.m_lastPoint.x = -1;
        } else if (m_nSelected >= cities) {
            m_nSelected = -1;  // its city was replaced
        }
    } else if (m_bObstacleSelected && m_nSelected >= 0) {
        if (obstacles == 0) {
            m_nSelected = -1;
            m_doc.m_lastPoint.x = -1;
            m_bObstacleSelected = false;
        } else if (m_nSelected >= obstacles) {
            m_nSelected = -1;
            m_bObstacleSelected = false;
        }
    }
}

// The steps run in a fixed order, so later layers cover earlier ones: pyramid, cities, obstacles,
// then tours or the drawing in progress, the cursor mark, labels and the rubber band. Any step can
// stop the rest by returning false; m_bFullRedraw stays set then, so the next paint draws the
// scene in full.
bool CTSPView::DrawScene(Canvas& dc) {
    RepairSelection();
    if (g_bBusy.load()) {
        dc.Text(Point{1, 1}, kBusyText);
        return false;
    }
    // During a session nothing is drawn until the problem is ready; no font has been selected yet,
    // so there is nothing to restore.
    if (g_bSessionActive.load() && !m_doc.m_bProblemReady) return false;

    const Font oldFont = dc.SelectFont(kMapFont);
    dc.SetTransparentText(true);

    bool ok = DrawPyramidLayer(dc) && DrawCities(dc) && DrawObstacles(dc);
    // While idle, the finished tours and the graph show. Otherwise only what the current action is
    // building shows: the tour being drawn, the tree being drawn, or the tours while cities are
    // dragged.
    if (ok && g_bIdle.load()) {
        if (m_bShowTours) ok = DrawTours(dc);
        if (ok && m_bShowGraphs) ok = DrawGraph(dc);
    } else if (ok) {
        const auto& tours = m_doc.m_tours;
        if (m_doc.m_bDrawingTour && !tours.empty() && !tours.back().points.empty()) {
            ok = DrawVisitedCities(dc) && DrawDrawnTour(dc);
            // The direction the participant must keep, until the first city is left.
            if (ok && g_bSessionActive.load() && m_doc.m_bRetest && tours.front().GetPointCount() == 1)
                dc.Text(Point{0, 0}, m_doc.m_bClockwise ? "Clockwise" : "Counter Clockwise");
        } else if (m_doc.m_bDrawingTree) {
            ok = DrawTreeCities(dc) && DrawTreeEdges(dc);
        } else if (m_bDragCities && m_bOptimalWhileDragging) {
            ok = DrawTours(dc);
        }
    }
    ok = ok && DrawCursorMark(dc);
    if (ok && m_bShowLabels) ok = DrawLabels(dc);
    ok = ok && DrawRubberBand(dc);

    dc.SelectFont(oldFont);
    if (!ok) return false;
    m_bFullRedraw = false;
    return true;
}

bool CTSPView::DrawPyramidLayer(Canvas& dc) {
    // A worker that leaves the map visible may be building or solving this pyramid: it is drawn
    // again once the job has handed back.
    if (CurrentWorkerJob() != 0) return true;
    // A layer of 0 or less draws no pyramid layer.
    if (m_doc.m_pCurrentPyramid && m_nLayer > 0) m_doc.m_pCurrentPyramid->Draw(dc, static_cast<unsigned>(m_nLayer));
    return true;
}

bool CTSPView::DrawCities(Canvas& dc) {
    const MapScale scale = MapScale::Current();
    // The boxes are collected first, so all the discs reach the canvas in a single Ellipses call.
    PenScope pens(dc, Pen{kWhite, 0}, Brush{kCityRed, false});
    std::vector<Rect> boxes;
    boxes.reserve(m_doc.m_cities.size());
    for (const City& city : m_doc.m_cities) boxes.push_back(scale.DiscBox(Point{city.x, city.y}));
    dc.Ellipses(boxes);
    return true;
}

bool CTSPView::DrawObstacles(Canvas& dc) {
    const MapScale scale = MapScale::Current();
    const Pens pens(scale);
    // Each obstacle is a thick white line with a thin black line over it, giving the black core a
    // white border. keep selects the earlier pen again at the end.
    PenScope keep(dc, Pen{kWhite, pens.thickObstacle});
    for (const Obstacle& o : m_doc.m_obstacles) {
        const Point start = scale.ToWindow(Point{o.x1, o.y1});
        const Point end = scale.ToWindow(Point{o.x2, o.y2});
        dc.SelectPen(Pen{kWhite, pens.thickObstacle});
        dc.Line(start, end);
        dc.SelectPen(Pen{kBlack, pens.thinObstacle});
        dc.Line(end, start);
    }
    return true;
}

// Draws the segment twice: a thick white stroke, then the thin coloured stroke on top, leaving a
// white edge on both sides. The pen stays selected, so callers hold a PenScope to restore their
// own.
void CTSPView::OutlinedStroke(Canvas& dc, const Point& from, const Point& to, const Rgb& colour) const {
    const Pens pens(MapScale::Current());
    dc.SelectPen(Pen{kWhite, pens.thickTour});
    dc.Line(from, to);
    dc.SelectPen(Pen{colour, pens.thinTour});
    dc.Line(from, to);
}

bool CTSPView::DrawTours(Canvas& dc) {
    const auto& tours = m_doc.m_tours;
    const int count = static_cast<int>(tours.size());
    // Clamped again because tours may have been removed since ShowTour.
    if (m_nShownTour >= count) m_nShownTour = count - 1;

    const MapScale scale = MapScale::Current();
    const Pens pens(scale);
    PenScope keep(dc, Pen{kBlack, 0});

    if (m_nShownTour >= 0 && m_bShowLabels) {
        const Tour& shown = tours[static_cast<std::size_t>(m_nShownTour)];
        if (shown.points.size() >= 2) {
            // A thick black line from the first point to halfway towards the second shows where
            // the shown tour starts and which way it runs; the tour's own strokes are drawn after
            // it.
            dc.SelectPen(Pen{kBlack, pens.startMarker});
            dc.Line(scale.ToWindow(shown.points[0]), scale.ToWindow(Midpoint(shown.points[0], shown.points[1])));
        }
    }

    // With m_bCurrentLayerToursOnly, pyramid tours for other layers are skipped: a layer of 0 or
    // less keeps "Pyramid Tour", and layer 3 keeps "Layer 3".
    const std::string layerName = m_nLayer < 1 ? std::string("Pyramid Tour") : StrPrintf("Layer %d", m_nLayer);
    for (int i = 0; i < count; ++i) {
        const Tour& tour = tours[static_cast<std::size_t>(i)];
        if (tour.points.empty()) continue;
        if (m_nShownTour >= 0 && m_nShownTour != i) continue;
        if (m_bCurrentLayerToursOnly && (StartsWith(tour.name, "Pyramid Tour") || StartsWith(tour.name, "Layer ")) &&
            tour.name != layerName)
            continue;

        const std::size_t n = tour.points.size();
        // Pixel pyramid tours are open polylines from point to point, with no closing side.
        if (g_bPixelPyramid.load()) {
            const Rgb colour = TourColourOf(i);
            for (std::size_t k = 0; k + 1 < n; ++k)
                OutlinedStroke(dc, scale.ToWindow(tour.points[k]), scale.ToWindow(tour.points[k + 1]), colour);
            continue;
        }
        // Through the midpoints of the sides, so each point's stretch shows in its own colour and
        // the closing side is drawn too.
        const bool steps = m_bCurrentLayerToursOnly && StartsWith(tour.name, "Step");
        // Each point's stretch, outline then colour, in order: a later stretch's outline covers
        // the end of the one before, which marks the joints and the crossings.
        const Pen outline{kBlack, pens.thickTour};
        std::vector<Point> path(3);
        // Starts at the midpoint of the closing side. For points A, B and C the stretches are
        // mid(CA)-A-mid(AB), mid(AB)-B-mid(BC) and mid(BC)-C-mid(CA), which together close the
        // loop.
        Point before = scale.ToWindow(Midpoint(tour.points[n - 1], tour.points[0]));
        for (std::size_t k = 0; k < n; ++k) {
            const Point after = scale.ToWindow(Midpoint(tour.points[k], tour.points[(k + 1) % n]));
            path[0] = before;
            path[1] = scale.ToWindow(tour.points[k]);
            path[2] = after;
            before = after;
            // Step tours colour each stretch by its point's id; points past the end of ids use the
            // tour's colour.
            const Rgb colour = steps && k < tour.ids.size() ? StepColourOf(tour.ids[k]) : TourColourOf(i);
            dc.SelectPen(outline);
            dc.Polyline(path);
            dc.SelectPen(Pen{colour, pens.thinTour});
            dc.Polyline(path);
        }
    }
    return true;
}

bool CTSPView::DrawGraph(Canvas& dc) {
    const Graph& graph = m_doc.m_graph;
    const MapScale scale = MapScale::Current();
    PenScope keep(dc, Pen{kBlack, 0});
    const auto vertexCount = static_cast<std::size_t>(graph.GetVertexCount());
    auto vertexAt = [&](std::int32_t v) {
        const GVertex& g = graph.vertices[static_cast<std::size_t>(v)];
        return scale.ToWindow(Point{g.x, g.y});
    };
    for (std::size_t e = 0; e < graph.edges.size(); ++e) {
        const GEdge& edge = graph.edges[e];
        // Edges whose vertex indices fall outside the vertex list are skipped rather than read out
        // of range.
        if (edge.vertex1 < 0 || edge.vertex2 < 0 || static_cast<std::size_t>(edge.vertex1) >= vertexCount ||
            static_cast<std::size_t>(edge.vertex2) >= vertexCount)
            continue;
        const Point a = vertexAt(edge.vertex1);
        const Point b = vertexAt(edge.vertex2);
        OutlinedStroke(dc, a, b, g_tourColours[1]);
        // An edge without an attribute of its own has no label.
        if (e < graph.edgeAttributes.size() && graph.edgeAttributes[e].showLabel)
            dc.Text(Midpoint(a, b), graph.edgeAttributes[e].label);
    }
    if (vertexCount > 0 && !graph.vertexAttributes.empty()) {
        // Only vertices that have an attribute can carry a label.
        const std::size_t labelled = std::min(vertexCount, graph.vertexAttributes.size());
        for (std::size_t v = 0; v < labelled; ++v) {
            if (!graph.vertexAttributes[v].showLabel) continue;
            const GVertex& g = graph.vertices[v];
            dc.Text(Point{scale.Scaled(g.x), scale.Scaled(g.y)}, graph.vertexAttributes[v].label);
        }
    }
    // The spanning tree is drawn over the graph only once it is complete.
    if (m_doc.m_spanningTree.complete) {
        for (const SpanningTree::EdgePoints& e : m_doc.m_spanningTree.edges)
            OutlinedStroke(dc, scale.ToWindow(Point{e.x1, e.y1}), scale.ToWindow(Point{e.x2, e.y2}), g_tourColours[2]);
    }
    return true;
}

bool CTSPView::DrawVisitedCities(Canvas& dc) {
    const auto& tours = m_doc.m_tours;
    if (tours.empty()) return true;
    const std::size_t last = tours.size() - 1;
    const Tour& tour = tours[last];
    const MapScale scale = MapScale::Current();
    const Rgb colour = TourColourOf(static_cast<std::int64_t>(last));
    PenScope keep(dc, Pen{colour, Pens(scale).thinTour}, Brush{colour, false});
    // Visited cities are marked only on layer 0; the PenScope above still restores the pens on
    // this return.
    if (m_nLayer != 0) return true;
    // The first point stays open until the tour comes back to it.
    for (std::size_t k = 1; k < tour.points.size() && k < tour.ids.size(); ++k)
        if (tour.ids[k] >= 0) dc.Ellipse(scale.DiscBox(tour.points[k]));
    return true;
}

bool CTSPView::DrawDrawnTour(Canvas& dc) {
    const auto& tours = m_doc.m_tours;
    if (tours.empty()) return true;
    const std::size_t last = tours.size() - 1;
    const Tour& tour = tours[last];
    const MapScale scale = MapScale::Current();
    // The tour being drawn is an open line, its last point not joined to the first; with
    // g_bFadeTours set it uses kFadedTour instead of its own colour.
    const Rgb colour = g_bFadeTours.load() ? kFadedTour : TourColourOf(static_cast<std::int64_t>(last));
    PenScope keep(dc, Pen{kBlack, 0});
    for (std::size_t k = 0; k + 1 < tour.points.size(); ++k)
        OutlinedStroke(dc, scale.ToWindow(tour.points[k]), scale.ToWindow(tour.points[k + 1]), colour);
    return true;
}

bool CTSPView::DrawTreeCities(Canvas& dc) {
    const MapScale scale = MapScale::Current();
    const Rgb colour = g_tourColours[0];
    PenScope keep(dc, Pen{colour, Pens(scale).thinTour}, Brush{colour, false});
    const auto& cities = m_doc.m_cities;
    // A city gets a disc when some pair joining two different cities names it. Out-of-range
    // indices, and a city paired with itself, mark nothing.
    std::vector<bool> joined(cities.size(), false);
    for (const SpanningTree::CityPair& pair : m_doc.m_spanningTree.cityPairs) {
        for (std::int32_t c : {pair.city1, pair.city2})
            if (c >= 0 && static_cast<std::size_t>(c) < cities.size() && pair.city1 != pair.city2)
                joined[static_cast<std::size_t>(c)] = true;
    }
    for (std::size_t i = 0; i < cities.size(); ++i)
        if (joined[i]) dc.Ellipse(scale.DiscBox(Point{cities[i].x, cities[i].y}));
    return true;
}

bool CTSPView::DrawTreeEdges(Canvas& dc) {
    const MapScale scale = MapScale::Current();
    PenScope keep(dc, Pen{kBlack, 0});
    for (const SpanningTree::EdgePoints& e : m_doc.m_spanningTree.edges)
        OutlinedStroke(dc, scale.ToWindow(Point{e.x1, e.y1}), scale.ToWindow(Point{e.x2, e.y2}), g_tourColours[1]);
    return true;
}

bool CTSPView::DrawCursorMark(Canvas& dc) {
    const Point at = m_doc.m_lastPoint;
    // A negative x means there is no mark to draw.
    if (at.x < 0) return true;
    const MapScale scale = MapScale::Current();
    const std::int32_t c = g_nCursorSize.load();
    auto window = [&](std::int64_t x, std::int64_t y) {
        return Point{scale.Scaled(static_cast<double>(x) + scale.s), scale.Scaled(static_cast<double>(y) + scale.s)};
    };
    PenScope keep(dc, Pen{kCursorBlue, Pens(scale).cursorPen});
    // The cross reaches c map units either side of the point; the 64-bit sums keep at.x ± c from
    // overflowing. With cursor size 5 at x=100, the arm runs from 95 to 105 before the s shift and
    // scaling.
    dc.Line(window(static_cast<std::int64_t>(at.x) - c, at.y), window(static_cast<std::int64_t>(at.x) + c, at.y));
    dc.Line(window(at.x, static_cast<std::int64_t>(at.y) - c), window(at.x, static_cast<std::int64_t>(at.y) + c));
    return true;
}

bool CTSPView::DrawLabels(Canvas& dc) {
    const MapScale scale = MapScale::Current();
    const Size extent = m_doc.GetViewExtent();
    const auto& tours = m_doc.m_tours;
    if (m_nShownTour >= 0) {
        // The line along the map's bottom edge is drawn even when the index no longer names a
        // tour.
        dc.Line(Point{extent.cx, extent.cy}, Point{0, extent.cy});
        if (m_nShownTour < static_cast<int>(tours.size())) {
            const Tour& tour = tours[static_cast<std::size_t>(m_nShownTour)];
            std::string text = StrPrintf(
                "Tour: %s\nNumber of cities: %d\nTotal number of vertices (including boundry endpoints): %d\n"
                "Euclidian length: %.1f\n",
                tour.name.c_str(), tour.GetCityCount() - 1, tour.GetPointCount() - 1, tour.length);
            text += tour.GetLog();
            // Below the map: outside the back buffer, so seen without double buffering and on paper.
            const std::int64_t top = static_cast<std::int64_t>(extent.cy) + 2;
            const Rect below{0, TruncToInt32(static_cast<double>(top)), extent.cx,
                             TruncToInt32(2.0 * extent.cy + 2)};
            dc.TextInRect(below, text);
        }
    }
    // Index labels appear only on layer 0: cities by number, and each obstacle's two ends by its
    // number with the suffix s or e.
    if (m_nLayer == 0) {
        for (std::size_t i = 0; i < m_doc.m_cities.size(); ++i) {
            const City& c = m_doc.m_cities[i];
            dc.Text(scale.ToWindow(Point{c.x, c.y}), StrPrintf("%d", static_cast<int>(i)));
        }
        for (std::size_t j = 0; j < m_doc.m_obstacles.size(); ++j) {
            const Obstacle& o = m_doc.m_obstacles[j];
            dc.Text(scale.ToWindow(Point{o.x1, o.y1}), StrPrintf("%ds", static_cast<int>(j)));
            dc.Text(scale.ToWindow(Point{o.x2, o.y2}), StrPrintf("%de", static_cast<int>(j)));
        }
    }
    return true;
}

bool CTSPView::DrawRubberBand(Canvas& dc) {
    // Drawn only during the rubber-band pass.
    if (!m_bRubberBandPass) return true;
    const MapScale scale = MapScale::Current();
    if (m_bTraceLine) {
        for (const Point& p : m_tracePoints) dc.SetPixel(scale.ToWindow(p), kRubberBandGrey);
    } else if (m_bAddObstacle) {
        // The pending obstacle line turns kBlockedRed when SegmentAvoidsObstacles rejects it.
        const Rgb colour = m_doc.SegmentAvoidsObstacles(m_pressPoint, m_currentPoint) ? kRubberBandGrey : kBlockedRed;
        PenScope keep(dc, Pen{colour, kRubberBandWidth});
        dc.Line(scale.ToWindow(m_pressPoint), scale.ToWindow(m_currentPoint));
    } else if (m_bAddCluster) {
        const Point a = scale.ToWindow(m_pressPoint);
        const Point b = scale.ToWindow(m_currentPoint);
        PenScope keep(dc, Pen{kRubberBandGrey, kRubberBandWidth}, Brush{kWhite, true});
        // The corners are ordered, so the box is well formed whichever way the mouse moved.
        dc.Ellipse(Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
    }
    return true;
}

// ---- Printing ----

int CTSPView::PrintPageHeader(QPainterCanvas& dc, const QRect& page, int dpiX, int dpiY, const std::string& text) {
    // Works in page pixels with half-inch margins. The line marks the bottom of the map's square,
    // and the text starts 2 pixels below it. At 600 dpi and width 4800, the margins are 300 and
    // the line lies at y=4800.
    const int right = page.right() + 1;
    const int bottom = page.bottom() + 1;
    // The map takes the square of the page's width; the summary starts below it.
    const int next = dc.TextLinesInRect(Rect{dpiX / 2, right + 2, right - dpiX / 2, bottom - dpiY / 2}, text, 0);
    dc.Line(Point{dpiX / 2, right}, Point{right - dpiX / 2, right});
    return next;
}

// Later pages carry the rest of the summary from line first, within half-inch margins on every
// side; the result feeds PrintDocument's page loop.
int CTSPView::PrintSummaryPage(QPainter& dc, const QRect& page, int dpiX, int dpiY, const std::string& text,
                               int first) {
    QPainterCanvas canvas(dc);
    const int right = page.right() + 1;
    const int bottom = page.bottom() + 1;
    return canvas.TextLinesInRect(Rect{dpiX / 2, dpiY / 2, right - dpiX / 2, bottom - dpiY / 2}, text, first);
}

int CTSPView::OnPrint(QPainter& dc, const QRect& page, int dpiX, int dpiY) {
    QPainterCanvas canvas(dc);
    std::string header;
    m_doc.FormatProblemSummary(header, m_nShownTour);
    const int next = PrintPageHeader(canvas, page, dpiX, dpiY, header);

    const Size extent = m_doc.GetViewExtent();
    const int larger = std::max(extent.cx, extent.cy);
    if (larger <= 0) return next;  // nothing of the map to scale onto the page
    const double saved = g_dZoom.load();
    // Sets g_dZoom back to its old value however OnPrint returns.
    struct ZoomRestore {
        double zoom;
        ~ZoomRestore() { g_dZoom = zoom; }
    } restore{saved};
    // Fits the larger side of the map into 10 inches of height or 7.5 inches of width, whichever
    // is smaller, as a percentage. At 600 dpi both ways with a larger side of 1000:
    // min(6000,4500)/1000*100 = 450.
    g_dZoom = std::min(10.0 * dpiY, 7.5 * dpiX) / larger * 100;
    // Straight onto the page: the screen's back buffer keeps the screen's picture, and a buffer
    // of the page's size would be huge at printer resolutions.
    const bool fullRedraw = m_bFullRedraw;
    DrawScene(canvas);
    // DrawScene clears m_bFullRedraw when it succeeds; restoring it stops the page from swallowing
    // a screen redraw that is still due.
    m_bFullRedraw = fullRedraw;
    return next;
}

// Page one holds the map and the start of the summary. A further page is added while OnPrint, or
// the last summary page, returns a line that is not negative. If newPage fails, the painter is
// ended and false is returned.
bool CTSPView::PrintDocument(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Device pixels: the zoom is made for the device's resolution, so the painter is not scaled.
    const QRect page(0, 0, printer.width(), printer.height());
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    int next = OnPrint(painter, page, dpiX, dpiY);
    if (next >= 0) {
        std::string header;
        m_doc.FormatProblemSummary(header, m_nShownTour);
        while (next >= 0) {
            if (!printer.newPage()) {
                painter.end();
                return false;
            }
            const int after = PrintSummaryPage(painter, page, dpiX, dpiY, header, next);
            if (after == next) break;  // a page that holds no line would never end
            next = after;
        }
    }
    return painter.end();
}

bool CTSPView::PrintToFile(const QString& path) {
    // Writes a high-resolution PDF to path, titled with the document's title.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(QString::fromStdString(m_doc.GetTitle()));
    return PrintDocument(printer);
}

void CTSPView::OnFilePrint() {
    QPrinter& printer = AppPrinter();
    printer.setDocName(QString::fromStdString(m_doc.GetTitle()));
    QPrintDialog dialog(&printer, this);
    // The print dialog offers page 1 as both its lowest and its highest page.
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintDocument(printer);
}

void CTSPView::OnFilePrintPreview() {
    QPrinter& printer = AppPrinter();
    printer.setDocName(QString::fromStdString(m_doc.GetTitle()));
    QPrintPreviewDialog preview(&printer, this);
    // The preview calls PrintDocument each time it needs its pages drawn.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintDocument(*p); });
    preview.exec();
}

void CTSPView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes the page step and the scroll ranges.
    UpdateScrollSizes();
}

// Scrolling repaints the whole viewport; paintEvent translates by the new positions, so the deltas
// are not needed.
void CTSPView::scrollContentsBy(int, int) { viewport()->update(); }
