// 2-opt, 2.5-opt and 3-opt over an array tour. Only points closer to t1 than its successor t2
// can start a gaining move, so the partners t3 come from a radius walk of the kd-tree; the
// first move that gains ends the attempt.

#include "solver/tours/kdtree/kdtree_opt.h"

#include <cstdio>
#include <initializer_list>

#include "solver/base/util/allocator.h"
#include "solver/base/util/ptr_pool.h"
#include "solver/base/util/stopwatch.h"
#include "solver/tours/intptr_pool.h"
#include "solver/tours/kdtree/array_tour.h"
#include "solver/tours/linkern/linkern_driver.h"

namespace {

enum opt_kind { OPT_TWO, OPT_TWO_FIVE, OPT_THREE };

struct opt_queue {
    char *queued;              /* per node: waiting in the queue */
    intptr *head;              /* next node to take */
    intptr *tail;              /* last node queued */
    ptr_pool pool;             /* the queue's items */
};

struct opt_run {
    opt_kind kind;
    KSkdtree *kt;
    datagroup *dat;
    array_tour T;
    opt_queue Q;
    int *nearest;              /* per node its nearest other point */
    int failed;                /* a queue item could not be had during a move */
    int t1;                    /* the attempt's node and its successor */
    int t2;
    int t3;                    /* the 3-opt attempt's second edge, for the inner walk */
    int t4;
    int silent;
};

long long dist(opt_run *R, int a, int b)
{
    return KSutil_dat_edgelen(a, b, R->dat);
}

// Appends x unless it waits already. Returns 1 after "ptr alloc failed\n".
int queue_add(opt_queue *Q, int x)
{
    if (Q->queued[x]) return 0;
    if (Q->pool.freelist == nullptr && intptr_pool_grow(1, &Q->pool)) return 1;
    intptr *item = static_cast<intptr *>(Q->pool.freelist);
    Q->pool.freelist = item->next;
    item->value = x;
    item->next = nullptr;
    if (Q->tail == nullptr) {
        Q->head = item;
    } else {
        Q->tail->next = item;
    }
    Q->tail = item;
    Q->queued[x] = 1;
    return 0;
}

int queue_pop(opt_queue *Q)
{
    intptr *item = Q->head;
    Q->head = item->next;
    if (Q->head == nullptr) Q->tail = nullptr;
    const int x = item->value;
    item->next = static_cast<intptr *>(Q->pool.freelist);
    Q->pool.freelist = item;
    Q->queued[x] = 0;
    return x;
}

void queue_empty(opt_queue *Q)
{
    while (Q->head != nullptr) queue_pop(Q);
}

// Queues the nodes of an applied move in their order; a failure is kept for the driver.
void queue_move(opt_run *R, std::initializer_list<int> nodes)
{
    for (int x : nodes) {
        if (queue_add(&R->Q, x)) {
            R->failed = 1;
            return;
        }
    }
}

double tour_length(opt_run *R)
{
    double len = 0.0;
    for (int i = 0; i < R->T.n; i++) {
        const int a = R->T.order[i];
        len += dist(R, a, R->T.order[i + 1 == R->T.n ? 0 : i + 1]);
    }
    return len;
}

// Moves t3 between t1 and t2: the tour then runs t1, t3, t2 and p, t4.
void move_node(opt_run *R, int t1, int t2, int t3, int t4, int p)
{
    array_tour_flip(&R->T, t2, p);
    array_tour_flip(&R->T, p, t3);
    queue_move(R, {t1, t2, t3, t4, p});
}

void two_opt_move(opt_run *R, int t1, int t2, int t3, int t4)
{
    array_tour_flip(&R->T, t4, t1);
    queue_move(R, {t1, t2, t3, t4});
}

// Radius walk callback of the 2-opt and 2.5-opt attempts: 1 when a move was made.
int twoopt_partner(int t1, int t3, void *userdata)
{
    opt_run *R = static_cast<opt_run *>(userdata);
    const int t2 = R->t2;
    const int t4 = array_tour_next(&R->T, t3);
    if (t4 == t1) return 0;
    const long long d12 = dist(R, t1, t2);
    const long long d13 = dist(R, t1, t3);
    const long long d34 = dist(R, t3, t4);
    if (d13 + dist(R, t2, t4) < d12 + d34) {
        two_opt_move(R, t1, t2, t3, t4);
        return 1;
    }
    if (R->kind != OPT_TWO_FIVE) return 0;
    const int p = array_tour_prev(&R->T, t3);
    if (p == t2) return 0;
    if (dist(R, p, t4) + dist(R, t2, t3) + d13 < dist(R, p, t3) + d34 + d12) {
        move_node(R, t1, t2, t3, t4, p);
        return 1;
    }
    return 0;
}

// Inner walk of the 3-opt attempt, around t4: 1 when a move was made.
int threeopt_third(int t4, int t5, void *userdata)
{
    opt_run *R = static_cast<opt_run *>(userdata);
    const int t1 = R->t1, t2 = R->t2, t3 = R->t3;
    if (t5 == t3) return 0;
    const int t6 = array_tour_between(&R->T, t5, t3, t2) ? array_tour_next(&R->T, t5) : array_tour_prev(&R->T, t5);
    if (dist(R, t1, t3) + dist(R, t4, t5) + dist(R, t2, t6) < dist(R, t1, t2) + dist(R, t3, t4) + dist(R, t5, t6)) {
        array_tour_flip(&R->T, t4, t1);
        array_tour_flip(&R->T, t2, t5);
        queue_move(R, {t1, t2, t3, t4, t5, t6});
        return 1;
    }
    return 0;
}

// Radius walk callback of the 3-opt attempt.
int threeopt_partner(int t1, int t3, void *userdata)
{
    opt_run *R = static_cast<opt_run *>(userdata);
    const int t2 = R->t2;
    const int t4 = array_tour_next(&R->T, t3);
    const long long d12 = dist(R, t1, t2);
    const long long d13 = dist(R, t1, t3);
    const long long d34 = dist(R, t3, t4);
    if (d13 + dist(R, t2, t4) < d12 + d34) {
        two_opt_move(R, t1, t2, t3, t4);
        return 1;
    }
    const int p = array_tour_prev(&R->T, t3);
    if (p != t2 && t4 != t1 && d13 + dist(R, t4, p) + dist(R, t2, t3) < d12 + dist(R, t3, p) + d34) {
        move_node(R, t1, t2, t3, t4, p);
        return 1;
    }
    R->t3 = t3;
    R->t4 = t4;
    const double g = static_cast<double>(d12) + d34 - d13;
    return KSkdtree_fixed_radius_nearest(R->kt, R->dat, nullptr, t4, g, threeopt_third, R);
}

// One attempt from t1: 1 when a move was made.
int improve_from(opt_run *R, int t1)
{
    const int t2 = array_tour_next(&R->T, t1);
    if (t2 == R->nearest[t1]) return 0;
    R->t1 = t1;
    R->t2 = t2;
    const KSkdtree_radius_fn fn = (R->kind == OPT_THREE) ? threeopt_partner : twoopt_partner;
    return KSkdtree_fixed_radius_nearest(R->kt, R->dat, nullptr, t1, dist(R, t1, t2), fn, R);
}

// Runs the queue on the tour in order; order receives the improved tour.
int run_queue(opt_run *R, int ncount, int *order)
{
    for (int i = 0; i < ncount; i++) R->nearest[i] = KSkdtree_node_nearest(R->kt, i, R->dat, nullptr);
    if (array_tour_build(&R->T, ncount, order)) return 1;
    int swaps = 0;
    while (R->Q.head != nullptr) {
        const int t1 = queue_pop(&R->Q);
        if (!improve_from(R, t1)) continue;
        if (R->failed) {
            fprintf(stderr, "queue_add failed\n");
            return 1;
        }
        swaps++;
        if (!R->silent && swaps % 1000 == 0) {
            printf(".");
            fflush(stdout);
            if (swaps % 50000 == 0) {
                printf("\nCurrent length: %.2f\n", tour_length(R));
                fflush(stdout);
            }
        }
    }
    if (!R->silent) {
        printf("\nMade %d swaps\n", swaps);
        fflush(stdout);
    }
    array_tour_get(&R->T, order);
    return 0;
}

double cycle_length(datagroup *dat, int ncount, const int *cycle)
{
    double len = 0.0;
    for (int i = 0; i < ncount; i++) len += KSutil_dat_edgelen(cycle[i], cycle[(i + 1) % ncount], dat);
    return len;
}

int opt_tour(opt_kind kind, KSkdtree *kt, int ncount, datagroup *dat, const int *start, int *outcycle, double *val,
             int silent, random_state *rstate)
{
    int rc = 0;
    int total = 0;
    int nfree = 0;
    int outstanding = 0;
    double started = 0.0;
    double len = 0.0;
    int *order = nullptr;
    KSkdtree local;
    opt_run R{};
    const bool three = (kind == OPT_THREE);

    *val = 0.0;
    if (ncount < 1) {
        fprintf(stderr, "Cannot improve a tour of %d nodes\n", ncount);
        return 1;
    }
    R.kind = kind;
    R.dat = dat;
    R.silent = silent;
    array_tour_init(&R.T);
    KSutil_ptr_pool_setup(&R.Q.pool);
    if (kt == nullptr) {
        if (KSkdtree_build(&local, ncount, dat, nullptr, rstate)) {
            fprintf(stderr, "Unable to build KSkdtree\n");
            KSutil_ptr_pool_drop(&R.Q.pool);
            return 1;
        }
        R.kt = &local;
    } else {
        R.kt = kt;
    }

    if (!silent) {
        printf(three ? "Find 3-opt Tour starting with tour of length %.2f\n"
                     : "Find 2-opt Tour starting with tour of length %.2f\n",
               cycle_length(dat, ncount, start));
        fflush(stdout);
    }
    started = KSutil_now_seconds();

    order = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(int)));
    R.nearest = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(int)));
    R.Q.queued = static_cast<char *>(KSutil_alloc_bytes(static_cast<size_t>(ncount)));
    if (order == nullptr || R.nearest == nullptr || R.Q.queued == nullptr) {
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) R.Q.queued[i] = 0;

    // The first attempts go in random order, independent of the start tour.
    lk_random_cycle(ncount, order, rstate);
    for (int i = 0; i < ncount; i++) {
        if (queue_add(&R.Q, order[i])) {
            rc = 1;
            goto CLEANUP;
        }
    }
    for (int i = 0; i < ncount; i++) order[i] = start[i];

    if (run_queue(&R, ncount, order)) {
        fprintf(stderr, "run_queue failed\n");
        rc = 1;
        goto CLEANUP;
    }

    len = cycle_length(dat, ncount, order);
    *val = len;
    if (!silent) {
        printf(three ? "Length of 3-opt Cycle: %.2f\n" : "Length of Two-opt Cycle: %.2f\n", len);
        fflush(stdout);
    }
    if (outcycle != nullptr)
        for (int i = 0; i < ncount; i++) outcycle[i] = order[i];
    if (!silent) {
        printf(three ? "Running time for 3-Opt: %.2f\n" : "Running time for Two Opt: %.2f\n",
               KSutil_now_seconds() - started);
        fflush(stdout);
    }

CLEANUP:
    if (R.Q.queued != nullptr) queue_empty(&R.Q);
    if (kt == nullptr) KSkdtree_release(&local);
    array_tour_free(&R.T);
    if (order != nullptr) KSutil_free_bytes(order);
    if (R.nearest != nullptr) KSutil_free_bytes(R.nearest);
    if (R.Q.queued != nullptr) KSutil_free_bytes(R.Q.queued);
    outstanding = intptr_pool_count_outstanding(&R.Q.pool, &total, &nfree);
    if (outstanding != 0) fprintf(stderr, "WARNING: %d outstanding intptrs\n", outstanding);
    KSutil_ptr_pool_drop(&R.Q.pool);
    return rc;
}

}  // namespace

int KSkdtree_twoopt_tour(KSkdtree *kt, int ncount, datagroup *dat, const int *start, int *outcycle, double *val,
                         int twopointfive, int silent, random_state *rstate)
{
    return opt_tour(twopointfive ? OPT_TWO_FIVE : OPT_TWO, kt, ncount, dat, start, outcycle, val, silent, rstate);
}

int KSkdtree_3opt_tour(KSkdtree *kt, int ncount, datagroup *dat, const int *start, int *outcycle, double *val,
                       int silent, random_state *rstate)
{
    return opt_tour(OPT_THREE, kt, ncount, dat, start, outcycle, val, silent, rstate);
}
