// Editing the problem and the tour list by hand.

#include <cstdio>
#include <stdexcept>

#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/ui_port.h"

namespace {

// Map arithmetic on coordinates from files wraps instead of overflowing.
std::int32_t Add(std::int32_t a, std::int64_t b) { return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + b); }

// Half a map side, or 0 for a side too small to have one.
std::int32_t HalfSide(std::int32_t side) { return side < 2 ? 0 : side / 2; }

}  // namespace

// ---- Single cities and obstacles ----

void CTSPDoc::AddCity(std::int32_t x, std::int32_t y) {
    // Takes any coordinates; the dialog below does the map range check. Each added point makes the
    // distance matrix stale.
    m_cities.emplace_back(x, y);
    SetModifiedFlag(true);
    InvalidateDistances();
    UpdateAllViews();
}

void CTSPDoc::AddObstacle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    m_obstacles.emplace_back(x1, y1, x2, y2);
    SetModifiedFlag(true);
    InvalidateDistances();
    UpdateAllViews();
}

void CTSPDoc::RemoveCity(int index) {
    // Unlike the adders, removals do not update the views.
    if (index < 0 || index >= static_cast<int>(m_cities.size())) throw std::invalid_argument("No city with this number.");
    m_cities.erase(m_cities.begin() + index);
    m_cities.shrink_to_fit();
    SetModifiedFlag(true);
    InvalidateDistances();
}

void CTSPDoc::RemoveObstacle(int index) {
    if (index < 0 || index >= static_cast<int>(m_obstacles.size()))
        throw std::invalid_argument("No obstacle with this number.");
    m_obstacles.erase(m_obstacles.begin() + index);
    m_obstacles.shrink_to_fit();
    SetModifiedFlag(true);
    InvalidateDistances();
}

void CTSPDoc::OnAddCityViaCoordinates() {
    GenericDlgData dlg;
    dlg.title = "Add city via coordinates";
    dlg.labels[0] = "X";
    dlg.labels[1] = "Y";
    dlg.values[0] = "1";
    dlg.values[1] = "1";
    // Reopens the same dialog data after an invalid entry and after each added city, until the
    // user cancels or declines another.
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return;
        std::int32_t x, y;
        // Both values must parse and lie on the map: 0 <= x < width and 0 <= y < height.
        if (!ScanInt(dlg.values[0], &x) || !ScanInt(dlg.values[1], &y) || x < 0 || x >= m_nMapWidth || y < 0 ||
            y >= m_nMapHeight) {
            Ui().ShowMessage("An entry was not valid.", MB_OK);
            continue;
        }
        AddCity(x, y);
        if (Ui().ShowMessage("Add another city?", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
}

void CTSPDoc::OnAddObstacleViaCoordinates() {
    GenericDlgData dlg;
    dlg.title = "Add obstacle via coordinates";
    dlg.labels[0] = "Start X";
    dlg.labels[1] = "Start Y";
    dlg.labels[2] = "End X";
    dlg.labels[3] = "End Y";
    for (int i = 0; i < 4; ++i) dlg.values[static_cast<std::size_t>(i)] = "1";
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return;
        std::int32_t v[4];
        bool ok = true;
        // Parsing stops at the first value that fails, and the range test is then skipped, so
        // values that were never parsed are never read.
        for (int i = 0; i < 4 && ok; ++i) ok = ScanInt(dlg.values[static_cast<std::size_t>(i)], &v[i]);
        ok = ok && v[0] >= 0 && v[0] < m_nMapWidth && v[2] >= 0 && v[2] < m_nMapWidth && v[1] >= 0 &&
             v[1] < m_nMapHeight && v[3] >= 0 && v[3] < m_nMapHeight;
        if (!ok) {
            Ui().ShowMessage("An entry was not valid.", MB_OK);
            continue;
        }
        AddObstacle(v[0], v[1], v[2], v[3]);
        if (Ui().ShowMessage("Add another obstacle?", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
}

void CTSPDoc::OnRemoveAllCities() {
    // Flags and invalidates only when something was removed; an empty list only redraws.
    if (!m_cities.empty()) {
        SetModifiedFlag(true);
        InvalidateDistances();
    }
    m_cities.clear();
    UpdateAllViews();
}

void CTSPDoc::OnRemoveAllObstacles() {
    if (!m_obstacles.empty()) {
        SetModifiedFlag(true);
        InvalidateDistances();
    }
    m_obstacles.clear();
    UpdateAllViews();
}

// ---- Shift, unshift and flip ----
// Obstacles never move. Without obstacles the moves keep every distance, so the matrix stays
// valid; with obstacles the cities move against the walls and the matrix is stale.

void CTSPDoc::ShiftCities(std::int32_t dx, std::int32_t dy) {
    // Undoing the previous shift first makes each shift absolute rather than added to the last
    // one.
    UnshiftCities();
    const std::int32_t halfW = HalfSide(m_nMapWidth);
    const std::int32_t halfH = HalfSide(m_nMapHeight);
    // The shift is reduced modulo half the map side and keeps the input's sign: width 100 gives
    // halfW 50, so dx 120 becomes 20 and dx -70 becomes -20.
    m_nShiftX = halfW == 0 ? 0 : dx % halfW;
    m_nShiftY = halfH == 0 ? 0 : dy % halfH;
    // The first shift doubles the map and moves cities by half the old side, centring them so a
    // shift under half a side keeps them on the map. Example: width 100, x 10 becomes 60 on a map
    // 200 wide, then dx 20 gives 80.
    if (!m_bMapDoubled) {
        for (City& c : m_cities) {
            c.x = Add(c.x, halfW);
            c.y = Add(c.y, halfH);
        }
        m_nMapWidth = Add(m_nMapWidth, m_nMapWidth);
        m_nMapHeight = Add(m_nMapHeight, m_nMapHeight);
        m_bMapDoubled = true;
    }
    for (City& c : m_cities) {
        c.x = Add(c.x, m_nShiftX);
        c.y = Add(c.y, m_nShiftY);
    }
    if (!m_obstacles.empty()) InvalidateDistances();
}

void CTSPDoc::UnshiftCities() {
    // Taken before the reset so the matrix is invalidated only when cities moved.
    const bool moved = m_nShiftX != 0 || m_nShiftY != 0 || m_bMapDoubled;
    for (City& c : m_cities) {
        c.x = Add(c.x, -static_cast<std::int64_t>(m_nShiftX));
        c.y = Add(c.y, -static_cast<std::int64_t>(m_nShiftY));
    }
    m_nShiftX = 0;
    m_nShiftY = 0;
    // Reverses ShiftCities in opposite order: the shift comes off first, then the map is halved
    // and the centring half side, taken from the halved side, is subtracted. Continuing the
    // example: 80, then 60, width 100, then 10.
    if (m_bMapDoubled) {
        m_nMapWidth /= 2;
        m_nMapHeight /= 2;
        const std::int32_t halfW = HalfSide(m_nMapWidth);
        const std::int32_t halfH = HalfSide(m_nMapHeight);
        for (City& c : m_cities) {
            c.x = Add(c.x, -static_cast<std::int64_t>(halfW));
            c.y = Add(c.y, -static_cast<std::int64_t>(halfH));
        }
        m_bMapDoubled = false;
    }
    if (moved && !m_obstacles.empty()) InvalidateDistances();
}

void CTSPDoc::FlipVertically() {
    // y becomes height minus y: with height 100, y 30 becomes 70.
    for (City& c : m_cities) c.y = Add(m_nMapHeight, -static_cast<std::int64_t>(c.y));
    if (!m_obstacles.empty() && !m_cities.empty()) InvalidateDistances();
    UpdateAllViews();
}

void CTSPDoc::OnShiftCities() {
    GenericDlgData dlg;
    dlg.labels[0] = "X translation";
    dlg.labels[1] = "Y translation";
    // The dialog starts with the shift in force; unreadable entries reopen it and cancel leaves
    // the cities as they are.
    dlg.values[0] = StrPrintf("%d", m_nShiftX);
    dlg.values[1] = StrPrintf("%d", m_nShiftY);
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return;
        std::int32_t dx, dy;
        if (ScanInt(dlg.values[0], &dx) && ScanInt(dlg.values[1], &dy)) {
            ShiftCities(dx, dy);
            UpdateAllViews();
            return;
        }
    }
}

void CTSPDoc::OnUnshiftCities() {
    UnshiftCities();
    UpdateAllViews();
}

// ---- Obstacle corners ----

bool CTSPDoc::FindJoinedObstacle(int index, bool atStart, int* other, bool* otherAtStart) const {
    // Finds the first other obstacle, by index, with an end at this obstacle's chosen end, testing
    // its start before its end; the outputs are written only when one is found.
    if (index < 0 || index >= static_cast<int>(m_obstacles.size()))
        throw std::invalid_argument("No obstacle with this number.");
    const Obstacle& o = m_obstacles[static_cast<std::size_t>(index)];
    const Point p = atStart ? o.GetStartPoint() : o.GetEndPoint();
    for (int k = 0; k < static_cast<int>(m_obstacles.size()); ++k) {
        if (k == index) continue;
        const Obstacle& q = m_obstacles[static_cast<std::size_t>(k)];
        if (q.GetStartPoint() == p) {
            *other = k;
            *otherAtStart = true;
            return true;
        }
        if (q.GetEndPoint() == p) {
            *other = k;
            *otherAtStart = false;
            return true;
        }
    }
    return false;
}

// ---- The tour list ----

int CTSPDoc::SelectTour(const std::string& prompt) {
    // No tours gives -1 and a single tour is chosen without asking; otherwise the user picks, and
    // a pick outside the list also gives -1.
    if (m_tours.empty()) return -1;
    if (m_tours.size() == 1) return 0;
    std::vector<TourListRow> rows;
    for (const Tour& t : m_tours) rows.push_back({t.length, t.unsaved, t.name});
    int selected = -1;
    if (!Ui().SelectTour(prompt, rows, &selected)) return -1;
    return selected >= 0 && selected < static_cast<int>(m_tours.size()) ? selected : -1;
}

void CTSPDoc::OnClearTour() {
    const int index = SelectTour("Select which tour to remove:");
    if (index < 0) return;
    const Tour& tour = m_tours[static_cast<std::size_t>(index)];
    // Only an unsaved tour asks for confirmation.
    if (tour.unsaved &&
        Ui().ShowMessage(StrPrintf("Really remove unsaved tour %s?", tour.name.c_str()), MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
        return;
    m_tours.erase(m_tours.begin() + index);
    UpdateAllViews();
}

void CTSPDoc::OnClearAllTours() {
    bool anyUnsaved = false;
    for (const Tour& t : m_tours) anyUnsaved = anyUnsaved || t.unsaved;
    // One question covers all unsaved tours; with none, the list clears without asking.
    if (anyUnsaved && Ui().ShowMessage("There are unsaved tours. Really clear all the tours?",
                                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_tours.clear();
    UpdateAllViews();
}

void CTSPDoc::OnClearUserSpanningTree() { m_spanningTree.Clear(); }

void CTSPDoc::OnInputTourViaText() {
    std::string text;
    // Default name for the entered tour, from the document title.
    std::string name = StrPrintf("%s.optimal.tor", m_strTitle.c_str());
    if (!Ui().InputTour(&text, &name)) return;

    // Blanks and commas separate the numbers; nothing else does.
    const int cityCount = static_cast<int>(m_cities.size());
    std::vector<int> order;
    std::size_t pos = 0;
    // Splits at each single separator, so a run like ", " gives empty tokens that are skipped: "0,
    // 2 1" reads as 0 2 1.
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of(" ,", pos);
        const std::string token = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (token.empty()) continue;
        std::int32_t city;
        if (!ScanInt(token, &city)) {
            Ui().ShowMessage("Error reading the input. Make sure to use a space seperated list of integers", MB_OK);
            return;
        }
        if (city < 0 || city >= cityCount) {
            Ui().ShowMessage("Invalid input. City index was out of range", MB_OK);
            return;
        }
        order.push_back(city);
    }
    // Exactly one number per city is needed; the return to the first city is appended here, making
    // 0 2 1 into 0 2 1 0.
    if (order.empty() || static_cast<int>(order.size()) != cityCount) {
        Ui().ShowMessage(
            "Number of cities incorrect. Remember not to include obstacles. You do not need to include the first "
            "city twice",
            MB_OK);
        return;
    }
    order.push_back(order.front());

    // The tour is built from the matrix, so it must be current; a failed build adds nothing.
    if (!UpdateDistanceMatrix()) {
        Ui().ShowMessage("Error building shortest path matrix. Maybe cities are not reachable.", MB_OK);
        return;
    }

    Tour tour = MatrixPathTour(order);
    tour.name = name;
    m_tours.push_back(std::move(tour));
    UpdateAllViews();
    Ui().ShowMessage(StrPrintf("Done. Tour length %0.3lf", m_tours.back().length), MB_OK | MB_ICONINFORMATION);
}
