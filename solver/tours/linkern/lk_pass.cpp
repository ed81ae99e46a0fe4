// Improvement attempts from single base nodes and the pass over the queue of active nodes.

#include <cstdio>

#include "solver/tours/linkern/lk_search.h"

double lk_improve_from(lk_state *S, int t1)
{
    const int t2 = twolevel_next(S->F, t1);
    const int g0 = distobj_length(t1, t2, S->D);
    int Gstar = 0;

    lk_mark_removed(S->E, t1, t2);
    if (lk_step(S, 0, g0, &Gstar, t1, t2) == 0) Gstar = lk_alt_step(S, t1, t2);
    lk_unmark_removed(S->E, t1, t2);
    if (Gstar != 0) {
        aqueue_push(S->intptr_world, t1, S->Q);
        aqueue_push(S->intptr_world, t2, S->Q);
    }
    return static_cast<double>(Gstar);
}

namespace {

void append_flips(flipstack *undo, const flipstack *f)
{
    for (int k = 0; k < f->count && undo->count < undo->room; k++) undo->entries[undo->count++] = f->entries[k];
}

}  // namespace

void lk_pass(lk_state *S, flipstack *undo, double *val, int *saved_cycle)
{
    double total = 0.0;
    int t1;
    while ((t1 = aqueue_pop(S->intptr_world, S->Q)) != -1) {
        const double gain = lk_improve_from(S, t1);
        if (gain > 0.0) {
            total += gain;
            if (undo->count < undo->limit) {
                append_flips(undo, S->fstack);
            } else if (saved_cycle[0] == -1) {
                // Past the limit the tour is kept once, after these flips; later ones are not needed.
                append_flips(undo, S->fstack);
                twolevel_cycle(S->F, saved_cycle);
            }
        }
        S->fstack->count = 0;
    }
    if (saved_cycle[0] == -1) append_flips(undo, S->fstack);
    S->fstack->count = 0;
    *val -= total;
}
