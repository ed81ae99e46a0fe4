// The standard Lin-Kernighan step: a few candidates at the first levels, the single best move
// from level 4 on.

#include "solver/tours/linkern/lk_search.h"

namespace {

// Candidates kept at levels 0, 1, 2 and 3.
constexpr int lk_breadth[4] = {4, 3, 3, 2};

// A short ranked list of moves; an equal score ranks after the earlier one.
struct ranked {
    // Parallel arrays sorted by increasing score; count never exceeds breadth, which is at most 4.
    int target[4];
    int score[4];
    int partner[4];
    int count;
    int breadth;
};

// Steps back over kept entries with a strictly greater score, so a tie lands after the entries
// already there. If that slot is at or past breadth, the move is worse than every kept one and is
// dropped. In a full list the shift starts at breadth - 1, which pushes out the worst entry.
// Example: breadth 2, scores {3, 5}, offer 4: k = 1, no shift, slot 1 is overwritten, giving {3,
// 4}.
void ranked_offer(ranked *r, int target, int score, int partner)
{
    int k = r->count;
    while (k > 0 && r->score[k - 1] > score) k--;
    if (k >= r->breadth) return;
    const int end = r->count < r->breadth ? r->count : r->breadth - 1;
    for (int j = end; j > k; j--) {
        r->target[j] = r->target[j - 1];
        r->score[j] = r->score[j - 1];
        r->partner[j] = r->partner[j - 1];
    }
    r->target[k] = target;
    r->score[k] = score;
    r->partner[k] = partner;
    if (r->count < r->breadth) r->count++;
}

// The ranked candidates as pool items, best first; an item the pool cannot give is skipped.
edgelook *ranked_to_list(lk_state *S, const ranked *r)
{
    edgelook *list = nullptr;
    ptr_pool *pool = S->edgelook_world;
    // Walking from the worst entry and prepending each item leaves the best one at the head.
    for (int k = r->count - 1; k >= 0; k--) {
        if (pool->freelist == nullptr && edgelook_pool_grow(pool, 1)) continue;
        edgelook *e = static_cast<edgelook *>(pool->freelist);
        pool->freelist = e->next;
        e->target = r->target[k];
        e->score = r->score[k];
        e->partner = r->partner[k];
        e->in_order = 0;
        e->use_succ = 0;
        e->next = list;
        list = e;
    }
    return list;
}

edgelook *lk_candidates(lk_state *S, int first, int last, int gain, int level)
{
    ranked r;
    r.count = 0;
    r.breadth = lk_breadth[level];
    const int last_next = twolevel_next(S->F, last);
    // Each list is sorted by length, so the scan stops at the first edge longer than the gain.
    // While the gain is below LK_INFINITY, the sentinel stops it at the latest.
    for (const lk_edge *e = S->G->lists[last]; e->weight <= gain; e++) {
        const int t = e->other;
        // Skips an edge {last, t} already removed in this attempt, t equal to first or succ(last),
        // and a t whose edge to pred(t) was added in this attempt.
        if (lk_is_removed(S->E, last, t) || t == first || t == last_next) continue;
        const int p = twolevel_prev(S->F, t);
        if (lk_is_added(S->E, t, p)) continue;
        // Score = length of the new edge {last, t} minus length of the removed edge {t, p}.
        // Example: weight 7 and d(t, p) = 10 give -3, which raises the running gain by 3.
        ranked_offer(&r, t, e->weight - distobj_length(t, p, S->D), p);
    }
    return ranked_to_list(S, &r);
}

// The deep step: the cheapest standard move from last, or, when strictly cheaper, the cheapest
// move that joins first to a neighbour t and removes {t, succ(t)}.
int lk_deep_step(lk_state *S, int level, int gain, int *Gstar, int first, int last)
{
    // Only edges strictly shorter than this bound are tried. Example: gain 50, *Gstar 30, level 5
    // allow weights below 15, and the ever smaller bound ends the descent.
    const int bound = gain - *Gstar - level;
    int best = LK_INFINITY;
    int best_t = -1;
    int best_partner = -1;
    bool from_first = false;

    const int last_next = twolevel_next(S->F, last);
    for (const lk_edge *e = S->G->lists[last]; e->weight < bound; e++) {
        const int t = e->other;
        if (lk_is_removed(S->E, last, t) || t == first || t == last_next) continue;
        const int p = twolevel_prev(S->F, t);
        if (lk_is_added(S->E, t, p)) continue;
        const int score = e->weight - distobj_length(t, p, S->D);
        if (score < best) {
            best = score;
            best_t = t;
            best_partner = p;
        }
    }
    // The second scan joins first to t and removes {t, succ(t)}. It wins only with a strictly
    // lower score, so on a tie the move from last is kept.
    const int first_prev = twolevel_prev(S->F, first);
    for (const lk_edge *e = S->G->lists[first]; e->weight < bound; e++) {
        const int t = e->other;
        if (lk_is_removed(S->E, first, t) || t == last || t == first_prev) continue;
        const int s = twolevel_next(S->F, t);
        if (lk_is_added(S->E, t, s)) continue;
        const int score = e->weight - distobj_length(t, s, S->D);
        if (score < best) {
            best = score;
            best_t = t;
            best_partner = s;
            from_first = true;
        }
    }
    // No allowed edge was found, so nothing has changed.
    if (best == LK_INFINITY) return 0;

    gain -= best;
    int hit = 0;
    const int t = best_t;
    if (!from_first) {
        const int p = best_partner;
        // The gain when the tour is closed with the edge {p, first}; when it beats *Gstar, the
        // tour after this flip is the new best.
        const int close = gain - distobj_length(p, first, S->D);
        if (close > *Gstar) {
            *Gstar = close;
            hit = 1;
        }
        // The flip is made before recursing so deeper levels see the tour as it is after this
        // move; below LK_MAX_LEVEL the new edges are marked only for the length of the recursion.
        lk_flip(S, last, p);
        if (level < LK_MAX_LEVEL) {
            lk_mark_added(S->E, last, t);
            lk_mark_removed(S->E, t, p);
            hit += lk_step(S, level + 1, gain, Gstar, first, p);
            lk_unmark_added(S->E, last, t);
            lk_unmark_removed(S->E, t, p);
        }
        // hit counts a raise of *Gstar here or deeper. Without one, the flip is taken back; after
        // last..p was reversed the path reads p..last, hence the swapped arguments.
        if (!hit) {
            lk_undo(S, p, last);
            return 0;
        }
    } else {
        const int s = best_partner;
        const int close = gain - distobj_length(s, last, S->D);
        if (close > *Gstar) {
            *Gstar = close;
            hit = 1;
        }
        lk_flip(S, s, first);
        if (level < LK_MAX_LEVEL) {
            lk_mark_added(S->E, first, t);
            lk_mark_removed(S->E, t, s);
            // Here the reversed path is s..first, so s becomes the new first end and last stays.
            hit += lk_step(S, level + 1, gain, Gstar, s, last);
            lk_unmark_added(S->E, first, t);
            lk_unmark_removed(S->E, t, s);
        }
        if (!hit) {
            lk_undo(S, first, s);
            return 0;
        }
    }
    // Both ends of the changed edges are queued so later attempts start from them.
    aqueue_push(S->intptr_world, t, S->Q);
    aqueue_push(S->intptr_world, best_partner, S->Q);
    return 1;
}

}  // namespace

int lk_step(lk_state *S, int level, int gain, int *Gstar, int first, int last)
{
    // From level 4 on only the single best move is tried, with no candidate list.
    if (level >= 4) return lk_deep_step(S, level, gain, Gstar, first, last);

    edgelook *list = lk_candidates(S, first, last, gain, level);
    for (edgelook *e = list; e != nullptr; e = e->next) {
        const int t = e->target;
        const int p = e->partner;
        // g is the gain with this move's new edge added and its old edge removed.
        const int g = gain - e->score;
        int hit = 0;
        const int close = g - distobj_length(p, first, S->D);
        if (close > *Gstar) {
            *Gstar = close;
            hit = 1;
        }
        lk_flip(S, last, p);
        lk_mark_added(S->E, last, t);
        lk_mark_removed(S->E, t, p);
        hit += lk_step(S, level + 1, g, Gstar, first, p);
        lk_unmark_added(S->E, last, t);
        lk_unmark_removed(S->E, t, p);
        // The first candidate that raises *Gstar, here or deeper, is kept with its flips; the rest
        // of the list goes back to the pool unused.
        if (hit) {
            aqueue_push(S->intptr_world, t, S->Q);
            aqueue_push(S->intptr_world, p, S->Q);
            edgelook_list_free(S->edgelook_world, list);
            return 1;
        }
        // A failed candidate is undone before the next one is tried, so each one starts from the
        // same tour.
        lk_undo(S, p, last);
    }
    edgelook_list_free(S->edgelook_world, list);
    return 0;
}
