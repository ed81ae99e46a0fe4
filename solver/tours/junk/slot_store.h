#pragma once
// The k nearest candidates of one search, kept in k slots by decreasing distance behind a
// sentinel, so that an insertion needs no bound check. Shared by the full scans and the
// x-sorted scans (internal).

#include <cmath>

#include "solver/base/util/allocator.h"

// An empty slot; also the radius of a search that has not yet found k points.
constexpr double KS_SLOT_EMPTY = 1e30;

struct nearest_slots {
    int k;                     /* number of slots */
    double *dist;              /* k + 1 distances: slot 0 the farthest kept, slot k the sentinel -1e30 */
    int *node;                 /* the node of each slot, -1 while empty */
};

// Allocates the slots and empties them. Returns 0, or 1 when memory runs out (nothing held).
inline int nearest_slots_init(nearest_slots *s, int k)
{
    if (k < 0) k = 0;
    s->k = k;
    s->dist = static_cast<double *>(KSutil_alloc_bytes((static_cast<size_t>(k) + 1) * sizeof(double)));
    s->node = static_cast<int *>(KSutil_alloc_bytes((static_cast<size_t>(k) + 1) * sizeof(int)));
    if (s->dist == nullptr || s->node == nullptr) {
        if (s->dist != nullptr) KSutil_free_bytes(s->dist);
        if (s->node != nullptr) KSutil_free_bytes(s->node);
        s->dist = nullptr;
        s->node = nullptr;
        return 1;
    }
    for (int i = 0; i < k; i++) {
        s->dist[i] = KS_SLOT_EMPTY;
        s->node[i] = -1;
    }
    s->dist[k] = -KS_SLOT_EMPTY;
    s->node[k] = -1;
    return 0;
}

// Empties the slots for a new search of the same size.
inline void nearest_slots_clear(nearest_slots *s)
{
    for (int i = 0; i < s->k; i++) {
        s->dist[i] = KS_SLOT_EMPTY;
        s->node[i] = -1;
    }
}

inline void nearest_slots_free(nearest_slots *s)
{
    if (s->dist != nullptr) KSutil_free_bytes(s->dist);
    if (s->node != nullptr) KSutil_free_bytes(s->node);
    s->dist = nullptr;
    s->node = nullptr;
}

// A candidate must come strictly nearer than this; -1e30 (the sentinel) when k is 0.
inline double nearest_slots_radius(const nearest_slots *s)
{
    return s->dist[0];
}

// Keeps q at distance d when d is below the radius. The farthest slot drops out and the
// slots farther than d move up one place; of equal distances the one offered first stays
// nearer.
inline void nearest_slots_offer(nearest_slots *s, int q, double d)
{
    if (!(d < s->dist[0])) return;
    int i = 0;
    while (s->dist[i + 1] > d) {
        s->dist[i] = s->dist[i + 1];
        s->node[i] = s->node[i + 1];
        i++;
    }
    s->dist[i] = d;
    s->node[i] = q;
}

// Appends the nodes of the filled slots, farthest first, to out; returns how many.
inline int nearest_slots_write(const nearest_slots *s, int *out)
{
    int count = 0;
    for (int i = 0; i < s->k; i++)
        if (s->dist[i] < KS_SLOT_EMPTY) out[count++] = s->node[i];
    return count;
}

// The distance a slot store compares: the length, or with weights the length plus both
// weights truncated toward zero.
inline double nearest_slots_distance(int len, const double *w, int a, int b)
{
    if (w == nullptr) return len;
    return std::trunc(len + w[a] + w[b]);
}
