// Cities generated from the mouse: along a line traced in the map view, or inside the ellipse of
// a rectangle dragged open there.

#include <algorithm>
#include <cmath>
#include <ctime>

#include "document/tsp_doc.h"
#include "model/city.h"
#include "model/random.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/ui_port.h"

namespace {

// The number of candidates drawn for one city before giving up on it and on every city after it.
constexpr int kAttemptsPerCity = 100;

}  // namespace

void CTSPDoc::GenerateCitiesFromMouse(bool traceLine, const std::vector<Point>& tracePoints, const Point& press,
                                      const Point& release) {
    GenericDlgData dlg;
    dlg.labels = {"Number of cities", "Distance between cities", "Random seed", "", "", ""};
    dlg.values = {"10", StrPrintf("%f", 15.0), StrPrintf("%u", static_cast<unsigned>(std::time(nullptr))), "", "", ""};
    int count = 0;
    double distance = 0.0;
    unsigned seed = 0;
    // The dialog repeats until all three values read and fit; a traced line cannot ask for more
    // cities than it has points, so 12 cities from 10 traced points is refused.
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return;
        if (ScanInt(dlg.values[0], &count) && ScanDouble(dlg.values[1], &distance) &&
            ScanUnsigned(dlg.values[2], &seed) && count >= 0 && distance >= 0.0 &&
            (!traceLine || static_cast<std::size_t>(count) <= tracePoints.size()))
            break;
    }
    if (traceLine && tracePoints.empty()) count = 0;  // nothing to draw from

    // Seeding from the dialog means the same seed, mouse input and existing cities give the same
    // new cities.
    MersenneTwisterSeed(seed);
    // A drag may go in any direction: min and max put the corners in order, and the box is then
    // clamped to the map.
    Rect box{std::min(press.x, release.x), std::min(press.y, release.y), std::max(press.x, release.x),
             std::max(press.y, release.y)};
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, m_nMapWidth - 1);
    box.bottom = std::min(box.bottom, m_nMapHeight - 1);
    const std::int64_t width = static_cast<std::int64_t>(box.right) - box.left;
    const std::int64_t height = static_cast<std::int64_t>(box.bottom) - box.top;
    // Wide enough that the squares of a large map cannot overflow.
    using Wide = __int128;
    // Semi-axes come from the clamped box; for example, a 100 by 40 box gives a = 50 and b = 20.
    const Wide a = width / 2;
    const Wide b = height / 2;
    const std::int64_t centreX = (static_cast<std::int64_t>(box.left) + box.right) / 2;
    const std::int64_t centreY = (static_cast<std::int64_t>(box.top) + box.bottom) / 2;

    const std::size_t before = m_cities.size();
    for (int i = 0; i < count; ++i) {
        bool placed = false;
        for (int attempt = 0; attempt < kAttemptsPerCity && !placed; ++attempt) {
            Point candidate;
            if (traceLine) {
                candidate = tracePoints[MersenneTwisterNext() % tracePoints.size()];
            } else {
                // A flat box gives a or b of zero, so the strict test below never passes and no
                // city is placed.
                candidate.x = width > 0 ? static_cast<std::int32_t>(box.left + MersenneTwisterNext() % width) : box.left;
                candidate.y = height > 0 ? static_cast<std::int32_t>(box.top + MersenneTwisterNext() % height) : box.top;
                const Wide dx = candidate.x - centreX;
                const Wide dy = candidate.y - centreY;
                // This is x²/a² + y²/b² < 1 multiplied through by a²b² so it stays in integers;
                // points on the rim are rejected.
                if (!(dx * dx * b * b + dy * dy * a * a < a * a * b * b)) continue;
            }
            bool farEnough = true;
            // Every existing city is checked, including cities placed earlier in this loop, so the
            // new cities keep the spacing among themselves too; a distance exactly equal to the
            // spacing is refused.
            for (const City& c : m_cities)
                if (!(PointDistance(c.GetPoint(), candidate) > distance)) {
                    farEnough = false;
                    break;
                }
            if (!farEnough) continue;
            m_cities.emplace_back(candidate.x, candidate.y);
            placed = true;
        }
        if (!placed) {
            // i is the number placed so far in this run, and the remaining cities are not tried.
            Ui().ShowMessage(StrPrintf("Could not add more than %d cities to line.", i), MB_OK);
            break;
        }
    }
    // Cities placed before a failure are kept and mark the document as changed.
    if (m_cities.size() > before) {
        SetModifiedFlag(true);
        InvalidateDistances();
    }
}
