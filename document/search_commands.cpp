// The search commands that run on the interface thread.

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "platform/ui/job_state.h"

void CTSPDoc::OnFxn() {
    // The search polls the abort flag: one left over from an earlier command must not stop it.
    ClearStaleAbortRequest();
    const double start = CurrentTimeSeconds();
    if (SolvePessimal(0.0, 10000.0, 100000, 5, 2, nullptr)) {
        const double seconds = CurrentTimeSeconds() - start;
        UpdateAllViews();
        FormatMessageBox("Pessimal tour found, %f seconds.", seconds);
    } else {
        FormatMessageBox("FAILURE!");
    }
}
