/*
 * Implements the shared helpers: a printf-style message box over the UI port, wall-clock readings
 * from gettimeofday, a local-time formatter with fixed English names, a log appender,
 * linear-search unique-int insertion, and a step-sharing score between two tours.
 */
#include "model/helpers.h"

#include <algorithm>
#include <cstdarg>
#include <sys/time.h>

#include "model/tour.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

int FormatMessageBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = StrVPrintf(format, args);
    va_end(args);
    return Ui().ShowMessage(text, MB_OK);
}

ClockReading ReadClock() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Microseconds are truncated to milliseconds, so 999999 gives 999.
    return {static_cast<std::int64_t>(tv.tv_sec), static_cast<std::int32_t>(tv.tv_usec / 1000)};
}

double CurrentTimeSeconds() {
    ClockReading now = ReadClock();
    return static_cast<double>(now.seconds) + now.milliseconds * 0.001;
}

bool FormatLocalTime(std::int64_t time, const char* format, std::string* out) {
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    out->clear();
    time_t t = static_cast<time_t>(time);
    tm local;
    if (!localtime_r(&t, &local)) return false;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out->push_back(*p);
            continue;
        }
        // A lone % at the end steps onto the terminator, which the '\0' case returns on, so the
        // loop never reads past the string.
        ++p;
        if (*p == '#') ++p;  // the alternate flag changes nothing here but %#c
        switch (*p) {
            case 'a': out->append(kDays[local.tm_wday], 3); break;
            case 'A': out->append(kDays[local.tm_wday]); break;
            case 'b': out->append(kMonths[local.tm_mon], 3); break;
            case 'B': out->append(kMonths[local.tm_mon]); break;
            case 'c': {
                std::string longForm;
                // %c recurses with the long form; that inner format holds no %c, so the recursion
                // ends after one level.
                if (!FormatLocalTime(time, "%A, %B %d, %Y %H:%M:%S", &longForm)) return false;
                out->append(longForm);
                break;
            }
            case 'd': out->append(StrPrintf("%02d", local.tm_mday)); break;
            case 'H': out->append(StrPrintf("%02d", local.tm_hour)); break;
            // Hours 0 and 12 both show as 12, and 13 shows as 01.
            case 'I': out->append(StrPrintf("%02d", local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12)); break;
            case 'j': out->append(StrPrintf("%03d", local.tm_yday + 1)); break;
            case 'm': out->append(StrPrintf("%02d", local.tm_mon + 1)); break;
            case 'M': out->append(StrPrintf("%02d", local.tm_min)); break;
            case 'p': out->append(local.tm_hour < 12 ? "AM" : "PM"); break;
            case 'S': out->append(StrPrintf("%02d", local.tm_sec)); break;
            case 'y': out->append(StrPrintf("%02d", local.tm_year % 100)); break;
            case 'Y': out->append(StrPrintf("%d", local.tm_year + 1900)); break;
            case '%': out->push_back('%'); break;
            case '\0': return true;
            // Any other conversion is copied as written, e.g. "%Q" stays "%Q".
            default: out->push_back('%'); out->push_back(*p); break;
        }
    }
    return true;
}

bool AppendToLogFile(const std::string& text, const std::string& path) {
    if (AppendToFile(path, ToTextMode(text))) return true;
    Ui().ShowMessage("Problem writing to log file. Please contact experimentor before pressing OK.", MB_OK);
    return false;
}

void AddUniqueInt(std::vector<int>& array, int value) {
    // A linear search keeps only the first occurrence, so the cost grows with the array;
    // AddUniqueInts adds new values in source order.
    if (std::find(array.begin(), array.end(), value) == array.end()) array.push_back(value);
}

void AddUniqueInts(std::vector<int>& destination, const std::vector<int>& source) {
    for (int v : source) AddUniqueInt(destination, v);
}

double TourSimilarity(const Tour& a, const Tour& b) {
    const auto& ia = a.ids;
    const auto& ib = b.ids;
    // A tour of n ids has n - 1 steps; fewer than two ids give none.
    const std::size_t stepsA = ia.size() < 2 ? 0 : ia.size() - 1;
    const std::size_t stepsB = ib.size() < 2 ? 0 : ib.size() - 1;
    if (stepsA == 0 && stepsB == 0) return 0.0;
    std::size_t forward = 0, reverse = 0;
    for (std::size_t i = 0; i < stepsA; ++i) {
        bool f = false, r = false;
        // The inner scan stops once both directions have been found for this step.
        for (std::size_t j = 0; j < stepsB && !(f && r); ++j) {
            if (ia[i] == ib[j] && ia[i + 1] == ib[j + 1]) f = true;
            if (ia[i] == ib[j + 1] && ia[i + 1] == ib[j]) r = true;
        }
        forward += f;
        reverse += r;
    }
    // Comparing 1 2 3 with 3 2 1, no step matches forward and both match reversed, so the score is
    // 2 / 2 = 1. A step repeated in a counts each time it appears.
    return static_cast<double>(std::max(forward, reverse)) / static_cast<double>(std::max(stepsA, stepsB));
}
