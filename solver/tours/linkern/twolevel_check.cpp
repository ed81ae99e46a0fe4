// Full consistency check of a two-level list, for tests.

#include <cstdio>
#include <vector>

#include "solver/tours/linkern/twolevel.h"

namespace {

// Prints which check failed and the node involved (-1 when no single node applies) to stderr, then
// returns 1 so each check can return its result in one statement.
int fail(const char *what, int node)
{
    fprintf(stderr, "twolevel_check: %s (node %d)\n", what, node);
    return 1;
}

}  // namespace

// Returns 0 when every check passes, else 1 at the first failure; node 0 must exist, since it
// seeds the walk.
int twolevel_check(const twolevel_list *L, int ncount)
{
    if (L->nodes == nullptr || L->segs == nullptr || L->seg_count < 1) return fail("list not set up", -1);
    if (L->backward != 0 && L->backward != 1) return fail("orientation bit is not 0 or 1", -1);

    for (int v = 0; v < ncount; v++) {
        const twolevel_node *x = &L->nodes[v];
        if (x->node != v) return fail("node record holds another number", v);
        if (x->seg < L->segs || x->seg >= L->segs + L->seg_count) return fail("segment pointer out of range", v);
        // Checking that next and prev undo each other at every node first lets the walk below
        // follow one consistent direction.
        if (twolevel_prev(L, twolevel_next(L, v)) != v) return fail("prev(next(v)) differs from v", v);
        if (twolevel_next(L, twolevel_prev(L, v)) != v) return fail("next(prev(v)) differs from v", v);
    }

    // One walk along the tour: every segment is met as one contiguous run.
    std::vector<char> seen(ncount, 0);
    std::vector<char> seg_seen(L->seg_count, 0);
    // Begin the walk at the first node of node 0's segment.
    const twolevel_segment *s0 = L->nodes[0].seg;
    // A segment whose flip bit equals the list's orientation bit is read from end[0] to end[1],
    // otherwise from end[1]; fwd below uses the same rule.
    const int start = s0->end[s0->flipped == L->backward ? 0 : 1]->node;
    int v = start;
    int visited = 0;
    int runs = 0;
    const twolevel_segment *prev_seg = nullptr;
    do {
        const twolevel_node *x = &L->nodes[v];
        const twolevel_segment *s = x->seg;
        // The visited <= ncount bound ends a walk that never returns to start.
        if (seen[v]) return fail("the tour visits a node twice", v);
        seen[v] = 1;
        visited++;
        // Each change of segment starts a run; meeting a segment already seen means its nodes are
        // split into two runs.
        if (s != prev_seg) {
            const int si = static_cast<int>(s - L->segs);
            if (seg_seen[si]) return fail("a segment is not contiguous", v);
            seg_seen[si] = 1;
            runs++;
            const bool fwd = s->flipped == L->backward;
            if (s->end[fwd ? 0 : 1] != x) return fail("segment's first end is not its first node", v);
            if (prev_seg != nullptr) {
                // In this walk, link[backward ^ 1] points to the next segment and link[backward]
                // to the previous one.
                if (prev_seg->link[L->backward ^ 1] != s) return fail("segment links skip a segment", v);
                if (s->link[L->backward] != prev_seg) return fail("segment back link is wrong", v);
                const int step = L->backward ? -1 : 1;
                // Adding seg_count keeps the sum nonnegative before %; with 4 segments read
                // backward, rank 0 is followed by (0 - 1 + 4) % 4 = 3.
                if ((prev_seg->rank + step + L->seg_count) % L->seg_count != s->rank)
                    return fail("segment ranks do not step by one", v);
            }
            // The run: count nodes with consecutive ranks in the reading direction.
            int w = v;
            int k = 0;
            // Node ranks rise when the segment is read forward and fall otherwise; a run starting
            // at rank 7 read backward must give 7, 6, 5.
            const int step = fwd ? 1 : -1;
            const twolevel_node *last = nullptr;
            // The k <= ncount bound and the break at start stop a malformed run from looping or
            // wrapping past the walk's start.
            while (L->nodes[w].seg == s && k <= ncount) {
                if (L->nodes[w].rank != x->rank + k * step) return fail("node ranks are not consecutive", w);
                last = &L->nodes[w];
                k++;
                w = twolevel_next(L, w);
                if (w == start) break;
            }
            if (k != s->count) return fail("segment count differs from its run", v);
            if (s->end[fwd ? 1 : 0] != last) return fail("segment's last end is not its last node", v);
            if (s->rank < 0 || s->rank >= L->seg_count) return fail("segment rank out of range", v);
        }
        prev_seg = s;
        v = twolevel_next(L, v);
    } while (v != start && visited <= ncount);
    // A short count means the walk returned to start early; a long one means it never closed.
    if (visited != ncount) return fail("the tour does not visit every node", v);
    if (runs != L->seg_count) return fail("a segment holds no run", -1);
    // The last segment's forward link and s0's back link must meet, closing the segment cycle.
    if (prev_seg->link[L->backward ^ 1] != s0 || s0->link[L->backward] != prev_seg)
        return fail("segment cycle does not close", start);
    return 0;
}
