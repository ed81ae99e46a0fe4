// The line pyramid's build command: a new line pyramid built on a worker while the map keeps
// being drawn, then added to the document's pyramids and made current.

#include <memory>
#include <string>

#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "model/errors.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"
#include "pyramids/line/line_pyramid.h"

void CTSPDoc::OnBuildLinePyramid() {
    if (!m_obstacles.empty()) {
        Ui().ShowMessage("The current Pyramid implementation currently does not support obstacles.", MB_OK);
        return;
    }
    struct State {
        std::unique_ptr<LinePyramid> pyramid;
        bool aborted = false;
    };
    auto state = std::make_shared<State>();
    WorkerJob job;
    job.progressText = "Building Pyramid.";
    job.rangeUpper = 200;
    // The map is drawn during the build; the pyramid joins the document only in the hand-over.
    job.setsBusy = false;
    job.showsWaitCursor = false;
    job.findView = [this] { return FindHandBackView(*this); };
    job.askParameters = [state] {
        state->pyramid = std::make_unique<LinePyramid>();
        return state->pyramid->AskBuildParameters();
    };
    job.compute = [this, state]() -> std::string {
        const double start = CurrentTimeSeconds();
        try {
            switch (state->pyramid->Build(m_cities, m_obstacles, Size{m_nMapWidth, m_nMapHeight})) {
                case Pyramid::kBuildDone:
                    return StrPrintf("Building complete in %f seconds.", CurrentTimeSeconds() - start);
                case Pyramid::kBuildAborted:
                    return "Pyramid building aborted.";
                default:
                    return "Error while building pyramid.";
            }
        } catch (const dialog_cancelled_error&) {
            return std::string();
        } catch (const user_abort_error&) {
            g_bAbortRequested = false;
            state->aborted = true;
            return "Pyramid building aborted.";
        } catch (const tree_worker_error& e) {
            return "Pyramid building error: " + e.message;
        } catch (...) {
            return "Error";
        }
    };
    // A failed build stays in the list, unbuilt, as the current pyramid; an aborted one goes.
    job.handOver = [this, state] {
        if (state->pyramid && !state->aborted) {
            m_pyramids.push_back(std::move(state->pyramid));
            m_pCurrentPyramid = m_pyramids.back().get();
        }
        UpdateAllViews();
    };
    StartWorkerJob(std::move(job));
}
