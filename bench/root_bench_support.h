#pragma once
// What the benchmarks of the root cutting loop share: the root LP as a solve builds it (the union
// of 10 Lin-Kernighan tours as the edge set, the nodes renumbered by one more Lin-Kernighan tour
// whose length is the upper bound), the loop run on it with the tolerances at level 1 and saving
// on, standard output caught while the engine prints, and real-clock readings of the engine's
// stopwatches (whose own clock reads 0).
//
// A program that uses the stopwatch readings links with --wrap for KSutil_stopwatch_begin, _end,
// _pause and _continue (the bench's CMakeLists does this for each user).

#include <cstdio>
#include <string>
#include <vector>

#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/chunk_timing.h"
#include "solver/search/cutselect.h"

struct cutpool;
struct tsp_lp_record;

// An instance renumbered by a Lin-Kernighan tour, with the driver's edge set.
struct RootInstance {
    datagroup dat;              /* the renumbered cities */
    int n = 0;                  /* cities */
    std::vector<int> elist;     /* edge ends, two per edge */
    std::vector<int> elen;      /* edge lengths */
    double tourlen = 0.0;       /* the tour's length, the upper bound */
    double edge_seconds = 0.0;  /* the Lin-Kernighan edge set alone */
};

// Reads folder/name.tsp and builds the edge set and tour (fixed seeds). False after a line on
// standard output when it cannot; *r is released by release_root either way.
bool build_root(const std::string &folder, const std::string &name, RootInstance *r);
void release_root(RootInstance *r);

// The root LP and its pool over an instance, with the random state the loop goes on with.
struct RootLoop {
    random_state rs;            /* seeded once, used by the LP's set-up and the loop */
    cutpool *pool = nullptr;    /* the cut pool */
    tsp_lp_record *lp = nullptr; /* the root LP */
    double init_seconds = 0.0;  /* building the LP */
};

// Builds the pool and the LP. 0, or the failing call's code.
int root_loop_init(RootInstance *root, RootLoop *rl);
// Sets the selection's tolerances at level 1 and runs the loop with saving on. 0, or the
// failing call's code.
int root_loop_run(RootLoop *rl, cutselect *cs);
void root_loop_release(RootLoop *rl);

// Sends standard output to a temporary file from begin() to end(), which returns its lines.
class StdoutCapture {
  public:
    void begin();
    std::vector<std::string> end();

  private:
    int saved_ = -1;
    FILE *log_ = nullptr;
};

// Makes a scratch folder under /tmp the working folder (the loop writes its LP and pool every
// round). False when it cannot.
bool enter_scratch_folder(const char *prefix);

// Real-clock totals of the engine's stopwatches, kept beside them by the link-time wrappers.
struct WatchReading {
    char name[KS_STOPWATCH_NAME + 8]; /* the stopwatch's name, "lift's " before the lifting oracle's */
    double seconds;               /* total running time */
    int count;                    /* completed runs */
};
// Forgets every reading; call before a stopwatch record is set up again.
void bench_watches_reset();
// The 22 stopwatches of local-cut separation, in their record's order.
void chunk_watch_readings(const KSchunk_timing *t, WatchReading out[22]);
// Prints readings three to a line, each line led by indent spaces; those never run are left out.
void print_watch_readings(const WatchReading *w, int count, int indent);
