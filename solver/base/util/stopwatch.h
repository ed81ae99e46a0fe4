#pragma once
// The engine's clock and its named stopwatches. Misuse of a stopwatch is never an error: it
// prints a warning on standard error and carries on.

// Length of a stopwatch name, terminator included.
constexpr int KS_STOPWATCH_NAME = 40;

struct stopwatch {
    double start;              /* clock reading at the last begin or continue; -1.0 when not running */
    double total;              /* accumulated running time in seconds */
    char name[KS_STOPWATCH_NAME]; /* at most 39 characters, always terminated */
    int count;                 /* completed begin-to-end runs */
};

// The current time in seconds. This system reads 0.0 on every call: the engine's printed times
// are zero and its time bounds never end a run; callers time a solve from outside.
double KSutil_now_seconds();

// Not running, total 0.0, count 0; the name is copied (39 characters at most), a null or empty
// name becomes "ANONYMOUS".
void KSutil_stopwatch_setup(stopwatch *t, const char *name);

// Starts the watch; a running watch is restarted after a warning.
void KSutil_stopwatch_begin(stopwatch *t);

// Adds the running time to the total and stops; a stopped watch only warns.
void KSutil_stopwatch_pause(stopwatch *t);

// Starts the watch again without counting a run; a running watch only warns.
void KSutil_stopwatch_continue(stopwatch *t);

// Ends the run: returns its seconds, adds them to the total, counts the run and prints a line
// on standard output by mode (1 always, 2 when nonzero, 3 tabular always, 4 tabular when
// nonzero, other modes never). A stopped watch warns and returns 0.0.
double KSutil_stopwatch_end(stopwatch *t, int mode);
