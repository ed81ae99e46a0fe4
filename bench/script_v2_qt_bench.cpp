// A script loop whose progress statements go through the windowed dialog: each one waits until
// the interface thread has shown the change.

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/qt_ui_port.h"
#include "platform/ui/own_progress.h"
#include "scripting/script_v2/interpreter.h"

// Writes a small loop script to a temporary folder, opens the progress dialog through the
// installed Qt port, and runs the interpreter on a worker thread while the main thread runs the Qt
// event loop. The worker posts a queued quit when it finishes, so exec returns, and main joins the
// worker before the dialog and the port are torn down.
int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment; offscreen lets the dialog exist
    // with no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Set after QApplication is constructed, so the C numeric format holds from here on.
    std::setlocale(LC_NUMERIC, "C");
    QtUiPort port;
    InstallUiPort(&port);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "ovix-script-v2-qt-bench";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "loop.tsps").string();
    const int iterations = 20000;
    std::ofstream(path) << "dim $k as int\ndim $s as string\nprg_set_minor_range " << iterations
                        << "\nfor $k = 1 to " << iterations
                        << "\nset $s = \"7\"\nstring_prepad $s \"0\" 5\nset $s = $s + $k\nprg_inc_minor\nnext\n";
    std::unique_ptr<OwnProgressDialog> dialog = port.OpenOwnProgressDialog("Running ScriptV2: " + path);
    double seconds = 0;
    bool ok = false;
    // The dialog is created on the main thread but used from this worker, so the run only
    // progresses while app.exec pumps events.
    std::thread script([&] {
        TSPScript::ScriptInterpreter in(dialog.get(), &dialog->Progress());
        if (in.LoadScriptFile(path)) {
            auto t0 = std::chrono::steady_clock::now();
            ok = in.RunLines(nullptr);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        QMetaObject::invokeMethod(&app, [] { QApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    script.join();
    dialog.reset();
    InstallUiPort(nullptr);
    std::filesystem::remove_all(dir);
    std::printf("loop of %d through the windowed dialog: %s %.3f s, %.0f lines/s\n", iterations, ok ? "ok" : "FAILED",
                seconds, 4.0 * iterations / seconds);
    return 0;
}
