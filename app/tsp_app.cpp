/*
 * Runs the application shell: it owns the open documents, the main frame and the UI port, and it
 * rebuilds the frame's command table whenever the active window, the recent file list or a
 * document's windows change. Documents live in m_documents and are erased when their last window
 * is destroyed, so closing windows is what frees documents. Menu rebuilds are requested through
 * RefreshMenus, which defers them to the event loop and skips them while a command is running.
 * InitInstance reads the profile, installs the port and builds the frame before anything else.
 * ExitInstance writes the profile back and tears everything down in a fixed order.
 */
#include "app/tsp_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <filesystem>

#include "app/app_printer.h"
#include "app/dialogs/text_dialogs.h"
#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/qt_ui_port.h"
#include "app/queued_call.h"
#include "app/settings_store.h"
#include "app/tsp_view.h"
#include "document/command_table.h"
#include "document/test_list.h"
#include "document/tsp_doc.h"
#include "model/random.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"
#include "scripting/batch/batch_commands.h"
#include "scripting/script_v1/run_script_command.h"
#include "scripting/script_v2/script_runner.h"

CTSPApp theApp;
// Toggled from both the application table and the document table, which share this one flag.
std::atomic<bool> g_bFadeTours{false};

namespace {

// Caps the list kept in m_recent, the numbered File menu entries and the File1 to File4 profile
// keys.
constexpr int kRecentFiles = 4;

// Enable rules for commands that must wait while g_bIdle is off or g_bBusy is set. Nothing is the
// run action of the placeholder items.
bool IdleNotBusy() { return g_bIdle.load() && !g_bBusy.load(); }
bool Idle() { return g_bIdle.load(); }
void Nothing() {}

CommandEntry Entry(std::string path, std::function<void()> run, std::function<bool()> enabled = nullptr,
                   std::function<bool()> checked = nullptr, std::string prompt = {}) {
    CommandEntry e;
    e.menuPath = std::move(path);
    e.run = std::move(run);
    e.enabled = std::move(enabled);
    e.checked = std::move(checked);
    e.prompt = std::move(prompt);
    return e;
}

// Jobs without a view (the line scripts) hand back through the application.
class AppHandBack : public WorkerHandBack {
public:
    // The job's completion is queued onto the application object's thread, and the caller does not
    // wait for it.
    void PostWorkerDone(int jobId) override {
        PostToThreadOf(QCoreApplication::instance(), [jobId] { FinishWorkerJob(jobId); });
    }
};
AppHandBack g_appHandBack;

// A batch command: enabled only while idle and not busy.
CommandEntry Batch(int id, std::string path, std::function<void()> run, std::string prompt = {}) {
    // Each batch entry carries its fixed id and is enabled only by IdleNotBusy.
    CommandEntry e = Entry(std::move(path), std::move(run), IdleNotBusy, nullptr, std::move(prompt));
    e.id = id;
    return e;
}

// Joins menu levels with '/', e.g. {"Ovix", "Algorithm", "Run"} gives "Ovix/Algorithm/Run". An
// empty list gives an empty path.
std::string JoinPath(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : "/") + p;
    return s;
}

}  // namespace

std::unique_ptr<QSettings> CTSPApp::OpenProfile() {
    // Each call opens a fresh per-user profile in the platform's native store, under the same
    // names for reading at start and writing at exit.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Ovix Experimental App", "TSP");
}

void CTSPApp::BuildApplicationCommands() {
    CommandTable& t = m_appCommands;
    // Rebuilt from scratch, so a second call does not duplicate entries.
    t.clear();
    auto separator = [&](const std::string& popup) { t.push_back(Entry(popup + "/-", nullptr)); };

    t.push_back(Entry("&File/&New\tCtrl+N", [this] { OnFileNew(); }));
    t.push_back(Entry("&File/&Open...\tCtrl+O", [this] { OnFileOpen(); }));
    separator("&File");
    t.push_back(Entry("&File/P&rint Setup...", [this] { OnFilePrintSetup(); }));
    // Exit is disabled while a session is active or a job is busy.
    t.push_back(Entry("&File/E&xit", [this] { OnAppExit(); },
                      [] { return !g_bSessionActive.load() && !g_bBusy.load(); }));

    t.push_back(Batch(32808, "Creation/Make Many Tests...", batch::OnMakeManyTests));
    separator("Creation");
    t.push_back(Entry("Creation/Make Test List...",
                      [] { MakeTestList([](CTSPDoc& problem, ProgressSink*) { return problem.SolveExact(); }); },
                      IdleNotBusy));

    // The session globals are set before OnFileNew, so they are already in place when the new
    // document is initialised.
    auto session = [this](int kind) {
        g_bSessionActive = true;
        g_nSessionKind = kind;
        OnFileNew();
    };
    t.push_back(Entry("&Collection/&Collect TSP Session", [session] { session(0); }, IdleNotBusy));
    t.push_back(Entry("&Collection/Collect MST Session", [session] { session(1); }, IdleNotBusy));
    separator("&Collection");
    t.push_back(Entry("&Collection/Fade Tours During Collection", [] { g_bFadeTours = !g_bFadeTours.load(); }, Idle,
                      [] { return g_bFadeTours.load(); }));

    t.push_back(Entry("&Help/&About...", [this] { OnAppAbout(); }));

    // The archived items stay in the menu, but their enable rule always returns false.
    for (const char* item : {"Connect...", "Add TSP file...", "Load TSP file...", "Generate and Add...",
                             "Collect Session...", "Solve many..."})
        t.push_back(Entry(std::string("Ovix/Devel/Archive/") + item, Nothing, [] { return false; }));
    t.push_back(Batch(32810, "Ovix/Algorithm/DFS Solve Many TSP", batch::OnDfsSolveMany));
    t.push_back(Batch(32833, "Ovix/Algorithm/Combination Solve Many TSP", batch::OnCombinationSolveMany,
                      "Use Combinatorial Solver to solve many TSP"));
    t.push_back(Batch(32830, "Ovix/Algorithm/Check Validity of Many TSP", batch::OnCheckValidityMany,
                      "Check validity of a set of TSP "));
    t.push_back(Batch(32835, "Ovix/Algorithm/Output Distance Matrix of Many TSP", batch::OnOutputDistanceMatrixMany,
                      "Writes to text files the distance matrix of many TSP"));
    t.push_back(Batch(147, "Ovix/Algorithm/Run Script",
                      [] { scriptv1::OnRunScript([]() -> WorkerHandBack* { return &g_appHandBack; }); }));
    t.push_back(Batch(32826, "Ovix/Algorithm/Pyramid Solve Many TSP", batch::OnPyramidSolveMany,
                      "Use pyramid algorithm to solve a set of TSP problems"));
    // Offered only while no script run is under way: a second start would take the running
    // script's dialog away.
    t.push_back(Entry("Ovix/Algorithm/Run Scrpt V2", [this] { OnRunScriptV2(); }, TSPScript::ScriptV2RunnerIdle));
    t.push_back(Batch(32811, "Ovix/Analysis/Analyze Subject Tours", batch::OnAnalyzeSubjectTours));
    t.push_back(Entry("Ovix/&Options/Use Mersenne Twister Randomizer",
                      [] { g_bUseMersenneTwister = !g_bUseMersenneTwister.load(); }, IdleNotBusy,
                      [] { return g_bUseMersenneTwister.load(); }));
    t.push_back(Entry("Ovix/&Options/Pixel Pyramid", [] { g_bPixelPyramid = true; g_bQuadPyramid = false; },
                      IdleNotBusy, [] { return g_bPixelPyramid.load(); }));
    t.push_back(Entry("Ovix/&Options/Quad Pyramid", [] { g_bPixelPyramid = false; g_bQuadPyramid = true; },
                      IdleNotBusy, [] { return g_bQuadPyramid.load(); }));
    t.push_back(Entry("Ovix/&View/&Toolbar", [this] { m_frame->ToolBar()->setVisible(!m_frame->ToolBar()->isVisible()); },
                      nullptr, [this] { return m_frame->ToolBar()->isVisible(); }));
    t.push_back(Entry("Ovix/&View/&Status Bar",
                      [this] { m_frame->statusBar()->setVisible(!m_frame->statusBar()->isVisible()); }, nullptr,
                      [this] { return m_frame->statusBar()->isVisible(); }));
    t.push_back(Batch(32842, "Ovix/Creation/Make Many Squares TSP...", batch::OnMakeManySquares));
}

void CTSPApp::AddRecentFileEntries(CommandTable& table) {
    // Example: with m_recent holding "/d/a.tsp" and "/d/b.tsp", this adds "&File/&1 a.tsp" and
    // "&File/&2 b.tsp", each opening its full path, then one separator. An empty list adds
    // nothing, not even the separator.
    for (int i = 0; i < m_recent.size() && i < kRecentFiles; ++i) {
        QString path = m_recent[i];
        std::string text = QString("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()).toStdString();
        table.push_back(Entry("&File/" + text, [this, path] { OpenDocumentFile(path); }, Idle));
    }
    if (!m_recent.isEmpty()) table.push_back(Entry("&File/-", nullptr));
}

void CTSPApp::BuildDocumentCommands(DocWindow* window) {
    // The table is the active window's: its entries hold that window and its view, so it must
    // not outlive the window, even while another window keeps the document open.
    m_commands.clear();
    CTSPDoc* doc = &window->Document();
    // Maps the shell-run document commands to application actions bound to this window. Any other
    // id gets no run action.
    auto shellAction = [this, window](DocCommand id) -> std::function<void()> {
        switch (id) {
            case DocCommand::FileNew: return [this] { OnFileNew(); };
            case DocCommand::FileOpen: return [this] { OnFileOpen(); };
            case DocCommand::FileClose: return [this, window] { CloseDocument(window->Document()); };
            case DocCommand::AppExit: return [this] { OnAppExit(); };
            case DocCommand::AppAbout: return [this] { OnAppAbout(); };
            case DocCommand::FilePrint: return [window] { window->View()->OnFilePrint(); };
            case DocCommand::FilePrintPreview: return [window] { window->View()->OnFilePrintPreview(); };
            case DocCommand::FilePrintSetup: return [this] { OnFilePrintSetup(); };
            default: return nullptr;
        }
    };
    // Primary places first, then the developer menu's second places, so the top-level popups
    // come in the order of the menu and "Ovix" last.
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 adds each command once, at its first menu place or with an empty path when it has
        // none. Pass 1 adds its further places, so one command can appear in several popups.
        for (const DocCommandInfo& info : DocumentCommands()) {
            std::function<void()> run;
            switch (info.runner) {
                case CommandRunner::document: {
                    CommandHandler h = info.handler;
                    run = [h, doc] { h(*doc); };
                    break;
                }
                case CommandRunner::shell: run = shellAction(info.id); break;
                case CommandRunner::other: break;
            }
            EnableRule rule = info.enabled;
            EnableRule check = info.checked;
            std::function<bool()> enabled;
            // Rules are evaluated each time they are asked, against the current job state, so one
            // entry enables and disables as jobs start and end.
            if (rule) enabled = [rule, doc] { return rule(*doc, JobState::Current()); };
            std::function<bool()> checked;
            if (check) checked = [check, doc] { return check(*doc, JobState::Current()); };
            auto add = [&](std::string path) {
                CommandEntry e = Entry(std::move(path), run, enabled, checked, info.prompt);
                // Every place of a command carries its id, which RebuildMenus uses to find the
                // toolbar entries.
                e.id = static_cast<int>(info.id);
                // The second key of the framework's undo.
                if (info.id == DocCommand::EditUndo && !e.menuPath.empty()) e.moreShortcuts = {"Alt+Backspace"};
                m_commands.push_back(std::move(e));
            };
            if (pass == 0) {
                // The separator and the recent files go just before Exit. This gives "&File/-",
                // the numbered files, another separator when there are any, then Exit.
                if (info.id == DocCommand::AppExit) {
                    m_commands.push_back(Entry("&File/-", nullptr));
                    AddRecentFileEntries(m_commands);
                }
                add(info.menuPaths.empty() ? std::string() : JoinPath(info.menuPaths[0]));
            } else {
                for (std::size_t k = 1; k < info.menuPaths.size(); ++k) add(JoinPath(info.menuPaths[k]));
            }
        }
    }
    // The view's commands join their popups, each after the last item already there (before
    // the developer menu for a popup the document lacks).
    for (CommandEntry& e : window->View()->ViewCommands()) {
        // The popup is the path up to and including the first '/', e.g. "&View/Zoom" gives
        // "&View/". A path with no '/' gives an empty prefix, which matches every entry, so such a
        // command falls through to the fallback below.
        const std::string popup = e.menuPath.substr(0, e.menuPath.find('/') + 1);
        auto at = m_commands.end();
        // After the loop, at points just past the last entry of that popup, or stays at end when
        // none matches.
        for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
            if (it->menuPath.rfind(popup, 0) == 0) at = it + 1;
        }
        if (at == m_commands.end())
            at = std::find_if(m_commands.begin(), m_commands.end(),
                              [](const CommandEntry& c) { return c.menuPath.rfind("Ovix/", 0) == 0; });
        m_commands.insert(at, std::move(e));
    }
    // The frame's window commands open the "&Window" popup, ahead of the view's items there, and
    // after every other popup (the view's included), where the developer menu begins.
    {
        // Stops at the first existing "&Window/" entry or, failing that, at the first developer
        // menu entry. The three window commands go in before it, or at the end when neither
        // exists.
        auto at = std::find_if(m_commands.begin(), m_commands.end(), [](const CommandEntry& c) {
            return c.menuPath.rfind("&Window/", 0) == 0 || c.menuPath.rfind("Ovix/", 0) == 0;
        });
        CommandTable windowCommands;
        windowCommands.push_back(Entry("&Window/&New Window", [this] { OnWindowNew(); }));
        windowCommands.push_back(Entry("&Window/&Cascade", [this] { KeepArrangedSizes(m_frame->CascadeWindows()); }));
        windowCommands.push_back(Entry("&Window/&Tile", [this] { KeepArrangedSizes(m_frame->TileWindows()); }));
        m_commands.insert(at, windowCommands.begin(), windowCommands.end());
    }
    // The document's menu repeats the application's options and its view items.
    for (const CommandEntry& e : m_appCommands)
        if (e.menuPath.rfind("Ovix/&Options/", 0) == 0 || e.menuPath.rfind("Ovix/&View/", 0) == 0)
            m_commands.push_back(e);
    // A second place for the fade toggle, sharing the flag with the application's Collection
    // entry.
    m_commands.push_back(Entry("&View/&Fade Tours During Collection",
                               [] { g_bFadeTours = !g_bFadeTours.load(); }, Idle, [] { return g_bFadeTours.load(); }));
}

void CTSPApp::KeepArrangedSizes(const QList<QMdiSubWindow*>& windows) {
    // Subwindows that are not document windows fail the cast and are skipped.
    for (QMdiSubWindow* w : windows)
        if (auto* d = qobject_cast<DocWindow*>(w)) d->View()->KeepFrameSize();
}

void CTSPApp::RefreshMenus() {
    // Several calls in one turn of the event loop queue a single timer. Without a frame, the
    // request is only recorded in m_menusStale.
    m_menusStale = true;
    if (m_rebuildQueued || !m_frame) return;
    m_rebuildQueued = true;
    // Deferred: the change that asks for it may be half done.
    QTimer::singleShot(0, m_frame.get(), [this] {
        m_rebuildQueued = false;
        RebuildMenus();
    });
}

void CTSPApp::RebuildMenus() {
    // A command that shows a modal dialog runs nested event loops with its item's menu and its
    // table entry on the stack: both stay until the outermost command has returned, which asks
    // again.
    if (!m_frame || !m_menusStale || m_frame->CommandRunning()) return;
    // Cleared only once a rebuild actually proceeds. A skipped rebuild leaves it set, so the
    // commandsFinished handler asks again.
    m_menusStale = false;
    DocWindow* active = ActiveDocWindow();
    if (active) {
        BuildDocumentCommands(active);
    } else {
        // With no document window, the table is the application's own, with the recent files
        // inserted just before Exit.
        m_commands.clear();
        for (const CommandEntry& e : m_appCommands) {
            if (e.menuPath == "&File/E&xit") AddRecentFileEntries(m_commands);
            m_commands.push_back(e);
        }
    }
    m_frame->SetCommandTables(&m_commands, nullptr);
    // Toolbar buttons take the first entry with the command's id and an empty menu path, i.e. a
    // pass-0 entry of a command that has no menu place. If there is no such entry, the result is
    // null.
    auto find = [this](DocCommand id) -> const CommandEntry* {
        for (const CommandEntry& e : m_commands)
            if (e.id == static_cast<int>(id) && e.menuPath.empty()) return &e;
        return nullptr;
    };
    if (active)
        m_frame->SetToolbarCommands(find(DocCommand::AbortSession), find(DocCommand::ConfirmTour),
                                    find(DocCommand::UndoInput), find(DocCommand::StartOver));
    else
        m_frame->SetToolbarCommands(nullptr, nullptr, nullptr, nullptr);
}

DocWindow* CTSPApp::ActiveDocWindow() const {
    if (!m_frame) return nullptr;
    QMdiSubWindow* w = m_frame->MdiArea()->activeSubWindow();
    if (!w) {
        // Offscreen and minimised frames have no active window: take the last one.
        QList<QMdiSubWindow*> all = m_frame->MdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
        // ActivationHistoryOrder lists the most recently activated window last.
        if (!all.isEmpty()) w = all.last();
    }
    return qobject_cast<DocWindow*>(w);
}

QList<DocWindow*> CTSPApp::DocWindows() const {
    QList<DocWindow*> out;
    if (!m_frame) return out;
    for (QMdiSubWindow* w : m_frame->MdiArea()->subWindowList())
        if (auto* d = qobject_cast<DocWindow*>(w)) out << d;
    return out;
}

QList<DocWindow*> CTSPApp::WindowsOf(const CTSPDoc& doc) const {
    QList<DocWindow*> out;
    // Each view is traced up its widget parents to the enclosing document window. Views of another
    // type, or views not inside a document window, add nothing.
    for (DocumentView* v : doc.Views()) {
        auto* view = dynamic_cast<CTSPView*>(v);
        for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (auto* window = qobject_cast<DocWindow*>(w)) {
                out << window;
                break;
            }
        }
    }
    return out;
}

std::vector<CTSPDoc*> CTSPApp::Documents() const {
    std::vector<CTSPDoc*> out;
    // Raw pointers into m_documents, valid only until the document's last window is destroyed.
    for (const auto& d : m_documents) out.push_back(d.get());
    return out;
}

CTSPDoc& CTSPApp::AdoptDocument(std::unique_ptr<CTSPDoc> doc) {
    // A file saved under a new name is one the user may want again, as one opened is.
    doc->SetSavedAsHandler([this](const std::string& path) { AddToRecentFileList(QString::fromStdString(path)); });
    // The document itself does not move when the vector grows, so the returned reference stays
    // valid until the document is erased.
    m_documents.push_back(std::move(doc));
    return *m_documents.back();
}

DocWindow* CTSPApp::AddDocWindow(CTSPDoc& doc) {
    auto* window = new DocWindow(doc);
    m_frame->MdiArea()->addSubWindow(window);
    // The shown table's rules read the document and its view: unbound before either goes, as
    // the update timer may fire before the rebuild.
    QObject::connect(window, &DocWindow::documentClosing, m_frame.get(), [this] {
        if (m_frame) m_frame->UnbindCommands();
    });
    CTSPDoc* shown = &doc;
    // The lambda keeps the document pointer rather than the window, which is being destroyed when
    // this fires.
    QObject::connect(window, &QObject::destroyed, m_frame.get(), [this, shown] {
        OnDocWindowGone(shown);
        RefreshMenus();
    });
    window->show();
    window->View()->OnInitialUpdate();
    m_frame->MdiArea()->setActiveSubWindow(window);
    // Renumbers all windows of the document, since it may now have more than one.
    UpdateFrameCounts(doc);
    RefreshMenus();
    return window;
}

void CTSPApp::OnDocWindowGone(CTSPDoc* doc) {
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [doc](const std::unique_ptr<CTSPDoc>& d) { return d.get() == doc; });
    // A pointer no longer in m_documents is ignored.
    if (it == m_documents.end()) return;
    // Another window still shows the document, so only the numbering changes.
    if (!doc->Views().empty()) {
        UpdateFrameCounts(*doc);
        return;
    }
    // A collection ends with its document: the other windows' idle commands come back.
    if (doc->m_bDrawingTour || doc->m_bDrawingTree) g_bIdle = true;
    // What the document wrote on the message line went with it.
    if (m_frame) m_frame->MessagePane()->clear();
    // Erasing destroys the document, since m_documents owns it.
    m_documents.erase(it);
}

void CTSPApp::UpdateFrameCounts(const CTSPDoc& doc) {
    const QList<DocWindow*> windows = WindowsOf(doc);
    // Example: three windows are numbered 1, 2 and 3, while a lone window gets 0.
    for (int i = 0; i < windows.size(); ++i) windows[i]->SetWindowNumber(windows.size() > 1 ? i + 1 : 0);
}

DocWindow* CTSPApp::OnWindowNew() {
    DocWindow* active = ActiveDocWindow();
    if (!active) return nullptr;
    return AddDocWindow(active->Document());
}

bool CTSPApp::CloseDocument(CTSPDoc& doc) {
    // The save prompt comes first, and a refusal leaves every window open.
    if (!CanCloseDocument(doc)) return false;
    // Closing the last window destroys the document through OnDocWindowGone.
    for (DocWindow* w : WindowsOf(doc)) w->CloseWithoutAsking();
    return true;
}

DocWindow* CTSPApp::OnFileNew() {
    CTSPDoc& doc = AdoptDocument(std::make_unique<CTSPDoc>());
    DocWindow* window = AddDocWindow(doc);
    // The view is attached first: a session starting in the new document draws in it.
    if (!m_template.InitialiseNewDocument(doc)) {
        delete window;  // the document goes with it
        RefreshMenus();
        return nullptr;
    }
    window->UpdateCaption();
    doc.UpdateAllViews();
    return window;
}

void CTSPApp::OnFileOpen() {
    FileDialogSpec spec;
    spec.open = true;
    spec.defaultExtension = kProblemFileExtension;
    spec.filter = kProblemFileFilter;
    std::vector<std::string> paths;
    if (!Ui().ChooseFiles(spec, &paths)) return;
    // Only the first chosen path is opened.
    OpenDocumentFile(QString::fromStdString(paths.front()));
}

DocWindow* CTSPApp::OpenDocumentFile(const QString& path) {
    // A file already open in any window is brought forward instead of being loaded a second time.
    QString canonical = QFileInfo(path).absoluteFilePath();
    for (DocWindow* w : DocWindows()) {
        if (QFileInfo(QString::fromStdString(w->Document().GetPathName())).absoluteFilePath() == canonical) {
            m_frame->MdiArea()->setActiveSubWindow(w);
            return w;
        }
    }
    auto opened = std::make_unique<CTSPDoc>();
    // Loaded before adoption: on failure the unique_ptr frees the document, and neither a window
    // nor a recent entry is added.
    if (!m_template.OpenDocumentFile(*opened, path.toStdString())) return nullptr;
    CTSPDoc& doc = AdoptDocument(std::move(opened));
    DocWindow* window = AddDocWindow(doc);
    window->UpdateCaption();
    doc.UpdateAllViews();
    AddToRecentFileList(canonical);
    return window;
}

void CTSPApp::AddToRecentFileList(const QString& file) {
    // One spelling a file, however it was reached.
    const QString path = QFileInfo(file).absoluteFilePath();
    // Example: adding C to [A, B, C, D] gives [C, A, B, D]. Adding E to that gives [E, C, A, B],
    // with the oldest dropped.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kRecentFiles) m_recent.removeLast();
    RefreshMenus();
}

bool CTSPApp::CloseAllDocuments() {
    // One save prompt per document, however many windows show it.
    for (CTSPDoc* doc : Documents()) {
        // Every document is asked before any window is deleted, so cancelling one prompt closes
        // nothing.
        if (!doc->SaveModified()) return false;
    }
    // Deleting each window erases and destroys its document through the destroyed handler.
    for (DocWindow* w : DocWindows()) delete w;
    return true;
}

bool CTSPApp::InitInstance(const QStringList& arguments) {
    // A start numbers its new documents from "TSP1" again.
    m_template = DocumentTemplate();
    // Settings are read before any window exists, so the first document already sees them.
    auto profile = OpenProfile();
    ReadProfileSettings(*profile);
    m_recent.clear();
    profile->beginGroup("Recent File List");
    // Empty keys are skipped, so gaps in the profile leave no holes in the list.
    for (int i = 1; i <= kRecentFiles; ++i) {
        QString f = profile->value(QString("File%1").arg(i)).toString();
        if (!f.isEmpty()) m_recent << f;
    }
    profile->endGroup();

    m_ui = std::make_unique<QtUiPort>();
    // The port is installed before the frame and commands are built, so anything they show goes
    // through it.
    InstallUiPort(m_ui.get());

    m_frame = std::make_unique<CMainFrame>();
    m_ui->SetStatusLabel(m_frame->MessagePane());
    m_ui->SetMainWindow(m_frame.get());
    BuildApplicationCommands();
    // Activating another subwindow switches the menu to that window's table.
    QObject::connect(m_frame->MdiArea(), &QMdiArea::subWindowActivated, m_frame.get(), [this] { RefreshMenus(); });
    QObject::connect(m_frame.get(), &CMainFrame::commandsFinished, m_frame.get(), [this] {
        // A rebuild skipped while a command was running is made up here.
        if (m_menusStale) RefreshMenus();
    });
    QObject::connect(m_frame.get(), &CMainFrame::closeRequested, m_frame.get(), [this](bool* allow) {
        // No document may be destroyed under a running job.
        if (CurrentWorkerJob() != 0 || g_bBusy.load() || !TSPScript::ScriptV2RunnerIdle()) {
            RefuseWhileComputing();
            *allow = false;
            return;
        }
        *allow = CloseAllDocuments();
    });
    QObject::connect(m_frame.get(), &CMainFrame::filesDropped, m_frame.get(), [this](const QStringList& files) {
        for (const QString& f : files) OpenDocumentFile(f);
    });
    RefreshMenus();

    // The command line: a document to open, else a new one; "/p file" prints the file to the
    // printer and ends.
    QStringList files;
    bool print = false;
    // Arguments starting with '-' other than "-p" are ignored. One starting with '/' is taken as a
    // switch unless a file exists at that path, so "/x" is dropped while an existing absolute path
    // is kept.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "/p" || a == "-p")
            print = true;
        else if (!a.startsWith('-') && (!a.startsWith('/') || QFileInfo::exists(a)))
            files << a;
    }
    // Print mode always returns false so the application ends, either after printing every file or
    // at the first file that fails to open or print.
    if (print) {
        for (const QString& f : files) {
            DocWindow* w = OpenDocumentFile(f);
            if (!w || !w->View()->PrintDocument(AppPrinter())) return false;
        }
        return false;
    }
    if (files.isEmpty()) {
        // A new document is started when no file was named. Any file that fails to open ends the
        // start.
        OnFileNew();
    } else {
        for (const QString& f : files)
            if (!OpenDocumentFile(f)) return false;
    }
    m_frame->showMaximized();
    return true;
}

int CTSPApp::ExitInstance() {
    auto profile = OpenProfile();
    WriteProfileSettings(*profile);
    profile->beginGroup("Recent File List");
    // Removing the empty key clears the whole group, so keys for files no longer listed do not
    // survive.
    profile->remove("");
    for (int i = 0; i < m_recent.size(); ++i) profile->setValue(QString("File%1").arg(i + 1), m_recent[i]);
    profile->endGroup();
    profile->sync();
    TSPScript::FinishScriptV2Run();
    if (m_ui) {
        m_ui->DestroyProgressDialog();
        // The label belongs to the frame, which is destroyed below.
        m_ui->SetStatusLabel(nullptr);
    }
    // Worker threads are joined before windows and documents are deleted, so no running job
    // outlives the document it uses.
    JoinWorkerThreads();
    for (DocWindow* w : DocWindows()) delete w;
    m_frame.reset();
    m_documents.clear();
    // A rebuild queued on the frame went with it.
    m_rebuildQueued = false;
    m_menusStale = false;
    // The port is uninstalled before it is destroyed, so no later call reaches a freed port.
    InstallUiPort(nullptr);
    m_ui.reset();
    m_commands.clear();
    return 0;
}

void CTSPApp::OnFilePrintSetup() {
    QPageSetupDialog dlg(&AppPrinter(), m_frame.get());
    dlg.exec();
}

void CTSPApp::OnAppAbout() {
    CAboutDlg dlg(m_frame.get());
    dlg.exec();
}

void CTSPApp::OnAppExit() {
    if (m_frame) m_frame->close();
}

void CTSPApp::OnRunScriptV2() {
    // A second start is refused while a run is under way, matching the menu entry's enable rule.
    if (!TSPScript::ScriptV2RunnerIdle()) return;
    FileDialogSpec spec;
    spec.open = true;
    spec.defaultExtension = "script";
    spec.filter = "ScriptV2 Files (*.tsps)|*.tsps|All Files (*.*)|*.*||";
    std::vector<std::string> paths;
    if (!Ui().ChooseFiles(spec, &paths)) return;
    // The file dialog has made the script's folder current; the run keeps it whatever later
    // dialogs do to the current folder.
    std::error_code ec;
    // The error_code overload does not throw. On failure it returns an empty path, so folder is
    // empty.
    std::string folder = std::filesystem::current_path(ec).string();
    TSPScript::StartScriptV2Run(paths.front(), folder);
}
