// The alternate first step of the Lin-Kernighan search: it removes {t3, t4} with t4 = succ(t3),
// which no standard step can close, and closes it through a third (or fourth) exchange.

#include "solver/tours/linkern/lk_search.h"

namespace {

// How many candidates each level keeps: at most 4 at the first level and 3 at the two deeper
// levels; alt_ranked holds at most four.
constexpr int alt_first_breadth = 4;
constexpr int alt_second_breadth = 3;
constexpr int alt_third_breadth = 3;

// One candidate exchange. A lower score is a cheaper exchange and ranks earlier.
struct alt_move {
    int target;                /* t3, t5 or t7 */
    int partner;               /* t4, t6 or t8 */
    int score;                 /* new edge length minus removed edge length */
    int in_order;              /* second move: the target lies on t2..t3 */
    int use_succ;              /* the partner is the target's successor */
};

// A short ranked list of moves; an equal score ranks after the earlier one.
struct alt_ranked {
    alt_move m[4];
    int count;
    int breadth;
};

// Keeps r sorted by score, inserting mv after every entry whose score is not higher. A move whose
// place lies past breadth is dropped, and on a full list the last entry falls off. Example:
// breadth 3, scores {2, 5, 9}, offer 4: k=1, 5 moves to slot 2, 9 is dropped, giving {2, 4, 5}.
void alt_offer(alt_ranked *r, const alt_move& mv)
{
    int k = r->count;
    while (k > 0 && r->m[k - 1].score > mv.score) k--;
    if (k >= r->breadth) return;
    const int end = r->count < r->breadth ? r->count : r->breadth - 1;
    for (int j = end; j > k; j--) r->m[j] = r->m[j - 1];
    r->m[k] = mv;
    if (r->count < r->breadth) r->count++;
}

// The ranked moves as pool items, best first; an item the pool cannot give is skipped.
edgelook *alt_to_list(lk_state *S, const alt_ranked *r)
{
    edgelook *list = nullptr;
    ptr_pool *pool = S->edgelook_world;
    // Walks the ranked moves from last to first and prepends each one, so the finished list starts
    // with the best move.
    for (int k = r->count - 1; k >= 0; k--) {
        // An empty free list is grown by one item; if that fails, this move is skipped.
        if (pool->freelist == nullptr && edgelook_pool_grow(pool, 1)) continue;
        edgelook *e = static_cast<edgelook *>(pool->freelist);
        pool->freelist = e->next;
        e->target = r->m[k].target;
        e->partner = r->m[k].partner;
        e->score = r->m[k].score;
        e->in_order = r->m[k].in_order;
        e->use_succ = r->m[k].use_succ;
        e->next = list;
        list = e;
    }
    return list;
}

// Candidates for t3 are neighbours of t2 other than t1. Each is paired with its successor t4 and
// scored as w(t2,t3) minus w(t3,t4).
edgelook *lk_alt_first_candidates(lk_state *S, int t1, int t2, int g0)
{
    alt_ranked r;
    r.count = 0;
    r.breadth = alt_first_breadth;
    // Neighbour lists are sorted by rising weight, so the scan stops at the first edge longer than
    // the gain g0.
    for (const lk_edge *e = S->G->lists[t2]; e->weight <= g0; e++) {
        const int t3 = e->other;
        if (t3 == t1) continue;
        const int t4 = twolevel_next(S->F, t3);
        alt_offer(&r, {t3, t4, e->weight - distobj_length(t3, t4, S->D), 0, 1});
    }
    return alt_to_list(S, &r);
}

// Candidates for t5 are unstamped neighbours of t4 within g1. A t5 on the t2..t3 segment offers
// both tour neighbours as t6, marked in_order; any other t5 offers only its predecessor.
edgelook *lk_alt_second_candidates(lk_state *S, int t2, int t3, int t4, int g1)
{
    alt_ranked r;
    r.count = 0;
    r.breadth = alt_second_breadth;
    const int stamp = S->G->stamp_counter;
    for (const lk_edge *e = S->G->lists[t4]; e->weight <= g1; e++) {
        const int t5 = e->other;
        if (S->G->stamp[t5] == stamp) continue;
        const int before = twolevel_prev(S->F, t5);
        if (twolevel_between(S->F, t2, t5, t3)) {
            const int after = twolevel_next(S->F, t5);
            alt_offer(&r, {t5, before, e->weight - distobj_length(t5, before, S->D), 1, 0});
            alt_offer(&r, {t5, after, e->weight - distobj_length(t5, after, S->D), 1, 1});
        } else {
            alt_offer(&r, {t5, before, e->weight - distobj_length(t5, before, S->D), 0, 0});
        }
    }
    return alt_to_list(S, &r);
}

// Candidates for t7 are unstamped neighbours of t6 within g2 that lie on the t2..t3 segment. Both
// tour neighbours are offered as t8.
edgelook *lk_alt_third_candidates(lk_state *S, int t2, int t3, int t6, int g2)
{
    alt_ranked r;
    r.count = 0;
    r.breadth = alt_third_breadth;
    const int stamp = S->G->stamp_counter;
    for (const lk_edge *e = S->G->lists[t6]; e->weight <= g2; e++) {
        const int t7 = e->other;
        if (S->G->stamp[t7] == stamp || !twolevel_between(S->F, t2, t7, t3)) continue;
        const int before = twolevel_prev(S->F, t7);
        const int after = twolevel_next(S->F, t7);
        alt_offer(&r, {t7, before, e->weight - distobj_length(t7, before, S->D), 1, 0});
        alt_offer(&r, {t7, after, e->weight - distobj_length(t7, after, S->D), 1, 1});
    }
    return alt_to_list(S, &r);
}

}  // namespace

// Tries the alternate first move from base t1 with t2 = succ(t1). On improvement the flips stay
// applied and on the flip stack, the touched nodes are requeued, and the gain Gstar is returned.
// Otherwise every flip is undone, every mark is cleared, and 0 is returned.
int lk_alt_step(lk_state *S, int t1, int t2)
{
    const int g0 = distobj_length(t1, t2, S->D);
    int Gstar = 0;
    int moved[6];
    int nmoved = 0;
    edgelook *first_list = lk_alt_first_candidates(S, t1, t2, g0);
    edgelook *second_list = nullptr;
    edgelook *third_list = nullptr;

    for (edgelook *a = first_list; a != nullptr; a = a->next) {
        const int t3 = a->target;
        const int t4 = a->partner;
        // The running gain after adding t2-t3 and removing t3-t4, e.g. g0 10, w(t2,t3) 4 and
        // w(t3,t4) 7 give score -3 and g1 13.
        const int g1 = g0 - a->score;
        lk_mark_added(S->E, t2, t3);
        lk_mark_removed(S->E, t3, t4);
        // A fresh stamp marks t1, t2, t3 and the successor of t4, so the next levels skip these
        // nodes.
        const int stamp = ++S->G->stamp_counter;
        S->G->stamp[t1] = stamp;
        S->G->stamp[t2] = stamp;
        S->G->stamp[t3] = stamp;
        S->G->stamp[twolevel_next(S->F, t4)] = stamp;

        second_list = lk_alt_second_candidates(S, t2, t3, t4, g1);
        for (edgelook *b = second_list; b != nullptr; b = b->next) {
            const int t5 = b->target;
            const int t6 = b->partner;
            const int g2 = g1 - b->score;
            lk_mark_added(S->E, t4, t5);
            if (b->in_order) {
                // The gain if the tour is closed now by the edge t6-t1; Gstar keeps the best
                // closing gain seen.
                if (g2 - distobj_length(t6, t1, S->D) > Gstar) Gstar = g2 - distobj_length(t6, t1, S->D);
                // These flips build the chosen exchange in the list; the undo below applies the
                // same pairs in reverse order with their ends swapped.
                if (b->use_succ) {
                    lk_flip(S, t2, t3);
                    lk_flip(S, t5, t2);
                    lk_flip(S, t3, t6);
                } else {
                    lk_flip(S, t2, t6);
                    lk_flip(S, t5, t3);
                }
                lk_mark_removed(S->E, t5, t6);
                // The search continues with t6 as the open end. A hit or a positive Gstar means
                // the tour got shorter, so the flips are kept.
                const int hit = lk_step(S, 2, g2, &Gstar, t1, t6);
                lk_unmark_removed(S->E, t5, t6);
                if (hit || Gstar > 0) {
                    lk_unmark_added(S->E, t4, t5);
                    lk_unmark_added(S->E, t2, t3);
                    lk_unmark_removed(S->E, t3, t4);
                    moved[0] = t3;
                    moved[1] = t4;
                    moved[2] = t5;
                    moved[3] = t6;
                    nmoved = 4;
                    goto SUCCESS;
                }
                // No improvement: the flips of this exchange are taken back, newest first.
                if (b->use_succ) {
                    lk_undo(S, t6, t3);
                    lk_undo(S, t2, t5);
                    lk_undo(S, t3, t2);
                } else {
                    lk_undo(S, t3, t5);
                    lk_undo(S, t6, t2);
                }
            } else {
                // An exchange that is not in order needs a third exchange. t5-t6 stays marked as
                // removed while every t7 candidate is tried.
                lk_mark_removed(S->E, t5, t6);
                third_list = lk_alt_third_candidates(S, t2, t3, t6, g2);
                for (edgelook *c = third_list; c != nullptr; c = c->next) {
                    const int t7 = c->target;
                    const int t8 = c->partner;
                    const int g3 = g2 - c->score;
                    // The gain if the tour is closed now by the edge t8-t1.
                    if (g3 - distobj_length(t8, t1, S->D) > Gstar) Gstar = g3 - distobj_length(t8, t1, S->D);
                    if (c->use_succ) {
                        lk_flip(S, t2, t6);
                        lk_flip(S, t6, t8);
                        lk_flip(S, t4, t2);
                    } else {
                        lk_flip(S, t2, t8);
                        lk_flip(S, t7, t3);
                        lk_flip(S, t4, t6);
                    }
                    lk_mark_added(S->E, t6, t7);
                    lk_mark_removed(S->E, t7, t8);
                    const int hit = lk_step(S, 3, g3, &Gstar, t1, t8);
                    lk_unmark_added(S->E, t6, t7);
                    lk_unmark_removed(S->E, t7, t8);
                    // Every mark set at the levels above is cleared before leaving; t6-t7 and
                    // t7-t8 are already cleared.
                    if (hit || Gstar > 0) {
                        lk_unmark_removed(S->E, t5, t6);
                        lk_unmark_added(S->E, t4, t5);
                        lk_unmark_added(S->E, t2, t3);
                        lk_unmark_removed(S->E, t3, t4);
                        moved[0] = t3;
                        moved[1] = t4;
                        moved[2] = t5;
                        moved[3] = t6;
                        moved[4] = t7;
                        moved[5] = t8;
                        nmoved = 6;
                        goto SUCCESS;
                    }
                    if (c->use_succ) {
                        lk_undo(S, t2, t4);
                        lk_undo(S, t8, t6);
                        lk_undo(S, t6, t2);
                    } else {
                        lk_undo(S, t6, t4);
                        lk_undo(S, t3, t7);
                        lk_undo(S, t8, t2);
                    }
                }
                // The list is set to null after it is freed, so the SUCCESS path, which frees all
                // three lists, finds nothing left to release here.
                edgelook_list_free(S->edgelook_world, third_list);
                third_list = nullptr;
                lk_unmark_removed(S->E, t5, t6);
            }
            lk_unmark_added(S->E, t4, t5);
        }
        edgelook_list_free(S->edgelook_world, second_list);
        second_list = nullptr;
        lk_unmark_added(S->E, t2, t3);
        lk_unmark_removed(S->E, t3, t4);
    }
    // Every candidate failed; each loop level has already cleared its own marks.
    edgelook_list_free(S->edgelook_world, first_list);
    return 0;

SUCCESS:
    // The endpoints of the applied exchange become active again; the first list and any deeper
    // list still in use go back to the pool.
    for (int k = 0; k < nmoved; k++) aqueue_push(S->intptr_world, moved[k], S->Q);
    edgelook_list_free(S->edgelook_world, third_list);
    edgelook_list_free(S->edgelook_world, second_list);
    edgelook_list_free(S->edgelook_world, first_list);
    return Gstar;
}
