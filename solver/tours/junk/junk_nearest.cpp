// k nearest and nearest unmarked nodes by full scans.

#include <cstdio>

#include "solver/tours/junk/junk.h"
#include "solver/tours/junk/slot_store.h"

// The scan goes p - 1 down to 0, then p + 1 up. For example, with p = 4, nodes 3 and 5 both at
// distance 7 and k = 1, node 3 is offered first and keeps the slot.
int KSedgegen_junk_node_k_nearest(datagroup *dat, const double *weights, int p, int k, int ncount, int *list)
{
    nearest_slots s;
    if (nearest_slots_init(&s, k)) return 1;
    for (int q = p - 1; q >= 0; q--)
        nearest_slots_offer(&s, q, nearest_slots_distance(KSutil_dat_edgelen(p, q, dat), weights, p, q));
    for (int q = p + 1; q < ncount; q++)
        nearest_slots_offer(&s, q, nearest_slots_distance(KSutil_dat_edgelen(p, q, dat), weights, p, q));
    const int found = nearest_slots_write(&s, list);
    nearest_slots_free(&s);
    // Fewer nodes than k were offered, for example k = 5 with ncount = 4 gives found = 3.
    if (found < k) {
        fprintf(stderr, "WARNING: There do not exist %d neighbors\n", k);
        for (int i = found; i < k; i++) list[i] = -1;
        return 1;
    }
    return 0;
}

int junk_nearest_unmarked(datagroup *dat, const double *weights, int ncount, int p, const char *marks)
{
    // Starting at KS_SLOT_EMPTY means a node at that distance or farther is never chosen. Node 0
    // is then the answer, as it is when all other nodes are marked.
    double best = KS_SLOT_EMPTY;
    int bestnode = 0;
    auto consider = [&](int q) {
        if (marks[q]) return;
        double d = KSutil_dat_edgelen(p, q, dat);
        if (weights != nullptr) d += weights[p] + weights[q];
        // The strict comparison keeps the first node scanned among equal distances.
        if (d < best) {
            best = d;
            bestnode = q;
        }
    };
    for (int q = p - 1; q >= 0; q--) consider(q);
    for (int q = p + 1; q < ncount; q++) consider(q);
    return bestnode;
}
