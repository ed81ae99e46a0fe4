/*
 * Formats printf-style into a std::string: a 256-byte stack buffer first, then an exact-size heap
 * buffer only when the result is longer.
 */
#include "platform/text/format.h"

#include <cstdio>
#include <vector>

std::string StrVPrintf(const char* format, va_list args) {
    va_list copy;
    // The first pass consumes only this copy, leaving args unread for a second pass.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<std::size_t>(n));
}

std::string StrPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = StrVPrintf(format, args);
    va_end(args);
    return s;
}
