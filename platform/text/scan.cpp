/*
 * Parses a leading number with the C library's strto functions, ignoring any trailing text; each
 * returns false and leaves the output untouched when no number starts the text.
 */
#include "platform/text/scan.h"

#include <climits>
#include <cstdlib>

bool ScanInt(const std::string& text, int* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    long long v = std::strtoll(start, &end, 10);
    // The clamp that follows stores "3000000000" as INT_MAX; a value past the long long range
    // arrives already saturated by strtoll.
    if (end == start) return false;
    *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

bool ScanDouble(const std::string& text, double* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start) return false;
    *value = v;
    return true;
}

bool ScanUnsigned(const std::string& text, unsigned* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    unsigned long v = std::strtoul(start, &end, 10);
    if (end == start) return false;
    *value = static_cast<unsigned>(v & 0xFFFFFFFFul);
    return true;
}

bool ScanFloat(const std::string& text, float* value) {
    const char* start = text.c_str();
    char* end = nullptr;
    const float v = std::strtof(start, &end);
    if (end == start) return false;
    *value = v;
    return true;
}
