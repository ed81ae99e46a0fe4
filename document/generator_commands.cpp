// The generator commands: each asks for its parameters, runs its generator and leaves the
// document modified with its matrix invalid, whatever the generator answered.

#include <cmath>
#include <ctime>
#include <functional>

#include "document/tsp_doc.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/ask_until_read.h"
#include "platform/ui/ui_port.h"

namespace {

constexpr const char* kNotValid = "An entry was not valid.";

bool ReadInt(const std::string& text, std::int32_t* v) { return ScanInt(text, v); }
// Infinite or undefined sizes and distances make no problem.
bool ReadFinite(const std::string& text, double* v) { return ScanDouble(text, v) && std::isfinite(*v); }
// A seed of zero is refused as unreadable, so the dialog asks again.
bool ReadSeed(const std::string& text, unsigned* v) { return ScanUnsigned(text, v) && *v != 0; }
// Both ends of the range are included.
bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

// The default seed is the current time in seconds, so each opening of a dialog proposes a new one.
std::string TimeSeed() { return StrPrintf("%u", static_cast<unsigned>(std::time(nullptr))); }

}  // namespace

// The wait cursor lasts only while make runs. Its scope closes before the document is marked
// modified, its distances invalidated and its views redrawn. make's answer is passed back
// unchanged.
bool CTSPDoc::RunGenerator(const std::function<bool()>& make) {
    bool made;
    {
        WaitCursorScope wait;
        made = make();
    }
    SetModifiedFlag(true);
    InvalidateDistances();
    UpdateAllViews();
    return made;
}

void CTSPDoc::OnMakeRandomCities() {
    GenericDlgData dlg;
    dlg.title = "Randomly Generate Cities";
    // The sixth field is left blank and never read.
    dlg.labels = {"X dimension boundry limit", "Y dimension boundry limit", "Number of cities",
                  "Minimum distance between cities", "Randomizer seed", ""};
    dlg.values = {StrPrintf("%d", m_nMapWidth), StrPrintf("%d", m_nMapHeight), "10", StrPrintf("%le", 15.0),
                  TimeSeed(), ""};
    std::int32_t x = 0, y = 0, count = 0;
    double distance = 0.0;
    unsigned seed = 0;
    // Nothing changes unless every field reads and passes its range: width and height 1 to
    // kMaxMapSize, 1 to 1000000 cities, a distance that is not negative, and a nonzero seed.
    if (!AskUntilRead(dlg, kNotValid, [&] {
            return ReadInt(dlg.values[0], &x) && ReadInt(dlg.values[1], &y) && ReadInt(dlg.values[2], &count) &&
                   ReadFinite(dlg.values[3], &distance) && ReadSeed(dlg.values[4], &seed) &&
                   InRange(x, 1, kMaxMapSize) && InRange(y, 1, kMaxMapSize) && InRange(count, 1, 1000000) &&
                   distance >= 0.0;
        }))
        return;
    // The map size is stored only after all entries have passed, and before the cities are made.
    m_nMapWidth = x;
    m_nMapHeight = y;
    RunGenerator([&] { return MakeRandomCities(count, distance, seed, 0); });
}

void CTSPDoc::OnMakeCitiesOnCircle() {
    GenericDlgData dlg;
    dlg.title = "Randomly Generate Cities On Circle";
    dlg.labels = {"X center of circle", "Y center of circle", "Number of cities",
                  "Width of circle",    "Randomizer seed",    "Radius of circle"};
    // The default radius uses integer division, so a map width of 512 proposes 170.
    dlg.values = {StrPrintf("%d", m_nMapWidth / 2), StrPrintf("%d", m_nMapHeight / 2), "10", StrPrintf("%le", 20.0),
                  TimeSeed(), StrPrintf("%le", static_cast<double>(m_nMapWidth / 3))};
    std::int32_t x = 0, y = 0, count = 0;
    double width = 0.0, radius = 0.0;
    unsigned seed = 0;
    if (!AskUntilRead(dlg, kNotValid, [&] {
            return ReadInt(dlg.values[0], &x) && ReadInt(dlg.values[1], &y) && ReadInt(dlg.values[2], &count) &&
                   ReadFinite(dlg.values[3], &width) && ReadSeed(dlg.values[4], &seed) &&
                   ReadFinite(dlg.values[5], &radius) && InRange(x, 1, kMaxMapSize) && InRange(y, 1, kMaxMapSize) &&
                   InRange(count, 1, 10000) && width >= 0.0 && radius >= 0.0 && radius >= width;
        }))
        return;
    // The minimum distance is fixed at 15 and not asked for, and the map size stays as it was.
    RunGenerator([&] { return MakeCitiesOnCircle(count, 15.0, seed, 0, x, y, radius, width); });
}

void CTSPDoc::OnMakeCitiesOnLine() {
    GenericDlgData dlg;
    dlg.title = "Randomly Generate Cities On A Line";
    dlg.labels = {"Randomizer seed", "Number of cities", "Length of line", "Width of line",
                  "Min distance between cities", "Size of map [square]"};
    dlg.values = {TimeSeed(), "10", "400", "0", StrPrintf("%f", 15.0), "512"};
    unsigned seed = 0;
    std::int32_t count = 0, length = 0, width = 0, size = 0;
    double distance = 0.0;
    if (!AskUntilRead(dlg, kNotValid, [&] {
            return ReadSeed(dlg.values[0], &seed) && ReadInt(dlg.values[1], &count) &&
                   ReadInt(dlg.values[2], &length) && ReadInt(dlg.values[3], &width) &&
                   ReadFinite(dlg.values[4], &distance) && ReadInt(dlg.values[5], &size) &&
                   InRange(size, 1, kMaxMapSize) && InRange(count, 1, 10000) && distance >= 1.0 && distance <= size &&
                   count * distance <= length && length <= 1.4 * size && width >= 0;
        }))
        return;
    // Only this command tells the user when its generator answers false.
    if (!RunGenerator([&] { return MakeCitiesOnLine(count, distance, seed, 100, length, width); }))
        Ui().ShowMessage("Generation failed.", MB_OK);
}

void CTSPDoc::OnMakeRandomObstacles() {
    GenericDlgData dlg;
    dlg.title = "Randomly Generate obstacles";
    dlg.labels = {"Number of obstacles", "Minimum length", "Maximum length",
                  "Minimum distance between obstacles (point to line)", "Randomizer seed", ""};
    dlg.values = {"5", "100", "200", StrPrintf("%le", 50.0), TimeSeed(), ""};
    std::int32_t count = 0, lo = 0, hi = 0;
    double distance = 0.0;
    unsigned seed = 0;
    if (!AskUntilRead(dlg, kNotValid, [&] {
            return ReadInt(dlg.values[0], &count) && ReadInt(dlg.values[1], &lo) && ReadInt(dlg.values[2], &hi) &&
                   ReadFinite(dlg.values[3], &distance) && ReadSeed(dlg.values[4], &seed) &&
                   InRange(count, 1, 100) && lo >= 0 && hi >= lo && distance >= 0.0;
        }))
        return;
    RunGenerator([&] { return MakeRandomObstacles(count, lo, hi, distance, seed, 0); });
}

void CTSPDoc::OnMakeSquaresTsp() {
    GenericDlgData dlg;
    dlg.title = "Randomly Generate Cities";
    dlg.labels = {"X dimension boundry limit", "Number of squares", "Number of cities",
                  "Minimum distance between cities", "Randomizer seed", "Force alternate openings? (blank for no)"};
    dlg.values = {StrPrintf("%d", m_nMapWidth), "5", "10", StrPrintf("%le", 15.0), TimeSeed(), "yes"};
    std::int32_t size = 0, squares = 0, count = 0;
    double distance = 0.0;
    unsigned seed = 0;
    if (!AskUntilRead(dlg, kNotValid, [&] {
            return ReadInt(dlg.values[0], &size) && ReadInt(dlg.values[1], &squares) &&
                   ReadInt(dlg.values[2], &count) && ReadFinite(dlg.values[3], &distance) &&
                   ReadSeed(dlg.values[4], &seed) && InRange(size, 1, 10000) && InRange(squares, 1, 10000) &&
                   InRange(count, 1, 100) && distance >= 0.0;
        }))
        return;
    // Any text in the last field, even "no", selects 3; only a blank field selects 1.
    const unsigned mode = dlg.values[5].empty() ? 1u : 3u;
    RunGenerator([&] { return MakeSquaresWithObstacles(size, count, distance, squares, mode, seed); });
}
