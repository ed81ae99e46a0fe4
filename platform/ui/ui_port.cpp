#include "platform/ui/ui_port.h"

#include <atomic>
#include <cstdio>

namespace {

class HeadlessUi : public UiPort {
public:
    int ShowMessage(const std::string& text, unsigned type) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        switch (type & MB_TYPEMASK) {
            case MB_YESNO:
            case MB_YESNOCANCEL: return IDYES;
            default: return IDOK;
        }
    }
    void SetStatusText(const std::string&) override {}
};

HeadlessUi g_headless;
std::atomic<UiPort*> g_port{nullptr};

}  // namespace

int UiPort::ShowGenericDialog(GenericDialogFields&) { return IDCANCEL; }

UiPort& Ui() {
    UiPort* p = g_port.load();
    return p ? *p : g_headless;
}

void InstallUiPort(UiPort* port) { g_port.store(port); }
