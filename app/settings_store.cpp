/*
 * Loads and saves the display settings and the pyramid choice between the profile and the shared
 * globals, in two profile groups. Every value read is checked before it reaches a global: a
 * missing, non-numeric or refused value falls back to its default constant.
 */
#include "app/settings_store.h"

#include <QSettings>

#include "platform/ui/job_state.h"

namespace {

// The profile holds integers; a value that is not one reads as the default.
long long ReadInt(QSettings& s, const char* key, long long def) {
    // An absent key gives an invalid variant and the default. Text that toLongLong cannot parse
    // also gives the default.
    QVariant v = s.value(key);
    if (!v.isValid()) return def;
    bool ok = false;
    long long n = v.toLongLong(&ok);
    return ok ? n : def;
}

int Positive(long long v, int def) { return DisplaySizeAllowed(v) ? static_cast<int>(v) : def; }

}  // namespace

void ReadProfileSettings(QSettings& s) {
    s.beginGroup("Display Settings");
    // The zoom is stored as a 32-bit profile integer and read back as unsigned.
    unsigned zoom = static_cast<unsigned>(ReadInt(s, "zoom", 100));
    g_dZoom = ZoomAllowed(static_cast<double>(zoom)) ? static_cast<double>(zoom) : kDefaultZoom;
    g_nCitySize = Positive(ReadInt(s, "city size", kDefaultCitySize), kDefaultCitySize);
    g_nTourThickness = Positive(ReadInt(s, "tour thickness", kDefaultTourThickness), kDefaultTourThickness);
    long long obstacle = ReadInt(s, "obstacle thickness", kDefaultObstacleThickness);
    // Unlike the sizes, zero passes here. A negative value, or one beyond int range, falls back to
    // the default.
    g_nObstacleThickness = obstacle >= 0 && obstacle <= 0x7FFFFFFF ? static_cast<int>(obstacle) : kDefaultObstacleThickness;
    g_nCursorSize = Positive(ReadInt(s, "cursor size", kDefaultCursorSize), kDefaultCursorSize);
    s.endGroup();

    s.beginGroup("Pyramid Settings");
    // Only a stored 0 selects the pixel pyramid. A 1, any other integer or a missing key selects
    // the quad one, so the two flags are always opposite.
    bool pixel = ReadInt(s, "pyramid type", 1) == 0;
    s.endGroup();
    g_bPixelPyramid = pixel;
    g_bQuadPyramid = !pixel;
}

void WriteProfileSettings(QSettings& s) {
    s.beginGroup("Display Settings");
    // The zoom is truncated to a whole number on write, e.g. 150.7 is stored as 150.
    s.setValue("zoom", static_cast<qlonglong>(static_cast<long long>(g_dZoom.load())));
    s.setValue("city size", g_nCitySize.load());
    s.setValue("tour thickness", g_nTourThickness.load());
    s.setValue("obstacle thickness", g_nObstacleThickness.load());
    s.setValue("cursor size", g_nCursorSize.load());
    s.endGroup();
    s.beginGroup("Pyramid Settings");
    s.setValue("pyramid type", g_bPixelPyramid.load() ? 0 : 1);
    s.endGroup();
    s.sync();
}
