#pragma once
// The Lin-Kernighan step search: from a base node it looks for a sequence of edge exchanges that
// shortens the tour held in a two-level list, over a sparse neighbour graph, and applies the best
// one found. Edge lengths come through a small direct-mapped cache; a mark table keeps removed
// edges from coming back and added ones from going; every flip is recorded so that failed
// branches and rejected kicks can be taken back. Gains are ints, tour lengths doubles.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/ptr_pool.h"
#include "solver/base/util/random_state.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/linkern/twolevel.h"

// Length of the sentinel that ends each neighbour list, and "no move".
constexpr int LK_INFINITY = 2000000000;
// The deepest level of a search; levels below it recurse, so one search makes at most
// LK_MAX_LEVEL + 1 moves.
constexpr int LK_MAX_LEVEL = 25;
// Limit of the flip stack of one improvement attempt.
constexpr int LK_FLIP_LIMIT = 164;

// Direct-mapped cache of edge lengths.
struct distobj {
    datagroup *dat;            /* the data whose lengths are cached */
    int *values;               /* length stored in each slot */
    int *keys;                 /* smaller end of the pair in each slot, -1 when empty */
    unsigned int mask;         /* slot count - 1; the slot count is a power of two >= 4 * ncount */
};

// One entry of a neighbour list.
struct lk_edge {
    int other;                 /* the neighbour; -1 in the sentinel */
    int weight;                /* length of the edge; LK_INFINITY in the sentinel */
};

// Neighbour lists of the edges the search may add, each sorted by increasing length.
struct lk_graph {
    lk_edge **lists;           /* per node: start of its list, ended by a sentinel */
    lk_edge *list_space;       /* all lists back to back, degree + 1 entries each */
    int *degree;               /* per node: real entries of its list */
    int *stamp;                /* per node: last stamp given by the alternate first step */
    int stamp_counter;         /* current stamp of the alternate first step */
    int ncount;                /* number of nodes */
    random_state *rstate;      /* the driver's generator: random queue order and kicks */
};

// Edge marks: the pair {a, b} is marked in byte a XOR b, so a mark also blocks the other pairs
// with the same XOR until it is cleared.
struct adddel {
    char *added;               /* 1 where an edge added by the current attempt is marked */
    char *removed;             /* 1 where an edge removed by the current attempt is marked */
};

// First-in first-out queue of the nodes to start improvement attempts from.
struct aqueue {
    char *queued;              /* per node: 1 while it is in the queue */
    intptr *head;              /* first item, null when empty */
    intptr *tail;              /* last item */
};

struct flippair {
    int first;                 /* first node passed to twolevel_flip */
    int last;                  /* second node passed to twolevel_flip */
};

struct flipstack {
    flippair *entries;         /* room for limit + spare records */
    int count;                 /* records on the stack */
    int limit;                 /* records that callers keep below */
    int room;                  /* limit + spare: the records the array holds */
};

// A candidate move, from the edgelook pool; lists are linked best first.
struct edgelook {
    edgelook *next;            /* next candidate; the free-list link while pooled */
    int target;                /* the node t joined by the new edge */
    int score;                 /* new edge length minus removed edge length; lower is better */
    int partner;               /* the tour neighbour of t whose edge is removed */
    int in_order;              /* alternate step: t lies on the path t2..t3 */
    int use_succ;              /* alternate step: the partner is succ(t), not pred(t) */
};

// Everything one search works on.
struct lk_state {
    lk_graph *G;               /* neighbour lists */
    distobj *D;                /* length cache */
    adddel *E;                 /* edge marks */
    aqueue *Q;                 /* active nodes */
    twolevel_list *F;          /* the tour */
    flipstack *fstack;         /* flips of the current attempt */
    ptr_pool *intptr_world;    /* queue items */
    ptr_pool *edgelook_world;  /* candidate items */
};

// ---- Set-up and release: each returns 0, or 1 after "out of memory in <name>". ----

// Cache with the smallest power of two of slots that is at least 4 * ncount, all empty.
int build_distobj(datagroup *dat, distobj *D, int ncount);
void distobj_free(distobj *D);

// Lists of the edge list's edges (both ends; duplicates kept; self-loops and ends outside
// 0..ncount-1 refused with a message), each sorted by length with the edge met first in the
// list ahead among equals. Cost: O(m * degree) plus one cached length per edge.
int buildgraph(lk_graph *G, int ncount, int ecount, const int *elist, distobj *D);
void lk_graph_free(lk_graph *G);

int build_adddel(int ncount, adddel *E);
void adddel_free(adddel *E);

int build_aqueue(int ncount, aqueue *Q, ptr_pool *intptr_world);
// Returns every queued item to the pool and frees the flags.
void aqueue_free(aqueue *Q, ptr_pool *intptr_world);

int init_flipstack(flipstack *f, int limit, int spare);
void free_flipstack(flipstack *f);

// Adds chunks of edgelook items until at least n were added. 0, or 1 after "ptr alloc failed".
int edgelook_pool_grow(ptr_pool *pool, int n);
// Items of the pool not on its free list; warns about duplicates on the free list.
int edgelook_pool_count_outstanding(ptr_pool *pool);

// ---- Queries and moves. ----

// The length of edge ij through the cache (a miss reads KSutil_dat_edgelen). Cost: constant.
inline int distobj_length(int i, int j, distobj *D)
{
    const int lo = i < j ? i : j;
    const int hi = i < j ? j : i;
    // Unsigned: lo * 257 must not overflow for large node counts.
    const unsigned int slot = (static_cast<unsigned int>(lo) * 257u + static_cast<unsigned int>(hi)) & D->mask;
    if (D->keys[slot] == lo) return D->values[slot];
    D->keys[slot] = lo;
    D->values[slot] = KSutil_dat_edgelen(lo, hi, D->dat);
    return D->values[slot];
}

// Appends the node unless it is queued; a pool that cannot grow skips the push.
void aqueue_push(ptr_pool *intptr_world, int node, aqueue *Q);
// Removes and returns the head node, or -1 when the queue is empty.
int aqueue_pop(ptr_pool *intptr_world, aqueue *Q);

// Flip x..y in the tour and record it; undo: flip it back and pop the record.
void lk_flip(lk_state *S, int x, int y);
void lk_undo(lk_state *S, int x, int y);

// Marks of the pair {a, b}.
inline void lk_mark_added(adddel *E, int a, int b) { E->added[a ^ b] = 1; }
inline void lk_mark_removed(adddel *E, int a, int b) { E->removed[a ^ b] = 1; }
inline void lk_unmark_added(adddel *E, int a, int b) { E->added[a ^ b] = 0; }
inline void lk_unmark_removed(adddel *E, int a, int b) { E->removed[a ^ b] = 0; }
inline bool lk_is_added(const adddel *E, int a, int b) { return E->added[a ^ b] != 0; }
inline bool lk_is_removed(const adddel *E, int a, int b) { return E->removed[a ^ b] != 0; }

// Returns a linked list of edgelooks to the pool.
void edgelook_list_free(ptr_pool *pool, edgelook *list);

// The standard step at levels 0..3 (breadth 4, 3, 3, 2), the single best move from level 4 on.
// Returns 1 when it raised *Gstar (the tour then holds the move), else 0 with the tour, the marks
// and the flip stack as they were.
int lk_step(lk_state *S, int level, int gain, int *Gstar, int first, int last);

// The alternate first step (a 3-opt start through t4 = succ(t3)). Returns the gain of the move
// made, or 0 with everything as it was.
int lk_alt_step(lk_state *S, int t1, int t2);

// One improvement attempt from t1. Returns its gain (0 when none); on a gain the tour has
// changed, its flips are on the flip stack and the moved nodes are queued.
double lk_improve_from(lk_state *S, int t1);

// Runs attempts from queued nodes until the queue is empty and lowers *val by the total gain.
// Successful flips go on the undo stack while it is below its limit; past it, the tour is saved
// once in saved_cycle (first entry -1 while unset) and nothing more is recorded.
void lk_pass(lk_state *S, flipstack *undo, double *val, int *saved_cycle);

// 0 when every mark is clear, the flip stack is empty and no stamp is ahead of the counter, else
// 1 after printing what is wrong. Cost: O(n); for tests.
int lk_state_check(const lk_state *S);
