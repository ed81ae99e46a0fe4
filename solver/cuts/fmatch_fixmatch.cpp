// Price repair of a fractional 2-matching against the complete graph: node pairs of negative
// reduced cost become edges, made tight by lowering one dual, and the matching is re-augmented.
// The search for such pairs follows the norm class: a weighted kd-tree, two lists sorted by a
// lower bound on the length, or a scan of all pairs.

#include <cmath>
#include <cstdio>

#include "solver/base/util/allocator.h"
#include "solver/cuts/fmatch.h"

namespace fmatch {

fmatch_edge *find_edge(fmatch_node *p, fmatch_node *q)
{
    for (edgeptr *c = p->adj; c != nullptr; c = c->next)
        if (c->other == q) return c->this_edge;
    return nullptr;
}

int addbadedge(fmatch_graph *G, fmatch_node *p, fmatch_node *q, int len2)
{
    const long long b = static_cast<long long>(p->y) + q->y - len2;
    fmatch_node *remembered[2] = {nullptr, nullptr};  // the one before last, the last

    for (edgeptr *c = p->adj; c != nullptr; c = c->next) {
        fmatch_edge *e = c->this_edge;
        if (e->x2 == 1) {
            break_circuit(p, e, 0);
            p->degree--;
        } else if (e->x2 == 2) {
            const long long nz = e->z - b;
            if (nz < 0) {
                e->z = 0;
                e->x2 = 0;
                p->degree--;
                c->other->degree--;
                remembered[0] = remembered[1];
                remembered[1] = c->other;
            } else {
                e->z = static_cast<int>(nz);
            }
        }
    }
    const long long ny = p->y - b;
    if (!dual_in_range(ny)) {
        fprintf(stderr, "Dual of node %d out of range in addbadedge\n", p->name);
        return 1;
    }
    p->y = static_cast<int>(ny);
    if (fmatch_add_edge(G, p, q, len2) == nullptr) return 1;

    while (p->degree != 2)
        if (augment(G, p)) return 1;
    for (int k = 1; k >= 0; k--) {
        fmatch_node *m = remembered[k];
        if (m == nullptr) continue;
        while (m->degree != 2)
            if (augment(G, m)) return 1;
    }
    return 0;
}

int checkoutedge(fmatch_graph *G, fmatch_node *p, fmatch_node *q, datagroup *dat, int *added)
{
    *added = 0;
    const int len = KSutil_dat_edgelen(p->name, q->name, dat);
    const long long wbar = 2LL * len - p->y - q->y;
    if (wbar >= 0) return 0;
    fmatch_edge *e = find_edge(p, q);
    if (e != nullptr) {
        if (e->z != -wbar) {
            printf("Hmmm.  edge (%d-%d) has z %d, wbar %d\n", e->end0->name, e->end1->name, e->z,
                   static_cast<int>(wbar));
            fflush(stdout);
        }
        return 0;
    }
    // Doubled and combined with duals, a longer edge would leave the int range.
    if (len < 0 || len > KS_FMATCH_MAXLEN) {
        fprintf(stderr, "Edge %d-%d has length %d, outside 0 to %d\n", p->name, q->name, len, KS_FMATCH_MAXLEN);
        return 1;
    }
    if (addbadedge(G, p, q, 2 * len)) {
        fprintf(stderr, "addbadedge failed\n");
        return 1;
    }
    *added = 1;
    return 0;
}

int junk_fixmatch(fmatch_graph *G, datagroup *dat, int *added)
{
    int total = 0;
    *added = 0;
    for (;;) {
        int pass = 0;
        for (fmatch_node *p = G->node_list; p != nullptr; p = p->next) {
            for (fmatch_node *q = p->next; q != nullptr; q = q->next) {
                int a = 0;
                if (checkoutedge(G, p, q, dat, &a)) {
                    fprintf(stderr, "checkoutedge failed\n");
                    return 1;
                }
                pass += a;
            }
        }
        total += pass;
        printf("Pass completed: %d edges added, total %d edges added\n", pass, total);
        fflush(stdout);
        if (pass == 0) break;
    }
    *added = total;
    return 0;
}

namespace {

// A doubly linked list with a head and a tail sentinel; keys ascending (A) or descending (B).
struct sorted_list {
    fmatch_node head;
    fmatch_node tail;
    bool ascending;
};

void list_init(sorted_list *L, bool ascending)
{
    L->ascending = ascending;
    L->head.sort_key = ascending ? -KS_FMATCH_INF : KS_FMATCH_INF;
    L->tail.sort_key = ascending ? KS_FMATCH_INF : -KS_FMATCH_INF;
    L->head.sort_next = &L->tail;
    L->head.sort_prev = nullptr;
    L->tail.sort_next = nullptr;
    L->tail.sort_prev = &L->head.sort_next;
}

// Inserts v before the first member whose key is not smaller (A) or not larger (B).
void list_insert(sorted_list *L, fmatch_node *v, int key)
{
    v->sort_key = key;
    fmatch_node *m = L->head.sort_next;
    if (L->ascending) {
        while (m != &L->tail && m->sort_key < key) m = m->sort_next;
    } else {
        while (m != &L->tail && m->sort_key > key) m = m->sort_next;
    }
    v->sort_next = m;
    v->sort_prev = m->sort_prev;
    *m->sort_prev = v;
    m->sort_prev = &v->sort_next;
}

void list_unlink(fmatch_node *v)
{
    *v->sort_prev = v->sort_next;
    v->sort_next->sort_prev = v->sort_prev;
    v->sort_next = nullptr;
    v->sort_prev = nullptr;
}

// A key strictly between the sentinels, or false after the message.
bool key_in_range(long long key, const fmatch_node *v)
{
    if (key > -KS_FMATCH_INF && key < KS_FMATCH_INF) return true;
    fprintf(stderr, "Key of node %d out of range in x_fixmatch\n", v->name);
    return false;
}

// Checks o against the members of A whose key is below y(o) + X(o) + 3 and those of B whose key
// is above X(o) - y(o) - 3; the keys bound the length from below, so no pair of negative
// reduced cost is passed over.
int check_node(fmatch_graph *G, fmatch_node *o, long long X, sorted_list *A, sorted_list *B, datagroup *dat,
               int *edges_checked, int *edges_added)
{
    const long long up = o->y + X + 3;
    for (fmatch_node *m = A->head.sort_next; m != &A->tail && m->sort_key < up; m = m->sort_next) {
        int a = 0;
        (*edges_checked)++;
        if (checkoutedge(G, o, m, dat, &a)) {
            fprintf(stderr, "checkoutedge failed\n");
            return 1;
        }
        *edges_added += a;
    }
    const long long down = X - o->y - 3;
    for (fmatch_node *m = B->head.sort_next; m != &B->tail && m->sort_key > down; m = m->sort_next) {
        int a = 0;
        (*edges_checked)++;
        if (checkoutedge(G, o, m, dat, &a)) {
            fprintf(stderr, "checkoutedge failed\n");
            return 1;
        }
        *edges_added += a;
    }
    return 0;
}

}  // namespace

int x_fixmatch(fmatch_graph *G, datagroup *dat, int *added)
{
    int rc = 0;
    int norm = 0;
    int total = 0;
    double s = 1.0;
    long long *X = nullptr;
    sorted_list A;
    sorted_list B;
    const int n = G->nnodes;

    *added = 0;
    KSutil_dat_norm_code(dat, &norm);
    if ((norm & KS_NORM_BITS) != KS_X_NORM && (norm & KS_NORM_BITS) != KS_KD_NORM) {
        fprintf(stderr, "Cannot run x_fixmatch with norm %d\n", norm);
        return 1;
    }
    if (norm == GEO_NORM) s = 111.26743511111113;
    else if (norm == GEO_METER_NORM) s = 111267.43511111112;
    else if (norm == ATT_NORM) s = 0.31622;

    X = static_cast<long long *>(KSutil_alloc_bytes((n > 0 ? n : 1) * sizeof(long long)));
    if (X == nullptr) return 1;
    for (int i = 0; i < n; i++) {
        // GEO coordinates are degrees.minutes: the bound needs the latitude in degrees.
        const double x = norm == GEO_NORM ? KSutil_geo_degrees(dat->x[i]) : dat->x[i];
        const double sx = s * x;
        if (!(std::fabs(sx) < KS_FMATCH_INF / 4)) {
            fprintf(stderr, "Coordinate of node %d out of range in x_fixmatch\n", i);
            rc = 1;
            goto CLEANUP;
        }
        X[i] = 2 * static_cast<long long>(std::trunc(sx));
    }

    list_init(&A, true);
    list_init(&B, false);
    for (fmatch_node *v = G->node_list; v != nullptr; v = v->next) {
        const long long key = X[v->name] - v->y;
        if (!key_in_range(key, v)) {
            rc = 1;
            goto CLEANUP;
        }
        list_insert(&A, v, static_cast<int>(key));
    }

    for (;;) {
        for (int forward = 1; forward >= 0; forward--) {
            int nodes_checked = 0;
            int edges_checked = 0;
            int pass_added = 0;
            for (int k = 0; k < n; k++) {
                fmatch_node *o = G->node_array[forward ? k : n - 1 - k];
                const long long Xo = X[o->name];
                list_unlink(o);
                if (o->label != -1) {
                    nodes_checked++;
                    o->label = -1;
                    if (check_node(G, o, Xo, &A, &B, dat, &edges_checked, &pass_added)) {
                        rc = 1;
                        goto CLEANUP;
                    }
                }
                const long long key = forward ? Xo + o->y : Xo - o->y;
                if (!key_in_range(key, o)) {
                    rc = 1;
                    goto CLEANUP;
                }
                list_insert(forward ? &B : &A, o, static_cast<int>(key));
            }
            total += pass_added;
            printf("%s pass completed, %d nodes checked, %d edges checked\n", forward ? "Forward" : "Backward",
                   nodes_checked, edges_checked);
            printf("    %d edges added, total %d edges added\n", pass_added, total);
            fflush(stdout);
            if (pass_added == 0) goto DONE;
        }
    }

DONE:
    *added = total;

CLEANUP:
    KSutil_free_bytes(X);
    return rc;
}

int fixmatch(fmatch_graph *G, datagroup *dat, int *added, random_state *rstate)
{
    int norm = 0;
    KSutil_dat_norm_code(dat, &norm);
    if ((norm & KS_NORM_BITS) == KS_KD_NORM) return kd_fixmatch(G, dat, added, rstate);
    if ((norm & KS_NORM_BITS) == KS_X_NORM) return x_fixmatch(G, dat, added);
    return junk_fixmatch(G, dat, added);
}

}  // namespace fmatch
