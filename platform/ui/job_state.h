#pragma once
// The shared job state and display settings. The interface thread and at most one worker read
// and write them; they are atomics so that those reads and writes are well defined.

#include <atomic>

#include "platform/ui/progress.h"

// No job, creation mode, drag mode, collection or session runs.
extern std::atomic<bool> g_bIdle;
// A search, classic pyramid computation or line script is inside its computation.
extern std::atomic<bool> g_bBusy;
// Set by a progress dialog's Abort; long loops poll it.
extern std::atomic<bool> g_bAbortRequested;
// The bar of the one progress dialog of the worker jobs, or null.
extern std::atomic<ProgressSink*> g_pProgressCtrl;
// Clears g_bAbortRequested left set by an earlier command, unless a worker job runs (whose
// user's Abort must not be lost). Commands that poll the flag call it as they start.
void ClearStaleAbortRequest();

extern std::atomic<bool> g_bSessionActive;
// 0 tour session, 1 spanning-tree session.
extern std::atomic<int> g_nSessionKind;

// Which classic pyramid the classic pyramid commands use; exactly one is set.
extern std::atomic<bool> g_bQuadPyramid;
extern std::atomic<bool> g_bPixelPyramid;

// Display settings.
constexpr double kDefaultZoom = 100.0;
constexpr int kDefaultCitySize = 15;
constexpr int kDefaultTourThickness = 5;
constexpr int kDefaultObstacleThickness = 5;
constexpr int kDefaultCursorSize = 20;

// The largest values the Display Options dialog and the stored settings take: beyond them the
// map's window coordinates leave the int32 range.
constexpr double kMaxZoom = 10000.0;
constexpr long long kMaxDisplaySize = 1000;
inline bool ZoomAllowed(double zoom) { return zoom > 0.0 && zoom <= kMaxZoom; }  // false for NaN
inline bool DisplaySizeAllowed(long long size) { return size > 0 && size <= kMaxDisplaySize; }

extern std::atomic<double> g_dZoom;           // percent
extern std::atomic<int> g_nCitySize;          // city radius, click radius and map margin
extern std::atomic<int> g_nTourThickness;
extern std::atomic<int> g_nObstacleThickness;
extern std::atomic<int> g_nCursorSize;
