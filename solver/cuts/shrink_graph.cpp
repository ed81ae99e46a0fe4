/*
 * Builds and edits the shrink graph. Node records sit in an array indexed by input number,
 * edge-end records in per-node blocks, and the active list joins the representatives. The hit
 * array is a scratch map that merges need to be all null on entry and leave all null again.
 * Building fills the records and node weights from the LP support, and defluffing rounds near-1
 * records and drops fractional ones. Path contraction and single merges identify nodes: they move
 * member chains, repoint the neighbours' records and join adjacency lists.
 */
#include "solver/cuts/shrink.h"

#include <cstddef>
#include <cstdio>

#include "solver/base/util/allocator.h"

namespace {

// An edge belongs to the support only with x above this; a NaN x fails the test as well.
const double kSupportEps = 1e-10;
// The prweight value that marks a node as untouched by an identification pass; the check expects
// it on every active node.
const double kPrEmpty = -1e30;

// Takes e out of its owner's list, moving the head when e is first, and clears e's own links.
void unlink_record(shrink_node *owner, shrink_edge *e)
{
    if (e->prev != nullptr) e->prev->next = e->next;
    else owner->adj = e->next;
    if (e->next != nullptr) e->next->prev = e->prev;
    e->next = nullptr;
    e->prev = nullptr;
}

// Joins b's records to a's (the records reaching b already point at a), drops the records
// between a and b and combines parallel records through hit, in time linear in the joined list.
void shrink_merge_adj(shrink_graph *G, shrink_node *a, shrink_node *b)
{
    shrink_edge *e, *next;

    // An empty list in a simply takes b's list; otherwise b's list is hung after a's tail, at a
    // cost linear in a's list.
    if (a->adj == nullptr) {
        a->adj = b->adj;
    } else if (b->adj != nullptr) {
        shrink_edge *tail = a->adj;
        while (tail->next != nullptr) tail = tail->next;
        tail->next = b->adj;
        b->adj->prev = tail;
    }
    // b's records now live in a's list; a stale head in b would let later code walk a's list.
    b->adj = nullptr;

    // Records between a and b now end at a and are dropped from both sides. Example: a has records
    // to b 0.5 and c 0.7 (weight 1.2); b has records to a 0.5 and c 0.5 (weight 1.0). The merge
    // sets the weight to 2.2, removes the two a-b records (2.2 - 1.0 = 1.2) and joins the c
    // records into 1.2 at both ends, so the weight matches x(delta({a,b})).
    for (e = a->adj; e != nullptr; e = next) {
        next = e->next;
        if (e->end == a) {
            unlink_record(a, e);
            a->weight -= e->weight;
            continue;
        }
        // hit is indexed by the neighbour's input number and holds the first record of a's list to
        // it; later records to the same neighbour fold into that one.
        shrink_edge *kept = G->hit[e->end->num];
        if (kept == nullptr) {
            G->hit[e->end->num] = e;
        } else {
            // The same x is added to both records of the kept edge, so they stay equal; the
            // neighbour's own weight does not change.
            kept->weight += e->weight;
            kept->other->weight += e->weight;
            unlink_record(a, e);
            unlink_record(e->end, e->other);
        }
    }
    // Only the entries that were set are cleared, by walking the surviving records, so the cost
    // stays linear in a's list instead of ncount.
    for (e = a->adj; e != nullptr; e = e->next) G->hit[e->end->num] = nullptr;
}

void repoint_records(shrink_node *from, shrink_node *to)
{
    // Only the far-side records change end; from's own records stay in from's list until they are
    // joined.
    for (shrink_edge *e = from->adj; e != nullptr; e = e->next) e->other->end = to;
}

}  // namespace

void KScut_SRK_graph_zero(shrink_graph *G)
{
    // Without this, a release after a failed or skipped build would free garbage pointers.
    G->nodes = nullptr;
    G->edges = nullptr;
    G->active_head = nullptr;
    G->hit = nullptr;
    G->ncount = 0;
    G->ecount = 0;
    G->marker = 0;
}

void KScut_SRK_graph_release(shrink_graph *G)
{
    // Counts and marker are kept; the pointers are reset, so a second release does nothing.
    if (G == nullptr) return;
    if (G->nodes != nullptr) KSutil_free_bytes(G->nodes);
    if (G->edges != nullptr) KSutil_free_bytes(G->edges);
    if (G->hit != nullptr) KSutil_free_bytes(G->hit);
    G->nodes = nullptr;
    G->edges = nullptr;
    G->hit = nullptr;
    G->active_head = nullptr;
}

int KScut_SRK_buildgraph(shrink_graph *G, int ncount, int ecount, const int *elist, const double *x)
{
    int rc = 0;
    int kept = 0;
    shrink_node *nodes = nullptr;
    shrink_edge **hit = nullptr;
    shrink_edge *edges = nullptr;

    KScut_SRK_graph_zero(G);
    // Negative counts are rejected before any array is sized from them.
    if (ncount < 0 || ecount < 0) {
        fprintf(stderr, "Bad counts in KScut_SRK_buildgraph: %d nodes, %d edges\n", ncount, ecount);
        return 1;
    }
    // An edge list from outside is checked before it indexes anything.
    for (int e = 0; e < ecount; e++) {
        int u = elist[2 * e], v = elist[2 * e + 1];
        if (u < 0 || u >= ncount || v < 0 || v >= ncount) {
            fprintf(stderr, "Edge list in wrong format: Edge %d = [%d, %d]\n", e, u, v);
            return 1;
        }
    }
    G->ncount = ncount;
    G->ecount = ecount;
    // With no nodes, nothing is allocated and the active list is empty.
    if (ncount == 0) return 0;

    nodes = static_cast<shrink_node *>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(shrink_node)));
    hit = static_cast<shrink_edge **>(KSutil_alloc_bytes(static_cast<size_t>(ncount) * sizeof(shrink_edge *)));
    if (nodes == nullptr || hit == nullptr) goto OOM;

    for (int i = 0; i < ncount; i++) {
        shrink_node *n = &nodes[i];
        n->adj = nullptr;
        n->next = (i + 1 < ncount) ? &nodes[i + 1] : nullptr;
        n->prev = (i > 0) ? &nodes[i - 1] : nullptr;
        n->members = nullptr;
        n->parent = n;
        n->qnext = nullptr;
        n->prweight = kPrEmpty;
        n->weight = 0.0;
        n->num = i;
        n->newnum = 0;  // degree count while the blocks are laid out
        n->onecnt = 0;
        n->onqueue = 0; // fill position while the blocks are laid out
        n->mark = 0;
        // hit starts all null, as the merge code requires.
        hit[i] = nullptr;
    }

    // A self-loop lies in no cut delta(S), so it is not part of the support.
    for (int e = 0; e < ecount; e++) {
        // This first pass counts each node's degree in the support; self-loops and edges at or
        // below the threshold are skipped.
        if (!(x[e] > kSupportEps) || elist[2 * e] == elist[2 * e + 1]) continue;
        nodes[elist[2 * e]].newnum++;
        nodes[elist[2 * e + 1]].newnum++;
        kept++;
    }

    // The blocks are laid out like a counting sort, so node i's records sit next to each other
    // from its start offset: degrees 2, 0, 1 give starts 0, 2, 2.
    if (kept > 0) {
        edges = static_cast<shrink_edge *>(
            KSutil_alloc_bytes(static_cast<size_t>(kept) * 2 * sizeof(shrink_edge)));
        if (edges == nullptr) goto OOM;
        int start = 0;
        for (int i = 0; i < ncount; i++) {
            if (nodes[i].newnum > 0) nodes[i].adj = &edges[start];
            nodes[i].onqueue = start;
            start += nodes[i].newnum;
        }
        for (int e = 0; e < ecount; e++) {
            int u = elist[2 * e], v = elist[2 * e + 1];
            if (!(x[e] > kSupportEps) || u == v) continue;
            // Each kept edge gets one record in each end's block, and the two records point at
            // each other through other.
            shrink_edge *eu = &edges[nodes[u].onqueue++];
            shrink_edge *ev = &edges[nodes[v].onqueue++];
            eu->end = &nodes[v];
            ev->end = &nodes[u];
            eu->other = ev;
            ev->other = eu;
            eu->weight = x[e];
            ev->weight = x[e];
            // Only exact 1.0 counts here; values just below 1 are rounded later by
            // KScut_SRK_defluff.
            if (x[e] == 1.0) {
                nodes[u].onecnt++;
                nodes[v].onecnt++;
            }
        }
        // Each block is then linked into a doubly linked list, and its x values are summed into
        // the node's weight, x(delta({i})).
        for (int i = 0; i < ncount; i++) {
            shrink_node *n = &nodes[i];
            int deg = n->newnum;
            for (int k = 0; k < deg; k++) {
                shrink_edge *e = &n->adj[k];
                e->prev = (k > 0) ? &n->adj[k - 1] : nullptr;
                e->next = (k + 1 < deg) ? &n->adj[k + 1] : nullptr;
                n->weight += e->weight;
            }
        }
    }
    // The scratch counters go back to their normal meanings before the graph is handed out.
    for (int i = 0; i < ncount; i++) {
        nodes[i].newnum = 0;
        nodes[i].onqueue = 0;
    }

    G->nodes = nodes;
    G->hit = hit;
    G->edges = edges;
    // At the start every node is active, in number order.
    G->active_head = &nodes[0];
    return rc;

// Every partial allocation is freed and the graph is left empty.
OOM:
    fprintf(stderr, "out of memory in KScut_SRK_buildgraph\n");
    if (nodes != nullptr) KSutil_free_bytes(nodes);
    if (hit != nullptr) KSutil_free_bytes(hit);
    if (edges != nullptr) KSutil_free_bytes(edges);
    KScut_SRK_graph_zero(G);
    return 1;
}

void KScut_SRK_next_marker(shrink_graph *G)
{
    // A node counts as marked only while its mark equals marker, so raising marker unmarks every
    // node without visiting any.
    G->marker++;
}

int KScut_SRK_defluff(shrink_graph *G)
{
    int dropped = 0;
    shrink_node *n;

    for (n = G->active_head; n != nullptr; n = n->next) {
        n->onecnt = 0;
        for (shrink_edge *e = n->adj; e != nullptr; e = e->next) {
            // onecnt is recounted from scratch over the rounded records.
            if (e->weight >= 0.9999999999) {
                e->weight = 1.0;
                n->onecnt++;
            }
        }
    }

    for (n = G->active_head; n != nullptr; n = n->next) {
        shrink_edge *head = nullptr;
        shrink_edge *e = n->adj;
        while (e != nullptr) {
            shrink_edge *next = e->next;
            // Records are kept at 1, or when fractional above the threshold with neither end at
            // two or more edges at 1. The test reads the same from both ends, so both records of
            // an edge are kept or dropped together, which the parity check below relies on. Kept
            // records are pushed to the front, so each list's order is reversed.
            if (e->weight == 1.0 || (n->onecnt < 2 && e->end->onecnt < 2 && e->weight > kSupportEps)) {
                e->prev = nullptr;
                e->next = head;
                if (head != nullptr) head->prev = e;
                head = e;
            } else {
                dropped++;
            }
            e = next;
        }
        n->adj = head;
    }

    // A dropped edge always costs two records; an odd count means the two records of some edge
    // disagreed.
    if (dropped % 2 != 0) {
        fprintf(stderr, "Whoa, deleted %d (odd) endpoints in KScut_SRK_defluff\n", dropped);
        return -1;
    }
    return 0;
}

void KScut_SRK_merge_one_paths(shrink_graph *G, int *out_ncount, int onecnt_known)
{
    shrink_node *n;

    // Weights are tested for exactly 1.0, so this recount does not round.
    if (!onecnt_known) {
        for (n = G->active_head; n != nullptr; n = n->next) {
            n->onecnt = 0;
            for (shrink_edge *e = n->adj; e != nullptr; e = e->next)
                if (e->weight == 1.0) n->onecnt++;
        }
    }

    // newnum counts, per path head q, the members this call gives it; it is cleared below.
    for (n = G->active_head; n != nullptr; n = n->next) n->newnum = 0;

    for (shrink_node *p = G->active_head; p != nullptr; p = p->next) {
        // A walk starts only at a path end p with exactly one edge at 1, taken from the end met
        // first in list order; the other end is absorbed by then and is skipped.
        if (p->parent != p || p->onecnt != 1) continue;
        shrink_edge *e = p->adj;
        while (e != nullptr && e->weight != 1.0) e = e->next;
        if (e == nullptr) continue;
        shrink_node *q = e->end;
        // A neighbour with one edge at 1 means the path is a single edge, which is left as it is.
        if (q->onecnt == 1 || q->parent != q) continue;

        shrink_node *prev = p;
        shrink_node *cur = q;
        shrink_node *far = nullptr;
        // Example: for the path p-q-r-s, where p and s have one edge at 1 and q and r have two, r
        // and then s join q's chain, and the walk stops at s. What remains is p with one edge at 1
        // to the super-node {q, r, s}.
        while (cur == q || cur->onecnt != 1) {
            shrink_edge *f = cur->adj;
            while (f != nullptr && (f->weight != 1.0 || f->end == prev)) f = f->next;
            if (f == nullptr) break;
            shrink_node *nxt = f->end;
            // Only a node with three or more edges at 1 (no LP point has one) can lead the walk
            // back onto itself; ending there keeps the walk finite and every chain whole.
            if (nxt == p || nxt == q || nxt->parent != nxt) break;
            // New members are pushed at the front of q's chain, so q's first newnum members are
            // exactly the nodes this call added.
            nxt->parent = q;
            nxt->members = q->members;
            q->members = nxt;
            q->newnum++;
            far = nxt;
            prev = cur;
            cur = nxt;
        }
        if (far != nullptr) {
            far->onecnt = 3;
            q->mark = G->marker;
        }
    }

    // The active list is rebuilt in the same order, keeping only nodes that are still their own
    // parent.
    shrink_node *last = nullptr;
    shrink_node *old_head = G->active_head;
    G->active_head = nullptr;
    for (n = old_head; n != nullptr;) {
        // The old list is still intact here: the walks above set parents only.
        shrink_node *next = n->next;
        if (n->parent == n) {
            n->prev = last;
            n->next = nullptr;
            if (last != nullptr) last->next = n;
            else G->active_head = n;
            last = n;
        } else {
            n->next = nullptr;
            n->prev = nullptr;
        }
        n = next;
    }

    int count = 0;
    for (n = G->active_head; n != nullptr; n = n->next) {
        count++;
        if (n->newnum == 0) continue;
        shrink_node *m = n->members;
        // All new members are repointed before any list is joined, so records between members, or
        // between a member and n, already end at n and drop out as self-records.
        for (int k = 0; k < n->newnum; k++, m = m->members) repoint_records(m, n);
        // Every new member's records join n, the far end's first; on a defluffed graph the
        // inner members hold only records along the path, which all drop out.
        m = n->members;
        for (int k = 0; k < n->newnum; k++, m = m->members) shrink_merge_adj(G, n, m);
        n->newnum = 0;
    }
    *out_ncount = count;
}

void shrink_merge_nodes(shrink_graph *G, shrink_node *p, shrink_node *q)
{
    // q must be active and different from p. The two weights are summed here, and shrink_merge_adj
    // then subtracts x(pq) twice.
    q->parent = p;
    p->weight += q->weight;
    // A lone q goes right after p. Otherwise q's chain is hung at the tail of p's, so p with chain
    // 5 and q with chain 8 gives p, 5, q, 8.
    if (q->members == nullptr) {
        q->members = p->members;
        p->members = q;
    } else {
        shrink_node *t = p;
        while (t->members != nullptr) t = t->members;
        t->members = q;
    }
    repoint_records(q, p);
    shrink_merge_adj(G, p, q);

    // q leaves the active list; its parent still leads to p.
    if (q->prev != nullptr) q->prev->next = q->next;
    else G->active_head = q->next;
    if (q->next != nullptr) q->next->prev = q->prev;
    q->next = nullptr;
    q->prev = nullptr;
}
