#pragma once
// The port through which document, pyramid and script code talks to the user. The application
// installs its windowed implementation at start; tests install a ScriptedUi. Any thread may
// call it.

#include <array>
#include <string>

// Buttons and icons of a message box, and its results, with the values callers compare against.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_TYPEMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The parameter dialog of every command: a title line and six labelled text fields. The caller
// fills title, labels and default values, shows it, and parses the values after OK; on bad input
// it shows its own message and shows the dialog again with the texts as the user left them.
struct GenericDialogFields {
    static constexpr int kFieldCount = 6;
    std::string title;
    std::array<std::string, kFieldCount> labels;
    std::array<std::string, kFieldCount> values;
};

class UiPort {
public:
    virtual ~UiPort() = default;
    // A modal message box; returns the button pressed.
    virtual int ShowMessage(const std::string& text, unsigned type) = 0;
    // The text of the status bar's progress pane.
    virtual void SetStatusText(const std::string& text) = 0;
    // Shows the parameter dialog modally and returns IDOK or IDCANCEL; after OK the values hold
    // what the user typed, after Cancel they are unchanged. Without a user to answer it, the dialog is cancelled, which leaves
    // every caller's data unchanged.
    virtual int ShowGenericDialog(GenericDialogFields& fields);
};

// The installed port; without one, a headless port that writes messages to standard error and
// answers every box with its first button.
UiPort& Ui();
// Installs a port (null restores the headless one). The caller keeps ownership.
void InstallUiPort(UiPort* port);
