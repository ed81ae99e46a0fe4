/*
 * Ui() hands out the process-wide port: the installed one, or a headless fallback that prints
 * messages and output to standard error, answers yes/no boxes with Yes and others with OK, and
 * refuses every dialog. The port pointer is atomic, so any thread may read it while InstallUiPort
 * swaps it.
 */
#include "platform/ui/ui_port.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/ui/own_progress.h"
#include "platform/ui/progress.h"

namespace {

class HeadlessUi : public UiPort {
public:
    int ShowMessage(const std::string& text, unsigned type) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        // Masking drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, masked 0x4, giving
        // IDYES, while MB_OKCANCEL (0x1) falls to IDOK.
        switch (type & MB_TYPEMASK) {
            case MB_YESNO:
            case MB_YESNOCANCEL: return IDYES;
            default: return IDOK;
        }
    }
    void SetStatusText(const std::string&) override {}
    bool ShowGenericDialog(GenericDlgData&) override { return false; }
    bool SelectTour(const std::string&, const std::vector<TourListRow>&, int* selected) override {
        *selected = -1;
        return false;
    }
    bool InputTour(std::string*, std::string*) override { return false; }
    bool ShowInstructions(const std::string&) override { return false; }
    void ShowOutput(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    bool ChooseFiles(const FileDialogSpec&, std::vector<std::string>* paths) override {
        paths->clear();
        return false;
    }
    // Each call replaces the previous sink, so a bar returned earlier is deleted by the next call
    // or by DestroyProgressDialog.
    ProgressSink* CreateProgressDialog(const std::string&) override {
        m_bar = std::make_unique<ProgressSink>();
        return m_bar.get();
    }
    void DestroyProgressDialog() override { m_bar.reset(); }

private:
    std::unique_ptr<ProgressSink> m_bar;
};

HeadlessUi g_headless;
std::atomic<UiPort*> g_port{nullptr};

}  // namespace

UiPort& Ui() {
    // The pointer is loaded once, so a concurrent InstallUiPort(nullptr) cannot turn the test and
    // the dereference into a null access.
    UiPort* p = g_port.load();
    return p ? *p : g_headless;
}

void InstallUiPort(UiPort* port) { g_port.store(port); }

// The port is bound here, so the destructor ends the level on this same port even if another is
// installed meanwhile.
WaitCursorScope::WaitCursorScope() : m_port(Ui()) { m_port.BeginWaitCursor(); }

WaitCursorScope::~WaitCursorScope() { m_port.EndWaitCursor(); }

void ChangeToFolderOf(const std::string& path) {
    std::error_code ec;
    // A bare file name resolves against the current folder, whose path is then the parent; on an
    // error, or with no parent, the folder stays unchanged.
    std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
    if (!ec && !folder.empty()) std::filesystem::current_path(folder, ec);
}

std::unique_ptr<OwnProgressDialog> UiPort::OpenOwnProgressDialog(const std::string& text) {
    auto dialog = std::make_unique<OwnProgressDialog>();
    dialog->SetStatusText(text);
    return dialog;
}
