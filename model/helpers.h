#pragma once
// Small helpers shared across the application: the formatted message box, the clock, the log
// writer, unique-int arrays and the similarity of two tours.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class Tour;

// Formats by the printf rules and shows the text in a message box with a single OK button.
int FormatMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Seconds since 1970 with millisecond resolution.
double CurrentTimeSeconds();

// One reading of the clock: whole seconds since 1970 and the milliseconds 0 to 999.
struct ClockReading {
    std::int64_t seconds;
    std::int32_t milliseconds;
};
ClockReading ReadClock();

// Local time rendered in the C locale, whatever the process locale is. Supports %a %A %b %B
// %d %H %M %S %y %Y %m %p %I %j and %%; "%#c" gives the long date and time form
// "%A, %B %d, %Y %H:%M:%S". Returns false when the local time cannot be computed.
bool FormatLocalTime(std::int64_t time, const char* format, std::string* out);

// Appends text to a log file, each "\n" written as "\r\n". A failure shows the log-file message
// and returns false.
bool AppendToLogFile(const std::string& text, const std::string& path);

void AddUniqueInt(std::vector<int>& array, int value);
void AddUniqueInts(std::vector<int>& destination, const std::vector<int>& source);

// The larger of the forward and the reverse shared step counts over the larger step count;
// 0 when neither tour has a step.
double TourSimilarity(const Tour& a, const Tour& b);
