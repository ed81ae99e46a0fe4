// The application's door to the exact solver.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "solver/core/search/solve_dat.h"
#include "solver/core/util/allocator.h"
#include "solver/core/util/datagroup.h"
#include "solver/core/util/random_state.h"

namespace {

constexpr int kExactSeed = 1812555;
constexpr double kExactTimeBound = 1000.0;

// The solver names its working files "noname.*" in the current folder and keeps globals: two
// solves at once, from the interface thread, a batch or a script thread, would destroy each
// other's files.
std::mutex g_exactSolveMutex;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The output of a successful solve must be a tour of the m cities.
bool IsCityPermutation(const std::vector<std::int32_t>& out, int m) {
    std::vector<char> seen(m, 0);
    for (std::int32_t c : out) {
        if (c < 0 || c >= m || seen[c]) return false;
        seen[c] = 1;
    }
    return true;
}

}  // namespace

bool CTSPDoc::SolveExact() {
    const int m = static_cast<int>(m_cities.size());
    if (m < 3) return false;

    datagroup dat;
    KSutil_datagroup_setup(&dat);
    KSutil_dat_choose_norm(&dat, EUC_2D_NORM);
    dat.x = static_cast<double*>(KSutil_alloc_bytes(static_cast<size_t>(m) * sizeof(double)));
    dat.y = static_cast<double*>(KSutil_alloc_bytes(static_cast<size_t>(m) * sizeof(double)));
    if (dat.x == nullptr || dat.y == nullptr) {
        KSutil_datagroup_release(&dat);
        return false;
    }
    for (int i = 0; i < m; ++i) {
        dat.x[i] = m_cities[i].GetPoint().x;
        dat.y[i] = m_cities[i].GetPoint().y;
    }
    std::vector<std::int32_t> out(m, 0);
    random_state rstate;
    double optval = 0.0;
    int success = 0;
    int foundtour = 0;
    int hit = 0;
    double timebound = kExactTimeBound;
    int rc = 0;
    double seconds = 0.0;
    {
        std::lock_guard<std::mutex> lock(g_exactSolveMutex);
        KSutil_rand_seed(kExactSeed, &rstate);
        const double start = WallSeconds();
        rc = KStsp_solve_dat(m, &dat, nullptr, out.data(), nullptr, &optval, &success, &foundtour, nullptr,
                             &timebound, &hit, 0, &rstate);
        seconds = WallSeconds() - start;
    }
    KSutil_datagroup_release(&dat);
    // Only a solve that ran through, proved optimality and produced a tour of the cities counts:
    // anything less would append a tour made of city 0.
    if (rc != 0 || success != 1 || foundtour != 1 || !IsCityPermutation(out, m)) return false;

    Tour tour;
    tour.Start();
    for (int k = 0; k < m; ++k) tour.AddPoint(m_cities[out[k]].GetPoint(), out[k]);
    tour.AddPoint(m_cities[out[0]].GetPoint(), out[0]);
    tour.Confirm();
    tour.name = "optimal - Kestrin TSP Solver";
    m_tours.push_back(tour);
    m_dExactSolveSeconds = seconds;
    return true;
}

bool CTSPDoc::SolveExactStatic(CTSPDoc* doc) {
    return doc->SolveExact();
}

void CTSPDoc::OnKestrinSolver() {
    const double start = WallSeconds();
    if (SolveExact()) {
        const double seconds = WallSeconds() - start;
        UpdateAllViews();
        FormatMessageBox("Optimal solution found in %f seconds.", seconds);
    } else {
        FormatMessageBox("Failed to find an optimal solution.");
    }
}

void CTSPDoc::OnSolveExactQuiet() {
    if (!SolveExact()) FormatMessageBox("Optimal solution not found!");
}
