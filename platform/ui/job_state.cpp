/*
 * Defines the shared globals: idle, not busy, no abort pending, no progress bar or session, the
 * quad pyramid chosen and the default display settings.
 */
#include "platform/ui/job_state.h"

#include "platform/ui/worker_job.h"

std::atomic<bool> g_bIdle{true};
std::atomic<bool> g_bBusy{false};
std::atomic<bool> g_bAbortRequested{false};
std::atomic<ProgressSink*> g_pProgressCtrl{nullptr};

std::atomic<bool> g_bSessionActive{false};
std::atomic<int> g_nSessionKind{0};

std::atomic<bool> g_bQuadPyramid{true};
std::atomic<bool> g_bPixelPyramid{false};

std::atomic<double> g_dZoom{kDefaultZoom};
std::atomic<int> g_nCitySize{kDefaultCitySize};
std::atomic<int> g_nTourThickness{kDefaultTourThickness};
std::atomic<int> g_nObstacleThickness{kDefaultObstacleThickness};
std::atomic<int> g_nCursorSize{kDefaultCursorSize};

// Leaves the flag alone while CurrentWorkerJob() reports anything but 0.
void ClearStaleAbortRequest() {
    if (CurrentWorkerJob() == 0) g_bAbortRequested = false;
}
