// The two-level tour list: set-up, between, flips and read-out.

#include "solver/tours/linkern/twolevel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"

namespace {

// Which part of a segment a split hands to the neighbour.
enum split_mode { SPLIT_SMALLER, SPLIT_LEFT, SPLIT_RIGHT };

inline bool reads_forward(const twolevel_list *L, const twolevel_segment *s)
{
    // A segment reads forward, with ranks rising along the tour, when its reversal bit equals the
    // list's orientation bit.
    return s->flipped == L->backward;
}

inline twolevel_node *succ(const twolevel_list *L, const twolevel_node *v)
{
    return v->link[twolevel_succ_index(L, v->seg)];
}

inline twolevel_node *pred(const twolevel_list *L, const twolevel_node *v)
{
    return v->link[twolevel_succ_index(L, v->seg) ^ 1];
}

inline void set_succ(const twolevel_list *L, twolevel_node *v, twolevel_node *w)
{
    v->link[twolevel_succ_index(L, v->seg)] = w;
}

inline void set_pred(const twolevel_list *L, twolevel_node *v, twolevel_node *w)
{
    v->link[twolevel_succ_index(L, v->seg) ^ 1] = w;
}

inline twolevel_segment *seg_next(const twolevel_list *L, const twolevel_segment *s)
{
    // Segment order flips with the list's bit alone: while backward is 0, next is link[1] and prev
    // is link[0].
    return s->link[L->backward ^ 1];
}

inline twolevel_segment *seg_prev(const twolevel_list *L, const twolevel_segment *s)
{
    return s->link[L->backward];
}

// First and last node of a segment along the tour.
inline twolevel_node *&seg_first(const twolevel_list *L, twolevel_segment *s)
{
    // A reference is returned so that split and reversal can reassign a segment's end through it.
    return s->end[reads_forward(L, s) ? 0 : 1];
}

inline twolevel_node *&seg_last(const twolevel_list *L, twolevel_segment *s)
{
    return s->end[reads_forward(L, s) ? 1 : 0];
}

inline void swap_links(twolevel_node *v)
{
    twolevel_node *t = v->link[0];
    v->link[0] = v->link[1];
    v->link[1] = t;
}

void clear_list(twolevel_list *L)
{
    // Resets the fields only; it frees nothing, so it is used before set-up and after the arrays
    // are released.
    L->segs = nullptr;
    L->nodes = nullptr;
    L->backward = 0;
    L->seg_count = 0;
    L->target_size = 0;
    L->inplace_limit = 0;
}

int build_flipper(twolevel_list *L, int ncount)
{
    // Example: n = 100 gives g = 5, seg_count = (5 + 99) / 5 = 20 and inplace_limit = 1; n = 4
    // gives g = 1, four segments and inplace_limit 0.
    const int g = static_cast<int>(0.5 * std::sqrt(static_cast<double>(ncount)));
    L->target_size = g;
    L->seg_count = (g + ncount - 1) / g;
    L->inplace_limit = static_cast<int>(0.3 * g);
    L->backward = 0;
    L->segs = static_cast<twolevel_segment *>(KSutil_alloc_bytes(L->seg_count * sizeof(twolevel_segment)));
    L->nodes = static_cast<twolevel_node *>(KSutil_alloc_bytes(ncount * sizeof(twolevel_node)));
    if (L->segs == nullptr || L->nodes == nullptr) {
        fprintf(stderr, "out of memory in build_flipper\n");
        // twolevel_free releases whichever of the two arrays was obtained and clears the list.
        twolevel_free(L);
        return 1;
    }
    return 0;
}

// Moves the part of s before v (first node through u, v = succ(u)) into the previous segment, or
// the part from v on into the next one. Moved nodes continue the ranks of their new segment and
// swap their links when its reversal bit differs, so their successors stay the same.
void split_segment(twolevel_list *L, twolevel_segment *s, twolevel_node *u, twolevel_node *v, split_mode mode)
{
    const bool fwd = reads_forward(L, s);
    twolevel_node *first = seg_first(L, s);
    // left is the number of nodes from the segment's first node through u, from their consecutive
    // ranks. Example: forward, first rank 10, u rank 12 gives left = 3.
    const int left = fwd ? u->rank - first->rank + 1 : first->rank - u->rank + 1;
    // SPLIT_SMALLER moves the left part when it holds at most half the nodes, else the right part,
    // so the fewer nodes are relabelled.
    const bool move_left = mode == SPLIT_LEFT || (mode == SPLIT_SMALLER && left <= s->count / 2);

    if (move_left) {
        twolevel_segment *P = seg_prev(L, s);
        // Moved nodes go after P's last node, so their ranks run outward from it: +1 when P reads
        // forward, -1 otherwise.
        const int step = reads_forward(L, P) ? 1 : -1;
        const bool swap = P->flipped != s->flipped;
        int r = seg_last(L, P)->rank;
        twolevel_node *w = first;
        for (;;) {
            // The successor is read before the node changes segment, because its new segment's
            // bits can change which link slot holds the successor.
            twolevel_node *next = succ(L, w);
            w->seg = P;
            r += step;
            w->rank = r;
            if (swap) swap_links(w);
            if (w == u) break;
            w = next;
        }
        P->count += left;
        s->count -= left;
        seg_last(L, P) = u;
        seg_first(L, s) = v;
    } else {
        twolevel_segment *N = seg_next(L, s);
        // The right part is walked from s's last node back to v and put before N's first node, so
        // ranks step away from N's first rank: -1 when N reads forward.
        const int step = reads_forward(L, N) ? -1 : 1;
        const bool swap = N->flipped != s->flipped;
        int r = seg_first(L, N)->rank;
        twolevel_node *w = seg_last(L, s);
        for (;;) {
            twolevel_node *prev = pred(L, w);
            w->seg = N;
            r += step;
            w->rank = r;
            if (swap) swap_links(w);
            if (w == v) break;
            w = prev;
        }
        N->count += s->count - left;
        s->count = left;
        seg_first(L, N) = v;
        seg_last(L, s) = u;
    }
}

// Reverses the path a..b (a first along the tour) that lies inside one segment.
void reverse_inside(twolevel_list *L, twolevel_node *a, twolevel_node *b)
{
    twolevel_segment *s = a->seg;
    twolevel_node *pa = pred(L, a);
    twolevel_node *nb = succ(L, b);
    const int span = a->rank > b->rank ? a->rank - b->rank : b->rank - a->rank;

    // A short path is reversed node by node. A long one is cut out as a whole segment whose bit is
    // toggled.
    if (span <= L->inplace_limit) {
        const int si = twolevel_succ_index(L, s);
        const int step = reads_forward(L, s) ? 1 : -1;
        const int ra = a->rank;
        for (twolevel_node *v = a;;) {
            // The next node is read before its links are swapped, because the swap moves it to the
            // other slot.
            twolevel_node *next = v->link[si];
            swap_links(v);
            if (v == b) break;
            v = next;
        }
        // After the swaps, a's successor slot and b's predecessor slot still point inside the
        // path; they must reach the outer neighbours instead.
        a->link[si] = nb;
        b->link[si ^ 1] = pa;
        // pa and nb may lie in other segments, so their slots are found through set_succ and
        // set_pred with their own bits.
        set_succ(L, pa, b);
        set_pred(L, nb, a);
        int r = ra;
        // The old rank range is reused from b on. Example: forward, a rank 3, b rank 5: b gets 3,
        // the middle node 4, a 5.
        for (twolevel_node *v = b;; v = v->link[si]) {
            v->rank = r;
            if (v == a) break;
            r += step;
        }
        // When a or b was an end of the segment, the other one now takes that place.
        for (int k = 0; k < 2; k++) {
            if (s->end[k] == a) {
                s->end[k] = b;
            } else if (s->end[k] == b) {
                s->end[k] = a;
            }
        }
        return;
    }

    // A long path becomes a segment of its own, whose reversal bit is then toggled.
    if (pa->seg == s) split_segment(L, s, pa, a, SPLIT_LEFT);
    // After splitting off the nodes before a and after b, s holds exactly a..b.
    if (nb->seg == s) split_segment(L, s, b, nb, SPLIT_RIGHT);
    set_succ(L, pa, b);
    set_pred(L, nb, a);
    const int si = twolevel_succ_index(L, s);
    // a's present predecessor slot becomes its successor slot once the bit toggles, so it gets nb;
    // likewise b's successor slot gets pa.
    a->link[si ^ 1] = nb;
    b->link[si] = pa;
    s->flipped ^= 1;
}

// When the path x..y lies inside one segment, reverses it there and returns true.
bool flip_inside(twolevel_list *L, twolevel_node *x, twolevel_node *y)
{
    if (x->seg != y->seg) return false;
    // The path lies inside the segment only when x comes no later than y in the segment's reading
    // order; otherwise it wraps through other segments.
    const bool inside = reads_forward(L, x->seg) ? x->rank <= y->rank : x->rank >= y->rank;
    if (!inside) return false;
    if (x != y) reverse_inside(L, x, y);
    return true;
}

// When the complement q..p of the path lies inside one segment, reverses it there, turns the
// whole tour round and returns true: the same tour as reversing the path itself.
bool flip_complement(twolevel_list *L, twolevel_node *p, twolevel_node *q)
{
    if (!flip_inside(L, q, p)) return false;
    // Reversing the complement and then reading the whole cycle the other way gives the same
    // cyclic order as reversing x..y.
    L->backward ^= 1;
    return true;
}

// Reverses the run of whole segments from B to A along the tour (not the whole cycle).
void flip_segments(twolevel_list *L, twolevel_segment *B, twolevel_segment *A)
{
    twolevel_node *b_first = seg_first(L, B);
    twolevel_node *a_last = seg_last(L, A);
    twolevel_node *xp = pred(L, b_first);
    twolevel_node *yn = succ(L, a_last);
    twolevel_segment *before = seg_prev(L, B);
    twolevel_segment *after = seg_next(L, A);

    // The outer neighbours are joined crosswise: xp now leads to A's last node, and B's first node
    // leads to yn.
    set_succ(L, xp, a_last);
    set_pred(L, yn, b_first);
    // These slots swap their meaning when the segments' bits are toggled below.
    a_last->link[twolevel_succ_index(L, A)] = xp;
    b_first->link[twolevel_succ_index(L, B) ^ 1] = yn;

    // before and after now point at the run's new first segment A and last segment B.
    before->link[L->backward ^ 1] = A;
    after->link[L->backward] = B;

    const int step = L->backward ? -1 : 1;
    // Walking from A back to B, A takes B's old rank and each following segment the next rank in
    // tour direction, wrapping modulo seg_count, so B ends with A's old rank.
    int r = B->rank;
    for (twolevel_segment *s = A;;) {
        // The previous segment is read before the link swap reverses the meaning of the slots.
        twolevel_segment *next = seg_prev(L, s);
        twolevel_segment *t = s->link[0];
        s->link[0] = s->link[1];
        s->link[1] = t;
        s->flipped ^= 1;
        s->rank = r;
        r += step;
        if (r < 0) r += L->seg_count;
        if (r >= L->seg_count) r -= L->seg_count;
        if (s == B) break;
        s = next;
    }
    // The swaps left A's and B's outer links reversed, so they are set again to before and after.
    A->link[L->backward] = before;
    B->link[L->backward ^ 1] = after;
}

}  // namespace

int twolevel_setup(twolevel_list *L, int ncount, const int *cycle)
{
    clear_list(L);
    L->target_size = 100;
    L->inplace_limit = 100;
    if (ncount < 4) {
        // Below four nodes the segment size would be 0.
        fprintf(stderr, "twolevel_setup needs at least 4 nodes, not %d\n", ncount);
        clear_list(L);
        return 1;
    }
    if (build_flipper(L, ncount)) {
        fprintf(stderr, "build_flipper failed\n");
        clear_list(L);
        return 1;
    }

    // A repeated or out-of-range node would corrupt the links silently.
    for (int j = 0; j < ncount; j++) L->nodes[j].node = -1;
    for (int j = 0; j < ncount; j++) {
        const int v = cycle[j];
        // Each node field starts at -1, so a second sight of a node, or a number outside 0..n-1,
        // stops the set-up before any link is made.
        if (v < 0 || v >= ncount || L->nodes[v].node != -1) {
            fprintf(stderr, "twolevel_setup: the cycle is no permutation of 0..%d\n", ncount - 1);
            twolevel_free(L);
            return 1;
        }
        L->nodes[v].node = v;
    }

    const int g = L->target_size;
    int *sizes = static_cast<int *>(KSutil_alloc_bytes(L->seg_count * sizeof(int)));
    if (sizes == nullptr) {
        fprintf(stderr, "out of memory in twolevel_setup\n");
        twolevel_free(L);
        return 1;
    }
    int made = 0;
    int r = ncount;
    // Full segments of g while at least 2g nodes remain, then a rest above g is halved, then the
    // last rest. Example: n = 17, g = 2, seg_count 9: seven 2s leave 3, which becomes 1 and 2.
    while (r >= 2 * g && made < L->seg_count) {
        sizes[made++] = g;
        r -= g;
    }
    if (r > g && made < L->seg_count) {
        sizes[made++] = r / 2;
        r -= r / 2;
    }
    if (made < L->seg_count) sizes[made] = r;
    // The last segment is always counted, so the total must come out at exactly seg_count or the
    // set-up fails.
    made++;
    if (made != L->seg_count) {
        fprintf(stderr, "seg count is wrong\n");
        KSutil_free_bytes(sizes);
        twolevel_free(L);
        return 1;
    }

    int pos = 0;
    for (int i = 0; i < L->seg_count; i++) {
        twolevel_segment *s = &L->segs[i];
        s->rank = i;
        s->flipped = 0;
        s->count = sizes[i];
        // Segments start as a cycle in index order with the list bit 0, so link[0] is the previous
        // segment and link[1] the next one.
        s->link[0] = &L->segs[i == 0 ? L->seg_count - 1 : i - 1];
        s->link[1] = &L->segs[i == L->seg_count - 1 ? 0 : i + 1];
        for (int k = 0; k < sizes[i]; k++, pos++) {
            twolevel_node *v = &L->nodes[cycle[pos]];
            // Each node links back to its cycle predecessor and sets that node's forward link; the
            // wrap at pos 0 closes the cycle once every node is placed.
            twolevel_node *prev = &L->nodes[cycle[pos == 0 ? ncount - 1 : pos - 1]];
            v->seg = s;
            // Ranks are tour positions, so they are consecutive inside each segment, as rank
            // arithmetic needs.
            v->rank = pos;
            v->link[0] = prev;
            prev->link[1] = v;
        }
        s->end[0] = &L->nodes[cycle[pos - sizes[i]]];
        s->end[1] = &L->nodes[cycle[pos - 1]];
    }
    KSutil_free_bytes(sizes);
    return 0;
}

void twolevel_free(twolevel_list *L)
{
    if (L == nullptr) return;
    if (L->segs != nullptr) KSutil_free_bytes(L->segs);
    if (L->nodes != nullptr) KSutil_free_bytes(L->nodes);
    clear_list(L);
}

int twolevel_between(const twolevel_list *L, int a, int b, int c)
{
    const twolevel_node *A = &L->nodes[a];
    const twolevel_node *B = &L->nodes[b];
    const twolevel_node *C = &L->nodes[c];
    const twolevel_segment *sa = A->seg;
    const twolevel_segment *sb = B->seg;
    const twolevel_segment *sc = C->seg;
    int ra, rb, rc;
    bool fwd;

    // When two of the three nodes share a segment, node ranks settle the answer: the path from a
    // reaches b before leaving a's segment, wraps round the whole tour when a is not before c, or
    // enters c's segment at its first node.
    if (sa == sb) {
        if (sb != sc) return reads_forward(L, sa) ? A->rank <= B->rank : A->rank >= B->rank;
        ra = A->rank;
        rb = B->rank;
        rc = C->rank;
        fwd = reads_forward(L, sa);
    } else if (sa == sc) {
        return reads_forward(L, sa) ? A->rank >= C->rank : A->rank <= C->rank;
    } else if (sb == sc) {
        return reads_forward(L, sb) ? B->rank <= C->rank : B->rank >= C->rank;
    } else {
        ra = sa->rank;
        rb = sb->rank;
        rc = sc->rank;
        fwd = L->backward == 0;
    }
    // Cyclic order of three ranks. Example, forward: ra = 2, rb = 5, rc = 1 is true, since c is
    // reached after wrapping past the end. Backward mirrors every comparison.
    if (fwd) {
        if (ra <= rb) return rb <= rc || rc <= ra;
        return rb <= rc && rc <= ra;
    }
    if (ra >= rb) return rb >= rc || rc >= ra;
    return rb >= rc && rc >= ra;
}

void twolevel_flip(twolevel_list *L, int x, int y)
{
    twolevel_node *X = &L->nodes[x];
    twolevel_node *Y = &L->nodes[y];
    if (X == Y) return;
    twolevel_node *P = pred(L, X);
    twolevel_node *Q = succ(L, Y);

    // The whole tour: the run and its complement (empty) would meet, so only turn it round.
    if (Q == X) {
        L->backward ^= 1;
        return;
    }
    // The cheap cases come first: the path, or its complement, inside one segment.
    if (flip_inside(L, X, Y) || flip_complement(L, P, Q)) return;

    // Unless the path already starts and ends on segment boundaries, X's and Y's segments are
    // split at the path ends. Each split can leave the path or its complement inside one segment,
    // so the cheap cases are tried again.
    if (!(X == seg_first(L, X->seg) && Y == seg_last(L, Y->seg))) {
        if (P->seg == X->seg) {
            split_segment(L, X->seg, P, X, SPLIT_SMALLER);
            if (flip_inside(L, X, Y) || flip_complement(L, P, Q)) return;
        }
        if (Q->seg == Y->seg) {
            split_segment(L, Y->seg, Y, Q, SPLIT_SMALLER);
            if (flip_inside(L, X, Y) || flip_complement(L, P, Q)) return;
        }
    }

    twolevel_segment *S = X->seg;
    twolevel_segment *T = Y->seg;
    // d is the number of segment steps from S to T along the tour, wrapped into 0..seg_count-1.
    // Example: 20 segments, forward, S rank 18, T rank 2: d = 4, so S..T is flipped directly.
    int d = L->backward ? S->rank - T->rank : T->rank - S->rank;
    if (d < 0) d += L->seg_count;
    if (d < L->seg_count / 2) {
        flip_segments(L, S, T);
    } else {
        // Otherwise the shorter run of segments after T up to before S is reversed, and turning
        // the whole list round gives the same tour.
        flip_segments(L, seg_next(L, T), seg_prev(L, S));
        L->backward ^= 1;
    }
}

void twolevel_cycle(const twolevel_list *L, int *out)
{
    const twolevel_node *v = &L->nodes[0];
    int n = 0;
    // The do-while starts at node 0 and stops on returning to it; out must hold every node.
    do {
        out[n++] = v->node;
        v = succ(L, v);
    } while (v != &L->nodes[0]);
}
