// The four search jobs from their menu commands against a real map view, with the scripted UI
// answering on the worker: dialogs, refused input, progress, results, abort and the document
// afterwards.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "document/command_table.h"
#include "model/graph_commands.h"
#include "platform/text/format.h"
#include "platform/ui/scripted_ui.h"
#include "platform/ui/worker_job.h"
#include "tests/app/map_view_fixture.h"

namespace {

using Typed = std::vector<std::pair<std::string, std::string>>;

// Fixture over MapViewTest's document and a scripted UI. Each test drives a search command from
// its handler to the job's hand-back, then checks what the UI recorded and what the document
// holds.
class SearchJobTest : public MapViewTest {
protected:
    SearchJobTest() { doc.SetTitle("p.tsp"); }
    // Joins any worker that is still running before clearing the abort flag. A test that stopped
    // on a failed ASSERT inside Run then does not carry a raised flag into the next test, whose
    // Run expects the flag to be false at the end.
    ~SearchJobTest() override {
        JoinWorkerThreads();
        g_bAbortRequested = false;
    }

    void Cities(int n, unsigned seed = 5) {
        // A fixed seed gives the same cities for the same n. Counts in the expectations, such as
        // six tree edges for seven cities, therefore repeat from run to run.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coord(0, kMapSize - 1);
        doc.m_cities.clear();
        for (int i = 0; i < n; ++i) doc.m_cities.emplace_back(coord(rng), coord(rng));
        // The city list was just replaced, so the distances are marked as no longer valid for it.
        doc.m_bDistancesValid = false;
    }
    // Starts the command; with abortAfterDialog the flag is raised once the dialog was answered.
    void Run(DocCommand id, bool abortAfterDialog = false) {
        // The handler only starts the job. The scripted UI answers the dialog from its queue while
        // the loop below pumps events.
        FindDocumentCommand(id).handler(doc);
        // The bar exists until the hand-back, which comes with the events below.
        seenUpper = ui.ProgressBar() ? ui.ProgressBar()->GetUpper() : -1;
        QElapsedTimer clock;
        clock.start();
        bool raised = false;
        // Polls for at most 60 seconds, handling events for up to 5 ms per pass. The abort flag
        // goes up at most once, and only after the first parameter dialog has been recorded.
        while (CurrentWorkerJob() != 0 && clock.elapsed() < 60000) {
            if (abortAfterDialog && !raised && !ui.GenericDialogs().empty()) {
                g_bAbortRequested = true;
                raised = true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Joins the worker and then handles events once more, so the hand-back it posted is
        // delivered before the state is checked.
        JoinWorkerThreads();
        QCoreApplication::processEvents();
        ASSERT_EQ(CurrentWorkerJob(), 0);
        EXPECT_TRUE(g_bIdle.load());
        EXPECT_FALSE(g_bBusy.load());
        // Run raises the abort flag itself in the abort cases. Expecting it false here means the
        // job's hand-back lowered it.
        EXPECT_FALSE(g_bAbortRequested.load());
    }
    // Asks the command's own enable rule with the current job state, without going through a menu.
    bool Enabled(DocCommand id) { return FindDocumentCommand(id).enabled(doc, JobState::Current()); }

    ScriptedUi ui;
    // Stays -1 when no progress bar existed right after the handler returned.
    int seenUpper = -1;
};

// Per command: the expected progress text, the dialog title and the dialog labels, of which at
// most six are checked. Find Worst Tour shares the BFS dialog title.
struct JobCase {
    DocCommand id;
    const char* progress;
    const char* title;
    std::vector<std::string> labels;
};

// The order matters. The prefill test indexes its expected values by the same position and uses k
// < 2 to tell DFS and the combinatorial solver from the two layered searches.
const JobCase kJobs[] = {
    {DocCommand::Dfs, "Running DFS.", "DFS Parameters", {"Bound:"}},
    {DocCommand::CombinatorialSolver, "Running Combinatorial Solver.", "Combinatorial Solver Parameters", {"Bound:"}},
    {DocCommand::Bfs,
     "Running BFS.",
     "BFS Parameters",
     {"Bound [MST * 1.5]:", "Layer size", "Burst distance", "Burst layers", "Time bound [seconds]"}},
    {DocCommand::FindWorstTour,
     "Running Find Worst Tour.",
     "BFS Parameters",
     {"Bound [from RFNA]:", "Layer size", "Time bound [seconds]"}},
};

TEST_F(SearchJobTest, DialogsShowTheirPrefillsAndCancelLeavesNoTour) {
    Cities(7);
    Graph mst;
    CopyCitiesToGraph(mst, doc.m_cities);
    mst.BuildMinimumSpanningTree(false);
    // The BFS bound prefill is 1.5 times the tree's total edge length, printed with %f. This gives
    // six decimals, so the strings compare exactly.
    const std::string mstBound = StrPrintf("%f", 1.5 * mst.GetTotalEdgeLength());
    const std::string fnBound = StrPrintf("%f", doc.FurthestNeighbourTour().length);
    // Expected prefills in kJobs order. Any slot beyond a row's end must be empty.
    const std::vector<std::vector<std::string>> values = {
        {"2147483647"},
        {"2147483647"},
        {mstBound, "100000", "5", "2", "300.000000"},
        {fnBound, "100000", "10000.000000"},
    };
    for (std::size_t k = 0; k < std::size(kJobs); ++k) {
        const JobCase& c = kJobs[k];
        SCOPED_TRACE(c.progress);
        ui.Clear();
        // Each case starts from the seven-city spanning tree, so the edge count afterwards shows
        // whether the job touched the graph: 6 edges left, or 0.
        doc.m_graph = mst;
        ui.QueueGenericCancel();
        Run(c.id);
        ASSERT_EQ(ui.GenericDialogs().size(), 1u);
        const GenericDlgData shown = ui.GenericDialogs()[0];
        EXPECT_EQ(shown.title, c.title);
        // All six slots are checked, so an extra label or value beyond the listed ones also fails.
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(shown.labels[i], i < c.labels.size() ? c.labels[i] : "") << i;
            EXPECT_EQ(shown.values[i], i < values[k].size() ? values[k][i] : "") << i;
        }
        // The progress text is recorded exactly once even though the dialog was cancelled.
        EXPECT_EQ(ui.ProgressTexts(), (std::vector<std::string>{c.progress}));
        EXPECT_TRUE(ui.MessageTexts().empty());
        EXPECT_TRUE(doc.m_tours.empty());
        // The layered searches' jobs leave the cities' vertices without edges; the others do
        // not touch the graph.
        EXPECT_EQ(doc.m_graph.GetEdgeCount(), k < 2 ? 6 : 0);
        EXPECT_EQ(doc.m_graph.GetVertexCount(), 7);
        // A cancelled job leaves its command enabled for another try.
        EXPECT_TRUE(Enabled(c.id));
    }
}

TEST_F(SearchJobTest, BadInputReopensTheDialog) {
    Cities(5);
    struct Case {
        DocCommand id;
        Typed typed;
    };
    // Each case types one unparsable value. This includes spellings of NaN, so a non-number that a
    // parser might accept is refused too.
    const Case cases[] = {
        {DocCommand::Dfs, {{"Bound:", "none"}}},
        {DocCommand::Dfs, {{"Bound:", "nan"}}},
        {DocCommand::CombinatorialSolver, {{"Bound:", "NAN"}}},
        {DocCommand::Bfs, {{"Layer size", "many"}}},
        {DocCommand::Bfs, {{"Time bound [seconds]", "nan"}}},
        {DocCommand::Bfs, {{"Bound [MST * 1.5]:", "-nan"}}},
        {DocCommand::FindWorstTour, {{"Layer size", "x"}}},
        {DocCommand::FindWorstTour, {{"Bound [from RFNA]:", "nan"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed[0].second);
        ui.Clear();
        ui.QueueDialogAnswer(IDOK, c.typed);
        // The second queued answer cancels the reopened dialog, which ends the case. Two dialogs
        // and one "Bad input" box show that the refusal reopened the dialog rather than ending the
        // job.
        ui.QueueGenericCancel();
        Run(c.id);
        EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Bad input"}));
        ASSERT_EQ(ui.GenericDialogs().size(), 2u);
        EXPECT_TRUE(doc.m_tours.empty());
    }
}

TEST_F(SearchJobTest, EachSearchAppendsItsTourAndReports) {
    Cities(7);
    struct Case {
        DocCommand id;
        const char* box;  // a pattern
        const char* name;
    };
    const Case cases[] = {
        {DocCommand::Dfs, "Tour found, [0-9]+\\.[0-9]{6} seconds\\.", "p.tsp.optimal.tor"},
        {DocCommand::CombinatorialSolver, "Tour found", "p.tsp.optimal.tor"},
        {DocCommand::Bfs, "Tour found, [0-9]+\\.[0-9]{6} seconds\\.", "p.tsp.optimal.tor"},
        {DocCommand::FindWorstTour, "Tour found, [0-9]+\\.[0-9]{6} seconds\\.", "p.tsp.pessimal.tor"},
    };
    // DFS runs first and sets the optimum. The combinatorial solver and BFS must then match its
    // length within 1e-3, so reordering the cases breaks this check.
    double optimum = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.Clear();
        doc.m_tours.clear();
        // The worst-tour search needs a bound below the longest tour, whatever the rounding;
        // 1.5 times the tree may be below the shortest.
        if (c.id == DocCommand::FindWorstTour)
            ui.QueueDialogAnswer(IDOK, {{"Bound [from RFNA]:", "1"}});
        else if (c.id == DocCommand::Bfs)
            ui.QueueDialogAnswer(IDOK, {{"Bound [MST * 1.5]:", "0"}});
        else
            ui.QueueDialogAnswer(IDOK);
        Run(c.id);
        ASSERT_EQ(ui.MessageTexts().size(), 1u);
        // The combinatorial solver's report carries no timing. The others must end with a time in
        // seconds printed to six decimals.
        EXPECT_TRUE(std::regex_match(ui.MessageTexts()[0], std::regex(c.box))) << ui.MessageTexts()[0];
        ASSERT_EQ(doc.m_tours.size(), 1u);
        EXPECT_EQ(doc.m_tours[0].name, c.name);
        // Whichever search ran, the graph has no edges left once it has handed back.
        EXPECT_EQ(doc.m_graph.GetEdgeCount(), 0);
        if (c.id == DocCommand::Dfs) optimum = doc.m_tours[0].length;
        if (c.id != DocCommand::FindWorstTour) {
            EXPECT_NEAR(doc.m_tours[0].length, optimum, 1e-3);
        }
    }
}

TEST_F(SearchJobTest, ErrorsAndAborts) {
    struct Case {
        DocCommand id;
        int cities;
        Typed typed;
        bool abort;
        const char* box;
    };
    // Bound 1 leaves no tour within reach for the searches for the shortest tour. Find Worst Tour
    // fails instead with 1e9, a bound no tour of these cities exceeds. The abort cases use more
    // cities and rely on Run raising the flag once the dialog has been recorded.
    const Case cases[] = {
        {DocCommand::Dfs, 6, {{"Bound:", "1"}}, false, "DFS error."},
        {DocCommand::CombinatorialSolver, 6, {{"Bound:", "1"}}, false, "Combinatorial Solver error."},
        {DocCommand::Bfs, 6, {{"Bound [MST * 1.5]:", "1"}}, false, "BFS error."},
        // A time bound already run out is an error, not an abort.
        {DocCommand::Bfs, 12, {{"Time bound [seconds]", "-1"}}, false, "BFS error."},
        {DocCommand::FindWorstTour, 6, {{"Bound [from RFNA]:", "1e9"}}, false, "Find Worst Tour error."},
        {DocCommand::Dfs, 14, {}, true, "DFS aborted."},
        {DocCommand::CombinatorialSolver, 14, {}, true, "Combinatorial Solver aborted."},
        {DocCommand::Bfs, 16, {{"Layer size", "0"}}, true, "BFS aborted."},
        {DocCommand::FindWorstTour, 16, {{"Layer size", "0"}}, true, "Find Worst Tour aborted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        Cities(c.cities);
        ui.Clear();
        doc.m_tours.clear();
        ui.QueueDialogAnswer(IDOK, c.typed);
        Run(c.id, c.abort);
        EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{c.box}));
        // Neither an error nor an abort appends a tour.
        EXPECT_TRUE(doc.m_tours.empty());
    }
}

TEST_F(SearchJobTest, RangesAndEnableRules) {
    // The combinatorial bar runs to (cities - 1)², kept to 16 bits.
    Cities(300);
    ui.QueueGenericCancel();
    Run(DocCommand::CombinatorialSolver);
    // Worked number: 299 × 299 = 89401, and 89401 & 0xFFFF = 89401 − 65536 = 23865.
    EXPECT_EQ(seenUpper, (299 * 299) & 0xFFFF);

    struct Case {
        DocCommand id;
        int upper;  // for 9 cities
    };
    // For nine cities the combinatorial bar runs to 8² = 64, and the two layered searches run to
    // the city count.
    const Case ranges[] = {{DocCommand::Dfs, 200}, {DocCommand::CombinatorialSolver, 64}, {DocCommand::Bfs, 9},
                           {DocCommand::FindWorstTour, 9}};
    for (const Case& c : ranges) {
        Cities(9);
        ui.Clear();
        ui.QueueGenericCancel();
        Run(c.id);
        EXPECT_EQ(seenUpper, c.upper);
    }

    struct Rule {
        DocCommand id;
        int disabledAt, enabledAt;
    };
    const Rule rules[] = {{DocCommand::Dfs, 2, 3},
                          {DocCommand::CombinatorialSolver, 2, 3},
                          {DocCommand::Bfs, 2, 3},
                          {DocCommand::FindWorstTour, 3, 4}};
    // Three cities enable DFS, the combinatorial solver and BFS, while Find Worst Tour needs four.
    // Any of them is disabled while the idle flag is down, and the flag is restored for the checks
    // that follow.
    for (const Rule& r : rules) {
        Cities(r.disabledAt);
        EXPECT_FALSE(Enabled(r.id));
        Cities(r.enabledAt);
        EXPECT_TRUE(Enabled(r.id));
        g_bIdle = false;
        EXPECT_FALSE(Enabled(r.id));
        g_bIdle = true;
    }
}

TEST_F(SearchJobTest, TooManyCitiesForTheLayeredSearches) {
    Cities(256);
    ui.QueueDialogAnswer(IDOK);
    // BFS still shows its dialog, answered with OK, and reports the error only afterwards.
    Run(DocCommand::Bfs);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"BFS error."}));
    // The worst-tour job says so without its prefill and dialog.
    ui.Clear();
    // No dialog answer is queued after Clear. This case passes only because the worst-tour job
    // reports before asking.
    Run(DocCommand::FindWorstTour);
    EXPECT_TRUE(ui.GenericDialogs().empty());
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Find Worst Tour error."}));
    EXPECT_TRUE(doc.m_tours.empty());
}

}  // namespace
