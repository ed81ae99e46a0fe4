#pragma once
// Reading a dialog field or a text token the way "%d" and "%lf" read it: leading blanks, then
// the number, whatever follows ignored; false when no number starts the text. Integers too
// large for an int saturate instead of overflowing.

#include <string>

bool ScanInt(const std::string& text, int* value);
bool ScanDouble(const std::string& text, double* value);
