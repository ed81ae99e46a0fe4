// The map view's commands: display options and layers, which tours are shown, information on
// and removal of the selection, text charts, the furthest-neighbour tour, and the exports and
// import of the view.

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "app/image_export.h"
#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

// Pairs of a description and its patterns, each part separated by '|' and the list closed by '||',
// for the save dialog of both image exports.
constexpr const char* kImageFilter =
    "GIF Files (*.gif)|*.gif|Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png|TIFF "
    "(*.tif;*.tiff)|*.tif;*.tiff||";

// Reads the program-wide idle flag; the menu predicates below use it to disable commands while the
// program is busy.
bool Idle() { return g_bIdle.load(); }

// The display settings are the program's: every view of every document redraws in full, at the
// new scroll size.
void RedrawEveryView() {
    // Walks every widget in the application and keeps the map views, so views of other documents
    // pick up the new program-wide display settings too.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* view = qobject_cast<CTSPView*>(w)) view->OnDocumentUpdate(view->GetDocument());
}

std::string LowerExtension(const std::string& path) {
    // Example: "maps/Run.PNG" gives ".PNG", then "PNG" once the dot is dropped, then "png". A path
    // without an extension gives an empty string. Only ASCII capitals are lowered.
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

const char* ContentName(std::int32_t kind) {
    // Kinds 0 to 6 map to four-character labels for the chart's Content column; any other kind
    // gives an empty string.
    switch (kind) {
        case 0: return "None";
        case 1: return "City";
        case 2: return "Obst";
        case 3: return "HCty";
        case 4: return "HObs";
        case 5: return "Both";
        case 6: return "N/A ";
        default: return "";
    }
}

}  // namespace

void CTSPView::Refresh() {
    // All views of this document are updated first; this view is then marked for a full redraw so
    // the back buffer is rebuilt, and repaint() paints at once instead of queueing.
    m_doc.UpdateAllViews();
    m_bFullRedraw = true;
    viewport()->repaint();
}

bool CTSPView::SelectedObstacle(int* obstacle) const {
    // The index is checked against the current obstacle list, so a selection left behind by a
    // removal or reload counts as none.
    if (!m_bObstacleSelected || m_nSelected < 0 || m_nSelected >= static_cast<std::int64_t>(m_doc.m_obstacles.size()))
        return false;
    *obstacle = m_nSelected;
    return true;
}

// ---- Display ----

void CTSPView::OnDisplayOptions() {
    GenericDlgData dlg;
    dlg.title = "Display Options";
    dlg.labels = {"City size (radius)", "Tour thickness", "Cursor Size", "Zoom", "", "Click on Cancel to restore defaults"};
    dlg.values = {StrPrintf("%d", g_nCitySize.load()), StrPrintf("%d", g_nTourThickness.load()),
                  StrPrintf("%d", g_nCursorSize.load()), StrPrintf("%.1lf", g_dZoom.load()), "", ""};
    // Each pass shows the same dlg again, so a rejected entry can be corrected without starting
    // over.
    for (;;) {
        // Cancel doubles as the restore-defaults request. Answering No leaves every setting
        // unchanged.
        if (!Ui().ShowGenericDialog(dlg)) {
            if (Ui().ShowMessage("Restore defaults?", MB_YESNO | MB_ICONQUESTION) == IDNO) return;
            g_dZoom = kDefaultZoom;
            g_nCitySize = kDefaultCitySize;
            g_nTourThickness = kDefaultTourThickness;
            g_nCursorSize = kDefaultCursorSize;
            RedrawEveryView();
            Refresh();
            return;
        }
        // All four fields must parse and pass their bounds, or none of the settings is changed.
        int city = 0, tour = 0, cursor = 0;
        double zoom = 0.0;
        // Sizes and zooms past these bounds would put the map outside the window coordinates.
        if (ScanInt(dlg.values[0], &city) && ScanInt(dlg.values[1], &tour) && ScanInt(dlg.values[2], &cursor) &&
            ScanDouble(dlg.values[3], &zoom) && DisplaySizeAllowed(city) && DisplaySizeAllowed(tour) &&
            DisplaySizeAllowed(cursor) && ZoomAllowed(zoom)) {
            // These settings belong to the program, not to this view, so every view is redrawn
            // before this one is repainted.
            g_nCitySize = city;
            g_nTourThickness = tour;
            g_nCursorSize = cursor;
            g_dZoom = zoom;
            RedrawEveryView();
            Refresh();
            return;
        }
        // After the message the loop shows the dialog again; only OK with valid values or Cancel
        // leaves it.
        Ui().ShowMessage("Bad input!", MB_OK);
    }
}

void CTSPView::OnDisplayLayer() {
    // Each pass builds a fresh dialog seeded with the current layer. Text that does not parse, or
    // a negative number, asks again. Cancel leaves the layer as it was.
    for (;;) {
        GenericDlgData dlg;
        dlg.title = "Display Layer";
        dlg.labels[0] = "Layer";
        dlg.values[0] = StrPrintf("%d", m_nLayer);
        if (!Ui().ShowGenericDialog(dlg)) return;
        int layer = 0;
        if (ScanInt(dlg.values[0], &layer) && layer >= 0) {
            m_nLayer = layer;
            Refresh();
            return;
        }
    }
}

void CTSPView::OnHigherLayer() {
    if (m_nLayer == INT32_MAX) return;  // the top of the int range: no higher layer to number
    ++m_nLayer;
    Refresh();
}

void CTSPView::OnLowerLayer() {
    // Layer 0 means no pyramid layer is shown, so there is nothing below it.
    if (m_nLayer <= 0) return;
    --m_nLayer;
    Refresh();
}

void CTSPView::OnToggleTours() {
    m_bShowTours = !m_bShowTours;
    Refresh();
}

void CTSPView::OnToggleGraphs() {
    m_bShowGraphs = !m_bShowGraphs;
    Refresh();
}

void CTSPView::OnToggleLabels() {
    m_bShowLabels = !m_bShowLabels;
    Refresh();
}

void CTSPView::OnToggleCurrentLayerTours() {
    m_bCurrentLayerToursOnly = !m_bCurrentLayerToursOnly;
    Refresh();
}

void CTSPView::OnToggleDoubleBuffering() {
    // Turning it on only sets the flag and updates the views; the next paint makes the new back
    // buffer. Turning it off goes through SetDoubleBuffering, which drops the buffer at once.
    if (!m_bDoubleBuffering) {
        m_bDoubleBuffering = true;
        m_doc.UpdateAllViews();
    } else {
        SetDoubleBuffering(false);
    }
}

// ---- Tours ----

void CTSPView::OnNextTour() {
    const int n = static_cast<int>(m_doc.m_tours.size());
    // The command is ignored while busy or when there are no tours. Example with 3 tours: from all
    // shown (-1) it goes to 0, and from 2 it wraps to 0.
    if (!g_bIdle.load() || n == 0) return;
    m_nShownTour = m_nShownTour < 0 ? 0 : (m_nShownTour + 1) % n;
    const Tour& t = m_doc.m_tours[static_cast<std::size_t>(m_nShownTour)];
    Ui().SetStatusText(StrPrintf("%f : %s", t.length, t.name.c_str()));
    Refresh();
}

void CTSPView::OnPreviousTour() {
    const int n = static_cast<int>(m_doc.m_tours.size());
    if (!g_bIdle.load() || n == 0) return;
    // Example with 3 tours: from all shown (-1) it goes to 2, and from 0 it goes to (0 + 3 - 1) %
    // 3 = 2. Adding n before the modulo keeps the result from going negative.
    m_nShownTour = m_nShownTour < 0 ? n - 1 : (m_nShownTour + n - 1) % n;
    const Tour& t = m_doc.m_tours[static_cast<std::size_t>(m_nShownTour)];
    Ui().SetStatusText(StrPrintf("%f : %s", t.length, t.name.c_str()));
    Refresh();
}

void CTSPView::OnOneTourOnly() {
    // Works as a toggle. With all tours shown it asks which single tour to show; with one tour
    // shown it goes back to all (-1).
    m_nShownTour = m_nShownTour < 0 ? m_doc.SelectTour("Select tour to display") : -1;
    Refresh();
}

void CTSPView::OnTourInfo() {
    int index = m_nShownTour;
    if (index < 0) {
        index = m_doc.SelectTour("Select tour to display:");
        if (index < 0) return;
    }
    // The index may be a shown tour kept from before the tour list changed, so it is checked
    // against the current count.
    if (index >= static_cast<int>(m_doc.m_tours.size())) return;
    Tour& t = m_doc.m_tours[static_cast<std::size_t>(index)];
    // The length is recomputed before display so the message reflects the tour's current points.
    t.ComputeLength();
    Ui().ShowMessage(StrPrintf("Tour: %s\nNumber of cities: %d\nTotal number of vertices (including boundry "
                               "endpoints): %d\nEuclidian length: %.1f\tOrientation: %s\n",
                               t.name.c_str(), t.GetCityCount() - 1, t.GetPointCount() - 1, t.length,
                               PolygonIsClockwise(t) ? "Clockwise" : "Counter Clockwise") +
                         t.GetLog(),
                     MB_OK | MB_ICONINFORMATION);
}

// ---- The selection ----

void CTSPView::OnCityInfo() {
    int i = -1;
    if (!SelectedCity(&i)) return;
    const City& c = m_doc.m_cities[static_cast<std::size_t>(i)];
    Ui().ShowMessage(StrPrintf("City information:\nIndex number: %d\nX, Y: %d, %d\n", i, c.x, c.y),
                     MB_OK | MB_ICONINFORMATION);
}

void CTSPView::OnObstacleInfo() {
    int i = -1;
    if (!SelectedObstacle(&i)) return;
    const Obstacle& o = m_doc.m_obstacles[static_cast<std::size_t>(i)];
    // The coordinates are widened before subtracting, so the difference of two far-apart 32-bit
    // coordinates does not wrap.
    const std::int64_t dx = static_cast<std::int64_t>(o.x1) - o.x2;
    const std::int64_t dy = static_cast<std::int64_t>(o.y1) - o.y2;
    Ui().ShowMessage(StrPrintf("Obstacle information:\nIndex number: %d\nStart X\tY\tEnd X\tY\tLength\n%d\t%d\t%d\t%d\t%.1f",
                               i, o.x1, o.y1, o.x2, o.y2, std::sqrt(static_cast<double>(dx * dx + dy * dy))),
                     MB_OK | MB_ICONINFORMATION);
}

void CTSPView::OnRemoveSelectedCity() {
    int i = -1;
    if (!SelectedCity(&i)) return;
    const City& c = m_doc.m_cities[static_cast<std::size_t>(i)];
    if (Ui().ShowMessage(StrPrintf("City Index number: %d\nX, Y: %d, %d\n\nReally remove this city?", i, c.x, c.y),
                         MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    // The reference c is not used after this point, so the removal does not leave it read.
    m_doc.RemoveCity(i);
    // The document's last point gets the same -1 x that the view uses for "no point".
    m_doc.m_lastPoint.x = -1;
    // The selection is cleared so it no longer names the removed index.
    m_nSelected = -1;
    Refresh();
}

void CTSPView::OnRemoveSelectedObstacle() {
    int i = -1;
    if (!SelectedObstacle(&i)) return;
    const Obstacle& o = m_doc.m_obstacles[static_cast<std::size_t>(i)];
    if (Ui().ShowMessage(StrPrintf("Obstacle Index number: %d\nX1, Y1: %d, %d\tX2, Y2: %d, %d\n\nReally remove this "
                                   "obstacle?",
                                   i, o.x1, o.y1, o.x2, o.y2),
                         MB_YESNO | MB_ICONQUESTION) == IDNO)
        return;
    m_doc.RemoveObstacle(i);
    m_doc.m_lastPoint.x = -1;
    m_nSelected = -1;
    // The obstacle flag is cleared as well, so the next selection starts as a city.
    m_bObstacleSelected = false;
    Refresh();
}

// ---- Charts ----

void CTSPView::OnChartOfCities() { Ui().ShowMessage(m_doc.FormatCityInfo(), MB_OK | MB_ICONINFORMATION); }

void CTSPView::OnChartOfObstacles() { Ui().ShowMessage(m_doc.FormatObstacleInfo(), MB_OK | MB_ICONINFORMATION); }

void CTSPView::OnChartOfClusters() {
    // The two pyramids number their layers differently. The pixel pyramid uses m_nLayer as the
    // index; the quad pyramid uses m_nLayer - 1. Example: m_nLayer 1 is pixel layer 1 but quad
    // layer 0.
    const bool pixel = g_bPixelPyramid.load();
    const std::vector<Layer>& layers = pixel ? m_doc.m_pixelPyramid.m_layers : m_doc.m_quadPyramid.m_layers;
    const std::int64_t l = pixel ? m_nLayer : static_cast<std::int64_t>(m_nLayer) - 1;
    if (l < 0 || l >= static_cast<std::int64_t>(layers.size())) return;  // a layer this pyramid lacks
    const std::vector<Cluster>& clusters = layers[static_cast<std::size_t>(l)].m_clusters;
    const std::string header = StrPrintf("Cluster Information for layer %d (%d total):\n#\tX\tY\tColor\tParent\tContent\n",
                                         static_cast<int>(l), static_cast<int>(clusters.size()));
    std::string text = header;
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        const Cluster& c = clusters[k];
        text += StrPrintf("%d\t%d\t%d\t%u\t%d\t%s\n\tContents: ", static_cast<int>(k), c.m_x, c.m_y,
                          static_cast<unsigned>(c.m_colour), c.m_parent, ContentName(c.m_kind));
        // A cluster with more than ten members shows "Many" instead of its list, which keeps each
        // box short.
        if (c.m_members.size() > 10)
            text += "Many";
        else
            for (std::int32_t m : c.m_members) text += StrPrintf("%d ", m);
        text += "\n\tCities:     ";
        for (std::int32_t v : c.m_cities) text += StrPrintf("%d\t", v);
        text += "\n\tLinks:     ";
        for (std::int32_t v : c.m_neighbours) text += StrPrintf("%d\t", v);
        text += "\n\tLinkers:   ";
        for (std::int32_t v : c.m_ports) text += StrPrintf("%d\t", v);
        text += "\n\tDistances: ";
        for (double d : c.m_neighbourDistances) text += StrPrintf("%.1f\t", d);
        text += "\n";
        // Output is paged six clusters per box, after k = 5, 11, 17 and so on. Only the quad
        // pyramid's pages offer No to stop the chart early.
        if (k % 6 == 5) {
            if (pixel) {
                Ui().ShowMessage(text, MB_OK | MB_ICONINFORMATION);
            } else if (Ui().ShowMessage(text, MB_YESNO | MB_ICONINFORMATION) == IDNO) {
                return;
            }
            // Each page starts again from the header, so every box names the layer and the total.
            text = header;
        }
    }
    // The final box holds the clusters left after the last full page of six.
    Ui().ShowMessage(text, MB_OK | MB_ICONINFORMATION);
}

// ---- Algorithm and window ----

void CTSPView::OnFurthestNeighbor() {
    m_doc.FurthestNeighbourWorstTour();
    // Shows only the last tour in the list. With no tours this gives -1, meaning all tours.
    m_nShownTour = static_cast<std::int32_t>(m_doc.m_tours.size()) - 1;
    Refresh();
}

void CTSPView::OnCenterWindow() {
    QMdiSubWindow* frame = ParentFrame();
    if (frame && frame->mdiArea()) {
        const QSize area = frame->mdiArea()->viewport()->size();
        // The offsets are clamped at 0 so a frame larger than the workspace keeps its top-left
        // corner visible. Example: an area 800 wide and a frame 1000 wide gives -100, which is
        // clamped to 0.
        frame->move(std::max(0, (area.width() - frame->width()) / 2), std::max(0, (area.height() - frame->height()) / 2));
    }
    // The viewport is repainted whether or not a frame was found.
    viewport()->repaint();
}

// ---- Export and import ----

std::string CTSPView::AskImagePath() {
    // Both exports save the back buffer, so they need double buffering on and a picture already
    // painted into it.
    if (!m_bDoubleBuffering) {
        Ui().ShowMessage("Error: Image exporting only works when Double Buffering is enabled.\nTo enable it, click on "
                         "View->Double Buffering",
                         MB_OK);
        return {};
    }
    if (m_backBuffer.isNull()) {
        Ui().ShowMessage("Error: No image to export.", MB_OK);
        return {};
    }
    FileDialogSpec spec;
    spec.open = false;
    spec.overwritePrompt = true;
    spec.defaultExtension = ".gif";
    spec.filter = kImageFilter;
    std::vector<std::string> paths;
    // Only the first chosen path is used; a cancelled or empty choice returns an empty string,
    // which the callers treat as stop.
    if (!Ui().ChooseFiles(spec, &paths) || paths.empty()) return {};
    return paths.front();
}

void CTSPView::SaveBackBuffer(const std::string& path, const std::string& ext) {
    // Each of the three results of SaveImage is handled: a written file is silent, and the other
    // two each report their own message.
    switch (SaveImage(m_backBuffer, path, ext)) {
        case ImageSaveResult::written: break;
        case ImageSaveResult::unsupported:
            Ui().ShowMessage("Error: Unknown/unsupported extention; image not exported.", MB_OK);
            break;
        case ImageSaveResult::failed:
            // Silence here would leave the researcher believing the map is saved.
            Ui().ShowMessage(StrPrintf("Error: could not write the image %s.", path.c_str()), MB_OK);
            break;
    }
}

void CTSPView::OnExportImage() {
    const std::string path = AskImagePath();
    if (path.empty()) return;
    // The format follows the lowered extension, so "Map.PNG" is saved as png.
    SaveBackBuffer(path, LowerExtension(path));
}

void CTSPView::PaintBackBuffer() {
    // A window that is hidden or off screen is not repainted at once: draw into the buffer here.
    if (!m_bFullRedraw) return;
    // OnDraw brings the back buffer up to date. It then draws onto this 1-by-1 scratch image,
    // which is dropped when the function returns.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    OnDraw(painter);
}

void CTSPView::OnExportAllImages() {
    const std::string path = AskImagePath();
    if (path.empty()) return;
    const std::string ext = LowerExtension(path);
    // The path less a three-letter extension and its dot; a longer one leaves its dot behind.
    const std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
    // The export starts from the first tour and lets OnNextTour step through the rest. Example:
    // "maps/run.gif" gives "maps/run-0.gif", "maps/run-1.gif" and so on.
    m_nShownTour = 0;
    Refresh();
    const int n = static_cast<int>(m_doc.m_tours.size());
    // The tour count is read once before the loop. Each pass paints the shown tour, saves it, then
    // advances; the final advance wraps back to tour 0.
    for (int i = 0; i < n; ++i) {
        PaintBackBuffer();
        SaveBackBuffer(StrPrintf("%s-%d.%s", base.c_str(), i, ext.c_str()), ext);
        OnNextTour();
    }
}

void CTSPView::OnExportTsplib() {
    FileDialogSpec spec;
    spec.open = false;
    spec.overwritePrompt = true;
    spec.defaultExtension = ".tsp";
    spec.filter = "TSPLIB (*.tsp)|*.tsp";
    std::vector<std::string> paths;
    if (!Ui().ChooseFiles(spec, &paths) || paths.empty()) return;
    // Only the first chosen path is used, and a failed export is reported rather than left silent.
    if (!m_doc.ExportTSPLIB(paths.front())) Ui().ShowMessage("Error: could not export to TSPLIB.", MB_OK);
}

void CTSPView::OnImportCoordinatesList() {
    FileDialogSpec spec;
    spec.open = true;
    spec.defaultExtension = "*.*";
    spec.filter = "All Files (*.*)|*.*||";
    std::vector<std::string> paths;
    if (!Ui().ChooseFiles(spec, &paths) || paths.empty()) return;
    // The question is asked before reading, and its answer is passed to the reader as the rescale
    // switch.
    const bool rescale = Ui().ShowMessage("Apply shifting and rescaling to imported cities such that they span the "
                                          "whole map?",
                                          MB_YESNO) == IDYES;
    if (!m_doc.ReadCoordinatesList(paths.front(), rescale)) {
        Ui().ShowMessage("Error oppening/reading coordinates list text file.", MB_OK);
    } else if (rescale) {
        Ui().ShowMessage(StrPrintf("Each point set has been shifted by (%lf, %lf) and then scaled by a factor of %lf.",
                                   m_doc.m_dImportShiftX, m_doc.m_dImportShiftY, m_doc.m_dImportScale),
                         MB_OK);
    }
    // The view is refreshed whether or not the import succeeded.
    Refresh();
}

// ---- The menu entries ----

void CTSPView::AddDisplayCommands(CommandTable& table) {
    // Each entry binds a member command to this view, plus an optional enabled predicate and an
    // optional checked predicate for a toggle's check mark.
    auto add = [&](int id, std::string path, void (CTSPView::*run)(), std::function<bool()> enabled,
                   std::function<bool()> checked = nullptr) {
        CommandEntry e;
        e.id = id;
        e.menuPath = std::move(path);
        // The lambda captures this, so the table must not outlive the view that built it.
        e.run = [this, run] { (this->*run)(); };
        e.enabled = std::move(enabled);
        e.checked = std::move(checked);
        table.push_back(std::move(e));
    };
    // Every predicate requires Idle; they then add the state their command reads, such as a
    // current pyramid, at least one tour, or a selection that still exists.
    auto pyramid = [this] { return Idle() && m_doc.m_pCurrentPyramid != nullptr; };
    auto tours = [this] { return Idle() && !m_doc.m_tours.empty(); };
    auto city = [this] {
        int i = -1;
        return Idle() && SelectedCity(&i);
    };
    auto obstacle = [this] {
        int i = -1;
        return Idle() && SelectedObstacle(&i);
    };
    add(32786, "&View/Display &Options...", &CTSPView::OnDisplayOptions, Idle);
    add(32818, "&View/Display Pyramid &Layer...", &CTSPView::OnDisplayLayer, pyramid);
    // The INT32_MAX bound matches the early return in OnHigherLayer, so the entry is disabled
    // exactly when the command would do nothing.
    add(32816, "&View/Display &Higher Layer\tU", &CTSPView::OnHigherLayer,
        [this, pyramid] { return pyramid() && m_nLayer < INT32_MAX; });
    add(32817, "&View/Display &Lower Layer\tD", &CTSPView::OnLowerLayer, [this] { return Idle() && m_nLayer > 0; });
    add(32838, "&View/Display &Tours", &CTSPView::OnToggleTours, Idle, [this] { return m_bShowTours; });
    add(32893, "&View/Display &Graphs", &CTSPView::OnToggleGraphs, Idle, [this] { return m_bShowGraphs; });
    add(32853, "&View/Double &Buffering", &CTSPView::OnToggleDoubleBuffering, Idle, [this] { return m_bDoubleBuffering; });
    add(32844, "&View/Display &Next Tour\tN", &CTSPView::OnNextTour, tours);
    add(32845, "&View/Display &Previous Tour\tP", &CTSPView::OnPreviousTour, tours);
    // Enabled either to turn one-tour mode off, or to choose a tour when any exist. It is checked
    // while a single tour is shown.
    add(32840, "&View/Display One Tour Onl&y...", &CTSPView::OnOneTourOnly,
        [this] { return Idle() && (m_nShownTour >= 0 || !m_doc.m_tours.empty()); }, [this] { return m_nShownTour >= 0; });
    add(32780, "&View/City &Information", &CTSPView::OnCityInfo, city);
    // Tour information is also withheld while the document is drawing a tour.
    add(32774, "Co&llection/Tour &Info", &CTSPView::OnTourInfo,
        [this, tours] { return tours() && !m_doc.m_bDrawingTour; });
    add(32781, "&Creation/Remove &Selected City\tDel", &CTSPView::OnRemoveSelectedCity, city);
    // The furthest-neighbour tour is offered only with more than three cities.
    add(32966, "&Algorithm/&Furthest Neighbor", &CTSPView::OnFurthestNeighbor,
        [this] { return Idle() && m_doc.m_cities.size() > 3; });
    add(32779, "&Window/C&enter", &CTSPView::OnCenterWindow, nullptr);
    add(32852, "&File/&Export/&Image\tE", &CTSPView::OnExportImage, nullptr);
    // Without idle, Next Tour does nothing and every file would hold the same picture.
    add(32937, "&File/&Export/&All Images", &CTSPView::OnExportAllImages, Idle);
    add(32927, "&File/&Export/&TSPLIB", &CTSPView::OnExportTsplib, nullptr);
    add(32958, "&File/&Import/&Coordinates List Text File", &CTSPView::OnImportCoordinatesList, Idle);
    add(32825, "Ovix/&View/Labels", &CTSPView::OnToggleLabels, Idle, [this] { return m_bShowLabels; });
    add(32828, "Ovix/&View/View Tour of Current Layer Only", &CTSPView::OnToggleCurrentLayerTours, Idle,
        [this] { return m_bCurrentLayerToursOnly; });
    add(32798, "Ovix/&View/Obstacle Information", &CTSPView::OnObstacleInfo, obstacle);
    add(32806, "Ovix/&View/Chart of All Cities", &CTSPView::OnChartOfCities,
        [this] { return Idle() && !m_doc.m_cities.empty(); });
    add(32807, "Ovix/&View/Chart of All Obstacles", &CTSPView::OnChartOfObstacles,
        [this] { return Idle() && !m_doc.m_obstacles.empty(); });
    // The chart needs a nonzero layer and a pyramid of the current kind with at least one layer.
    // OnChartOfClusters still checks the exact layer index itself.
    add(32819, "Ovix/&View/Chart of All Clusters", &CTSPView::OnChartOfClusters, [this] {
        const bool pixel = g_bPixelPyramid.load();
        const std::size_t layers = pixel ? m_doc.m_pixelPyramid.m_layers.size() : m_doc.m_quadPyramid.m_layers.size();
        return Idle() && layers > 0 && m_nLayer > 0;
    });
    add(32797, "Ovix/Creation/Remove S&elected Obstacle", &CTSPView::OnRemoveSelectedObstacle, obstacle);
}
