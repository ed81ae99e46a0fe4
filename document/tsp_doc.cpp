/*
 * Implements the document itself: its title, path and modified flag, the views it notifies,
 * loading and saving the problem archive, the prompts before closing, and sizes and summaries for
 * the views. The view list is guarded by m_viewsMutex and copied by Views, so notifications run
 * without holding the lock. The first view is the main one, used for mouse actions and worker
 * hand-backs. Opening reads the whole file, clears the document and deserializes, clearing again
 * on failure. Closing asks in turn about unsaved tours, the pixel pyramid, the quad pyramid and
 * then the document, stopping at the first cancel.
 */
#include "document/tsp_doc.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "document/classic_pyramid_file.h"
#include "document/archive_file.h"
#include "document/document_view.h"
#include "platform/draw/map_scale.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"

namespace {

// The matrix block fits the problem it was loaded with: the searches index it by the
// problem's point numbers and splice its paths into tours, so anything else is dropped.
bool MatrixFitsProblem(const DistanceMatrix& dm, int cityCount, int obstacleCount) {
    const int m = dm.GetCityCount();
    const int n = dm.GetPointCount();
    // Example: 5 cities and 2 obstacles need m = 5 and n = 9, and n may not pass kMaxMatrixPoints.
    if (m != cityCount || n != cityCount + 2 * obstacleCount || n > kMaxMatrixPoints) return false;
    // A record has room for the start, up to n - m obstacle end points, the end city and kPathEnd.
    // With n = 9 and m = 5 that is 7 entries.
    if (dm.GetPathRecordSize() != n - m + 3) return false;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (!std::isfinite(dm.Distance(i, j))) return false;
    const std::size_t size = static_cast<std::size_t>(dm.GetPathRecordSize());
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            const PathRecord* rec = dm.Path(i, j);
            // A city-to-city record must exist, have the fixed size and start at city i.
            if (!rec || rec->size() != size || (*rec)[0] != i) return false;
            // Obstacle end points in between, then j and the terminator.
            std::size_t k = 1;
            while (k < size && (*rec)[k] >= m && (*rec)[k] < n) ++k;
            // k stops at the first entry that is not an obstacle point. That entry must be j,
            // followed by kPathEnd, with room left for both.
            if (k + 1 >= size || (*rec)[k] != j || (*rec)[k + 1] != kPathEnd) return false;
            // A city's path to itself may have no obstacle points in between.
            if (i == j && k != 1) return false;
        }
    }
    return true;
}

}  // namespace

// Routes worker completion notices to whichever view is first when the job ends, not one fixed
// when the job started.
class CTSPDoc::FirstViewHandBack final : public WorkerHandBack {
public:
    explicit FirstViewHandBack(const CTSPDoc& doc) : m_doc(doc) {}
    // On the worker: the views' lock keeps the first view alive while it queues the call.
    // Nobody can close the document's last view while a job runs, so a first view exists.
    void PostWorkerDone(int jobId) override {
        std::lock_guard<std::recursive_mutex> lock(m_doc.m_viewsMutex);
        // With no view the notice is dropped, and a first view without a hand-back drops it too.
        if (m_doc.m_views.empty()) return;
        if (WorkerHandBack* target = m_doc.m_views.front()->GetHandBack()) target->PostWorkerDone(jobId);
    }

private:
    const CTSPDoc& m_doc;
};

// The hand-back holds a reference to this document, and m_handBack ties its lifetime to the
// document's.
CTSPDoc::CTSPDoc() : m_handBack(std::make_unique<FirstViewHandBack>(*this)) {}

CTSPDoc::~CTSPDoc() = default;

// ---- Framework ----

void CTSPDoc::SetTitle(const std::string& title) {
    m_strTitle = title;
    // Views() hands out a copy, so the lock is not held while each view reacts.
    for (DocumentView* v : Views()) v->OnTitleChanged(*this);
}

void CTSPDoc::SetPathName(const std::string& path) {
    m_strPathName = path;
    // Only the file name part becomes the title, so /maps/a.tsp gives a.tsp.
    SetTitle(std::filesystem::path(path).filename().string());
}

void CTSPDoc::SetModifiedFlag(bool modified) {
    // exchange returns the old value, so views hear only real changes: setting the same flag twice
    // notifies once.
    if (m_bModified.exchange(modified) == modified) return;
    for (DocumentView* v : Views()) v->OnModifiedChanged(*this, modified);
}

void CTSPDoc::AddView(DocumentView* view) {
    std::lock_guard<std::recursive_mutex> lock(m_viewsMutex);
    // Adding a view twice keeps one entry.
    if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CTSPDoc::RemoveView(DocumentView* view) {
    DocumentView* nextFirst = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_viewsMutex);
        // Whether the removed view was first is judged under the lock, before the erase.
        const bool wasFirst = !m_views.empty() && m_views.front() == view;
        m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
        if (wasFirst && !m_views.empty()) nextFirst = m_views.front();
    }
    // Collections and sessions press on the first view; the participant goes on in the next.
    if (nextFirst && m_bDrawingTour)
        nextFirst->SetMouseDownAction(MouseDownAction::TourPoint);
    else if (nextFirst && m_bDrawingTree)
        nextFirst->SetMouseDownAction(MouseDownAction::TreeEdge);
}

std::vector<DocumentView*> CTSPDoc::Views() const {
    std::lock_guard<std::recursive_mutex> lock(m_viewsMutex);
    return m_views;
}

WorkerHandBack& CTSPDoc::HandBack() const { return *m_handBack; }

// The sender is skipped so the view that made the change is not told again. A nullptr sender
// notifies all views.
void CTSPDoc::UpdateAllViews(DocumentView* sender) {
    for (DocumentView* v : Views())
        if (v != sender) v->OnDocumentUpdate(*this);
}

DocumentView* CTSPDoc::GetTSPView() const {
    std::lock_guard<std::recursive_mutex> lock(m_viewsMutex);
    // Returns nullptr when no view is open, and every caller here checks for it.
    return m_views.empty() ? nullptr : m_views.front();
}

// ---- Lifecycle ----

void CTSPDoc::DeleteContents() {
    m_cities.clear();
    m_obstacles.clear();
    m_tours.clear();
    m_testFiles.clear();
    m_optimalLengths.clear();
    m_distances.Clear();
    m_bDistancesValid = false;
    ResetState();
}

void CTSPDoc::ResetState() {
    m_nMapWidth = kDefaultMapSize;
    m_nMapHeight = kDefaultMapSize;
    m_bDistancesValid = false;
    m_bDrawingTour = false;
    m_bDrawingTree = false;
    m_bShowTourLength = false;
    m_bRetest = false;
    m_nUnnamedTourCount = 0;
    // Both coordinates are set to -1, while the collection commands reset only x.
    m_lastPoint = Point{-1, -1};
    if (DocumentView* view = GetTSPView()) view->ResetMouseDownAction();
}

bool CTSPDoc::OnNewDocument() {
    DeleteContents();
    SetModifiedFlag(false);
    // In a session, a new document is ready only once a test list is chosen, and that choice
    // decides the result.
    if (g_bSessionActive.load()) return ChooseSessionTestList();
    return true;
}

bool CTSPDoc::OnOpenDocument(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        Ui().ShowMessage(StrPrintf("Cannot open the file %s.", path.c_str()), MB_OK | MB_ICONERROR);
        return false;
    }
    // Contents are cleared only after the file was read, so an unreadable file leaves the open
    // document untouched.
    DeleteContents();
    try {
        CArchive ar(std::move(bytes));
        Serialize(ar);
    } catch (const std::exception&) {
        // Cleared again so a half-read archive leaves nothing behind.
        DeleteContents();
        Ui().ShowMessage(StrPrintf("Cannot read %s: unexpected file format.", path.c_str()), MB_OK | MB_ICONERROR);
        return false;
    }
    // The path is adopted only on success.
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}

bool CTSPDoc::OnSaveDocument(const std::string& path) {
    CArchive ar;
    Serialize(ar);
    // A failed write keeps the modified flag set.
    if (!WriteArchiveFile(path, ar)) return false;
    SetModifiedFlag(false);
    return true;
}

bool CTSPDoc::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    // path may be the document's own path name, which the save replaces.
    const bool askForName = target.empty();
    if (askForName) {
        FileDialogSpec dialog;
        dialog.open = false;
        dialog.overwritePrompt = true;
        dialog.defaultExtension = kProblemFileExtension;
        // The dialog suggests the full path if one is known, and the title otherwise.
        dialog.fileName = m_strPathName.empty() ? m_strTitle : m_strPathName;
        dialog.filter = kProblemFileFilter;
        std::vector<std::string> chosen;
        if (!Ui().ChooseFiles(dialog, &chosen) || chosen.empty()) return false;
        target = chosen.front();
    }
    if (!OnSaveDocument(target)) return false;
    // With replace false the save writes a copy: the document keeps its path name and m_savedAs is
    // not called.
    if (replace) {
        SetPathName(target);
        // m_savedAs runs only when the name came from the dialog and a callback is set.
        if (askForName && m_savedAs) m_savedAs(target);
    }
    return true;
}

bool CTSPDoc::DoFileSave() { return DoSave(m_strPathName, true); }

bool CTSPDoc::AskToSaveDocument() {
    if (!IsModified()) return true;
    // The question names the full path, or the title for a document never saved.
    const std::string& name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    switch (Ui().ShowMessage(StrPrintf("Save changes to %s?", name.c_str()), MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES: return DoFileSave();
        case IDNO: return true;
        default: return false;
    }
}

bool CTSPDoc::SaveModifiedTours() {
    bool anyUnsaved = std::any_of(m_tours.begin(), m_tours.end(), [](const Tour& t) { return t.unsaved; });
    if (!anyUnsaved) return true;
    int answer = Ui().ShowMessage("There are modified tours, save them?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    // No keeps every tour unsaved and lets closing go on; only Cancel stops it.
    if (answer != IDYES) return true;
    for (Tour& tour : m_tours) {
        if (!tour.unsaved) continue;
        answer = Ui().ShowMessage(StrPrintf("Save changes to tour %s?", tour.name.c_str()),
                                  MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return false;
        if (answer != IDYES) continue;
        std::vector<std::string> chosen;
        // A cancelled dialog or failed write for any one tour stops the whole close.
        if (!Ui().ChooseFiles(TourSaveDialog(tour), &chosen) || chosen.empty()) return false;
        if (!WriteTourArchive(chosen.front(), tour)) return false;
    }
    return true;
}

bool CTSPDoc::SaveModifiedPixelPyramid() {
    if (!m_pixelPyramid.m_unsaved) return true;
    return SaveClassicPyramid(m_pixelPyramid, "Save changes to pixel pyramid?", ".tpp",
                              kPixelPyramidFilter, m_strTitle);
}

// Saved from here, the quad pyramid is not asked about again: a researcher who has just
// saved it expects no second question.
bool CTSPDoc::SaveModifiedQuadPyramid() {
    if (!m_quadPyramid.m_unsaved) return true;
    return SaveClassicPyramid(m_quadPyramid, "Save changes to quad pyramid?", ".tqp",
                              kQuadPyramidFilter, m_strTitle);
}

bool CTSPDoc::SaveModified() {
    if (g_bSessionActive.load()) {
        // In a session, closing is always refused, and the message points the participant to the
        // Quit button.
        Ui().ShowMessage("If you want to quit, click on the red 'Quit' button on the left.", MB_OK);
        return false;
    }
    try {
        if (!SaveModifiedTours()) return false;
        if (!SaveModifiedPixelPyramid()) return false;
        if (!SaveModifiedQuadPyramid()) return false;
        return AskToSaveDocument();
    } catch (const std::exception& e) {
        // A record that cannot be stored keeps the document open rather than losing it.
        Ui().ShowMessage(StrPrintf("Cannot save: %s", e.what()), MB_OK | MB_ICONERROR);
        return false;
    }
}

// ---- Problem archive ----

void CTSPDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The order is version, width, height, city count and cities, obstacle count and
        // obstacles, then the matrix. The reader below expects the same order.
        ar.WriteI32(kProblemArchiveVersion);
        ar.WriteI32(m_nMapWidth);
        ar.WriteI32(m_nMapHeight);
        ar.WriteI32(static_cast<std::int32_t>(m_cities.size()));
        for (City& c : m_cities) c.Serialize(ar);
        ar.WriteI32(static_cast<std::int32_t>(m_obstacles.size()));
        for (Obstacle& o : m_obstacles) o.Serialize(ar);
        // A matrix not marked valid is cleared before storing, so only a valid one is saved with
        // content.
        if (!m_bDistancesValid) m_distances.Clear();
        m_distances.Serialize(ar);
        return;
    }

    const std::int32_t version = ar.ReadI32();  // any version is read
    const std::int32_t width = ar.ReadI32();
    const std::int32_t height = ar.ReadI32();
    const std::int32_t n = ar.ReadI32();
    if (n < 0) CArchive::ThrowBadFile("Negative city count.");
    // Called before the vector is sized from n, with 8 bytes per city; obstacles below use 16.
    ar.RequireBytes(static_cast<std::size_t>(n), 8);
    std::vector<City> cities(static_cast<std::size_t>(n));
    for (City& c : cities) c.Serialize(ar);
    const std::int32_t k = ar.ReadI32();
    if (k < 0) CArchive::ThrowBadFile("Negative obstacle count.");
    ar.RequireBytes(static_cast<std::size_t>(k), 16);
    std::vector<Obstacle> obstacles(static_cast<std::size_t>(k));
    for (Obstacle& o : obstacles) o.Serialize(ar);

    DistanceMatrix distances;
    bool valid = false;
    // Archives before version 2 carry no matrix, so distances stay empty and invalid.
    if (version >= 2) {
        try {
            distances.Serialize(ar);
            // A matrix with no points counts as absent.
            valid = distances.GetPointCount() > 0;
        } catch (const ArchiveException&) {
            // The matrix only caches what can be computed again: a damaged block is dropped.
            valid = false;
        }
        // A matrix that does not match these n cities and k obstacles is dropped rather than used
        // against the wrong problem.
        if (valid && !MatrixFitsProblem(distances, n, k)) valid = false;
        if (!valid) distances.Clear();
    }

    // Members are assigned only after everything was read, so a throw above leaves them as they
    // were.
    m_nMapWidth = width;
    m_nMapHeight = height;
    m_cities = std::move(cities);
    m_obstacles = std::move(obstacles);
    m_distances = std::move(distances);
    m_bDistancesValid = valid;
    // The shift lives only in memory; what was loaded is the plain state.
    m_nShiftX = 0;
    m_nShiftY = 0;
    m_bMapDoubled = false;
}

// ---- Queries for the views ----

Size CTSPDoc::GetViewExtent() const {
    // In doubles and clamped: a map read from an archive may have any size.
    const MapScale scale = MapScale::Current();
    // Each side gets a margin of scale.s at both ends before scaling. Example: width 100 with s =
    // 5 is scaled from 110.
    return Size{scale.Scaled(static_cast<double>(m_nMapWidth) + 2.0 * scale.s),
                scale.Scaled(static_cast<double>(m_nMapHeight) + 2.0 * scale.s)};
}

void CTSPDoc::FormatProblemSummary(std::string& text, int tourIndex) const {
    text = StrPrintf("TSP: %s\tCities: %d\tObstacles: %d\tSize: %d,%d", m_strTitle.c_str(),
                     static_cast<int>(m_cities.size()), static_cast<int>(m_obstacles.size()), m_nMapWidth,
                     m_nMapHeight);
    // A negative index lists every tour's name and length. An index past the end adds nothing. Any
    // other index adds that one tour with its vertex count and log.
    if (tourIndex < 0) {
        for (const Tour& t : m_tours) text += StrPrintf("\nTour: %s\tTour length: %.1f", t.name.c_str(), t.length);
    } else if (tourIndex < static_cast<int>(m_tours.size())) {
        const Tour& t = m_tours[static_cast<std::size_t>(tourIndex)];
        text += StrPrintf("\nTour: %s\tTotal # vertices: %d\tLength: %.1f\n", t.name.c_str(), t.GetPointCount() - 1,
                          t.length);
        text += t.GetLog();
    }
}
