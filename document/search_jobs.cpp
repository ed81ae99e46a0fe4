// The exhaustive searches as worker jobs: each asks its parameters on the worker, searches
// into a tour of its own and hands the tour to the document on the interface thread.

#include <cmath>
#include <memory>

#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "model/graph_commands.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/ask_until_read.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"

namespace {

constexpr const char* kBadInput = "Bad input";
// City numbers of the layered searches are bytes.
constexpr std::size_t kMaxLayeredCities = 255;

// What a search job hands over: its parameters and, when found, its tour.
struct SearchJob {
    double bound = 0.0;
    double timeBound = 0.0;
    unsigned layerSize = 0;
    unsigned burstDistance = 0;
    unsigned burstLayers = 0;
    // Written by the compute step and read by the hand-over; the shared job keeps it alive between
    // them.
    bool found = false;
    Tour tour;
};

// A bound or a time: a number, "inf" included; not a number would prune nothing and find
// nothing.
bool ReadNumber(const std::string& text, double* v) { return ScanDouble(text, v) && !std::isnan(*v); }

bool AskBound(const char* title, double* bound) {
    GenericDlgData dlg;
    dlg.title = title;
    dlg.labels[0] = "Bound:";
    // The default bound is INT_MAX, written out as text.
    dlg.values[0] = StrPrintf("%d", 2147483647);
    // The lambda reads straight into *bound, so a successful read leaves the value there.
    return AskUntilRead(dlg, kBadInput, [&] { return ReadNumber(dlg.values[0], bound); });
}

std::string Outcome(bool found, const std::string& success, const char* aborted, const char* error) {
    if (found) return success;
    // With no tour, the global abort flag picks the text: when it is set the aborted text is
    // returned, and when it is clear the error text.
    return g_bAbortRequested.load() ? aborted : error;
}

}  // namespace

// Packs the three steps into one WorkerJob; findView is called by the job later, so it captures
// this.
void CTSPDoc::StartSearchJob(const char* progressText, int rangeUpper, std::function<bool()> askParameters,
                             std::function<std::string()> compute, std::function<void()> handOver) {
    WorkerJob job;
    job.progressText = progressText;
    job.rangeUpper = rangeUpper;
    job.findView = [this] { return FindHandBackView(*this); };
    job.askParameters = std::move(askParameters);
    job.compute = std::move(compute);
    job.handOver = std::move(handOver);
    StartWorkerJob(std::move(job));
}

void CTSPDoc::HandOverSearchTour(Tour& tour, bool found) {
    // A failed or aborted search leaves m_tours as it was.
    if (!found) return;
    // The tour is moved out of the job, so the job's copy should not be read after the hand-over.
    m_tours.push_back(std::move(tour));
    UpdateAllViews();
}

void CTSPDoc::OnRunDFS() {
    // Each lambda holds the shared job, so its parameters and tour outlive this call and pass from
    // one step to the next.
    auto job = std::make_shared<SearchJob>();
    StartSearchJob(
        "Running DFS.", 200, [job] { return AskBound("DFS Parameters", &job->bound); },
        [this, job] {
            const double start = CurrentTimeSeconds();
            // The progress control is read from the global when the compute step runs, on the
            // worker.
            job->found = FindDFSTour(job->bound, g_pProgressCtrl.load(), &job->tour);
            const double seconds = CurrentTimeSeconds() - start;
            return Outcome(job->found, StrPrintf("Tour found, %lf seconds.", seconds), "DFS aborted.", "DFS error.");
        },
        [this, job] { HandOverSearchTour(job->tour, job->found); });
}

void CTSPDoc::OnCombinatorialSolver() {
    auto job = std::make_shared<SearchJob>();
    // (cities - 1)² kept to the bar's 16 bits.
    const std::int64_t side = static_cast<std::int64_t>(m_cities.size()) - 1;
    // For example, 300 cities give 299² = 89401, which masks to 23865; the mask wraps the value
    // rather than capping it.
    const int range = static_cast<int>((side * side) & 0xFFFF);
    StartSearchJob(
        "Running Combinatorial Solver.", range,
        [job] { return AskBound("Combinatorial Solver Parameters", &job->bound); },
        [this, job] {
            job->found = FindCombinatorialTour(job->bound, g_pProgressCtrl.load(), &job->tour);
            return Outcome(job->found, "Tour found", "Combinatorial Solver aborted.", "Combinatorial Solver error.");
        },
        [this, job] { HandOverSearchTour(job->tour, job->found); });
}

void CTSPDoc::OnRunBFS() {
    auto job = std::make_shared<SearchJob>();
    StartSearchJob(
        "Running BFS.", static_cast<int>(m_cities.size()),
        [this, job] {
            // The prefill's tree is built on a graph of the job's own: the map keeps
            // painting the document's.
            Graph graph;
            CopyCitiesToGraph(graph, m_cities);
            // The bound prefill is 1.5 times this tree's total length; a tree of 1000 gives
            // 1500.000000.
            graph.BuildMinimumSpanningTree(false);
            GenericDlgData dlg;
            dlg.title = "BFS Parameters";
            dlg.labels = {"Bound [MST * 1.5]:", "Layer size", "Burst distance", "Burst layers", "Time bound [seconds]",
                          ""};
            dlg.values = {StrPrintf("%f", 1.5 * graph.GetTotalEdgeLength()),
                          StrPrintf("%d", 100000),
                          StrPrintf("%d", 5),
                          StrPrintf("%d", 2),
                          StrPrintf("%f", 300.0),
                          ""};
            return AskUntilRead(dlg, kBadInput, [&] {
                // All five fields must read in one pass; fields read before a failing one are
                // already stored in the job but are overwritten on the next try.
                return ReadNumber(dlg.values[0], &job->bound) && ScanUnsigned(dlg.values[1], &job->layerSize) &&
                       ScanUnsigned(dlg.values[2], &job->burstDistance) &&
                       ScanUnsigned(dlg.values[3], &job->burstLayers) && ReadNumber(dlg.values[4], &job->timeBound);
            });
        },
        [this, job] {
            const double start = CurrentTimeSeconds();
            job->found = FindBFSTour(job->bound, job->timeBound, job->layerSize, job->burstDistance, job->burstLayers,
                                     g_pProgressCtrl.load(), &job->tour);
            const double seconds = CurrentTimeSeconds() - start;
            return Outcome(job->found, StrPrintf("Tour found, %f seconds.", seconds), "BFS aborted.", "BFS error.");
        },
        [this, job] {
            // The graph is left as the prefill leaves it: the cities, without edges.
            CopyCitiesToGraph(m_graph, m_cities);
            m_graph.ClearEdges();
            HandOverSearchTour(job->tour, job->found);
        });
}

void CTSPDoc::OnFindWorstTour() {
    auto job = std::make_shared<SearchJob>();
    StartSearchJob(
        "Running Find Worst Tour.", static_cast<int>(m_cities.size()),
        [this, job] {
            // Too many cities for the search: its error comes at once, without the prefill's
            // cubic work first.
            if (m_cities.size() > kMaxLayeredCities) return true;
            GenericDlgData dlg;
            dlg.title = "BFS Parameters";
            dlg.labels = {"Bound [from RFNA]:", "Layer size", "Time bound [seconds]", "", "", ""};
            // The bound is prefilled from the length of the furthest-neighbour tour.
            dlg.values = {StrPrintf("%f", FurthestNeighbourTour().length), StrPrintf("%d", 100000),
                          StrPrintf("%f", 10000.0), "", "", ""};
            return AskUntilRead(dlg, kBadInput, [&] {
                return ReadNumber(dlg.values[0], &job->bound) && ScanUnsigned(dlg.values[1], &job->layerSize) &&
                       ReadNumber(dlg.values[2], &job->timeBound);
            });
        },
        [this, job] {
            const double start = CurrentTimeSeconds();
            // Layer size comes from the dialog, but the burst distance and burst layers are fixed
            // at 5 and 2 here.
            job->found = FindPessimalTour(job->bound, job->timeBound, job->layerSize, 5, 2, g_pProgressCtrl.load(),
                                          &job->tour);
            const double seconds = CurrentTimeSeconds() - start;
            return Outcome(job->found, StrPrintf("Tour found, %f seconds.", seconds), "Find Worst Tour aborted.",
                           "Find Worst Tour error.");
        },
        [this, job] {
            // The edges are cleared before the tour is handed over; the graph's cities are left as
            // they are.
            m_graph.ClearEdges();
            HandOverSearchTour(job->tour, job->found);
        });
}
