/*
 * Tests the pyramid menu commands (build, information, solve, save, load, remove, translation
 * searches and the line pyramid) by running them from the command table as the menu would.
 * ScriptedUi queues dialog answers and file choices and records messages, progress texts and wait
 * cursors. JobView finishes each worker job as soon as the worker hands it back. Global flags
 * select the pixel or the quad pyramid and carry idle, busy and abort state; the fixture resets
 * these flags around each test. Each Run waits for the command's job and then checks that the idle
 * and busy flags were restored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/command_table.h"
#include "platform/archive/archive.h"
#include "platform/ui/worker_job.h"
#include "tests/document/doc_fixture.h"

namespace {

// A view that takes the jobs' hand-back at once, on the worker, and records the shown tour.
class JobView : public DocumentView, public WorkerHandBack {
public:
    // Counts document updates, so a test can see that a job's hand-over reached the views.
    void OnDocumentUpdate(CTSPDoc&) override { ++updates; }
    void ShowTour(int index) override { shown.push_back(index); }
    WorkerHandBack* GetHandBack() override { return this; }
    // Finishes the job at once on the worker thread instead of posting it, so the hand-over has
    // already run when JoinWorkerThreads returns.
    void PostWorkerDone(int jobId) override { FinishWorkerJob(jobId); }
    int updates = 0;
    std::vector<int> shown;
};

// Answers a parameter dialog, then requests an abort, as the progress dialog's button would
// while the computation runs.
class AbortingUi : public ScriptedUi {
public:
    // The abort flag is raised only after the answers are taken, so the computation started from
    // them meets the abort request on its first check.
    bool ShowGenericDialog(GenericDlgData& data) override {
        const bool ok = ScriptedUi::ShowGenericDialog(data);
        g_bAbortRequested = true;
        return ok;
    }
};

class PyramidCommands : public ::testing::Test {
protected:
    // Runs each test inside the temporary directory and keeps the previous directory so the
    // destructor can restore it.
    PyramidCommands() : m_oldDir(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.Path());
        Reset();
        doc.AddView(&view);
        doc.SetTitle("walls.tsp");
    }
    ~PyramidCommands() override {
        // Jobs are joined before the view is removed, so no hand-over reaches a view that is gone.
        JoinWorkerThreads();
        doc.RemoveView(&view);
        Reset();
        std::filesystem::current_path(m_oldDir);
    }
    // Restores every global job and selection flag to its default: idle, not busy, no abort, pixel
    // pyramid selected.
    static void Reset() {
        g_bIdle = true;
        g_bBusy = false;
        g_bAbortRequested = false;
        g_bPixelPyramid = true;
        g_bQuadPyramid = false;
    }
    void SelectQuad() {
        // Both flags are set, so exactly one pyramid kind is selected.
        g_bPixelPyramid = false;
        g_bQuadPyramid = true;
    }
    // Runs a command of the table as the menu would, and waits for its job.
    void Run(DocCommand id) {
        const DocCommandInfo& info = FindDocumentCommand(id);
        // Fails if the menu would show the command disabled in the current job state.
        ASSERT_TRUE(info.enabled(doc, JobState::Current())) << static_cast<int>(id);
        info.handler(doc);
        // Waits for the command's job, if it started one, so its results and messages are in place
        // for the checks.
        JoinWorkerThreads();
        EXPECT_TRUE(g_bIdle.load());
        EXPECT_FALSE(g_bBusy.load());
    }
    void Cities(std::vector<City> cities) { doc.m_cities = std::move(cities); }
    std::string LastMessage() const {
        // Returns an empty string when no message was shown.
        const auto texts = ui->MessageTexts();
        return texts.empty() ? std::string() : texts.back();
    }
    // An rfind starting at position 0 can only match at the very start, so it tests for a prefix.
    static bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

    // Declared first and so destroyed last, after the document and view that may still report
    // through it.
    std::unique_ptr<ScriptedUi> ui = std::make_unique<ScriptedUi>();
    TempDir dir;
    CTSPDoc doc;
    JobView view;

private:
    std::filesystem::path m_oldDir;
};

// Six cities: the four corners of a square plus two points inside it.
const std::vector<City> kSquare = {{100, 100}, {400, 100}, {400, 400}, {100, 400}, {250, 200}, {260, 330}};

TEST_F(PyramidCommands, PixelBuildInformationSolveAroundAWall) {
    // A wall between the two columns of cities: the pixel tour's steps across it go around.
    doc.m_nMapWidth = doc.m_nMapHeight = 128;
    // Two columns at x = 25 and x = 100, with one extra city close to each column.
    Cities({{25, 25}, {25, 100}, {100, 25}, {100, 100}, {30, 62}, {95, 62}});
    // The wall at x = 62 runs from y 5 to 120, so it separates the two columns over the whole span
    // of the cities.
    doc.m_obstacles = {{62, 5, 62, 120}};
    // Only the seed field is typed; the other fields keep the defaults checked below.
    ui->QueueDialogAnswer(IDOK, {{"Randomizer seed", "5"}});
    Run(DocCommand::ClassicPyramidBuild);
    const GenericDlgData shown = ui->GenericDialogs().at(0);
    EXPECT_EQ(shown.title, "Build Pyramid");
    EXPECT_EQ(shown.labels[1], "Use rule of least change in center? (blank for no)");
    EXPECT_EQ(shown.labels[2], "Limit size of clusters on first layer to 1/5 of all pixels? (blank for no)");
    EXPECT_EQ(shown.values[1], "yes");
    EXPECT_EQ(shown.values[2], "yes");
    // Exactly one progress text is shown for the whole build.
    EXPECT_EQ(ui->ProgressTexts(), std::vector<std::string>{"Building Pyramid."});
    EXPECT_TRUE(StartsWith(LastMessage(), "Building complete in ")) << LastMessage();
    EXPECT_NE(LastMessage().find(" seconds."), std::string::npos);
    ASSERT_FALSE(doc.m_pixelPyramid.m_layers.empty());
    EXPECT_EQ(doc.m_pixelPyramid.m_seed, 5u);
    EXPECT_TRUE(doc.m_pixelPyramid.m_unsaved);
    // The wait cursor is raised once for the job and dropped once when it ends.
    EXPECT_EQ(ui->WaitCursorLevels(), (std::vector<int>{1, 0}));

    Run(DocCommand::ClassicPyramidInformation);
    // The information message holds one line per layer, with the layer number and its cluster
    // count separated by a tab.
    std::string expected = "Pyramid information\nBuild seed: 5\nNumber of layers (including pixels): " +
                           std::to_string(doc.m_pixelPyramid.m_layers.size()) + "\nLayer\tClusters\n";
    for (std::size_t i = 0; i < doc.m_pixelPyramid.m_layers.size(); ++i)
        expected += std::to_string(i) + "\t" + std::to_string(doc.m_pixelPyramid.m_layers[i].m_clusters.size()) + "\n";
    EXPECT_EQ(ui->Messages().back().text, expected);
    EXPECT_EQ(ui->Messages().back().type, MB_OK | MB_ICONINFORMATION);

    // A seed of 0 is refused by the solve dialog.
    ui->QueueDialogAnswer(IDOK, {{"Randomizer seed", "0"}});
    // The second answer is used only after the seed of 0 is refused and the dialog is shown again.
    ui->QueueDialogAnswer(IDOK, {{"Randomizer seed", "9"}});
    Run(DocCommand::ClassicPyramidSolve);
    EXPECT_EQ(ui->GenericDialogs().back().title, "Solve using pixel pyramid");
    const auto texts = ui->MessageTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "An entry was not valid."), texts.end());
    EXPECT_TRUE(StartsWith(LastMessage(), "Tour found in ")) << LastMessage();
    EXPECT_EQ(ui->ProgressTexts().back(), "Running pyramid algorithm.");
    // The solve adds at least the first layer's tour and the final tour.
    ASSERT_GE(doc.m_tours.size(), 2u);
    const Tour& final = doc.m_tours.back();
    EXPECT_EQ(final.name, "Pyramid Tour");
    EXPECT_EQ(doc.m_tours[doc.m_tours.size() - 2].name, "Layer 0");
    EXPECT_EQ(view.shown.back(), static_cast<int>(doc.m_tours.size()) - 1);
    // Every city once, the wall's ends as complemented obstacle ids where the tour crosses.
    std::vector<std::int32_t> cities;
    int wallPoints = 0;
    // Non-negative ids are cities; obstacle ends are stored complemented, so the wall (obstacle 0)
    // appears as ~0, which is -1.
    for (std::int32_t id : final.ids) {
        if (id >= 0) cities.push_back(id);
        if (id == ~0) ++wallPoints;
    }
    // The tour crosses between the columns at least twice and goes around the wall each time.
    EXPECT_GE(wallPoints, 2);
    // The tour is closed: it ends on the city it started from.
    EXPECT_EQ(cities.front(), cities.back());
    cities.pop_back();
    std::sort(cities.begin(), cities.end());
    EXPECT_EQ(cities, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    // Every step of the drawn tour, wall detours included, must avoid the wall.
    for (std::size_t i = 1; i < final.points.size(); ++i)
        EXPECT_TRUE(doc.SegmentAvoidsObstacles(final.points[i - 1], final.points[i])) << i;
}

TEST_F(PyramidCommands, SaveLoadRemoveAndARefusedFile) {
    doc.m_nMapWidth = doc.m_nMapHeight = 64;
    const std::vector<City> small = {{10, 10}, {50, 10}, {50, 50}, {10, 50}, {30, 20}, {31, 40}};
    Cities(small);
    ui->QueueDialogAnswer(IDOK, {{"Randomizer seed", "3"}});
    Run(DocCommand::ClassicPyramidBuild);
    // The file lies in the temporary directory, which is also the working directory.
    const std::string path = dir.File("walls.tpp");
    ui->QueueFiles({path});
    Run(DocCommand::ClassicPyramidSave);
    const FileDialogSpec save = ui->FileDialogs().back();
    EXPECT_FALSE(save.open);
    // The default name is the document title without its ".tsp" extension.
    EXPECT_EQ(save.fileName, "walls");
    EXPECT_EQ(save.defaultExtension, ".tpp");
    EXPECT_EQ(save.filter, "TSP Pixel Pyramid Files (*.tpp)|*.tpp|All Files (*.*)|*.*||");
    EXPECT_FALSE(doc.m_pixelPyramid.m_unsaved);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(ReadWholeFile(path, &saved));

    // A copy kept to compare against what loading brings back.
    const PixelPyramid before = doc.m_pixelPyramid;
    doc.m_pixelPyramid.m_layers.clear();
    doc.m_pixelPyramid.m_unsaved = true;
    ui->QueueFiles({path});
    Run(DocCommand::ClassicPyramidLoad);
    // The first filter entry is built from the title, so it narrows the list to this problem's
    // pyramid files.
    EXPECT_EQ(ui->FileDialogs().back().filter,
              "walls Pixel Pyramid Files|walls*.tpp|TSP Pixel Pyramid Files (*.tpp)|*.tpp|All Files (*.*)|*.*||");
    EXPECT_EQ(doc.m_pixelPyramid.m_layers, before.m_layers);
    EXPECT_FALSE(doc.m_pixelPyramid.m_unsaved);
    CArchive again;
    doc.m_pixelPyramid.Serialize(again);
    // Serializing the loaded pyramid again must give exactly the saved bytes.
    EXPECT_EQ(again.Bytes(), saved);

    // The file names cities 0 to 5; a problem of five cities refuses it and keeps its pyramid.
    doc.m_cities.pop_back();
    // The refused load must add exactly one message to those already shown.
    const std::size_t messages = ui->MessageTexts().size();
    ui->QueueFiles({path});
    // A marker seed: it survives only if the refused file did not replace the pyramid.
    doc.m_pixelPyramid.m_seed = 77;
    Run(DocCommand::ClassicPyramidLoad);
    EXPECT_EQ(ui->MessageTexts().size(), messages + 1);
    EXPECT_EQ(doc.m_pixelPyramid.m_seed, 77u);
    // Restores the sixth city for the removal steps.
    doc.m_cities = small;

    // Removal asks while unsaved: Cancel keeps it, No removes it.
    doc.m_pixelPyramid.m_unsaved = true;
    // Removing an unsaved pyramid first asks whether to save it; Cancel stops the removal.
    ui->QueueAnswer(IDCANCEL);
    Run(DocCommand::ClassicPyramidRemove);
    EXPECT_EQ(ui->MessageTexts().back(), "Save changes to pixel pyramid?");
    EXPECT_FALSE(doc.m_pixelPyramid.m_layers.empty());
    ui->QueueAnswer(IDNO);
    Run(DocCommand::ClassicPyramidRemove);
    EXPECT_TRUE(doc.m_pixelPyramid.m_layers.empty());
    // Removal also resets the seed and clears the unsaved flag.
    EXPECT_EQ(doc.m_pixelPyramid.m_seed, 0u);
    EXPECT_FALSE(doc.m_pixelPyramid.m_unsaved);
}

TEST_F(PyramidCommands, QuadBuildSolveSaveLoad) {
    SelectQuad();
    Cities(kSquare);
    // The other fields keep their defaults, so the build runs with overlap handling 2.
    ui->QueueDialogAnswer(IDOK, {{"X translation", "-600"}});
    Run(DocCommand::ClassicPyramidBuild);
    const GenericDlgData shown = ui->GenericDialogs().at(0);
    EXPECT_EQ(shown.labels, (std::array<std::string, 6>{"Build full pyramid? (blank for no)",
                                                         "Overlap handling 0=none, 1=shift, 2=share",
                                                         "Fraction of cluster side length in overlap (0.0-1.0)",
                                                         "X translation", "Y translation", ""}));
    // These defaults are the dialog's first values before any typing.
    EXPECT_EQ(shown.values, (std::array<std::string, 6>{"", "2", "0.15", "0", "0", ""}));
    EXPECT_TRUE(StartsWith(LastMessage(), "Building complete in ")) << LastMessage();
    EXPECT_EQ(doc.m_quadPyramid.m_translationX, -88);  // (-600 + 512) % 512 keeps the sign
    // The top layer holds one cluster.
    EXPECT_EQ(doc.m_quadPyramid.m_layers.back().m_clusters.size(), 1u);

    Run(DocCommand::ClassicPyramidInformation);
    std::string info = "Dynamic Pyramid information\nNumber of layers (including pixels): " +
                       std::to_string(doc.m_quadPyramid.GetLayerCount()) + "\nLayer\tClusters\n";
    for (int i = 0; i < doc.m_quadPyramid.GetLayerCount(); ++i)
        info += std::to_string(i) + "\t" + std::to_string(doc.m_quadPyramid.m_layers[static_cast<std::size_t>(i)].m_clusters.size()) + "\n";
    EXPECT_EQ(ui->Messages().back().text, info);
    EXPECT_EQ(ui->Messages().back().type, MB_OK | MB_ICONINFORMATION);

    // The other solve fields keep their dialog defaults.
    ui->QueueDialogAnswer(IDOK, {{"Start city", "2"}});
    Run(DocCommand::ClassicPyramidSolve);
    EXPECT_EQ(ui->GenericDialogs().back().labels,
              (std::array<std::string, 6>{"Ahead k", "Behind k", "Asymetric funnel (blank for no)", "Start city",
                                          "Clockwise (blank for ccw)", ""}));
    EXPECT_TRUE(StartsWith(LastMessage(), "Tour found in ")) << LastMessage();
    ASSERT_FALSE(doc.m_tours.empty());
    EXPECT_EQ(doc.m_tours.back().name, "Pyramid Tour");
    // The tour begins at the chosen start city and ends on it, so it has one more id than there
    // are cities.
    EXPECT_EQ(doc.m_tours.back().ids.front(), 2);
    EXPECT_EQ(doc.m_tours.back().ids.size(), kSquare.size() + 1);
    EXPECT_EQ(view.shown.back(), static_cast<int>(doc.m_tours.size()) - 1);

    // Saved and loaded back byte for byte; both clear the unsaved flag.
    const std::string path = dir.File("walls.tqp");
    ui->QueueFiles({path});
    Run(DocCommand::ClassicPyramidSave);
    EXPECT_FALSE(doc.m_quadPyramid.m_unsaved);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(ReadWholeFile(path, &saved));
    // The flag is set again so that the load can be shown to clear it.
    doc.m_quadPyramid.m_unsaved = true;
    ui->QueueFiles({path});
    Run(DocCommand::ClassicPyramidLoad);
    EXPECT_FALSE(doc.m_quadPyramid.m_unsaved);
    CArchive again;
    doc.m_quadPyramid.Serialize(again);
    EXPECT_EQ(again.Bytes(), saved);

    // A file that is not a pyramid of this problem is refused, and the present pyramid stays.
    // Base cell c holds a city and e none; e has another parent than c.
    const std::vector<Cluster> baseCells = doc.m_quadPyramid.m_layers.front().m_clusters;
    // c is the first base cell holding a city; the search assumes one exists, which six cities
    // ensure.
    std::size_t c = 0;
    while (baseCells[c].m_cities.empty()) ++c;
    std::size_t e = 0;
    while (!baseCells[e].m_cities.empty() || baseCells[e].m_parent == baseCells[c].m_parent) ++e;
    struct Damage {
        const char* what;
        std::function<void(std::vector<Layer>&)> damage;
        std::string message;
    };
    // Each damage breaks one rule the loader checks and expects that rule's own message.
    const Damage damages[] = {
        {"a top layer of four cells", [](auto& l) { l.back().m_width = l.back().m_height = 2; },
         "The pyramid file does not hold square layers halving down to one cluster."},
        {"a member moved from a city's cell to an empty one",
         [&](auto& l) {
             // The parent of c has c replaced by e in its member list: c is then in no parent's
             // list, and e is listed under a parent that is not its own.
             std::vector<std::int32_t>& m = l[1].m_clusters[static_cast<std::size_t>(baseCells[c].m_parent)].m_members;
             *std::find(m.begin(), m.end(), static_cast<std::int32_t>(c)) = static_cast<std::int32_t>(e);
         },
         "The pyramid file does not link every cluster to the one parent that holds it."},
        {"a city in two base cells", [&](auto& l) { l[0].m_clusters[e].m_cities = l[0].m_clusters[c].m_cities; },
         "The pyramid file does not hold every city of this problem in exactly one base cell."},
        {"a city this problem lacks", [&](auto& l) { l[0].m_clusters[e].m_cities = {static_cast<std::int32_t>(kSquare.size())}; },
         "The pyramid file names cities that this problem does not have."},
    };
    // The pyramid the failed loads must leave untouched.
    const QuadPyramid present = doc.m_quadPyramid;
    for (const Damage& d : damages) {
        // Each case damages a fresh copy, so one case's damage does not carry into the next.
        QuadPyramid damaged = doc.m_quadPyramid;
        d.damage(damaged.m_layers);
        CArchive out;
        damaged.Serialize(out);
        ASSERT_TRUE(WriteFileAtomically(dir.File("damaged.tqp"), out.Bytes()));
        ui->QueueFiles({dir.File("damaged.tqp")});
        Run(DocCommand::ClassicPyramidLoad);
        EXPECT_EQ(doc.m_quadPyramid.m_layers, present.m_layers) << d.what;
        EXPECT_EQ(LastMessage(), d.message) << d.what;
    }

    // Answering No discards the unsaved quad pyramid without saving it.
    ui->QueueAnswer(IDNO);
    doc.m_quadPyramid.m_unsaved = true;
    Run(DocCommand::ClassicPyramidRemove);
    EXPECT_EQ(ui->MessageTexts().back(), "Save changes to quad pyramid?");
    EXPECT_EQ(doc.m_quadPyramid.GetLayerCount(), 0);
}

TEST_F(PyramidCommands, QuadBuildParametersAndErrors) {
    SelectQuad();
    Cities(kSquare);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> typed;
        bool retried;  // "An entry was not valid." and a second, plain answer
        int baseWidthFactor;  // base cells against the plain build's
    };
    QuadPyramid plain;
    // The reference pyramid is built directly, on a 1024 map with overlap handling 0, to give the
    // base width the cases are compared against.
    plain.BuildPyramid(1024, 1024, kSquare, {}, 0, 0.15, 0, 0, nullptr);
    const int base = plain.m_layers.front().m_width;
    const Case cases[] = {
        {"shift doubles the base", {{"Overlap handling 0=none, 1=shift, 2=share", "1"}}, false, 2},
        {"a blank before 1 is none", {{"Overlap handling 0=none, 1=shift, 2=share", " 1"}}, false, 1},
        {"3 is none", {{"Overlap handling 0=none, 1=shift, 2=share", "3"}}, false, 1},
        {"fraction above 1", {{"Fraction of cluster side length in overlap (0.0-1.0)", "1.5"}}, true, 1},
        {"fraction below 0", {{"Fraction of cluster side length in overlap (0.0-1.0)", "-0.1"}}, true, 1},
        {"translation not a number", {{"Y translation", "up"}}, true, 1},
    };
    for (const Case& c : cases) {
        doc.m_quadPyramid.Clear();
        ui->Clear();
        ui->QueueDialogAnswer(IDOK, c.typed);
        // The retry answer sets every field that a refused case might have made invalid, including
        // overlap 0.
        if (c.retried) ui->QueueDialogAnswer(IDOK, {{"Overlap handling 0=none, 1=shift, 2=share", "0"}, {"Y translation", "0"}, {"Fraction of cluster side length in overlap (0.0-1.0)", "0.15"}});
        Run(DocCommand::ClassicPyramidBuild);
        // Only a refused entry makes the first message the validation error; a good build's first
        // message is its completion.
        EXPECT_EQ(ui->MessageTexts().front() == "An entry was not valid.", c.retried) << c.what;
        ASSERT_GT(doc.m_quadPyramid.GetLayerCount(), 0) << c.what;
        EXPECT_EQ(doc.m_quadPyramid.m_layers.front().m_width, base * c.baseWidthFactor) << c.what;
    }

    // Cancel: no message, the pyramid as it was.
    const int layers = doc.m_quadPyramid.GetLayerCount();
    // Clearing first makes it visible that a cancelled build adds nothing.
    doc.m_quadPyramid.Clear();
    ui->Clear();
    ui->QueueGenericCancel();
    Run(DocCommand::ClassicPyramidBuild);
    EXPECT_TRUE(ui->MessageTexts().empty());
    EXPECT_EQ(doc.m_quadPyramid.GetLayerCount(), 0);
    // Confirms the earlier cases did build, so the empty result comes from the cancel.
    EXPECT_GT(layers, 0);

    // Any obstacle makes the quad build fail with an error message.
    doc.m_obstacles = {{1, 1, 5, 5}};
    // All the quad fields keep their defaults.
    ui->QueueDialogAnswer(IDOK);
    Run(DocCommand::ClassicPyramidBuild);
    EXPECT_EQ(LastMessage(), "Pyramid building error: QuadPyramid does not currently support obstacles.");
}

TEST_F(PyramidCommands, AbortedBuildsAndSolves) {
    ui.reset();  // one port at a time
    // The first ScriptedUi has already been destroyed, so the replacement is built with no other
    // instance alive.
    ui = std::make_unique<AbortingUi>();
    Cities(kSquare);
    ui->QueueDialogAnswer(IDOK, {{"Randomizer seed", "3"}});
    Run(DocCommand::ClassicPyramidBuild);
    EXPECT_EQ(LastMessage(), "Pyramid building aborted.");
    // The abort flag is cleared once the aborted job ends.
    EXPECT_FALSE(g_bAbortRequested.load());

    SelectQuad();
    ui->QueueDialogAnswer(IDOK);
    Run(DocCommand::ClassicPyramidBuild);
    EXPECT_EQ(LastMessage(), "Pyramid building aborted.");
    // An aborted quad build leaves no layers.
    EXPECT_EQ(doc.m_quadPyramid.GetLayerCount(), 0);

    // The solve needs a built pyramid; it is built directly because the build command would be
    // aborted too.
    doc.m_quadPyramid.BuildPyramid(1024, 1024, kSquare, {}, 0, 0.15, 0, 0, nullptr);
    ui->QueueDialogAnswer(IDOK);
    Run(DocCommand::ClassicPyramidSolve);
    EXPECT_EQ(LastMessage(), "Solving aborted.");
    EXPECT_TRUE(doc.m_tours.empty());  // only a whole search adds its tours
}

TEST_F(PyramidCommands, TranslationSearches) {
    // A 64 map: steps 8, 4, 2 and 1.
    doc.m_nMapWidth = doc.m_nMapHeight = 64;
    // Cities spread over the whole 64 map.
    Cities({{3, 5}, {60, 9}, {33, 40}, {10, 58}, {50, 50}, {20, 22}});
    {
        // With the pixel pyramid selected the searches are disabled; started anyway they say so.
        const DocCommandInfo& info = FindDocumentCommand(DocCommand::FindBestTranslation);
        EXPECT_FALSE(info.enabled(doc, JobState::Current()));
        // The handler is called directly, bypassing the disabled check that Run would assert.
        info.handler(doc);
        JoinWorkerThreads();
        EXPECT_EQ(ui->MessageTexts().front(), "Translations not implemented for Pixel Pyramid.");
        EXPECT_TRUE(StartsWith(LastMessage(), "Search complete in ")) << LastMessage();
        // Even without a search, the completion message reports the translation 0, 0.
        EXPECT_NE(LastMessage().find(" seconds.\r\nBest translation found: 0, 0."), std::string::npos);
    }
    SelectQuad();
    for (bool best : {true, false}) {
        ui->Clear();
        doc.m_quadPyramid.Clear();
        doc.m_tours.clear();
        // The first answer is for the build dialog and the second, all defaults, for the solve
        // dialog of the search.
        ui->QueueDialogAnswer(IDOK, {{"Overlap handling 0=none, 1=shift, 2=share", "0"}});
        ui->QueueDialogAnswer(IDOK);
        Run(best ? DocCommand::FindBestTranslation : DocCommand::FindWorstTranslation);
        const std::string result = LastMessage();
        const std::string label = best ? "Best translation found: " : "Worst translation found: ";
        ASSERT_NE(result.find(label), std::string::npos) << result;
        int cx = 0;
        int cy = 0;
        // Reads the two integers printed after the label, for example "3, -2." gives cx 3 and cy
        // -2.
        ASSERT_EQ(std::sscanf(result.c_str() + result.find(label) + label.size(), "%d, %d.", &cx, &cy), 2);
        // The kept tours end in the final tour of the reported translation, where the pyramid
        // now stands.
        ASSERT_FALSE(doc.m_tours.empty());
        EXPECT_EQ(doc.m_tours.back().name, "Pyramid Tour");
        // A negative reported translation is stored as its value plus 64, for example -2 becomes
        // 62.
        EXPECT_EQ(doc.m_quadPyramid.m_translationX, (cx + 64) % 64);
        EXPECT_EQ(doc.m_quadPyramid.m_translationY, (cy + 64) % 64);
        QuadPyramid check;
        std::vector<Tour> tours;
        // The check pyramid is built on a 128 map, twice the document's side, at the reported
        // translation.
        check.BuildPyramid(128, 128, doc.m_cities, {}, 0, 0.15, (cx + 64) % 64, (cy + 64) % 64, nullptr);
        check.FindTour(tours, doc.m_cities, 0, 2, 2, -1, true, nullptr);
        // The check tour has the same length as the search's final tour, so the report and the
        // kept tour belong together.
        EXPECT_DOUBLE_EQ(tours.back().length, doc.m_tours.back().length);
    }
}

TEST_F(PyramidCommands, LinePyramidBuild) {
    // Obstacles are refused before any job.
    Cities(kSquare);
    // Any obstacle is refused by the line pyramid.
    doc.m_obstacles = {{1, 1, 5, 5}};
    const DocCommandInfo& build = FindDocumentCommand(DocCommand::BuildLinePyramid);
    ASSERT_TRUE(build.enabled(doc, JobState::Current()));
    build.handler(doc);
    // No worker job was started.
    EXPECT_EQ(CurrentWorkerJob(), 0);
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{"The current Pyramid implementation currently does not support obstacles."});
    EXPECT_TRUE(ui->ProgressTexts().empty());
    EXPECT_TRUE(doc.m_pyramids.empty());
    doc.m_obstacles.clear();

    // Built as the job's own object, then added and made current in the hand-over; the map
    // stays drawable (no busy flag, no wait cursor).
    Run(DocCommand::BuildLinePyramid);
    // The line pyramid shows its own progress text.
    EXPECT_EQ(ui->ProgressTexts().back(), "Building Pyramid.");
    EXPECT_TRUE(StartsWith(LastMessage(), "Building complete in ")) << LastMessage();
    EXPECT_TRUE(ui->WaitCursorLevels().empty());
    ASSERT_EQ(doc.m_pyramids.size(), 1u);
    EXPECT_EQ(doc.m_pCurrentPyramid, doc.m_pyramids[0].get());
    EXPECT_EQ(doc.m_pCurrentPyramid->m_name, "LinePyramid");
    EXPECT_TRUE(doc.m_pCurrentPyramid->m_bBuilt);
    // The hand-over notified the views.
    EXPECT_GT(view.updates, 0);

    // One city: "Error", and the pyramid stays in the list, unbuilt and current.
    doc.m_cities = {{5, 5}};
    // A one-city problem makes the build fail.
    Run(DocCommand::BuildLinePyramid);
    EXPECT_EQ(LastMessage(), "Error");
    // The failed build still added its pyramid, as a second entry.
    ASSERT_EQ(doc.m_pyramids.size(), 2u);
    EXPECT_EQ(doc.m_pCurrentPyramid, doc.m_pyramids[1].get());
    EXPECT_FALSE(doc.m_pCurrentPyramid->m_bBuilt);
}

}  // namespace
