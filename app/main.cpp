#include <QApplication>
#include <clocale>

#include "app/tsp_app.h"
#include "solver/base/util/allocator.h"

int main(int argc, char** argv) {
    KSutil_alloc_keep_freed_memory();
    QApplication application(argc, argv);
    // Numbers in files and messages are always written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    if (!theApp.InitInstance(QApplication::arguments())) return 1;
    int rc = application.exec();
    int exitCode = theApp.ExitInstance();
    return rc != 0 ? rc : exitCode;
}
