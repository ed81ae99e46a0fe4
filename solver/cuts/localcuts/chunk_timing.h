#pragma once
// The stopwatches of local-cut separation, kept by the cutting loop across its rounds and
// handed in groups to the chunk finder, the separation, the lifting and their oracles.

#include "solver/base/util/stopwatch.h"

// The oracle's watches; separation and lifting each keep their own group.
struct KSchunk_oracle_timing {
    stopwatch bnbtsp;  /* "  oracle bnbtsp" */
    stopwatch tinytsp; /* "  oracle tinytsp" */
    stopwatch all;     /* "oracle" */
};

struct KSchunk_separate_timing {
    stopwatch lpsolver;                  /* "  separate lpsolver" */
    KSchunk_oracle_timing oracle_timing; /* the oracle as called by separation */
    stopwatch all;                       /* "separate" */
};

struct KSchunk_lift_timing {
    stopwatch all;                       /* "lift" */
    stopwatch liberate_equality;         /* "  lift liberate equality" */
    stopwatch liberate_fixed;            /* "  lift liberate fixed" */
    stopwatch strengthen_edges;          /* "  lift strengthen edges" */
    stopwatch strengthen_equality;       /* "  lift strengthen equality" */
    stopwatch strengthen_work;           /* "  lift strengthen work" */
    stopwatch decompose;                 /* "  lift decompose" */
    stopwatch tilt_oracle;               /* "  lift tilt oracle" */
    stopwatch liberate_oracle;           /* "  lift liberate oracle" */
    stopwatch verify_oracle;             /* "  lift verify oracle" */
    KSchunk_oracle_timing oracle_timing; /* the oracle as called by lifting */
};

// 22 stopwatches in this order.
struct KSchunk_timing {
    stopwatch find_shrink;                  /* "  find shrink" */
    stopwatch find_locate;                  /* "  find locate" */
    stopwatch find_chunks;                  /* "find chunks" */
    KSchunk_separate_timing separate_timing; /* separation of one chunk */
    KSchunk_lift_timing lift_timing;        /* lifting of one fault */
    stopwatch localcuts;                    /* "localcuts" */
};

// Names every stopwatch of the record and resets it (stopped, total 0, count 0).
void KSchunk_timing_init(KSchunk_timing *t);
