#pragma once
// The display settings and the pyramid type, kept per user under "Ovix Experimental App": read
// once at start, written once at exit.

class QSettings;

// Reads into the globals; a missing value gives its default, and one the Display Options dialog
// would refuse is replaced by its default.
void ReadProfileSettings(QSettings& settings);
void WriteProfileSettings(QSettings& settings);
