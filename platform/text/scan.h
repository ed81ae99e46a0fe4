#pragma once
// Reading a dialog field or a text token the way "%d" and "%lf" read it: leading blanks, then
// the number, whatever follows ignored; false when no number starts the text. Integers too
// large for an int saturate instead of overflowing.

#include <string>

bool ScanInt(const std::string& text, int* value);
bool ScanDouble(const std::string& text, double* value);
// As "%u" reads into a 32-bit unsigned: an optional sign, then the digits, the value taken modulo
// 2^32 (so "-1" reads as 4294967295).
bool ScanUnsigned(const std::string& text, unsigned* value);
// As "%f" reads into a single-precision number.
bool ScanFloat(const std::string& text, float* value);
