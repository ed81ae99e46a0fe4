// The classic pyramid commands of the document: build, solve, the translation searches of the
// quad pyramid, information, save, load and removal of the selected classic pyramid.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/classic_pyramid_file.h"
#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "model/errors.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"

namespace {

// Filled from the pixel build dialog; the two booleans become the flag bits summed in the pixel
// build.
struct PixelBuildParameters {
    std::uint32_t seed = 0;
    bool leastChange = true;
    bool limitFirstLayer = true;
};

// Filled from the quad build dialog; fraction is kept within 0.0 to 1.0 by the dialog check, and
// the translations stay raw until IntoRange wraps them.
struct QuadBuildParameters {
    bool full = false;
    int overlapHandling = 2;
    double fraction = 0.15;
    int translationX = 0;
    int translationY = 0;
};

// The dialog refuses a zero seed.
struct PixelSolveParameters {
    std::uint32_t seed = 0;
};

// startCity is only checked against the city count from above, so the default -1 and other
// negative values pass.
struct QuadSolveParameters {
    int aheadK = 2;
    int behindK = 2;
    bool asymmetricFunnel = false;
    int startCity = -1;
    bool clockwise = true;
};

// On a failed scan the value is left untouched; text after the number is ignored, so "12abc" gives
// 12.
bool ScanUnsigned(const std::string& text, std::uint32_t* value) {
    unsigned v = 0;
    if (std::sscanf(text.c_str(), "%u", &v) != 1) return false;
    *value = v;
    return true;
}

// The current time in seconds, cut to 32 bits, is offered as the default seed.
std::string CurrentSeedText() {
    return StrPrintf("%u", static_cast<unsigned>(static_cast<std::uint32_t>(CurrentTimeSeconds())));
}

// Shows the dialog until its entries pass or the user cancels (error 4).
template <class Valid>
void AskUntilValid(GenericDlgData& data, Valid valid) {
    // The loop ends only with entries that pass or by throwing; the validator writes the parsed
    // values into the caller's structure, so a passing call leaves them set.
    for (;;) {
        if (!Ui().ShowGenericDialog(data)) throw dialog_cancelled_error();
        if (valid(data)) return;
        Ui().ShowMessage("An entry was not valid.", MB_OK);
    }
}

PixelBuildParameters AskPixelBuildParameters() {
    GenericDlgData d;
    d.title = "Build Pyramid";
    d.labels = {"Randomizer seed", "Use rule of least change in center? (blank for no)",
                "Limit size of clusters on first layer to 1/5 of all pixels? (blank for no)", "", "", ""};
    d.values = {CurrentSeedText(), "yes", "yes", "", "", ""};
    PixelBuildParameters p;
    // Only the seed is checked; each yes/no field reads as yes for any text that is not blank,
    // "no" included.
    AskUntilValid(d, [&](const GenericDlgData& x) { return ScanUnsigned(x.values[0], &p.seed); });
    p.leastChange = !d.values[1].empty();
    p.limitFirstLayer = !d.values[2].empty();
    return p;
}

QuadBuildParameters AskQuadBuildParameters() {
    GenericDlgData d;
    d.title = "Build Pyramid";
    d.labels = {"Build full pyramid? (blank for no)", "Overlap handling 0=none, 1=shift, 2=share",
                "Fraction of cluster side length in overlap (0.0-1.0)", "X translation", "Y translation", ""};
    d.values = {"", "2", "0.15", "0", "0", ""};
    QuadBuildParameters p;
    AskUntilValid(d, [&](const GenericDlgData& x) {
        // The checks run left to right and stop at the first failure, so a bad fraction leaves the
        // translations unscanned.
        return ScanDouble(x.values[2], &p.fraction) && p.fraction >= 0.0 && p.fraction <= 1.0 &&
               ScanInt(x.values[3], &p.translationX) && ScanInt(x.values[4], &p.translationY);
    });
    p.full = !d.values[0].empty();
    // Any text other than "1" or "2", including an invalid one, gives overlap handling 0.
    p.overlapHandling = d.values[1] == "1" ? 1 : d.values[1] == "2" ? 2 : 0;
    return p;
}

PixelSolveParameters AskPixelSolveParameters() {
    GenericDlgData d;
    d.title = "Solve using pixel pyramid";
    d.labels = {"Randomizer seed", "", "", "", "", ""};
    d.values = {CurrentSeedText(), "", "", "", "", ""};
    PixelSolveParameters p;
    // A seed of 0 is refused along with text that is not a number.
    AskUntilValid(d, [&](const GenericDlgData& x) { return ScanUnsigned(x.values[0], &p.seed) && p.seed != 0; });
    return p;
}

QuadSolveParameters AskQuadSolveParameters(int cityCount) {
    GenericDlgData d;
    d.title = "Solve using quad pyramid";
    d.labels = {"Ahead k", "Behind k", "Asymetric funnel (blank for no)", "Start city", "Clockwise (blank for ccw)", ""};
    d.values = {"2", "2", "", "-1", "yes", ""};
    QuadSolveParameters p;
    // aheadK and behindK take any integer; only the start city has a bound.
    AskUntilValid(d, [&](const GenericDlgData& x) {
        return ScanInt(x.values[0], &p.aheadK) && ScanInt(x.values[1], &p.behindK) &&
               ScanInt(x.values[3], &p.startCity) && p.startCity < cityCount;
    });
    p.asymmetricFunnel = !d.values[2].empty();
    p.clockwise = !d.values[4].empty();
    return p;
}

// Overlap handling 0, 1 or 2 is added to the full-pyramid bit, e.g. 2 with full gives kFullPyramid
// + 2.
int QuadBuildFlags(const QuadBuildParameters& p) { return p.overlapHandling + (p.full ? QuadPyramid::kFullPyramid : 0); }

// The remainder keeps the dividend's sign, as the builds have always been given.
int IntoRange(int v, int size) { return static_cast<int>((std::int64_t{v} + size) % size); }

// The parameter dialogs run in askParameters; a Cancel there ends the job silently.
template <class Ask>
bool AskOrCancel(Ask ask) {
    // Only a cancel is caught here; any other exception from the dialogs passes to the caller.
    try {
        ask();
        return true;
    } catch (const dialog_cancelled_error&) {
        return false;
    }
}

// The view lookup captures the document by reference, so the document must outlive the job.
WorkerJob NewJob(CTSPDoc& doc, const char* text, int upper) {
    WorkerJob job;
    job.progressText = text;
    job.rangeUpper = upper;
    job.findView = [&doc] { return FindHandBackView(doc); };
    return job;
}

// The classic solve's pixel tour runs between pixels; around obstacles it follows the stored
// shortest paths, whose obstacle ends become points with complemented obstacle ids.
Tour LayAroundObstacles(const Tour& t, const DistanceMatrix& matrix, const std::vector<City>& cities,
                        const std::vector<Obstacle>& obstacles) {
    // Path entries below m are cities; entries from m upward are obstacle ends, two per obstacle:
    // with m = 10, entry 15 gives q = 5, obstacle 2, its end point, and id ~2 = -3.
    const int m = static_cast<int>(cities.size());
    Tour u;
    u.Start();
    // Each pair of neighbouring ids in the input tour is one leg; a tour with fewer than two ids
    // gives no legs.
    for (std::size_t i = 1; i < t.ids.size(); ++i) {
        const int a = t.ids[i - 1];
        const int b = t.ids[i];
        if (a < 0 || b < 0 || a >= matrix.GetCityCount() || b >= matrix.GetCityCount() || a >= m || b >= m)
            throw tour_worker_error("Error finding path.");
        const PathRecord* path = matrix.Path(a, b);
        if (path == nullptr) throw tour_worker_error("Error finding path.");
        // The copy never reads past the matrix's record size, even if the stored path is longer.
        const std::size_t limit = std::min(path->size(), static_cast<std::size_t>(matrix.GetPathRecordSize()));
        // Copying stops before b, the end marker or the limit, so a leg never writes its own end
        // city.
        for (std::size_t k = 0; k < limit && (*path)[k] != b && (*path)[k] != kPathEnd; ++k) {
            const int p = (*path)[k];
            if (p < m) {
                u.AddPoint(cities[static_cast<std::size_t>(p)].GetPoint(), p);
                continue;
            }
            const int q = p - m;
            // An obstacle index beyond the document's obstacles ends the solve as a path error.
            if (static_cast<std::size_t>(q / 2) >= obstacles.size()) throw tour_worker_error("Error finding path.");
            const Obstacle& o = obstacles[static_cast<std::size_t>(q / 2)];
            u.AddPoint(q % 2 == 0 ? o.GetStartPoint() : o.GetEndPoint(), ~(q / 2));
        }
    }
    // The tour is closed with the input's first point and id before it is confirmed.
    if (!t.ids.empty()) u.AddPoint(t.points.front(), t.ids.front());
    u.Confirm();
    u.name = "Pyramid Tour";
    return u;
}

// Appends the job's tours and shows the last tour of the document, on the interface thread.
void HandOverTours(CTSPDoc& doc, std::vector<Tour>& tours) {
    // The tours are moved out and the emptied vector is cleared, so a second call adds nothing.
    for (Tour& t : tours) doc.m_tours.push_back(std::move(t));
    tours.clear();
    // The index is that of the document's last tour, which is an older tour when the job added
    // none.
    if (DocumentView* view = doc.GetTSPView()) view->ShowTour(static_cast<int>(doc.m_tours.size()) - 1);
    doc.UpdateAllViews();
}

}  // namespace

// The mode is read from g_bPixelPyramid in askParameters and kept in the shared state, so compute
// builds the kind that was asked for; start is taken before the dialog, so the reported time
// includes the time spent in it.
void CTSPDoc::OnPyramidBuild() {
    struct State {
        bool pixel = true;
        double start = 0.0;
        PixelBuildParameters pixelParams;
        QuadBuildParameters quadParams;
    };
    auto state = std::make_shared<State>();
    WorkerJob job = NewJob(*this, "Building Pyramid.", 200);
    job.askParameters = [state] {
        state->pixel = g_bPixelPyramid.load();
        state->start = CurrentTimeSeconds();
        return AskOrCancel([&] {
            if (state->pixel)
                state->pixelParams = AskPixelBuildParameters();
            else
                state->quadParams = AskQuadBuildParameters();
        });
    };
    job.compute = [this, state]() -> std::string {
        try {
            if (state->pixel) {
                // The pixel build needs the distance matrix brought up to date first.
                if (!UpdateDistanceMatrix()) throw build_worker_error("Error updating distance matrix.");
                const int flags = (state->pixelParams.leastChange ? PixelPyramid::kLeastChangeRule : 0) +
                                  (state->pixelParams.limitFirstLayer ? PixelPyramid::kLimitFirstLayerSize : 0);
                if (!m_pixelPyramid.BuildPyramid(state->pixelParams.seed, m_nMapWidth, m_nMapHeight, m_cities,
                                                 m_obstacles, m_distances, flags, g_pProgressCtrl.load())) {
                    // A failed build counts as a user abort when an abort was requested, and as an
                    // error otherwise.
                    if (g_bAbortRequested.load()) throw user_abort_error("Build aborted.");
                    throw build_worker_error("Error building pyramid.");
                }
            } else {
                const QuadBuildParameters& p = state->quadParams;
                // The quad pyramid covers twice the map's sides; a translation of -10 on a 2048
                // map wraps to 2038, and 3000 to 952.
                m_quadPyramid.BuildPyramid(2 * m_nMapWidth, 2 * m_nMapHeight, m_cities, m_obstacles, QuadBuildFlags(p),
                                           p.fraction, IntoRange(p.translationX, m_nMapWidth),
                                           IntoRange(p.translationY, m_nMapHeight), g_pProgressCtrl.load());
            }
            const double seconds = CurrentTimeSeconds() - state->start;
            // Both kinds of build store their time in the quad pyramid's m_buildSeconds.
            m_quadPyramid.m_buildSeconds = seconds;
            return StrPrintf("Building complete in %f seconds.", seconds);
        } catch (const dialog_cancelled_error&) {
            return std::string();
        } catch (const user_abort_error&) {
            // The abort request is cleared before the result is reported.
            g_bAbortRequested = false;
            return "Pyramid building aborted.";
        } catch (const build_worker_error&) {
            return "Pyramid building error.";
        } catch (const pyramid_build_error& e) {
            // Only this error type adds its own message; build_worker_error gives fixed text.
            return "Pyramid building error: " + e.message;
        } catch (...) {
            return "Error";
        }
    };
    // A build adds no tours, so the hand-over only refreshes the views.
    job.handOver = [this] { UpdateAllViews(); };
    StartWorkerJob(std::move(job));
}

void CTSPDoc::OnPyramidSolveClassic() {
    struct State {
        bool pixel = true;
        double start = 0.0;
        PixelSolveParameters pixelParams;
        QuadSolveParameters quadParams;
        std::vector<Tour> tours;
        bool found = false;
    };
    auto state = std::make_shared<State>();
    WorkerJob job = NewJob(*this, "Running pyramid algorithm.", 100);
    // The city count is taken when the command starts and bounds the start city in the dialog.
    const int cityCount = static_cast<int>(m_cities.size());
    job.askParameters = [state, cityCount] {
        state->pixel = g_bPixelPyramid.load();
        state->start = CurrentTimeSeconds();
        return AskOrCancel([&] {
            if (state->pixel)
                state->pixelParams = AskPixelSolveParameters();
            else
                state->quadParams = AskQuadSolveParameters(cityCount);
        });
    };
    job.compute = [this, state]() -> std::string {
        try {
            std::vector<Tour>& local = state->tours;
            if (state->pixel) {
                if (!UpdateDistanceMatrix()) {
                    if (g_bAbortRequested.load()) throw user_abort_error("Find aborted.");
                    throw tour_worker_error("Error building shortest path matrix. Maybe cities are not reachable.");
                }
                // FindTour fills the shared state's tours, which reach the document only through
                // the hand-over.
                if (!m_pixelPyramid.FindTour(local, m_distances, state->pixelParams.seed, g_pProgressCtrl.load())) {
                    if (g_bAbortRequested.load()) throw user_abort_error("Find aborted.");
                    throw tour_worker_error("Error finding path.");
                }
                // The last tour found is laid around the obstacles and added as one more tour.
                local.push_back(LayAroundObstacles(local.back(), m_distances, m_cities, m_obstacles));
            } else {
                const QuadSolveParameters& p = state->quadParams;
                m_quadPyramid.FindTour(local, m_cities, p.asymmetricFunnel ? QuadPyramid::kAsymmetricFunnel : 0,
                                       p.aheadK, p.behindK, p.startCity, p.clockwise, g_pProgressCtrl.load());
            }
            // found is set only after every step succeeds; any exception leaves it false, so the
            // hand-over drops the partial tours.
            state->found = true;
            const double seconds = CurrentTimeSeconds() - state->start;
            // Both kinds of solve store their time in the quad pyramid's m_solveSeconds.
            m_quadPyramid.m_solveSeconds = seconds;
            return StrPrintf("Tour found in %f seconds.", seconds);
        } catch (const dialog_cancelled_error&) {
            return std::string();
        } catch (const user_abort_error&) {
            return "Solving aborted.";
        } catch (const tour_worker_error&) {
            return "Solving error.";
        } catch (const pyramid_no_tour_error& e) {
            return "Solving error: " + e.message;
        } catch (...) {
            return "Solving error.";
        }
    };
    // Only a whole search adds its tours; the view shows the document's last tour either way.
    job.handOver = [this, state] {
        if (!state->found) state->tours.clear();
        HandOverTours(*this, state->tours);
    };
    StartWorkerJob(std::move(job));
}

namespace {

// The best (shortest) or worst (longest) final tour over translations of the quad grid, by
// steps of w / 8 down to 1 around the best translation so far.
void StartTranslationSearch(CTSPDoc& doc, bool best) {
    // kept holds the tours of the best translation so far; found marks a search that ran to its
    // end.
    struct State {
        bool pixel = true;
        double start = 0.0;
        QuadBuildParameters build;
        QuadSolveParameters solve;
        std::vector<Tour> kept;
        bool found = false;
    };
    auto state = std::make_shared<State>();
    WorkerJob job = NewJob(doc, "Building Pyramid.", 200);
    const int cityCount = static_cast<int>(doc.m_cities.size());
    job.askParameters = [state, cityCount] {
        state->pixel = g_bPixelPyramid.load();
        state->start = CurrentTimeSeconds();
        // In pixel mode no dialog is shown; compute then only shows a message and leaves found
        // false.
        if (state->pixel) return true;
        return AskOrCancel([&] {
            state->build = AskQuadBuildParameters();
            state->solve = AskQuadSolveParameters(cityCount);
        });
    };
    job.compute = [&doc, state, best]() -> std::string {
        int cx = 0;
        int cy = 0;
        try {
            if (state->pixel) {
                Ui().ShowMessage("Translations not implemented for Pixel Pyramid.", MB_OK);
            } else {
                const int w = doc.m_nMapWidth;
                const int h = doc.m_nMapHeight;
                const QuadBuildParameters& b = state->build;
                const QuadSolveParameters& s = state->solve;
                // Every call rebuilds the document's quad pyramid, so after the loop it holds the
                // last candidate tried, not the chosen one.
                auto buildAndSolve = [&](int x, int y, std::vector<Tour>& into) {
                    doc.m_quadPyramid.BuildPyramid(2 * w, 2 * h, doc.m_cities, doc.m_obstacles, QuadBuildFlags(b),
                                                   b.fraction, x, y, g_pProgressCtrl.load());
                    doc.m_quadPyramid.FindTour(into, doc.m_cities, s.asymmetricFunnel ? QuadPyramid::kAsymmetricFunnel : 0,
                                               s.aheadK, s.behindK, s.startCity, s.clockwise, g_pProgressCtrl.load());
                };
                cx = b.translationX;
                cy = b.translationY;
                // The first build uses the dialog's translation unwrapped, and a failure here ends
                // the whole search in the outer handlers.
                buildAndSolve(cx, cy, state->kept);
                // On a 2048-wide map the steps are 256, 128, ..., 1: nine rounds of four
                // candidates each.
                for (int step = w / 8; step > 0; step /= 2) {
                    // The candidates keep unwrapped coordinates; they are wrapped only for the
                    // build, so cx and cy and the reported result can lie outside the map.
                    const int candidates[4][2] = {{cx + step, cy}, {cx, cy + step}, {cx - step, cy}, {cx, cy - step}};
                    std::vector<Tour> lists[4];
                    int chosen = -1;
                    for (int k = 0; k < 4; ++k) {
                        const int x = IntoRange(candidates[k][0], w);
                        const int y = IntoRange(candidates[k][1], h);
                        // An abort ends the search; any other failure of a candidate is shown and
                        // leaves its list empty or partial.
                        try {
                            buildAndSolve(x, y, lists[k]);
                        } catch (const user_abort_error&) {
                            throw;
                        } catch (...) {
                            Ui().ShowMessage(StrPrintf("Error on translation: %d, %d.", x, y), MB_OK);
                        }
                    }
                    for (int k = 0; k < 4; ++k) {
                        // A search that failed part way leaves step tours but no final tour.
                        if (lists[k].empty() || lists[k].back().name != "Pyramid Tour") continue;
                        const double candidate = lists[k].back().length;
                        const double current = state->kept.back().length;
                        // kept changes on each take, so later candidates compete with the earlier
                        // winner and chosen ends as the best of the four and the current one.
                        bool take = best ? candidate < current : candidate > current;
                        // On equal lengths the candidate wins if either coordinate is nearer zero,
                        // e.g. cx = 256 with step 256 gives x = 0, which is taken.
                        if (candidate == current)
                            take = std::abs(candidates[k][0]) < std::abs(cx) || std::abs(candidates[k][1]) < std::abs(cy);
                        if (take) {
                            state->kept = lists[k];
                            chosen = k;
                        }
                    }
                    // With no better candidate the centre stays and only the step is halved.
                    if (chosen >= 0) {
                        cx = candidates[chosen][0];
                        cy = candidates[chosen][1];
                    }
                }
                state->found = true;
                // The final rebuild at the chosen translation makes the document's pyramid match
                // the kept tours; no solve is run.
                doc.m_quadPyramid.BuildPyramid(2 * w, 2 * h, doc.m_cities, doc.m_obstacles, QuadBuildFlags(b), b.fraction,
                                               IntoRange(cx, w), IntoRange(cy, h), g_pProgressCtrl.load());
            }
            const double seconds = CurrentTimeSeconds() - state->start;
            // The time includes both dialogs, as start was taken before them.
            doc.m_quadPyramid.m_buildSeconds = seconds;
            return StrPrintf(best ? "Search complete in %f seconds.\r\nBest translation found: %d, %d."
                                  : "Search complete in %f seconds.\r\nWorst translation found: %d, %d.",
                             seconds, cx, cy);
        } catch (const dialog_cancelled_error&) {
            return std::string();
        } catch (const user_abort_error&) {
            g_bAbortRequested = false;
            return "Pyramid building aborted.";
        } catch (const pyramid_build_error& e) {
            return "Pyramid building error: " + e.message;
        } catch (const pyramid_no_tour_error& e) {
            return "Pyramid building error: " + e.message;
        } catch (...) {
            return "Error";
        }
    };
    // Only a finished search hands over its kept tours; otherwise the views are just refreshed.
    job.handOver = [&doc, state] {
        if (state->found) {
            HandOverTours(doc, state->kept);
        } else {
            doc.UpdateAllViews();
        }
    };
    StartWorkerJob(std::move(job));
}

// One line per layer: its index, a tab and its cluster count.
std::string LayerTable(const std::vector<Layer>& layers) {
    std::string text;
    for (std::size_t i = 0; i < layers.size(); ++i)
        text += StrPrintf("%d\t%d\n", static_cast<int>(i), static_cast<int>(layers[i].m_clusters.size()));
    return text;
}

// A loaded pixel pyramid must name only the document's cities.
bool CitiesFit(const std::vector<Layer>& layers, std::size_t cityCount) {
    // Every city index of every cluster is checked; layers or clusters with no cities pass.
    for (const Layer& l : layers)
        for (const Cluster& c : l.m_clusters)
            for (std::int32_t j : c.m_cities)
                if (j < 0 || static_cast<std::size_t>(j) >= cityCount) return false;
    return true;
}

}  // namespace

void CTSPDoc::OnFindBestTranslation() { StartTranslationSearch(*this, true); }

void CTSPDoc::OnFindWorstTranslation() { StartTranslationSearch(*this, false); }

// The pixel text shows the build seed as well; the quad text takes its layer count from
// GetLayerCount.
void CTSPDoc::OnPyramidInformation() {
    std::string text;
    if (g_bPixelPyramid.load()) {
        text = StrPrintf("Pyramid information\nBuild seed: %u\nNumber of layers (including pixels): %d\nLayer\tClusters\n",
                         static_cast<unsigned>(m_pixelPyramid.m_seed), static_cast<int>(m_pixelPyramid.m_layers.size()));
        text += LayerTable(m_pixelPyramid.m_layers);
    } else {
        text = StrPrintf("Dynamic Pyramid information\nNumber of layers (including pixels): %d\nLayer\tClusters\n",
                         m_quadPyramid.GetLayerCount());
        text += LayerTable(m_quadPyramid.m_layers);
    }
    Ui().ShowMessage(text, MB_OK | MB_ICONINFORMATION);
}

void CTSPDoc::OnPyramidSave() {
    // Saving clears the unsaved flag of either pyramid: a researcher who has just saved it
    // expects no second question.
    if (g_bPixelPyramid.load())
        StoreClassicPyramid(m_pixelPyramid, ".tpp", kPixelPyramidFilter, GetTitle());
    else
        StoreClassicPyramid(m_quadPyramid, ".tqp", kQuadPyramidFilter, GetTitle());
}

void CTSPDoc::OnPyramidLoad() {
    const bool pixel = g_bPixelPyramid.load();
    // The title's stem proposes the file name and a filter for pyramid files starting with it.
    const std::string stem = TitleStem(GetTitle());
    FileDialogSpec dialog;
    dialog.open = true;
    dialog.overwritePrompt = true;
    dialog.defaultExtension = pixel ? ".tpp" : ".tqp";
    dialog.fileName = stem;
    dialog.filter = pixel ? StrPrintf("%s Pixel Pyramid Files|%s*.tpp|%s", stem.c_str(), stem.c_str(), kPixelPyramidFilter)
                          : StrPrintf("%s Quad Pyramid Files|%s*.tqp|%s", stem.c_str(), stem.c_str(), kQuadPyramidFilter);
    std::vector<std::string> chosen;
    // Nothing happens on a cancel or an empty choice, and only the first chosen file is read.
    if (!Ui().ChooseFiles(dialog, &chosen) || chosen.empty()) return;
    const std::string& path = chosen.front();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        Ui().ShowMessage(StrPrintf("Cannot open the file %s.", path.c_str()), MB_OK | MB_ICONERROR);
        return;
    }
    // Read into a new pyramid first: a refused or damaged file leaves the present one.
    try {
        // The archive takes ownership of the file's bytes.
        CArchive ar(std::move(bytes));
        if (pixel) {
            PixelPyramid loaded;
            loaded.Serialize(ar);
            if (!CitiesFit(loaded.m_layers, m_cities.size())) {
                Ui().ShowMessage("The pyramid file names cities that this problem does not have.", MB_OK | MB_ICONERROR);
                return;
            }
            // Only the layers and seed are taken over; the pyramid now matches its file, so it is
            // not unsaved.
            m_pixelPyramid.m_layers = std::move(loaded.m_layers);
            m_pixelPyramid.m_seed = loaded.m_seed;
            m_pixelPyramid.m_unsaved = false;
        } else {
            QuadPyramid loaded;
            loaded.Serialize(ar);
            // A nonempty text names the first fault of the loaded layers and is shown as it
            // stands.
            const std::string fault = QuadPyramid::LoadedLayersFault(loaded.m_layers, m_cities.size());
            if (!fault.empty()) {
                Ui().ShowMessage(fault, MB_OK | MB_ICONERROR);
                return;
            }
            m_quadPyramid.m_layers = std::move(loaded.m_layers);
            // The quad pyramid also takes the translations it was built with.
            m_quadPyramid.m_translationX = loaded.m_translationX;
            m_quadPyramid.m_translationY = loaded.m_translationY;
            m_quadPyramid.m_unsaved = false;
        }
    } catch (const std::exception& e) {
        Ui().ShowMessage(StrPrintf("Cannot read %s: %s", path.c_str(), e.what()), MB_OK | MB_ICONERROR);
        return;
    }
    UpdateAllViews();
}

void CTSPDoc::OnPyramidRemove() {
    if (g_bPixelPyramid.load()) {
        // An unsaved pyramid is offered for saving first; a false result from SaveClassicPyramid
        // leaves the pyramid in place.
        if (m_pixelPyramid.m_unsaved &&
            !SaveClassicPyramid(m_pixelPyramid, "Save changes to pixel pyramid?", ".tpp", kPixelPyramidFilter, GetTitle()))
            return;
        m_pixelPyramid.m_layers.clear();
        m_pixelPyramid.m_unsaved = false;
        // The pixel pyramid is reset field by field; the quad pyramid uses its own Clear.
        m_pixelPyramid.m_seed = 0;
    } else {
        if (m_quadPyramid.m_unsaved &&
            !SaveClassicPyramid(m_quadPyramid, "Save changes to quad pyramid?", ".tqp", kQuadPyramidFilter, GetTitle()))
            return;
        m_quadPyramid.Clear();
    }
    UpdateAllViews();
}
