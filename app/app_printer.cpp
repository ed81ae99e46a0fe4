/*
 * Returns one high-resolution printer, created on first call and shared program-wide.
 */
#include "app/app_printer.h"

#include <QPrinter>

QPrinter& AppPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}
