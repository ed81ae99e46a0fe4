// The tree-pyramid commands of the document: a build per kind and the solve run as worker jobs
// that leave the map visible, so each job works on objects of its own and its hand-over step
// moves them into the document on the interface thread.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "model/errors.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"

namespace {

constexpr const char* kBuildingText = "Building Pyramid.";
constexpr int kProgressRange = 200;

// What a build job owns until its hand-over.
struct BuildJob {
    std::unique_ptr<Pyramid> pyramid;
    bool keep = true;  // a thrown user abort drops the new pyramid
};

// The build's handlers, in their order; the text to show (empty: nothing).
std::string BuildFailure(BuildJob& job) {
    try {
        throw;
    } catch (const dialog_cancelled_error&) {
        return std::string();
    } catch (const user_abort_error&) {
        g_bAbortRequested = false;
        job.keep = false;
        return "Pyramid building aborted.";
    } catch (const tree_worker_error& e) {
        return "Pyramid building error: " + e.message;
    } catch (...) {
        return "Error";
    }
}

// The solve's handlers, in their order.
std::string SolveFailure() {
    try {
        throw;
    } catch (const dialog_cancelled_error&) {
        return std::string();
    } catch (const user_abort_error&) {
        return "Solving aborted.";
    } catch (const nothing_to_solve_error& e) {
        return StrPrintf("Solving error: %s", e.message.c_str());
    } catch (const solve_worker_error& e) {
        return StrPrintf("Error: %s", e.message.c_str());
    } catch (...) {
        return "Solving error.";
    }
}

void ShowIfAny(const std::string& text) {
    if (!text.empty()) FormatMessageBox("%s", text.c_str());
}

template <class Kind>
void StartTreePyramidBuild(CTSPDoc& doc) {
    if (!doc.m_obstacles.empty()) {
        FormatMessageBox("The current Pyramid implementation currently does not support obstacles.");
        return;
    }
    auto state = std::make_shared<BuildJob>();
    state->pyramid = std::make_unique<Kind>();
    // The problem as it is now: no command changes it while the job runs.
    auto cities = std::make_shared<std::vector<City>>(doc.m_cities);
    auto obstacles = std::make_shared<std::vector<Obstacle>>(doc.m_obstacles);
    const Size size{doc.m_nMapWidth, doc.m_nMapHeight};

    WorkerJob job;
    job.progressText = kBuildingText;
    job.rangeUpper = kProgressRange;
    job.setsBusy = false;
    job.showsWaitCursor = false;
    job.findView = [&doc] { return FindHandBackView(doc); };
    job.askParameters = [state] {
        try {
            return state->pyramid->AskBuildParameters();
        } catch (...) {
            ShowIfAny(BuildFailure(*state));
            return false;
        }
    };
    job.compute = [state, cities, obstacles, size] {
        try {
            const double t0 = CurrentTimeSeconds();
            const int result = state->pyramid->Build(*cities, *obstacles, size);
            if (result == Pyramid::kBuildDone) return StrPrintf("Building complete in %f seconds.", CurrentTimeSeconds() - t0);
            if (result == Pyramid::kBuildAborted) return std::string("Pyramid building aborted.");
            return std::string("Error while building pyramid.");
        } catch (...) {
            return BuildFailure(*state);
        }
    };
    job.handOver = [&doc, state] {
        if (state->keep && state->pyramid) {
            doc.m_pyramids.push_back(std::move(state->pyramid));
            doc.m_pCurrentPyramid = doc.m_pyramids.back().get();
        }
        doc.UpdateAllViews();
    };
    StartWorkerJob(std::move(job));
}

// What a solve job owns until its hand-over.
struct SolveJob {
    std::vector<Tour> tours;
};

}  // namespace

void CTSPDoc::OnBuildQuadPyramid() { StartTreePyramidBuild<pyramids::QuadPyramid>(*this); }
void CTSPDoc::OnBuildBinaryPyramid() { StartTreePyramidBuild<pyramids::BinaryPyramid>(*this); }
void CTSPDoc::OnBuildUQuadPyramid() { StartTreePyramidBuild<pyramids::UQuadPyramid>(*this); }
void CTSPDoc::OnBuildShiftPyramid() { StartTreePyramidBuild<pyramids::ShiftPyramid>(*this); }
void CTSPDoc::OnBuildQuadPyramidV2() { StartTreePyramidBuild<pyramids::QuadPyramid_v2>(*this); }
void CTSPDoc::OnBuildPickedShiftPyramid() { StartTreePyramidBuild<pyramids::PickedShiftPyramid>(*this); }
void CTSPDoc::OnBuildPickedTranslationPyramid() { StartTreePyramidBuild<pyramids::PickedTranslationPyramid>(*this); }
void CTSPDoc::OnBuildBisectionPyramid() { StartTreePyramidBuild<pyramids::BisectionPyramid>(*this); }
void CTSPDoc::OnBuildAdaptiveBinaryPyramid() { StartTreePyramidBuild<pyramids::AdaptiveBinaryPyramid>(*this); }

void CTSPDoc::OnSolveTreePyramid() {
    auto state = std::make_shared<SolveJob>();
    // Nothing reads or changes the current pyramid while the job runs: the view does not draw it
    // and every pyramid command waits for idle.
    Pyramid* pyramid = m_pCurrentPyramid;
    const bool saveSteps = m_bSaveIntermediateTours;

    WorkerJob job;
    job.progressText = kBuildingText;
    job.rangeUpper = kProgressRange;
    job.setsBusy = false;
    job.showsWaitCursor = false;
    job.findView = [this] { return FindHandBackView(*this); };
    job.askParameters = [pyramid] {
        try {
            if (pyramid == nullptr) throw nothing_to_solve_error("There is no Pyramid to solve with.");
            return pyramid->AskSolveParameters();
        } catch (...) {
            ShowIfAny(SolveFailure());
            return false;
        }
    };
    job.compute = [pyramid, saveSteps, state] {
        try {
            const double t0 = CurrentTimeSeconds();
            const int result = pyramid->FindTour();
            if (result == Pyramid::kFindAborted) return std::string("Pyramid solving aborted.");
            if (result != Pyramid::kFindDone) return std::string("Error solving pyramid.");
            if (saveSteps)
                pyramid->GetStepTours(state->tours);
            else
                state->tours.push_back(pyramid->GetFinalTour());
            return StrPrintf("Tour found in %f seconds.", CurrentTimeSeconds() - t0);
        } catch (...) {
            state->tours.clear();
            return SolveFailure();
        }
    };
    job.handOver = [this, state] {
        for (Tour& tour : state->tours) m_tours.push_back(std::move(tour));
        state->tours.clear();
        // Only the last tour is shown, or every tour while there is none.
        if (DocumentView* view = GetTSPView()) view->ShowTour(static_cast<int>(m_tours.size()) - 1);
        UpdateAllViews();
    };
    StartWorkerJob(std::move(job));
}

void CTSPDoc::OnPyramidViewParameters() {
    if (m_pCurrentPyramid == nullptr) return;
    GenericDlgData dlg;
    dlg.title = "Pyramid View Parameters";
    dlg.labels[1] = "Tour to view";
    dlg.values[1] = StrPrintf("%d", m_nPyramidTourToView);
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return;
        int tour = 0;
        if (ScanInt(dlg.values[1], &tour)) {
            m_nPyramidTourToView = tour;
            UpdateAllViews();
            return;
        }
        Ui().ShowMessage("An entry was not valid.", MB_OK);
    }
}

void CTSPDoc::OnExportPyramidSolution() {
    if (m_pCurrentPyramid == nullptr) return;
    m_tours.push_back(m_pCurrentPyramid->GetFinalTour());
    UpdateAllViews();
}
