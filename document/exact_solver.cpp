// The application's door to the exact solver.

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/tsp_doc.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/ui/ui_port.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/search/solve_dat.h"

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

std::string TemporaryFolderBase() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string CannotWriteIn(const std::string& folder, int error) {
    return StrPrintf("could not write the solver's working files in %s: %s", folder.c_str(), std::strerror(error));
}

// Runs solve with a fresh private folder as its current folder, and removes the folder with
// whatever the solver left there. The folder is current for a thread of its own only, which
// the caller waits for: the process's current folder is the user's, which file dialogs set and
// scripts, batches and logs rely on, and other threads keep using it meanwhile. Where the
// system refuses a thread its own folder, the solve runs in the current folder as before.
// False, with the reason in *why, when the folder cannot be made.
bool RunInPrivateFolder(const std::function<void()>& solve, std::string* why) {
    const std::string base = TemporaryFolderBase();
    std::string folder = base + "/ovix-solve-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        *why = CannotWriteIn(base, errno);
        return false;
    }
    std::thread worker([&] {
        if (unshare(CLONE_FS) == 0 && chdir(folder.c_str()) != 0) {
            *why = CannotWriteIn(folder, errno);
            return;
        }
        solve();
    });
    worker.join();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return why->empty();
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

// The message, with the reason on a line of its own when there is one.
std::string WithFailureReason(const std::string& message, const std::string& reason) {
    return reason.empty() ? message : message + "\n" + reason;
}

}  // namespace

bool CTSPDoc::SolveExact() {
    m_strExactSolveFailure.clear();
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
    bool ran = false;
    {
        std::lock_guard<std::mutex> lock(g_exactSolveMutex);
        ran = RunInPrivateFolder(
            [&] {
                KSutil_rand_seed(kExactSeed, &rstate);
                const double start = WallSeconds();
                rc = KStsp_solve_dat(m, &dat, nullptr, out.data(), nullptr, &optval, &success, &foundtour, nullptr,
                                     &timebound, &hit, 0, &rstate);
                seconds = WallSeconds() - start;
            },
            &m_strExactSolveFailure);
    }
    KSutil_datagroup_release(&dat);
    if (!ran) return false;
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
        Ui().ShowMessage(WithFailureReason("Failed to find an optimal solution.", m_strExactSolveFailure), MB_OK);
    }
}

void CTSPDoc::OnSolveExactQuiet() {
    if (!SolveExact()) Ui().ShowMessage(WithFailureReason("Optimal solution not found!", m_strExactSolveFailure), MB_OK);
}
