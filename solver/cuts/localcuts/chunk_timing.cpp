/*
 * Gives every stopwatch of a local-cut timing record its name. The three oracle watches are set up
 * by one helper, once for separation and once for lifting.
 */
#include "solver/cuts/localcuts/chunk_timing.h"

namespace {

// Used by both separation and lifting, so their two oracle groups carry the same names and only
// their place in the record tells them apart.
void oracle_timing_init(KSchunk_oracle_timing *t)
{
    KSutil_stopwatch_setup(&t->bnbtsp, "  oracle bnbtsp");
    KSutil_stopwatch_setup(&t->tinytsp, "  oracle tinytsp");
    KSutil_stopwatch_setup(&t->all, "oracle");
}

}  // namespace

// Only names and resets the watches; the finder, separation and lifting each then use their own
// sub-record.
void KSchunk_timing_init(KSchunk_timing *t)
{
    KSutil_stopwatch_setup(&t->find_shrink, "  find shrink");
    KSutil_stopwatch_setup(&t->find_locate, "  find locate");
    KSutil_stopwatch_setup(&t->find_chunks, "find chunks");

    KSutil_stopwatch_setup(&t->separate_timing.lpsolver, "  separate lpsolver");
    oracle_timing_init(&t->separate_timing.oracle_timing);
    KSutil_stopwatch_setup(&t->separate_timing.all, "separate");

    KSchunk_lift_timing *l = &t->lift_timing;
    KSutil_stopwatch_setup(&l->all, "lift");
    KSutil_stopwatch_setup(&l->liberate_equality, "  lift liberate equality");
    KSutil_stopwatch_setup(&l->liberate_fixed, "  lift liberate fixed");
    KSutil_stopwatch_setup(&l->strengthen_edges, "  lift strengthen edges");
    KSutil_stopwatch_setup(&l->strengthen_equality, "  lift strengthen equality");
    KSutil_stopwatch_setup(&l->strengthen_work, "  lift strengthen work");
    KSutil_stopwatch_setup(&l->decompose, "  lift decompose");
    KSutil_stopwatch_setup(&l->tilt_oracle, "  lift tilt oracle");
    KSutil_stopwatch_setup(&l->liberate_oracle, "  lift liberate oracle");
    KSutil_stopwatch_setup(&l->verify_oracle, "  lift verify oracle");
    oracle_timing_init(&l->oracle_timing);

    KSutil_stopwatch_setup(&t->localcuts, "localcuts");
}
