// Greedy row sparsification with an add heap and a subtract heap over the row's nodes.

#include "solver/base/cutpool/qsparsify.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/lp/lpgraph.h"
#include "solver/base/util/allocator.h"

namespace {

// A multiplier stored as a mod round-trips only within this range.
constexpr int kMaxMult = 127;

// Allocates at least one int, so n <= 0 still gives a non-null array; all n entries start at 0.
int *alloc_zeroed(int n)
{
    int *a = static_cast<int *>(KSutil_alloc_bytes(static_cast<size_t>(n > 0 ? n : 1) * sizeof(int)));
    if (a != nullptr)
        for (int i = 0; i < n; i++) a[i] = 0;
    return a;
}

// Nonzeros saved by adding v's degree row once. The nm1 edges at -1 become 0, while the deg - nz
// zero edges become nonzero, so the net is nm1 + nz - deg. For example, deg 5, nz 4 and nm1 3 give
// 2.
int add_benefit(const qsparse_work *w, const lpgraph *g, int v)
{
    return w->nm1[v] + w->nz[v] - g->nodes[v].deg;
}

// Mirror of add_benefit: subtracting turns the np1 edges at +1 into 0.
int sub_benefit(const qsparse_work *w, const lpgraph *g, int v)
{
    return w->np1[v] + w->nz[v] - g->nodes[v].deg;
}

// Puts v into, keeps it in, or takes it out of each heap by its current benefit.
int update_queues(qsparse_work *w, const lpgraph *g, int v)
{
    // Nodes at or above KStsp_MOD_NODE_LIMIT cannot be stored in a mod, so they are never queued.
    bool modable = v < KStsp_MOD_NODE_LIMIT;
    int b = add_benefit(w, g, v);
    if (b >= 1 && modable && w->mult[v] < kMaxMult) {
        if (w->in_add[v]) {
            // Keys are negated benefits, so the heap minimum is the node with the largest saving.
            KSutil_dheap_set_key(&w->add_heap, v, -b);
        } else {
            // The key is set before insert so the heap places v by it.
            w->add_heap.key[v] = -b;
            if (KSutil_dheap_insert(&w->add_heap, v)) {
                fprintf(stderr, "queue_add failed\n");
                return 1;
            }
            w->in_add[v] = 1;
        }
    } else if (w->in_add[v]) {
        KSutil_dheap_remove(&w->add_heap, v);
        w->in_add[v] = 0;
    }
    b = sub_benefit(w, g, v);
    if (b >= 1 && modable && w->mult[v] > -kMaxMult) {
        if (w->in_sub[v]) {
            KSutil_dheap_set_key(&w->sub_heap, v, -b);
        } else {
            w->sub_heap.key[v] = -b;
            if (KSutil_dheap_insert(&w->sub_heap, v)) {
                fprintf(stderr, "queue_add failed\n");
                return 1;
            }
            w->in_sub[v] = 1;
        }
    } else if (w->in_sub[v]) {
        KSutil_dheap_remove(&w->sub_heap, v);
        w->in_sub[v] = 0;
    }
    return 0;
}

// Adds (dir +1) or subtracts (dir -1) the degree row of v, keeping the counts of both ends of
// every changed edge and their heap places current.
int shift_node(qsparse_work *w, lpgraph *g, int *head, int v, int dir)
{
    // For each edge, c is the old coefficient seen in the shift's direction, so one set of cases
    // serves both directions. With dir +1: 0 becomes 1 (new nonzero), 1 becomes 2 (leaves +1), -1
    // becomes 0 (leaves -1 and nonzero), and -2 becomes -1 (joins -1). Other values change no
    // count.
    const lpgraph_node *n = &g->nodes[v];
    for (int k = n->deg - 1; k >= 0; k--) {
        int e = n->adj[k].edge;
        int u = n->adj[k].to;
        lpgraph_edge *edge = &g->edges[e];
        int c = edge->coef * dir;  // the subtract case mirrors the add case
        bool changed = true;
        if (c == 0) {
            // coefnext == -2 marks an edge not yet on the row's list, so the edge is pushed onto
            // the front of *head once.
            if (edge->coefnext == -2) {
                edge->coefnext = *head;
                *head = e;
            }
            w->nz[v]++;
            w->nz[u]++;
            int *same = dir > 0 ? w->np1 : w->nm1;
            same[v]++;
            same[u]++;
        } else if (c == 1) {
            int *same = dir > 0 ? w->np1 : w->nm1;
            same[v]--;
            same[u]--;
        } else if (c == -1) {
            int *opp = dir > 0 ? w->nm1 : w->np1;
            opp[v]--;
            opp[u]--;
            w->nz[v]--;
            w->nz[u]--;
        } else if (c == -2) {
            int *opp = dir > 0 ? w->nm1 : w->np1;
            opp[v]++;
            opp[u]++;
        } else {
            changed = false;
        }
        // The coefficient changes only after its old value has been classified.
        edge->coef += dir;
        // Each edge has its own other end u, so u is requeued per changed edge. v itself is
        // requeued once after the loop.
        if (changed && update_queues(w, g, u)) {
            fprintf(stderr, "update_queues failed\n");
            return 1;
        }
    }
    if (update_queues(w, g, v)) {
        fprintf(stderr, "update_queues failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

// If the first heap fails, the second is not created. Any failure releases the partial record.
int qsparse_work_create(qsparse_work **work, int ncount)
{
    *work = nullptr;
    qsparse_work *w = static_cast<qsparse_work *>(KSutil_alloc_bytes(sizeof(qsparse_work)));
    if (w == nullptr) return 1;
    w->ncount = ncount;
    w->add_heap = dheap{};
    w->sub_heap = dheap{};
    w->nm1 = alloc_zeroed(ncount);
    w->nz = alloc_zeroed(ncount);
    w->np1 = alloc_zeroed(ncount);
    w->in_add = alloc_zeroed(ncount);
    w->in_sub = alloc_zeroed(ncount);
    w->mult = alloc_zeroed(ncount);
    int heaps = KSutil_dheap_create(&w->add_heap, ncount);
    if (heaps == 0) heaps = KSutil_dheap_create(&w->sub_heap, ncount);
    if (heaps || w->nm1 == nullptr || w->nz == nullptr || w->np1 == nullptr || w->in_add == nullptr ||
        w->in_sub == nullptr || w->mult == nullptr) {
        qsparse_work_release(&w);
        return 1;
    }
    *work = w;
    return 0;
}

void qsparse_work_release(qsparse_work **work)
{
    qsparse_work *w = *work;
    if (w == nullptr) return;
    KSutil_dheap_destroy(&w->add_heap);
    KSutil_dheap_destroy(&w->sub_heap);
    KSutil_free_if(w->nm1);
    KSutil_free_if(w->nz);
    KSutil_free_if(w->np1);
    KSutil_free_if(w->in_add);
    KSutil_free_if(w->in_sub);
    KSutil_free_if(w->mult);
    KSutil_free_bytes(w);
    *work = nullptr;
}

int KStsp_qsparsify(qsparse_work **work, lpgraph *g, int *head, int *modcount, lpcut_mod **mods, int *saved)
{
    int rc = 0;
    int saving = 0;
    int count = 0;
    lpcut_mod *out = nullptr;
    qsparse_work *w = nullptr;

    *modcount = 0;
    *mods = nullptr;
    *saved = 0;
    // An empty row returns nothing and creates no work record.
    if (*head == -1) return 0;

    if (*work == nullptr && qsparse_work_create(work, g->ncount)) {
        fprintf(stderr, "qsparse_work_create failed\n");
        return 1;
    }
    w = *work;

    // Counts come only from edges already on the row with a nonzero coefficient. They start from
    // the all-zero state that the previous call restored.
    for (int e = *head; e != -1; e = g->edges[e].coefnext) {
        int c = g->edges[e].coef;
        if (c == 0) continue;
        for (int k = 0; k < 2; k++) {
            int v = g->edges[e].ends[k];
            w->nz[v]++;
            if (c == 1) w->np1[v]++;
            if (c == -1) w->nm1[v]++;
        }
    }
    {
        // A fresh marker makes each end node get queued once.
        int marker = ++g->nodemarker;
        for (int e = *head; e != -1; e = g->edges[e].coefnext) {
            if (g->edges[e].coef == 0) continue;
            for (int k = 0; k < 2; k++) {
                int v = g->edges[e].ends[k];
                if (g->nodes[v].mark == marker) continue;
                if (update_queues(w, g, v)) {
                    fprintf(stderr, "update_queues failed\n");
                    rc = 1;
                    goto FAILED;
                }
                g->nodes[v].mark = marker;
            }
        }
    }

    // Greedy step: take the better top of the two heaps, with ties going to subtract. The heaps
    // hold only nodes with benefit >= 1, so the loop stops when no single step saves a nonzero.
    for (;;) {
        int l = KSutil_dheap_peek_min(&w->add_heap);
        int m = KSutil_dheap_peek_min(&w->sub_heap);
        if (l == -1 && m == -1) break;
        if (l != -1 && (m == -1 || add_benefit(w, g, l) > sub_benefit(w, g, m))) {
            // The node leaves the heap before its shift, and update_queues inside shift_node puts
            // it back if it still saves. mult changes first so the ±127 cap is checked against the
            // new multiplier.
            KSutil_dheap_remove(&w->add_heap, l);
            w->in_add[l] = 0;
            saving += add_benefit(w, g, l);
            w->mult[l]++;
            if (shift_node(w, g, head, l, 1)) {
                fprintf(stderr, "add_node failed\n");
                rc = 1;
                goto FAILED;
            }
        } else {
            KSutil_dheap_remove(&w->sub_heap, m);
            w->in_sub[m] = 0;
            saving += sub_benefit(w, g, m);
            w->mult[m]--;
            if (shift_node(w, g, head, m, -1)) {
                fprintf(stderr, "sub_node failed\n");
                rc = 1;
                goto FAILED;
            }
        }
    }

    {
        // Counts distinct row nodes with a nonzero multiplier, using another fresh marker.
        int marker = ++g->nodemarker;
        for (int e = *head; e != -1; e = g->edges[e].coefnext)
            for (int k = 0; k < 2; k++) {
                int v = g->edges[e].ends[k];
                if (g->nodes[v].mark != marker && w->mult[v] != 0) count++;
                g->nodes[v].mark = marker;
            }
    }
    if (count > 0) {
        out = static_cast<lpcut_mod *>(KSutil_alloc_bytes(static_cast<size_t>(count) * sizeof(lpcut_mod)));
        if (out == nullptr) {
            fprintf(stderr, "out of memory in KStsp_qsparsify\n");
            rc = 1;
            goto FAILED;
        }
        int j = 0;
        // Each mult is zeroed as soon as its mod is written, so a node on several edges gives one
        // mod and j ends at count.
        for (int e = *head; e != -1; e = g->edges[e].coefnext)
            for (int k = 0; k < 2; k++) {
                int v = g->edges[e].ends[k];
                if (w->mult[v] != 0) {
                    out[j++] = KStsp_make_mod(v, w->mult[v]);
                    w->mult[v] = 0;
                }
            }
    }
    // Restores the all-zero counts for the next row. The heaps are empty after the loop, so in_add
    // and in_sub are already zero.
    for (int e = *head; e != -1; e = g->edges[e].coefnext)
        for (int k = 0; k < 2; k++) {
            int v = g->edges[e].ends[k];
            w->nm1[v] = 0;
            w->nz[v] = 0;
            w->np1[v] = 0;
        }
    *modcount = count;
    *mods = out;
    *saved = saving;
    return 0;

FAILED:
    // The per-node entries are no longer known to be zero: start afresh next time.
    qsparse_work_release(work);
    return rc;
}
