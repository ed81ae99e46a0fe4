// Storing and loading single tours and the drawn spanning tree.

#include "document/archive_file.h"
#include "document/tsp_doc.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

namespace {

// The chosen file's name and extension, without its folders.
std::string FileNameOf(const std::string& path) {
    // Both slash and backslash count as folder separators, so maps\a.tor and maps/a.tor both give
    // a.tor. A path without either is returned whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ChooseFile(FileDialogSpec dialog, std::string* path) {
    std::vector<std::string> chosen;
    // Only the first chosen path is used. Cancel or an empty choice returns false and leaves path
    // unchanged.
    if (!Ui().ChooseFiles(dialog, &chosen) || chosen.empty()) return false;
    *path = chosen.front();
    return true;
}

void ShowCannotOpen(const std::string& path) {
    Ui().ShowMessage(StrPrintf("Cannot open the file %s.", path.c_str()), MB_OK | MB_ICONERROR);
}

void ShowUnexpectedFormat(const std::string& path) {
    Ui().ShowMessage(StrPrintf("Cannot read %s: unexpected file format.", path.c_str()), MB_OK | MB_ICONERROR);
}

}  // namespace

void CTSPDoc::OnSaveTour() {
    const int index = SelectTour("Select which tour to save:");
    if (index < 0) return;
    Tour& tour = m_tours[static_cast<std::size_t>(index)];
    std::string path;
    if (!ChooseFile(TourSaveDialog(tour), &path)) return;
    WriteTourArchive(path, tour);
}

void CTSPDoc::OnLoadTour() {
    const std::string base = TitleStem(m_strTitle);
    FileDialogSpec dialog;
    dialog.open = true;
    dialog.defaultExtension = ".tor";
    // The first filter shows only tours named after this problem: with stem a, its pattern is
    // a.*.tor.
    dialog.filter = StrPrintf("%s Tour Files|%s.*.tor|TSP Tour Files (*.tor)|*.tor|All Files (*.*)|*.*||",
                              base.c_str(), base.c_str());
    std::string path;
    if (!ChooseFile(dialog, &path)) return;
    std::vector<std::uint8_t> bytes;
    // A file that cannot be read is reported as not opening, before any parsing.
    if (!ReadWholeFile(path, &bytes)) {
        ShowCannotOpen(path);
        return;
    }
    // A file that does not load adds no tour.
    Tour tour;
    try {
        CArchive ar(std::move(bytes));
        // Any std::exception thrown while reading the tour counts as an unexpected format.
        tour.Serialize(ar);
    } catch (const std::exception&) {
        ShowUnexpectedFormat(path);
        return;
    }
    // The loaded tour is named after its file and marked saved, so SaveModifiedTours does not ask
    // about it on close.
    tour.name = FileNameOf(path);
    tour.unsaved = false;
    m_tours.push_back(std::move(tour));
    UpdateAllViews();
}

void CTSPDoc::OnSaveUserSpanningTree() {
    FileDialogSpec dialog;
    dialog.open = false;
    dialog.overwritePrompt = true;
    dialog.defaultExtension = ".ust";
    dialog.fileName = "user spanning tree";
    dialog.filter = "TSP Spanning Tree Files (*.ust)|*.ust|All Files (*.*)|*.*||";
    std::string path;
    if (!ChooseFile(dialog, &path)) return;
    // StoreFile reports failure by its return value, and only that case shows the write error. The
    // tree itself is unchanged either way.
    if (!m_spanningTree.StoreFile(path))
        Ui().ShowMessage(StrPrintf("Cannot write the file %s.", path.c_str()), MB_OK | MB_ICONERROR);
}

void CTSPDoc::OnLoadUserSpanningTree() {
    const std::string base = TitleStem(m_strTitle);
    FileDialogSpec dialog;
    dialog.open = true;
    dialog.defaultExtension = ".ust";
    dialog.filter = StrPrintf("%s Tour Files|%s.*.ust|TSP UST Files (*.ust)|*.ust|All Files (*.*)|*.*||",
                              base.c_str(), base.c_str());
    std::string path;
    if (!ChooseFile(dialog, &path)) return;
    // Loaded aside: a file that does not load keeps the tree as it was.
    SpanningTree tree;
    try {
        // A false return means the file could not be opened, while a thrown exception means its
        // contents did not parse. The two cases give different messages.
        if (!tree.LoadFile(path)) {
            ShowCannotOpen(path);
            return;
        }
    } catch (const std::exception&) {
        ShowUnexpectedFormat(path);
        return;
    }
    m_spanningTree = std::move(tree);
    UpdateAllViews();
}
