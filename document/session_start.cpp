#include "document/tsp_doc.h"
#include "platform/ui/job_state.h"

// Until participant sessions can run, a session request is dropped the way a cancelled test
// list drops it: the request is cleared, the program is idle again and the new document is
// discarded by the caller.
bool CTSPDoc::ChooseSessionTestList() {
    g_bSessionActive.store(false);
    g_bIdle.store(true);
    return false;
}
