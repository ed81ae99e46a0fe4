#pragma once
// The port through which document, pyramid and script code talks to the user. The application
// installs its windowed implementation at start; tests install a ScriptedUi. Any thread may
// call it.

#include <array>
#include <memory>
#include <string>
#include <vector>

class OwnProgressDialog;
class ProgressSink;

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

// The parameter dialog of the whole program: a title line and six labelled text fields that the
// caller fills and parses; it reopens the dialog with the typed values on bad input.
struct GenericDlgData {
    std::string title;
    std::array<std::string, 6> labels;
    std::array<std::string, 6> values;
};

// One row of the tour selection list.
struct TourListRow {
    double length = 0.0;
    bool unsaved = false;
    std::string name;
};

// An open or save file dialog. The filter is in the "Name|*.ext|Name|*.ext||" form.
struct FileDialogSpec {
    bool open = true;
    bool multiSelect = false;
    bool overwritePrompt = false;
    std::string defaultExtension;  // added to a typed name that has none
    std::string fileName;          // the name proposed
    std::string filter;
};

class UiPort {
public:
    virtual ~UiPort() = default;
    // A modal message box; returns the button pressed.
    virtual int ShowMessage(const std::string& text, unsigned type) = 0;
    // The text of the status bar's progress pane.
    virtual void SetStatusText(const std::string& text) = 0;
    // The six-field dialog; true on OK, with the values as typed.
    virtual bool ShowGenericDialog(GenericDlgData& data) = 0;
    // The tour list; true on OK with *selected the chosen row or -1 when none is selected.
    virtual bool SelectTour(const std::string& prompt, const std::vector<TourListRow>& rows, int* selected) = 0;
    // A tour typed as text with its name; true on OK.
    virtual bool InputTour(std::string* tourText, std::string* name) = 0;
    // The participant's instructions; true on OK, false on Abort.
    virtual bool ShowInstructions(const std::string& text) = 0;
    // A long text shown read-only until OK.
    virtual void ShowOutput(const std::string& text) = 0;
    // A file dialog; true with the chosen paths. After a choice the process's current folder is
    // the folder of the (first) chosen file, as the users' test lists and scripts expect.
    virtual bool ChooseFiles(const FileDialogSpec& spec, std::vector<std::string>* paths) = 0;
    // The worker jobs' one progress dialog: replaces any earlier one with a new modeless dialog
    // showing the text, and returns its bar (owned by the port, valid until the dialog is
    // destroyed). Interface thread only.
    virtual ProgressSink* CreateProgressDialog(const std::string& text) = 0;
    // Destroys the jobs' progress dialog, if any. Interface thread only.
    virtual void DestroyProgressDialog() = 0;
    // Hides the jobs' progress dialog, if any, leaving it for the hand-back to destroy. Any
    // thread.
    virtual void HideProgressDialog() {}
    // A modeless progress dialog of the caller's own, showing the text, with a bar of range 0 to
    // 100; destroying the handle closes and deletes it. Interface thread only. Without windows
    // it only keeps its state.
    virtual std::unique_ptr<OwnProgressDialog> OpenOwnProgressDialog(const std::string& text);
    // The application's wait cursor, by levels: each Begin is matched by one End, and the
    // cursor is back when the last level ends. Any thread. A port without a pointer (the
    // headless one) has no cursor to change.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // Lets windows repaint while a command computes on the interface thread, without taking
    // any user input (no menu command can start inside it). Interface thread only.
    virtual void RepaintWithoutInput() {}
};

// Holds one level of the wait cursor for its scope, so it ends on every path out, a throw
// included. The level ends on the port it began on.
class WaitCursorScope {
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

private:
    UiPort& m_port;
};

// The current folder becomes the folder of a chosen file.
void ChangeToFolderOf(const std::string& path);

// The installed port; without one, a headless port that writes messages to standard error and
// answers every box with its first button.
UiPort& Ui();
// Installs a port (null restores the headless one). The caller keeps ownership.
void InstallUiPort(UiPort* port);
