// The search commands that run on the interface thread.

#include "document/tsp_doc.h"
#include "model/helpers.h"

void CTSPDoc::OnFxn() {
    const double start = CurrentTimeSeconds();
    if (SolvePessimal(0.0, 10000.0, 100000, 5, 2, nullptr)) {
        const double seconds = CurrentTimeSeconds() - start;
        UpdateAllViews();
        FormatMessageBox("Pessimal tour found, %f seconds.", seconds);
    } else {
        FormatMessageBox("FAILURE!");
    }
}
