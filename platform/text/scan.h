#pragma once
// Reading a dialog field or a text token the way "%d" and "%lf" read it: leading blanks, then
// the number, whatever follows ignored; false when no number starts the text. Integers too
// large for an int saturate instead of overflowing.

#include <string>

bool ScanInt(const std::string& text, int* value);
bool ScanDouble(const std::string& text, double* value);
// "%u": the number as strtoul reads it (a leading '-' negates), kept to its low 32 bits, so
// "-1" reads 4294967295 and "4294967296" reads 0.
bool ScanUnsigned(const std::string& text, unsigned* value);
// As "%f" reads into a single-precision number.
bool ScanFloat(const std::string& text, float* value);
