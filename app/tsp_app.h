#pragma once
// The application object: start-up, settings, the document windows, the application's own
// commands, shutdown.

#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "document/doc_template.h"
#include "platform/ui/command_table.h"

class CMainFrame;
class CTSPDoc;
class DocWindow;
class QtUiPort;
class QMdiSubWindow;
class QSettings;

class CTSPApp {
public:
    // Start-up in order: settings, main frame, command line, maximised frame. False ends the program.
    bool InitInstance(const QStringList& arguments);
    // Writes the settings back and releases what start-up made; returns the exit code.
    int ExitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    // The menu entries shown now: the active document's, else the application's.
    const CommandTable& Commands() const { return m_commands; }

    // The per-user settings store.
    static std::unique_ptr<QSettings> OpenProfile();

    // File New: a new document in a new window; null when the document refused to start.
    DocWindow* OnFileNew();
    // File Open: asks for a file and opens it.
    void OnFileOpen();
    // Opens a path, or brings its window to the front when it is already open.
    DocWindow* OpenDocumentFile(const QString& path);
    // Window New Window: another window on the active window's document; null when none.
    DocWindow* OnWindowNew();
    // File Close: the document with all its windows, after one save prompt. False when it stays.
    bool CloseDocument(CTSPDoc& doc);
    DocWindow* ActiveDocWindow() const;
    QList<DocWindow*> DocWindows() const;
    // The windows of doc, the one of its first view first.
    QList<DocWindow*> WindowsOf(const CTSPDoc& doc) const;
    // The open documents, each with at least one window.
    std::vector<CTSPDoc*> Documents() const;
    QStringList RecentFiles() const { return m_recent; }

    void OnFilePrintSetup();
    void OnAppAbout();
    void OnAppExit();
    // Asks for a script file and runs it on threads of its own behind its own progress dialog.
    void OnRunScriptV2();

private:
    void BuildApplicationCommands();
    void BuildDocumentCommands(DocWindow* window);
    void AddRecentFileEntries(CommandTable& table);
    void AddToRecentFileList(const QString& path);
    // The windows just cascaded or tiled keep their sizes over their next paints.
    void KeepArrangedSizes(const QList<QMdiSubWindow*>& windows);
    // Asks for the menus to be rebuilt from the active document once no command runs.
    void RefreshMenus();
    void RebuildMenus();
    bool CloseAllDocuments();
    // The application keeps the document from now on; it closes with its last window.
    CTSPDoc& AdoptDocument(std::unique_ptr<CTSPDoc> doc);
    DocWindow* AddDocWindow(CTSPDoc& doc);
    // A window of doc has gone: the document closes when it was the last, else its other
    // windows are numbered again.
    void OnDocWindowGone(CTSPDoc* doc);
    // ":1", ":2", ... in view order while the document has several windows; none for one.
    void UpdateFrameCounts(const CTSPDoc& doc);

    std::unique_ptr<QtUiPort> m_ui;
    // The open documents; declared before the frame, whose windows show them, so they outlive it.
    std::vector<std::unique_ptr<CTSPDoc>> m_documents;
    std::unique_ptr<CMainFrame> m_frame;
    DocumentTemplate m_template;
    CommandTable m_appCommands;
    CommandTable m_commands;
    QStringList m_recent;
    bool m_menusStale = false;
    bool m_rebuildQueued = false;
};

extern CTSPApp theApp;
// Tours fade while a participant draws; toggled from the menus, never stored.
extern std::atomic<bool> g_bFadeTours;
