#pragma once
// Writing a classic pyramid to its file, shared by the document's save prompt and the classic
// pyramid commands.

#include <string>
#include <vector>

#include "document/archive_file.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

inline constexpr const char* kPixelPyramidFilter = "TSP Pixel Pyramid Files (*.tpp)|*.tpp|All Files (*.*)|*.*||";
inline constexpr const char* kQuadPyramidFilter = "TSP Quad Pyramid Files (*.tqp)|*.tqp|All Files (*.*)|*.*||";

// The save dialog of a classic pyramid, then the file; false when cancelled or not written.
template <class ClassicPyramid>
bool StoreClassicPyramid(ClassicPyramid& pyramid, const char* extension, const char* filter, const std::string& title) {
    FileDialogSpec dialog;
    dialog.open = false;
    dialog.overwritePrompt = true;
    dialog.defaultExtension = extension;
    dialog.fileName = TitleStem(title);
    dialog.filter = filter;
    std::vector<std::string> chosen;
    if (!Ui().ChooseFiles(dialog, &chosen) || chosen.empty()) return false;
    CArchive ar;
    pyramid.Serialize(ar);
    if (!WriteArchiveFile(chosen.front(), ar)) return false;
    pyramid.m_unsaved = false;
    return true;
}

// One classic pyramid's question of the save prompt; false means the caller stops (Cancel, or
// the save dialog cancelled).
template <class ClassicPyramid>
bool SaveClassicPyramid(ClassicPyramid& pyramid, const char* question, const char* extension, const char* filter,
                        const std::string& title) {
    int answer = Ui().ShowMessage(question, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer != IDYES) return true;
    return StoreClassicPyramid(pyramid, extension, filter, title);
}
