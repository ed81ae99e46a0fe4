#include "app/tsp_app.h"

#include <QApplication>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include "app/dialogs/text_dialogs.h"
#include "app/main_frame.h"
#include "app/qt_ui_port.h"
#include "app/settings_store.h"
#include "model/random.h"
#include "platform/ui/job_state.h"
#include "platform/ui/worker_job.h"

CTSPApp theApp;
std::atomic<bool> g_bFadeTours{false};

namespace {

bool IdleNotBusy() { return g_bIdle.load() && !g_bBusy.load(); }
bool Idle() { return g_bIdle.load(); }
void Nothing() {}

}  // namespace

std::unique_ptr<QSettings> CTSPApp::OpenProfile() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Ovix Experimental App", "TSP");
}

void CTSPApp::BuildCommands() {
    auto add = [this](std::string path, std::function<void()> run, std::function<bool()> enabled = nullptr,
                      std::function<bool()> checked = nullptr, std::string prompt = {}) {
        CommandEntry e;
        e.menuPath = std::move(path);
        e.run = std::move(run);
        e.enabled = std::move(enabled);
        e.checked = std::move(checked);
        e.prompt = std::move(prompt);
        m_commands.push_back(std::move(e));
    };
    auto separator = [&](const std::string& popup) { add(popup + "/-", nullptr); };
    m_commands.clear();
    // Kept in one vector reserved up front: the menus hold pointers into it.
    m_commands.reserve(64);

    add("&File/&New\tCtrl+N", nullptr);
    add("&File/&Open...\tCtrl+O", nullptr);
    separator("&File");
    add("&File/P&rint Setup...", nullptr);
    separator("&File");
    add("&File/E&xit", [this] { OnAppExit(); }, [] { return !g_bSessionActive.load() && !g_bBusy.load(); });

    add("Creation/Make Many Tests...", nullptr, IdleNotBusy);
    separator("Creation");
    add("Creation/Make Test List...", nullptr, IdleNotBusy);

    add("&Collection/&Collect TSP Session", nullptr, IdleNotBusy);
    add("&Collection/Collect MST Session", nullptr, IdleNotBusy);
    separator("&Collection");
    add("&Collection/Fade Tours During Collection", [] { g_bFadeTours = !g_bFadeTours.load(); }, Idle,
        [] { return g_bFadeTours.load(); });

    add("&Help/&About...", [this] { OnAppAbout(); });

    for (const char* item : {"Connect...", "Add TSP file...", "Load TSP file...", "Generate and Add...",
                             "Collect Session...", "Solve many..."})
        add(std::string("Ovix/Devel/Archive/") + item, Nothing, [] { return false; });
    for (const char* item : {"DFS Solve Many TSP", "Combination Solve Many TSP", "Check Validity of Many TSP",
                             "Output Distance Matrix of Many TSP", "Run Script", "Pyramid Solve Many TSP"})
        add(std::string("Ovix/Algorithm/") + item, nullptr, IdleNotBusy);
    add("Ovix/Algorithm/Run Scrpt V2", nullptr, IdleNotBusy);
    add("Ovix/Analysis/Analyze Subject Tours", nullptr, IdleNotBusy);
    add("Ovix/&Options/Use Mersenne Twister Randomizer",
        [] { g_bUseMersenneTwister = !g_bUseMersenneTwister.load(); }, IdleNotBusy,
        [] { return g_bUseMersenneTwister.load(); });
    add("Ovix/&Options/Pixel Pyramid", [] { g_bPixelPyramid = true; g_bQuadPyramid = false; }, IdleNotBusy,
        [] { return g_bPixelPyramid.load(); });
    add("Ovix/&Options/Quad Pyramid", [] { g_bPixelPyramid = false; g_bQuadPyramid = true; }, IdleNotBusy,
        [] { return g_bQuadPyramid.load(); });
    add("Ovix/&View/&Toolbar", [this] { m_frame->ToolBar()->toggleViewAction()->trigger(); }, nullptr,
        [this] { return m_frame->ToolBar()->isVisible(); });
    add("Ovix/&View/&Status Bar", [this] { m_frame->statusBar()->setVisible(!m_frame->statusBar()->isVisible()); },
        nullptr, [this] { return m_frame->statusBar()->isVisible(); });
    add("Ovix/Creation/Make Many Squares TSP...", nullptr, IdleNotBusy);
}

bool CTSPApp::InitInstance(const QStringList& arguments) {
    (void)arguments;
    auto profile = OpenProfile();
    ReadProfileSettings(*profile);

    m_ui = std::make_unique<QtUiPort>();
    InstallUiPort(m_ui.get());

    m_frame = std::make_unique<CMainFrame>();
    m_ui->SetStatusLabel(m_frame->MessagePane());
    BuildCommands();
    m_frame->SetCommandTables(&m_commands, nullptr);
    QObject::connect(m_frame.get(), &CMainFrame::closeRequested, m_frame.get(), [](bool* allow) {
        // No document may be destroyed under a running job.
        if (!g_bIdle.load() || g_bBusy.load()) *allow = false;
    });
    m_frame->showMaximized();
    return true;
}

int CTSPApp::ExitInstance() {
    auto profile = OpenProfile();
    WriteProfileSettings(*profile);
    if (m_ui) {
        m_ui->DestroyProgressDialog();
        m_ui->SetStatusLabel(nullptr);
    }
    JoinWorkerThreads();
    m_frame.reset();
    InstallUiPort(nullptr);
    m_ui.reset();
    return 0;
}

void CTSPApp::OnAppAbout() {
    CAboutDlg dlg(m_frame.get());
    dlg.exec();
}

void CTSPApp::OnAppExit() {
    if (m_frame) m_frame->close();
}
