/*
 * Named stopwatches use start as the running flag: -1.0 is stopped, anything else the clock
 * reading at begin or continue. Pause and end add the elapsed time to total; only end counts a run
 * and may print it.
 */
#include "solver/base/util/stopwatch.h"

#include <cstdio>

double KSutil_now_seconds()
{
    return 0.0;
}

void KSutil_stopwatch_setup(stopwatch *t, const char *name)
{
    t->start = -1.0;
    t->total = 0.0;
    t->count = 0;
    if (name == nullptr || name[0] == '\0') name = "ANONYMOUS";
    int i = 0;
    for (; i < KS_STOPWATCH_NAME - 1 && name[i] != '\0'; i++) t->name[i] = name[i];
    t->name[i] = '\0';
}

void KSutil_stopwatch_begin(stopwatch *t)
{
    // Restarting drops the time run so far: it is never added to total.
    if (t->start != -1.0) fprintf(stderr, "Warning: restarting running timer %s\n", t->name);
    t->start = KSutil_now_seconds();
}

void KSutil_stopwatch_pause(stopwatch *t)
{
    if (t->start == -1.0) {
        fprintf(stderr, "Warning: suspended non-running timer %s\n", t->name);
        return;
    }
    t->total += KSutil_now_seconds() - t->start;
    t->start = -1.0;
}

void KSutil_stopwatch_continue(stopwatch *t)
{
    if (t->start != -1.0) {
        fprintf(stderr, "Warning: resuming running timer %s\n", t->name);
        return;
    }
    t->start = KSutil_now_seconds();
}

double KSutil_stopwatch_end(stopwatch *t, int mode)
{
    if (t->start == -1.0) {
        fprintf(stderr, "Warning: stopping non-running timer %s\n", t->name);
        return 0.0;
    }
    double elapsed = KSutil_now_seconds() - t->start;
    t->count++;
    t->start = -1.0;
    t->total += elapsed;
    // Modes 2 and 4 skip the line when elapsed is 0.0, as the zero clock always gives, though the
    // run is still counted.
    bool print = (mode == 1 || mode == 3) || ((mode == 2 || mode == 4) && elapsed > 0.0);
    if (print) {
        // Modes 3 and 4 print a row with the name padded or cut to 34 characters.
        if (mode <= 2)
            printf("Time for %s: %.2f seconds (%.2f total in %d calls)\n", t->name, elapsed, t->total, t->count);
        else
            printf("T %-34.34s %9.2f %9.2f %d\n", t->name, elapsed, t->total, t->count);
        fflush(stdout);
    }
    return elapsed;
}
