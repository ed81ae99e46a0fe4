#pragma once
// The usual parameter dialog loop: shown again, with the values as typed, until they read.

#include "platform/ui/ui_port.h"

// Shows the dialog until read() accepts its values, telling `refused` after each refused OK;
// false on Cancel.
template <class Read>
bool AskUntilRead(GenericDlgData& dlg, const char* refused, Read read) {
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return false;
        if (read()) return true;
        Ui().ShowMessage(refused, MB_OK);
    }
}
