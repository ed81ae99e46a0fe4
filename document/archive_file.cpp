#include "document/archive_file.h"

#include "document/tsp_doc.h"
#include "model/tour.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

bool WriteArchiveFile(const std::string& path, const CArchive& ar) {
    if (WriteFileAtomically(path, ar.Bytes())) return true;
    Ui().ShowMessage(StrPrintf("Cannot write the file %s.", path.c_str()), MB_OK | MB_ICONERROR);
    return false;
}

bool WriteTourArchive(const std::string& path, Tour& tour) {
    // Storing clears the flag of the tour stored: store a copy, so the flag stays set when the
    // file cannot be written.
    Tour copy = tour;
    CArchive ar;
    copy.Serialize(ar);
    if (!WriteArchiveFile(path, ar)) return false;
    tour.unsaved = false;
    return true;
}

FileDialogSpec TourSaveDialog(const Tour& tour) {
    FileDialogSpec dialog;
    dialog.open = false;
    dialog.overwritePrompt = true;
    dialog.defaultExtension = ".tor";
    dialog.fileName = tour.name;
    dialog.filter = kTourFileFilter;
    return dialog;
}

std::string TitleStem(const std::string& title) {
    const std::size_t dot = title.rfind('.');
    return dot == std::string::npos ? title : title.substr(0, dot);
}
