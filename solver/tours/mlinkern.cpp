// Matching Lin-Kernighan. A flip (a, b, c, d) replaces the matched pairs {a, b} and {c, d} by
// {a, c} and {b, d}; a search from a base b flips along an alternating path that keeps b's mate
// changing, remembers the best sequence of flips seen, undoes everything and re-applies the best.

#include "solver/tours/mlinkern.h"

#include <climits>
#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// Neighbours per node in the candidate lists.
constexpr int ML_K = 10;
// The value of the sentinel candidate and the starting score of a choice.
constexpr double ML_BIG = 999999999.0;
// Room of the edge collection beyond one matching.
constexpr int ML_EXTRA_EDGES = 100000;

struct ml_cand {
    int node;                  /* the neighbour; -1 for the shared end sentinel */
    int len;                   /* its length */
    ml_cand *next;             /* next longer (or equal, found earlier) neighbour */
};

struct ml_flip {
    int a;                     /* the flip replaces {a, b} and {c, d} by {a, c} and {b, d} */
    int b;
    int c;
    int d;
    int lab;                   /* the old length of a's matched edge */
    int lcd;                   /* the old length of c's matched edge */
};

struct ml_edge {
    int other;                 /* the larger end */
    ml_edge *next;             /* next edge under the same smaller end */
};

// A first- or second-level candidate of a search.
struct ml_sortc {
    int node;
    double value;              /* its length from the path end minus its matched length */
};

struct mlk {
    int n;
    datagroup *dat;
    KSkdtree *kt;
    random_state *rstate;

    int *mate;                 /* per node its partner */
    int *mlen;                 /* per node the length of its matched edge */
    int *saved_mate;           /* the run-best matching */
    int *saved_mlen;
    double W;                  /* weight of the current matching */
    double pass_best;          /* best weight in the current pass */
    double run_best;           /* best weight after any pass */
    double g;                  /* value of the path under construction */
    int improved;              /* the search from the current base found a lighter matching */

    ml_cand *cands;            /* ML_K * n list items */
    ml_cand **cand_head;       /* per node its list, nearest first */
    ml_cand sentinel;          /* the shared end of every list */

    int F;                     /* capacity of the flip stacks and the path arrays */
    ml_flip *flips;            /* the flips of the current search */
    int nflips;
    ml_flip *best_flips;       /* the flips that led to pass_best */
    int nbest;
    int flipcount;             /* flips re-applied in this pass, from the second iteration on */
    int *t;                    /* the path: t[p] is matched to the base at depth p */
    int *s;
    int depth;

    int stamp;                 /* a node is marked when its mark equals the stamp */
    int *mark;

    int *stack;                /* nodes still to search from, each at most once */
    int nstack;
    char *instack;

    ml_edge *edgespace;        /* n + ML_EXTRA_EDGES items */
    int nedgespace;
    int nedges;
    ml_edge **edge_head;       /* per node the edges under it */
};

int len(mlk *M, int i, int j)
{
    return KSutil_dat_edgelen(i, j, M->dat);
}

// The next stamp; before it could overflow, every mark is cleared and counting starts again,
// which marks nothing differently.
void next_stamp(mlk *M)
{
    if (M->stamp == INT_MAX) {
        for (int i = 0; i < M->n; i++) M->mark[i] = -1;
        M->stamp = 0;
    }
    M->stamp++;
}

void mark_node(mlk *M, int i)
{
    M->mark[i] = M->stamp;
}

bool marked(const mlk *M, int i)
{
    return M->mark[i] == M->stamp;
}

void match(mlk *M, int a, int b, int l)
{
    M->mate[a] = b;
    M->mate[b] = a;
    M->mlen[a] = l;
    M->mlen[b] = l;
}

double weight(const mlk *M)
{
    double w = 0.0;
    for (int i = 0; i < M->n; i++) w += M->mlen[i];
    return w / 2.0;
}

void push_node(mlk *M, int i)
{
    if (M->instack[i]) return;
    M->instack[i] = 1;
    M->stack[M->nstack++] = i;
}

void push_all(mlk *M)
{
    for (int i = 0; i < M->n; i++) {
        push_node(M, i);
        M->mark[i] = -1;
    }
}

// ---- Flips ----

void flip(mlk *M, int a, int b, int c, int d)
{
    ml_flip *f = &M->flips[M->nflips++];
    f->a = a;
    f->b = b;
    f->c = c;
    f->d = d;
    f->lab = M->mlen[a];
    f->lcd = M->mlen[c];
    const int lac = len(M, a, c);
    const int lbd = len(M, b, d);
    M->W += lac + lbd - f->lab - f->lcd;
    match(M, a, c, lac);
    match(M, b, d, lbd);
    if (M->W < M->pass_best) {
        M->improved = 1;
        for (int i = 0; i < M->nflips; i++) M->best_flips[i] = M->flips[i];
        M->nbest = M->nflips;
        M->pass_best = M->W;
    }
}

void unflip(mlk *M)
{
    const ml_flip *f = &M->flips[--M->nflips];
    M->W -= M->mlen[f->a] + M->mlen[f->b] - f->lab - f->lcd;
    match(M, f->a, f->b, f->lab);
    match(M, f->c, f->d, f->lcd);
}

// ---- The search ----

// The candidates c of node t with W - cut + len(t, c) < pass best (cut: the length the path
// gives up at t), except b and, when check_marks, those whose mate is marked; ordered by
// integer value, ties in list order.
int collect(mlk *M, int t, int cut, int b, bool check_marks, ml_sortc *out)
{
    int k = 0;
    for (ml_cand *c = M->cand_head[t]; c != &M->sentinel; c = c->next) {
        if (!(M->W - cut + c->len < M->pass_best)) break;
        if (c->node == b) continue;
        if (check_marks && marked(M, M->mate[c->node])) continue;
        const ml_sortc item{c->node, static_cast<double>(c->len - M->mlen[c->node])};
        int j = k++;
        while (j > 0 && static_cast<int>(out[j - 1].value) > static_cast<int>(item.value)) {
            out[j] = out[j - 1];
            j--;
        }
        out[j] = item;
    }
    return k;
}

// The next partner of t at depth p, or -1.
int choose(mlk *M, int t, int p, int b)
{
    double best = ML_BIG;
    int choice = -1;
    int beaten_by_marked = 0;
    const int prev = M->s[p - 1];
    for (ml_cand *c = M->cand_head[t]; c != &M->sentinel; c = c->next) {
        if (!(M->W - M->mlen[t] + c->len < M->pass_best)) break;
        const int r = M->mate[c->node];
        const int gain = c->len - M->mlen[c->node];
        if (p <= 4) {
            if (marked(M, r)) continue;
            if (gain < best) {
                best = gain;
                choice = c->node;
            }
        } else if (p <= 8) {
            if (marked(M, r)) continue;
            const double score = len(M, b, r) / 2 + gain;
            if (score < best) {
                best = score;
                choice = c->node;
            }
        } else {
            if (c->node == prev || r == prev) continue;
            const double score = static_cast<double>(len(M, b, r)) + gain;
            if (score < best) {
                if (marked(M, r)) {
                    beaten_by_marked++;
                } else {
                    best = score;
                    choice = c->node;
                    beaten_by_marked = 0;
                }
            }
        }
    }
    if (beaten_by_marked > 0) return -1;
    return choice;
}

// Extends the path from depth p one partner at a time while a choice exists, then undoes
// those flips; marks stay.
void deeper(mlk *M, int p, int b)
{
    const int flips_before = M->nflips;
    const double g_before = M->g;
    const int depth_before = M->depth;
    // Each level marks two new nodes, so the path never outgrows its arrays; the bound only
    // guards that.
    while (p + 1 < M->F && M->nflips < M->F) {
        const int c = choose(M, M->t[p], p, b);
        if (c < 0) break;
        M->s[p] = c;
        M->t[p + 1] = M->mate[c];
        M->g -= len(M, M->s[p - 1], M->t[p]);
        flip(M, M->t[p], b, M->s[p], M->t[p + 1]);
        M->g += len(M, M->t[p], M->s[p]);
        mark_node(M, M->s[p]);
        M->depth++;
        mark_node(M, M->t[p + 1]);
        p++;
    }
    while (M->nflips > flips_before) unflip(M);
    M->g = g_before;
    M->depth = depth_before;
}

void search(mlk *M, int b)
{
    ml_sortc first[ML_K];
    ml_sortc second[ML_K];
    const int t0 = M->mate[b];
    M->nflips = 0;
    next_stamp(M);

    const int n1 = collect(M, t0, M->mlen[t0], b, false, first);
    for (int i = 0; i < 4 && i < n1; i++) {
        const int s0 = first[i].node;
        if ((first[i].value - first[0].value) * M->n >= M->W) break;
        if (!(len(M, t0, s0) < len(M, t0, b))) continue;
        const int t1 = M->mate[s0];
        const int lt0b = len(M, t0, b);
        flip(M, t0, b, s0, t1);
        M->g = M->g - lt0b + len(M, t0, s0);
        const double g1 = M->g;
        next_stamp(M);
        mark_node(M, t0);
        mark_node(M, t1);
        mark_node(M, s0);
        mark_node(M, b);
        M->t[0] = t0;
        M->s[0] = s0;
        M->t[1] = t1;

        const int n2 = collect(M, t1, M->mlen[t1], b, true, second);
        for (int j = 0; j < 2 && j < n2; j++) {
            const int s1 = second[j].node;
            if ((second[j].value - second[0].value) * M->n * 2 >= M->W) break;
            if (!(M->g - len(M, t1, s0) + len(M, t1, s1) < M->pass_best)) continue;
            const int t2 = M->mate[s1];
            next_stamp(M);
            mark_node(M, t0);
            mark_node(M, t1);
            mark_node(M, s0);
            mark_node(M, b);
            mark_node(M, s1);
            mark_node(M, t2);
            flip(M, t1, b, s1, t2);
            M->g = M->g - len(M, t1, s0) + len(M, t1, s1);
            M->s[1] = s1;
            M->t[2] = t2;
            M->depth = 2;
            deeper(M, 2, b);
            unflip(M);
            M->g = g1;
        }
        unflip(M);
        M->g = M->pass_best;
    }
}

void improve_pass(mlk *M, int iteration)
{
    M->flipcount = 0;
    while (M->nstack > 0) {
        const int b = M->stack[--M->nstack];
        M->instack[b] = 0;
        M->W = M->pass_best;
        M->g = M->W;
        M->improved = 0;
        search(M, b);
        if (M->improved) {
            for (int i = 0; i < M->nbest; i++) {
                const ml_flip *f = &M->best_flips[i];
                match(M, f->a, f->c, len(M, f->a, f->c));
                match(M, f->b, f->d, len(M, f->b, f->d));
            }
            if (iteration > 0) M->flipcount += M->nbest;
            for (int i = 0; i < M->nbest; i++) {
                const ml_flip *f = &M->best_flips[i];
                push_node(M, f->a);
                push_node(M, f->b);
                push_node(M, f->c);
                push_node(M, f->d);
            }
        }
        M->W = M->pass_best;
    }
}

// ---- Matching and lists ----

void nn_match(mlk *M)
{
    KSkdtree_restore_all(M->kt, M->n);
    for (int i = 0; i < M->n; i++) M->mate[i] = -1;
    for (int k = 0; k < M->n / 2; k++) {
        int j = KSutil_rand_next(M->rstate) % M->n;
        while (M->mate[j] != -1) j = (j + 1) % M->n;
        const int a = KSkdtree_node_nearest(M->kt, j, M->dat, nullptr);
        KSkdtree_remove_point(M->kt, j);
        KSkdtree_remove_point(M->kt, a);
        match(M, j, a, len(M, j, a));
    }
    KSkdtree_restore_all(M->kt, M->n);
}

void save_match(mlk *M)
{
    for (int i = 0; i < M->n; i++) {
        M->saved_mate[i] = M->mate[i];
        M->saved_mlen[i] = M->mlen[i];
    }
}

int opt_makegraph(mlk *M)
{
    int nbrs[ML_K];
    KSkdtree_restore_all(M->kt, M->n);
    M->sentinel.node = -1;
    M->sentinel.len = INT_MAX;
    M->sentinel.next = nullptr;
    for (int j = 0; j < M->n; j++) M->cand_head[j] = &M->sentinel;
    int used = 0;
    for (int j = 0; j < M->n; j++) {
        if (KSkdtree_node_k_nearest(M->kt, M->n, j, ML_K, M->dat, nullptr, nbrs, M->rstate)) return 1;
        for (int k = 0; k < ML_K; k++) {
            if (nbrs[k] < 0) continue;
            ml_cand *item = &M->cands[used++];
            item->node = nbrs[k];
            item->len = len(M, j, nbrs[k]);
            // In front of every neighbour at least as long: a later one of equal length goes first.
            ml_cand **slot = &M->cand_head[j];
            while ((*slot) != &M->sentinel && (*slot)->len < item->len) slot = &(*slot)->next;
            item->next = *slot;
            *slot = item;
        }
    }
    return 0;
}

int new_edge(mlk *M, int i, int j)
{
    for (ml_edge *e = M->edge_head[i]; e != nullptr; e = e->next)
        if (e->other == j) return 0;
    if (M->nedges >= M->nedgespace) {
        fprintf(stderr, "\nToo many edges (%i)\n", M->nedges);
        return 1;
    }
    ml_edge *e = &M->edgespace[M->nedges++];
    e->other = j;
    e->next = M->edge_head[i];
    M->edge_head[i] = e;
    return 0;
}

int restore_match(mlk *M)
{
    if (M->flipcount > M->F) {
        fprintf(stderr, "\nfli->flip_all_stack_count = %i, over limit\n", M->flipcount);
        return 1;
    }
    for (int i = 0; i < M->n; i++) {
        if (i < M->mate[i] && new_edge(M, i, M->mate[i])) {
            fprintf(stderr, "new_edge failed\n");
            return 1;
        }
    }
    if (M->W < M->run_best) {
        M->run_best = M->W;
        save_match(M);
    } else {
        for (int i = 0; i < M->n; i++) {
            M->mate[i] = M->saved_mate[i];
            M->mlen[i] = M->saved_mlen[i];
        }
        M->W = M->run_best;
    }
    return 0;
}

void random_kick(mlk *M)
{
    const int n = M->n;
    int f = KSutil_rand_next(M->rstate) % n;
    int g = M->mate[f];
    const int h = KSutil_rand_next(M->rstate) % 8;
    int counted = 0;
    int e = -1;
    ml_cand *item = M->cand_head[f];
    while (counted < h + 1) {
        if (item == &M->sentinel) {
            if (counted == 0) {
                f = KSutil_rand_next(M->rstate) % n;
                g = M->mate[f];
            }
            item = M->cand_head[f];
            continue;
        }
        e = item->node;
        item = item->next;
        if (e != f && e != g) counted++;
    }
    const int l = M->mate[e];
    match(M, f, e, len(M, f, e));
    match(M, g, l, len(M, g, l));
}

void free_work(mlk *M)
{
    void *arrays[] = {M->mate, M->mlen,       M->saved_mate, M->saved_mlen, M->cands, M->cand_head,
                      M->flips, M->best_flips, M->t,          M->s,          M->mark,  M->stack,
                      M->instack};
    for (void *p : arrays)
        if (p != nullptr) KSutil_free_bytes(p);
}

int init_graph(mlk *M)
{
    M->nedgespace = M->n + ML_EXTRA_EDGES;
    M->edgespace = KSutil_alloc_array<ml_edge>(M->nedgespace);
    M->edge_head = KSutil_alloc_array<ml_edge *>(M->n);
    if (M->edgespace == nullptr || M->edge_head == nullptr) {
        fprintf(stderr, "out of memory in init_graph\n");
        return 1;
    }
    for (int i = 0; i < M->n; i++) M->edge_head[i] = nullptr;
    M->nedges = 0;
    return 0;
}

int init(mlk *M)
{
    const size_t n = static_cast<size_t>(M->n);
    M->F = (M->n < 1000) ? 10 * M->n : M->n + 20000;
    M->mate = KSutil_alloc_array<int>(n);
    M->mlen = KSutil_alloc_array<int>(n);
    M->saved_mate = KSutil_alloc_array<int>(n);
    M->saved_mlen = KSutil_alloc_array<int>(n);
    M->cands = KSutil_alloc_array<ml_cand>(ML_K * n);
    M->cand_head = KSutil_alloc_array<ml_cand *>(n);
    M->flips = KSutil_alloc_array<ml_flip>(M->F);
    M->best_flips = KSutil_alloc_array<ml_flip>(M->F);
    M->t = KSutil_alloc_array<int>(M->F);
    M->s = KSutil_alloc_array<int>(M->F);
    M->mark = KSutil_alloc_array<int>(n);
    M->stack = KSutil_alloc_array<int>(n);
    M->instack = KSutil_alloc_array<char>(n);
    if (!M->mate || !M->mlen || !M->saved_mate || !M->saved_mlen || !M->cands || !M->cand_head || !M->flips ||
        !M->best_flips || !M->t || !M->s || !M->mark || !M->stack || !M->instack) {
        fprintf(stderr, "out of memory in init\n");
        return 1;
    }
    for (size_t i = 0; i < n; i++) {
        M->instack[i] = 0;
        M->mark[i] = -1;
    }
    M->nstack = 0;
    M->nflips = 0;
    M->nbest = 0;
    M->stamp = 1;
    return 0;
}

int m_lin_ker(mlk *M, int iterations)
{
    int rc = 0;
    if (init_graph(M)) {
        fprintf(stderr, "init_graph failed\n");
        return 1;
    }
    if (init(M)) {
        fprintf(stderr, "init failed\n");
        rc = 1;
        goto CLEANUP;
    }
    nn_match(M);
    save_match(M);
    M->W = weight(M);
    M->pass_best = M->W;
    M->run_best = M->W;
    if (opt_makegraph(M)) {
        fprintf(stderr, "opt_makegraph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int i = 0; i < M->n; i++) push_node(M, i);
    for (int iteration = 0;; iteration++) {
        printf(".");
        fflush(stdout);
        improve_pass(M, iteration);
        if (restore_match(M)) {
            fprintf(stderr, "restore_match failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (iteration >= iterations) break;
        for (int k = 0; k < M->n / 5 + 1; k++) random_kick(M);
        push_all(M);
        M->W = weight(M);
        M->pass_best = M->W;
    }

CLEANUP:
    free_work(M);
    return rc;
}

void release_graph(mlk *M)
{
    if (M->edgespace != nullptr) KSutil_free_bytes(M->edgespace);
    if (M->edge_head != nullptr) KSutil_free_bytes(M->edge_head);
}

}  // namespace

int mlinkern(int ncount, datagroup *dat, int wantlist, int *ecount, int **elist, KSkdtree *kt, int iterations,
             random_state *rstate)
{
    int rc = 0;
    int norm = 0;
    mlk M{};

    if (wantlist) {
        *ecount = 0;
        *elist = nullptr;
    }
    KSutil_dat_norm_code(dat, &norm);
    if ((norm & KS_NORM_BITS) != KS_KD_NORM) {
        printf("Cannot run matching Lin-Kernighan with this norm\n");
        fflush(stdout);
        return 0;
    }
    // A perfect matching needs an even count, and every candidate list ten other points.
    if (ncount % 2 != 0 || ncount <= ML_K) {
        printf("Cannot run matching Lin-Kernighan on %d nodes\n", ncount);
        fflush(stdout);
        return 0;
    }
    if (kt == nullptr) {
        fprintf(stderr, "mlinkern needs a KSkdtree\n");
        return 1;
    }

    M.n = ncount;
    M.dat = dat;
    M.kt = kt;
    M.rstate = rstate;
    if (m_lin_ker(&M, iterations)) {
        fprintf(stderr, "m_lin_ker failed\n");
        rc = 1;
        goto CLEANUP;
    }
    if (wantlist && M.nedges > 0) {
        *elist = static_cast<int *>(KSutil_alloc_bytes(2 * static_cast<size_t>(M.nedges) * sizeof(int)));
        if (*elist == nullptr) {
            fprintf(stderr, "out of memory in mlinkern\n");
            rc = 1;
            goto CLEANUP;
        }
        int k = 0;
        for (int i = 0; i < ncount; i++) {
            for (ml_edge *e = M.edge_head[i]; e != nullptr; e = e->next) {
                (*elist)[2 * k] = i;
                (*elist)[2 * k + 1] = e->other;
                k++;
            }
        }
        *ecount = M.nedges;
    }

CLEANUP:
    release_graph(&M);
    KSkdtree_restore_all(kt, ncount);
    return rc;
}
