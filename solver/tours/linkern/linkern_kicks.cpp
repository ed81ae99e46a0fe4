// The kicks of chained Lin-Kernighan: double-bridge changes of four tour edges, chosen at
// random, near each other in the plane, near each other in a random sample, or at the ends of
// random walks on the edge list.

#include <cstdio>

#include "solver/tours/linkern/linkern.h"
#include "solver/tours/linkern/linkern_driver.h"

namespace {

// Walk kicks tried before falling back to a random kick.
constexpr int walk_kick_tries = 100;
// Steps of one walk.
constexpr int walk_steps = 50;
// Nodes queued on each side of a kicked node.
constexpr int kick_queue_span = 10;
// Nearest nodes sampled by the close kick.
constexpr int close_kick_keep = 6;
// Largest neighbour count of the geometric kick.
constexpr int geometric_kick_max = 250;

struct kick {
    int t[9];                  /* t[1]..t[8]; t[2k] = succ(t[2k-1]) */
};

inline int draw(random_state *r, int range) { return KSutil_rand_next(r) % range; }

// Length of the nearest list entry of x (the sentinel's for a node without edges).
inline int nearest_length(const lk_graph *G, int x) { return G->lists[x][0].weight; }

// The first tour edge: the best of a few random tries at an edge much longer than the nearest
// neighbour distance of its end.
void kick_first_edge(lk_state *S, kick *k)
{
    const twolevel_list *F = S->F;
    const int n = S->G->ncount;
    random_state *rs = S->G->rstate;

    int r = draw(rs, n);
    int rn = twolevel_next(F, r);
    int rp = twolevel_prev(F, r);
    int reference;
    if (distobj_length(r, rn, S->D) < distobj_length(r, rp, S->D)) {
        k->t[1] = rp;
        k->t[2] = r;
        reference = distobj_length(r, rp, S->D) - nearest_length(S->G, rp);
    } else {
        k->t[1] = r;
        k->t[2] = rn;
        reference = distobj_length(r, rn, S->D) - nearest_length(S->G, r);
    }
    const int tries = 10 + static_cast<int>(0.001 * n);
    for (int j = 0; j < tries; j++) {
        r = draw(rs, n);
        rn = twolevel_next(F, r);
        rp = twolevel_prev(F, r);
        if (distobj_length(r, rn, S->D) < distobj_length(r, rp, S->D)) {
            if (distobj_length(r, rp, S->D) - nearest_length(S->G, r) > reference) {
                k->t[1] = rp;
                k->t[2] = r;
            }
        } else if (distobj_length(r, rn, S->D) - nearest_length(S->G, r) > reference) {
            k->t[1] = r;
            k->t[2] = rn;
        }
    }
}

void kick_random_four(lk_state *S, kick *k)
{
    const twolevel_list *F = S->F;
    const int n = S->G->ncount;
    random_state *rs = S->G->rstate;
    int *t = k->t;
    do {
        t[3] = draw(rs, n);
        t[4] = twolevel_next(F, t[3]);
    } while (t[3] == t[1] || t[3] == t[2] || t[4] == t[1]);
    do {
        t[5] = draw(rs, n);
        t[6] = twolevel_next(F, t[5]);
    } while (t[5] == t[1] || t[5] == t[2] || t[5] == t[3] || t[5] == t[4] || t[6] == t[1] || t[6] == t[3]);
    do {
        t[7] = draw(rs, n);
        t[8] = twolevel_next(F, t[7]);
    } while (t[7] == t[1] || t[7] == t[2] || t[7] == t[3] || t[7] == t[4] || t[7] == t[5] || t[7] == t[6] ||
             t[8] == t[1] || t[8] == t[3] || t[8] == t[5]);
}

// The remaining ends from a list of nodes, in list order; false when the list runs out.
bool close_pick(const twolevel_list *F, const int *cand, int count, kick *k)
{
    int *t = k->t;
    int j = 0;
    for (; j < count; j++) {
        t[3] = cand[j];
        t[4] = twolevel_next(F, t[3]);
        if (t[3] != t[1] && t[3] != t[2] && t[4] != t[1]) break;
    }
    for (j++; j < count; j++) {
        t[5] = cand[j];
        t[6] = twolevel_next(F, t[5]);
        if (t[5] != t[1] && t[5] != t[2] && t[5] != t[3] && t[5] != t[4] && t[6] != t[1] && t[6] != t[3]) break;
    }
    for (j++; j < count; j++) {
        t[7] = cand[j];
        t[8] = twolevel_next(F, t[7]);
        if (t[7] != t[1] && t[7] != t[2] && t[7] != t[3] && t[7] != t[4] && t[7] != t[5] && t[7] != t[6] &&
            t[8] != t[1] && t[8] != t[3] && t[8] != t[5])
            return true;
    }
    return false;
}

void kick_close_four(lk_state *S, kick *k)
{
    const int n = S->G->ncount;
    random_state *rs = S->G->rstate;
    const int m = 7 + static_cast<int>(0.03 * n);
    int near[close_kick_keep];
    int dist[close_kick_keep];
    for (;;) {
        int kept = 0;
        for (int j = 0; j < m; j++) {
            const int v = draw(rs, n);
            const int d = distobj_length(k->t[1], v, S->D);
            int pos = kept;
            while (pos > 0 && dist[pos - 1] > d) pos--;
            if (pos >= close_kick_keep) continue;
            const int end = kept < close_kick_keep ? kept : close_kick_keep - 1;
            for (int q = end; q > pos; q--) {
                near[q] = near[q - 1];
                dist[q] = dist[q - 1];
            }
            near[pos] = v;
            dist[pos] = d;
            if (kept < close_kick_keep) kept++;
        }
        if (close_pick(S->F, near, kept, k)) return;
    }
}

// The geometric kick from the kd-tree neighbours of t1, taken from the farthest down. Returns 0,
// 1 on a failed query, or 2 when the neighbours run out (the caller then kicks at random).
int find_geometric_four(lk_state *S, KSkdtree *kt, kick *k)
{
    const int n = S->G->ncount;
    random_state *rs = S->G->rstate;
    int *t = k->t;
    int list[geometric_kick_max + 1];

    int want = n / 50 + 25;
    if (n / 50 > 225) want = geometric_kick_max;
    if (want > n - 1) want = n - 1;
    if (KSkdtree_node_k_nearest(kt, n, t[1], want, S->D->dat, nullptr, list + 1, rs)) {
        fprintf(stderr, "KSkdtree_node_k_nearest failed\n");
        return 1;
    }
    for (int j = want; j >= want - 8 && j >= 1; j--) {
        const int q = draw(rs, j) + 1;
        const int tmp = list[j];
        list[j] = list[q];
        list[q] = tmp;
    }

    const twolevel_list *F = S->F;
    int j = want;
    for (; j >= 1; j--) {
        if (list[j] < 0) continue;
        t[3] = list[j];
        t[4] = twolevel_next(F, t[3]);
        if (t[3] != t[2] && t[4] != t[1]) break;
    }
    for (j--; j >= 1; j--) {
        if (list[j] < 0) continue;
        t[5] = list[j];
        t[6] = twolevel_next(F, t[5]);
        if (t[5] != t[2] && t[5] != t[4] && t[6] != t[1] && t[6] != t[3]) break;
    }
    for (j--; j >= 1; j--) {
        if (list[j] < 0) continue;
        t[7] = list[j];
        t[8] = twolevel_next(F, t[7]);
        if (t[7] != t[2] && t[7] != t[4] && t[7] != t[6] && t[8] != t[1] && t[8] != t[3] && t[8] != t[5]) return 0;
    }
    return 2;
}

// The end of a walk of walk_steps steps from start; a step back to the node just left is spent
// standing still. -1 when the walk meets a node without edges.
int walk_end(const lk_graph *G, int start, int *came_from)
{
    int cur = start;
    for (int s = 0; s < walk_steps; s++) {
        const int deg = G->degree[cur];
        if (deg == 0) return -1;
        const int next = G->lists[cur][draw(G->rstate, deg)].other;
        if (next == *came_from) continue;
        *came_from = cur;
        cur = next;
    }
    return cur;
}

bool walk_valid(const int *t)
{
    for (int j = 3; j <= 8; j++)
        if (t[j] == t[1] || t[j] == t[2]) return false;
    for (int j = 5; j <= 8; j++)
        if (t[3] == t[j] || t[4] == t[j]) return false;
    return t[5] != t[7] && t[5] != t[8] && t[6] != t[7] && t[6] != t[8];
}

// Returns false when no valid kick was found in walk_kick_tries tries.
bool kick_walk_four(lk_state *S, kick *k)
{
    const twolevel_list *F = S->F;
    int *t = k->t;
    for (int attempt = 0; attempt < walk_kick_tries; attempt++) {
        int came_from = -1;
        t[3] = walk_end(S->G, t[2], &came_from);
        if (t[3] < 0) continue;
        t[4] = twolevel_next(F, t[3]);
        t[5] = walk_end(S->G, t[4], &came_from);
        if (t[5] < 0) continue;
        t[6] = twolevel_next(F, t[5]);
        t[7] = walk_end(S->G, t[6], &came_from);
        if (t[7] < 0) continue;
        t[8] = twolevel_next(F, t[7]);
        if (walk_valid(t)) return true;
    }
    return false;
}

inline void swap_pairs(int *t, int a, int b)
{
    int tmp = t[a];
    t[a] = t[b];
    t[b] = tmp;
    tmp = t[a + 1];
    t[a + 1] = t[b + 1];
    t[b + 1] = tmp;
}

void kick_flip(lk_state *S, flipstack *undo, int x, int y)
{
    lk_flip(S, x, y);
    if (undo->count < undo->limit) {
        undo->entries[undo->count].first = x;
        undo->entries[undo->count].last = y;
        undo->count++;
    }
}

// Queues a kicked node, the kick_queue_span nodes on one side of it, and its graph neighbours.
void aqueue_push_around(lk_state *S, int node, bool forward)
{
    aqueue_push(S->intptr_world, node, S->Q);
    int v = node;
    for (int j = 0; j < kick_queue_span; j++) {
        v = forward ? twolevel_next(S->F, v) : twolevel_prev(S->F, v);
        aqueue_push(S->intptr_world, v, S->Q);
    }
    for (const lk_edge *e = S->G->lists[node]; e->other != -1; e++) aqueue_push(S->intptr_world, e->other, S->Q);
}

}  // namespace

int random_four_swap(lk_state *S, int kicktype, KSkdtree *kt, flipstack *undo, int *delta)
{
    kick k;
    int *t = k.t;

    kick_first_edge(S, &k);
    switch (kicktype) {
    case LK_KICK_RANDOM:
        kick_random_four(S, &k);
        break;
    case LK_KICK_GEOMETRIC: {
        const int rc = find_geometric_four(S, kt, &k);
        if (rc == 1) {
            fprintf(stderr, "find_geometric_four failed\n");
            return 1;
        }
        if (rc == 2) kick_random_four(S, &k);
        break;
    }
    case LK_KICK_CLOSE:
        kick_close_four(S, &k);
        break;
    case LK_KICK_WALK:
        if (!kick_walk_four(S, &k)) kick_random_four(S, &k);
        break;
    default:
        fprintf(stderr, "unknown kick type %d\n", kicktype);
        return 1;
    }

    // Order the pairs so that t3, t5, t7 follow t1 in this order along the tour.
    if (!twolevel_between(S->F, t[1], t[3], t[5])) swap_pairs(t, 3, 5);
    if (!twolevel_between(S->F, t[1], t[5], t[7])) {
        swap_pairs(t, 5, 7);
        if (!twolevel_between(S->F, t[1], t[3], t[5])) swap_pairs(t, 3, 5);
    }

    // t1 [t2..t3] [t4..t5] [t6..t7] t8 becomes t1 [t6..t7] [t4..t5] [t2..t3] t8.
    kick_flip(S, undo, t[2], t[5]);
    kick_flip(S, undo, t[3], t[7]);
    kick_flip(S, undo, t[5], t[6]);

    for (int j = 1; j <= 8; j++) aqueue_push_around(S, t[j], j % 2 == 0);

    *delta = distobj_length(t[1], t[6], S->D) + distobj_length(t[2], t[5], S->D) + distobj_length(t[4], t[7], S->D) +
             distobj_length(t[3], t[8], S->D) - distobj_length(t[1], t[2], S->D) - distobj_length(t[3], t[4], S->D) -
             distobj_length(t[5], t[6], S->D) - distobj_length(t[7], t[8], S->D);
    return 0;
}
