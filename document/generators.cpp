// Problem generators: random cities, cities in a ring and along a line, random obstacles and
// the concentric squares. Every draw goes through the program-wide random source in a fixed
// order, so a seed reproduces a problem; the generators append and never remove what was there.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "document/clearance.h"
#include "document/tsp_doc.h"
#include "model/random.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

// Refused candidates allowed per city placed before the question, for cities and obstacles.
constexpr std::int64_t kCityTriesPerPlaced = 50;
constexpr std::int64_t kObstacleTriesPerPlaced = 25;
// An obstacle whose far end keeps leaving the map is redrawn without a try; this many such
// redraws in a row count as one refused try, so an impossible length still ends.
constexpr int kOffMapRedrawsPerTry = 100000;
// With a try limit, a success after a start-over counts the tries from 0 again, so a problem
// whose new entries cannot all fit would start over for ever: after this many start-overs the
// limit alone decides, and the call gives up at its next jam.
constexpr int kMaxStartOvers = 1000;
// Without a limit nothing would end a problem that has no place left. Refused tries in a row
// that number this many times the map's points would, with a place left, have drawn it with
// near certainty (a miss chance of about e^-64): then give up as a limit does.
constexpr std::uint64_t kNoLimitTriesPerMapPoint = 64;

double FractionDraw() {
    const RandomValue d = RandomDraw();
    return static_cast<double>(d.value) / static_cast<double>(d.maximum);
}

// A truncated double as an int32 coordinate, or nothing when it lies outside int32.
std::optional<std::int32_t> TruncatedInt32(double v) {
    const double t = std::trunc(v);
    if (!(t >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
          t <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return std::nullopt;
    return static_cast<std::int32_t>(t);
}

bool OnMap(const std::optional<std::int32_t>& v, std::int32_t extent) { return v && *v >= 0 && *v < extent; }

struct Questions {
    const char* failed;  // "%d" placed, "%d" tries
    std::int64_t triesPerPlaced;
};
const Questions kCityQuestions{
    "Failed to find suitable place for city number %d after %d tries. Continue building cities?",
    kCityTriesPerPlaced};
const Questions kObstacleQuestions{
    "Failed to find suitable place for obstacle number %d after %d tries. Continue building obstacles?",
    kObstacleTriesPerPlaced};

// The placement loop of cities, circle cities and obstacles. entries is resized to old + n
// first and filled from old on; each candidate is checked against the entries below
// old + placed. draw() gives a candidate, or nothing for a refused try without a candidate;
// keeps(candidate) checks it; restart(count) and enter(index) keep the checker in step.
// mapPoints: the map's width times height, for the end of a search without a limit.
// Returns false (the entries back at old) when the limit or the user gives up.
template <class Entry, class Draw, class Keeps, class Restart, class Enter>
bool PlaceWithTries(std::vector<Entry>& entries, std::int32_t n, std::int32_t tryLimit, std::uint64_t mapPoints,
                    const Questions& questions, Draw draw, Keeps keeps, Restart restart, Enter enter) {
    const std::size_t old = entries.size();
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    entries.resize(old + count);
    restart(old);
    std::size_t placed = 0;
    std::int64_t tries = 0;
    int startOvers = 0;
    const std::uint64_t noLimitTries = kNoLimitTriesPerMapPoint * std::max<std::uint64_t>(mapPoints, 1);
    while (placed < count) {
        // With a limit, or none, the placement runs unattended, perhaps over millions of
        // entries: the user's Abort ends it. The interactive call (limit 0) asks instead.
        if (tryLimit != 0 && g_bAbortRequested.load()) {
            entries.resize(old);
            entries.shrink_to_fit();
            return false;
        }
        const std::optional<Entry> candidate = draw();
        if (candidate && keeps(*candidate)) {
            tries = 0;
            entries[old + placed] = *candidate;
            enter(old + placed);
            ++placed;
            continue;
        }
        ++tries;
        if (tryLimit > 0) {
            if (tries > tryLimit) {
                entries.resize(old);
                entries.shrink_to_fit();
                return false;
            }
            if (tries == tryLimit / 2 && startOvers < kMaxStartOvers) {
                ++startOvers;
                placed = 0;
                restart(old);
            }
        } else if (tryLimit == 0 && tries > static_cast<std::int64_t>(placed + 1) * questions.triesPerPlaced) {
            const std::string text =
                StrPrintf(questions.failed, static_cast<int>(placed), static_cast<int>(tries));
            if (Ui().ShowMessage(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
                entries.resize(old);
                entries.shrink_to_fit();
                return false;
            }
            if (Ui().ShowMessage("Start over from beginning?", MB_YESNO | MB_ICONQUESTION) == IDYES) {
                placed = 0;
                restart(old);
            }
            tries = 0;
        } else if (tryLimit < 0 && static_cast<std::uint64_t>(tries) > noLimitTries) {
            entries.resize(old);
            entries.shrink_to_fit();
            return false;
        }
    }
    entries.shrink_to_fit();
    return true;
}

std::uint64_t MapPoints(std::int32_t width, std::int32_t height) {
    return static_cast<std::uint64_t>(std::max(width, 1)) * static_cast<std::uint64_t>(std::max(height, 1));
}

bool CitiesKeepClearance(const CityClearance& clearance, const City& c) { return clearance.Keeps(c.GetPoint()); }

}  // namespace

bool CTSPDoc::MakeRandomCities(std::int32_t n, double minimumDistance, unsigned seed, std::int32_t tryLimit) {
    // No coordinate lies on a map without area.
    if (m_nMapWidth < 1 || m_nMapHeight < 1) return false;
    SeedRandomGenerators(static_cast<int>(seed));
    const std::size_t capacity = m_cities.size() + static_cast<std::size_t>(n > 0 ? n : 0);
    CityClearance clearance(m_cities, minimumDistance, m_nMapWidth, m_nMapHeight, capacity);
    const std::int32_t width = m_nMapWidth, height = m_nMapHeight;
    return PlaceWithTries(
        m_cities, n, tryLimit, MapPoints(width, height), kCityQuestions,
        [&]() -> std::optional<City> {
            const std::int32_t x = RandomCoordinate(width);
            const std::int32_t y = RandomCoordinate(height);
            return City(x, y);
        },
        [&](const City& c) { return CitiesKeepClearance(clearance, c); },
        [&](std::size_t count) { clearance.Reset(count); }, [&](std::size_t index) { clearance.Add(index); });
}

bool CTSPDoc::MakeCitiesOnCircle(std::int32_t n, double minimumDistance, unsigned seed, std::int32_t tryLimit,
                                 std::int32_t centreX, std::int32_t centreY, double radius, double bandWidth) {
    // No coordinate lies on a map without area.
    if (m_nMapWidth < 1 || m_nMapHeight < 1) return false;
    SeedRandomGenerators(static_cast<int>(seed));
    const std::size_t capacity = m_cities.size() + static_cast<std::size_t>(n > 0 ? n : 0);
    CityClearance clearance(m_cities, minimumDistance, m_nMapWidth, m_nMapHeight, capacity);
    const std::int32_t width = m_nMapWidth, height = m_nMapHeight;
    // Pulled onto the last row or column, then onto the first; a value beyond int32 is
    // clamped the same way before it becomes an integer.
    auto clamp = [](double v, std::int32_t extent) {
        const double t = std::trunc(v);
        std::int64_t c = t >= extent ? static_cast<std::int64_t>(extent) - 1 : t < 0.0 || std::isnan(t) ? 0 : static_cast<std::int64_t>(t);
        return static_cast<std::int32_t>(c < 0 ? 0 : c);
    };
    return PlaceWithTries(
        m_cities, n, tryLimit, MapPoints(width, height), kCityQuestions,
        [&]() -> std::optional<City> {
            const double angle = FractionDraw() * 6.28318 - 3.14159;
            const double r = radius + (FractionDraw() * bandWidth * 2.0 - bandWidth);
            return City(clamp(centreX + r * std::cos(angle), width), clamp(centreY + r * std::sin(angle), height));
        },
        [&](const City& c) { return CitiesKeepClearance(clearance, c); },
        [&](std::size_t count) { clearance.Reset(count); }, [&](std::size_t index) { clearance.Add(index); });
}

bool CTSPDoc::MakeRandomObstacles(std::int32_t n, std::int32_t minimumLength, std::int32_t maximumLength,
                                  double minimumDistance, unsigned seed, std::int32_t tryLimit) {
    // No coordinate lies on a map without area.
    if (m_nMapWidth < 1 || m_nMapHeight < 1) return false;
    SeedRandomGenerators(static_cast<int>(seed));
    const std::int32_t width = m_nMapWidth, height = m_nMapHeight;
    std::size_t checked = m_obstacles.size();
    return PlaceWithTries(
        m_obstacles, n, tryLimit, MapPoints(width, height), kObstacleQuestions,
        [&]() -> std::optional<Obstacle> {
            for (int redraw = 0; redraw < kOffMapRedrawsPerTry; ++redraw) {
                const std::int32_t x1 = RandomCoordinate(width);
                const std::int32_t y1 = RandomCoordinate(height);
                const double length = minimumLength + (static_cast<double>(maximumLength) - minimumLength) * FractionDraw();
                const double angle = FractionDraw() * 6.283185307;
                const std::optional<std::int32_t> x2 = TruncatedInt32(length * std::cos(angle) + x1);
                const std::optional<std::int32_t> y2 = TruncatedInt32(length * std::sin(angle) + y1);
                if (OnMap(x2, width) && OnMap(y2, height)) return Obstacle(x1, y1, *x2, *y2);
            }
            return std::nullopt;
        },
        [&](const Obstacle& candidate) {
            for (std::size_t i = 0; i < checked; ++i)
                if (!ObstacleKeepsClearance(candidate, m_obstacles[i], minimumDistance)) return false;
            return true;
        },
        [&](std::size_t count) { checked = count; }, [&](std::size_t index) { checked = index + 1; });
}

bool CTSPDoc::MakeCitiesOnLine(std::int32_t n, double minimumDistance, unsigned seed, std::int32_t lineTries,
                               std::int32_t length, std::int32_t bandWidth) {
    SeedRandomGenerators(static_cast<int>(seed));
    if (n < 1) return false;
    // A remainder by a map side or a length below 1 has no value.
    if (m_nMapWidth < 1 || m_nMapHeight < 1 || length < 1) return false;
    const auto width = static_cast<std::uint32_t>(m_nMapWidth);
    const auto height = static_cast<std::uint32_t>(m_nMapHeight);
    bool found = false;
    std::int64_t x0 = 0, y0 = 0, ex = 0, ey = 0;
    for (std::int32_t t = 0; t < lineTries && !found; ++t) {
        x0 = MersenneTwisterNext() % width;
        y0 = MersenneTwisterNext() % height;
        const std::int64_t x1 = MersenneTwisterNext() % width;
        const std::int64_t y1 = MersenneTwisterNext() % height;
        const std::int64_t dx = x1 - x0, dy = y1 - y0;
        // Two equal points give no direction: a failed try.
        if (dx == 0 && dy == 0) continue;
        const double s = length / std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const double exd = std::trunc(dx * s + x0);
        const double eyd = std::trunc(dy * s + y0);
        if (exd >= 0.0 && exd < m_nMapWidth && eyd >= 0.0 && eyd < m_nMapHeight) {
            ex = static_cast<std::int64_t>(exd);
            ey = static_cast<std::int64_t>(eyd);
            found = true;
        }
    }
    if (!found) return false;
    const std::int64_t vx = ex - x0, vy = ey - y0;
    const std::size_t old = m_cities.size();
    const std::size_t capacity = old + static_cast<std::size_t>(n);
    CityClearance clearance(m_cities, minimumDistance, m_nMapWidth, m_nMapHeight, capacity);
    clearance.Reset(old);
    // Placement is otherwise unbounded: a line too short for n cities would never end.
    std::int64_t refused = 0;
    while (m_cities.size() < capacity) {
        const std::int64_t g = MersenneTwisterNext() % static_cast<std::uint32_t>(length);
        const std::int64_t off = bandWidth >= 1
                                     ? static_cast<std::int64_t>(MersenneTwisterNext() % static_cast<std::uint32_t>(bandWidth)) -
                                           bandWidth / 2
                                     : 0;
        const std::int64_t x = g * vx / length + x0 + off * vy / length;
        const std::int64_t y = g * vy / length + y0 - off * vx / length;
        const bool fits = x >= std::numeric_limits<std::int32_t>::min() && x <= std::numeric_limits<std::int32_t>::max() &&
                          y >= std::numeric_limits<std::int32_t>::min() && y <= std::numeric_limits<std::int32_t>::max();
        const Point p{static_cast<std::int32_t>(fits ? x : 0), static_cast<std::int32_t>(fits ? y : 0)};
        if (fits && clearance.Keeps(p)) {
            m_cities.emplace_back(p.x, p.y);
            clearance.Add(m_cities.size() - 1);
            refused = 0;
            continue;
        }
        if (++refused > kCityTriesPerPlaced * static_cast<std::int64_t>(m_cities.size() - old + 1)) {
            m_cities.resize(old);
            m_cities.shrink_to_fit();
            return false;
        }
    }
    return true;
}

bool CTSPDoc::MakeSquaresWithObstacles(std::int32_t mapSize, std::int32_t n, double minimumDistance,
                                       std::int32_t squareCount, unsigned mode, unsigned seed) {
    m_nMapWidth = mapSize;
    m_nMapHeight = mapSize;
    // Walls around cities that were never placed would make a problem nobody asked for.
    if (!MakeRandomCities(n, minimumDistance, seed, 0)) return false;
    bool orientation = FractionDraw() * 100.0 >= 50.0;
    if (squareCount < 1) return true;
    // Made an integer only here: without a square the quotient may have no integer value.
    const std::int64_t step = static_cast<std::int64_t>(std::trunc(mapSize * 0.5 / (squareCount + 1.0)));
    if (!(mode & 1u)) {
        Ui().ShowMessage("Squares with arbitrary openings are currently unsupported", MB_OK);
        return false;
    }
    auto i32 = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
    for (std::int64_t i = 0; i < squareCount; ++i) {
        const std::int64_t lo = step * (i + 1);
        const std::int64_t hi = mapSize - step * (i + 1);
        if (mode & 2u)
            orientation = !orientation;
        else
            orientation = FractionDraw() * 100.0 >= 50.0;
        const std::int64_t o1 = static_cast<std::int64_t>(std::trunc(FractionDraw() * (hi - lo - step) + lo + step / 4));
        const std::int64_t o2 = static_cast<std::int64_t>(std::trunc(FractionDraw() * (hi - lo - step) + lo + step / 4));
        const std::int64_t w = step / 2;
        if (orientation) {
            m_obstacles.emplace_back(i32(lo), i32(lo), i32(o1), i32(lo));
            m_obstacles.emplace_back(i32(hi), i32(lo), i32(o1 + w), i32(lo));
            m_obstacles.emplace_back(i32(lo), i32(hi), i32(o2), i32(hi));
            m_obstacles.emplace_back(i32(hi), i32(hi), i32(o2 + w), i32(hi));
            m_obstacles.emplace_back(i32(lo), i32(lo), i32(lo), i32(hi));
            m_obstacles.emplace_back(i32(hi), i32(lo), i32(hi), i32(hi));
        } else {
            m_obstacles.emplace_back(i32(lo), i32(lo), i32(lo), i32(o1));
            m_obstacles.emplace_back(i32(lo), i32(hi), i32(lo), i32(o1 + w));
            m_obstacles.emplace_back(i32(hi), i32(lo), i32(hi), i32(o2));
            m_obstacles.emplace_back(i32(hi), i32(hi), i32(hi), i32(o2 + w));
            m_obstacles.emplace_back(i32(lo), i32(lo), i32(hi), i32(lo));
            m_obstacles.emplace_back(i32(lo), i32(hi), i32(hi), i32(hi));
        }
    }
    return true;
}
