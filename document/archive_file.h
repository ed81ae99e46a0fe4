#pragma once
// Writing the application's archive files: a file is replaced through a temporary name, so a
// failed write keeps what was there, and the failure is shown to the user.

#include <string>

#include "platform/archive/archive.h"
#include "platform/ui/ui_port.h"

class Tour;

// Writes the archive's bytes; a failure shows "Cannot write the file %s." and returns false.
bool WriteArchiveFile(const std::string& path, const CArchive& ar);

// Stores a tour in a tour archive (*.tor). The tour's unsaved flag is cleared only once the
// file is written.
bool WriteTourArchive(const std::string& path, Tour& tour);

// The save dialog of a tour archive, proposing the tour's name.
FileDialogSpec TourSaveDialog(const Tour& tour);

// A document title without its last extension, the stem of the files saved beside it.
std::string TitleStem(const std::string& title);
