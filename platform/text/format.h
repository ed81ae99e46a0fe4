#pragma once
// printf-style formatting into a std::string. The process keeps the C locale for numbers, so
// "%f" always writes a decimal point.

#include <cstdarg>
#include <string>

std::string StrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrVPrintf(const char* format, va_list args);
