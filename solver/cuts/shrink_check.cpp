/*
 * Checks a shrink graph's invariants between test steps and reports the first broken one on
 * stderr, with two numbers for context. A first walk over the active list checks its links,
 * parents, queue flags and prweight, and that the member chains cover each input node exactly
 * once. A second walk over every adjacency list checks record links, the symmetry of other, the
 * neighbours and, on request, the node weights. The graph itself is only read.
 */
#include <cmath>
#include <cstdio>
#include <vector>

#include "solver/cuts/shrink.h"

// Test-time only, so it uses plain standard containers for its bookkeeping.
int KScut_SRK_graph_check(const shrink_graph *G, int weights_current)
{
    const int n = G->ncount;
    // owner[i] is the active node whose member chain holds input node i; -1 means none yet, so
    // both a second visit and a missing node are caught.
    std::vector<int> owner(static_cast<size_t>(n), -1);
    // seen_end[v] holds the active node whose list last reached v, so it needs no clearing between
    // lists: at node 4, a record to 7 sets seen_end[7] = 4, and a second record to 7 in the same
    // list finds 4 and fails.
    std::vector<int> seen_end(static_cast<size_t>(n), -1);
    std::vector<char> in_list;
    int records = 0;

    auto fail = [](const char *what, int a, int b) {
        fprintf(stderr, "shrink graph check: %s (%d, %d)\n", what, a, b);
        return 1;
    };

    const shrink_node *prev = nullptr;
    int active = 0;
    for (const shrink_node *a = G->active_head; a != nullptr; prev = a, a = a->next) {
        if (a < G->nodes || a >= G->nodes + n) return fail("active node outside the node array", active, 0);
        // A well-formed list holds at most n nodes, so the count bound stops a cycle in the next
        // links from looping forever.
        if (++active > n) return fail("active list does not end", active, n);
        if (a->prev != prev) return fail("active list prev link broken at node", a->num, 0);
        if (a->parent != a) return fail("active node with another parent", a->num, a->parent->num);
        if (a->onqueue) return fail("node left on the queue", a->num, 0);
        if (a->prweight != -1e30) return fail("prweight left set at node", a->num, 0);
        int len = 0;
        for (const shrink_node *m = a; m != nullptr; m = m->members) {
            // The same bound applies to a member chain, since all chains together hold only n
            // input nodes.
            if (++len > n) return fail("member chain does not end at node", a->num, 0);
            if (owner[m->num] != -1) return fail("input node in two chains", m->num, owner[m->num]);
            owner[m->num] = a->num;
        }
    }
    for (int i = 0; i < n; i++)
        if (owner[i] == -1) return fail("input node in no active chain", i, 0);

    for (int i = 0; i < n; i++)
        if (G->hit != nullptr && G->hit[i] != nullptr) return fail("hit left set for node", i, 0);

    // Every record of an active list, so that each record's other can be found among them.
    std::vector<const shrink_edge *> listed;
    for (const shrink_node *a = G->active_head; a != nullptr; a = a->next) {
        const shrink_edge *eprev = nullptr;
        double sum = 0.0;
        for (const shrink_edge *e = a->adj; e != nullptr; eprev = e, e = e->next) {
            // Each kept edge yields exactly two records, so more than 2 * ecount means a next
            // chain loops.
            if (++records > 2 * G->ecount) return fail("more records than edges allow at node", a->num, 0);
            if (e->prev != eprev) return fail("adjacency prev link broken at node", a->num, 0);
            if (e->end == a) return fail("record to its own node", a->num, 0);
            if (e->end->parent != e->end) return fail("record to a merged node", a->num, e->end->num);
            if (seen_end[e->end->num] == a->num)
                return fail("two records to one neighbour", a->num, e->end->num);
            seen_end[e->end->num] = a->num;
            if (e->other == nullptr || e->other->other != e) return fail("other link not symmetric", a->num, e->end->num);
            if (e->other->end != a) return fail("other record does not reach its node", a->num, e->end->num);
            if (e->other->weight != e->weight) return fail("records of one edge differ in x", a->num, e->end->num);
            sum += e->weight;
            listed.push_back(e);
        }
        // The tolerance absorbs the rounding from the additions and subtractions that merges make
        // to weight.
        if (weights_current && std::fabs(sum - a->weight) > 1e-9)
            return fail("weight is not the sum of the records at node", a->num, 0);
    }
    // The other record must itself be listed at the neighbour.
    if (G->edges != nullptr) {
        // A record's position in G->edges identifies it; the array exists only when the build kept
        // at least one edge.
        in_list.assign(static_cast<size_t>(2 * G->ecount), 0);
        for (const shrink_edge *e : listed) in_list[static_cast<size_t>(e - G->edges)] = 1;
        for (const shrink_edge *e : listed)
            if (!in_list[static_cast<size_t>(e->other - G->edges)])
                return fail("other record not in its node's list", e->end->num, 0);
    }
    return 0;
}
