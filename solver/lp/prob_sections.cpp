// The sections of a problem file: LP edges, full edge set, cuts, basis, fixed edges, exact
// duals and branch history.

#include <cstdio>

#include "solver/base/cutpool/cut_file.h"
#include "solver/base/util/allocator.h"
#include "solver/lp/prob_file.h"
#include "solver/lp/tsp_lp_record.h"

namespace {

// Every section begins with this char. begin_put writes it and begin_get refuses any other value,
// so changing it makes sections written before the change unreadable.
constexpr char kSectionVersion = 1;

// Fewest bytes of one history entry: five ints and the sense.
constexpr long long kHistoryEntryBytes = 21;

// Records the section's position and writes its version char. 0 or 1.
int begin_put(prob_file *p, int *offset)
{
    // A missing record is refused before the position is taken, so the offset stays -1 and the
    // header goes on marking the section absent.
    if (p == nullptr) return 1;
    // The position is taken before the version char is written. The stored offset therefore points
    // at that char, which begin_get seeks to and reads first.
    int pos = KSutil_stell(p->f);
    // A negative position means the tell failed. The offset is left as it was.
    if (pos < 0) return 1;
    *offset = pos;
    if (KSutil_swrite_char(p->f, kSectionVersion)) return 1;
    return 0;
}

// 0 when positioned after the section's version char, 1 when the section is absent, -1.
int begin_get(prob_file *p, int offset, char letter, const char *version_message, int silent)
{
    char version = 0;
    // A missing record is an error (-1), not an absent section. Callers pass offset -1 for a null
    // p, so this check must come before the offset test.
    if (p == nullptr) return -1;
    // -1 is the header's mark for an absent section. Returning 1 rather than -1 lets callers tell
    // a section that was never written from a damaged one.
    if (offset == -1) {
        if (!silent) {
            // Absence is reported on standard output, while real errors below go to standard
            // error.
            printf("No section %c in file.\n", letter);
            fflush(stdout);
        }
        return 1;
    }
    if (KSutil_sseek(p->f, offset)) {
        fprintf(stderr, "KSutil_sseek failed in begin_get\n");
        return -1;
    }
    if (KSutil_sread_char(p->f, &version)) return -1;
    // Only the one version written by begin_put is accepted. Any other byte, including a wrong
    // offset that lands on other data, is refused here.
    if (version != kSectionVersion) {
        fprintf(stderr, version_message, static_cast<unsigned int>(static_cast<unsigned char>(version)));
        return -1;
    }
    return 0;
}

// Bytes the file still holds; a huge figure when it cannot tell (never for a problem file).
long long bytes_left(prob_file *p)
{
    // A negative answer means the size is unknown. The huge figure keeps checks such as m >
    // bytes_left(p) / 4 from refusing.
    long long left = KSutil_sinput_left(p->f);
    return left < 0 ? (1LL << 62) : left;
}

// Nodes are numbered 0 to ncount - 1.
bool node_ok(int v, int ncount)
{
    return v >= 0 && v < ncount;
}

// Reads an edge's two ends as bit fields and checks them. 0 or -1.
int read_ends(KS_SFILE *f, int b, int ncount, int *a, int *c, const char *what)
{
    // Each end takes b bits, the width the writer used for the same node count. For example, with
    // ncount 5, an edge (3, 5) or a loop (2, 2) is refused.
    if (KSutil_sread_bits(f, a, b) || KSutil_sread_bits(f, c, b)) return -1;
    if (!node_ok(*a, ncount) || !node_ok(*c, ncount) || *a == *c) {
        fprintf(stderr, "%s edge (%d, %d) is not an edge of %d nodes\n", what, *a, *c, ncount);
        return -1;
    }
    return 0;
}

// Reads a section's node count, which must be ncount (else the wrong message), then its item
// count into *m, still unchecked. 0 or -1.
int read_head(KS_SFILE *f, int ncount, const char *wrong, int *m)
{
    // The caller's b was computed from its own ncount, so the file's node count must equal it.
    // Otherwise the bit fields would be read at the wrong width.
    int n = 0;
    if (KSutil_sread_int(f, &n)) return -1;
    if (n != ncount) {
        fprintf(stderr, "%s\n", wrong);
        return -1;
    }
    if (KSutil_sread_int(f, m)) return -1;
    return 0;
}

}  // namespace

/* LP edges. */

int KStsp_prob_putedges(prob_file *p, int ncount, int ecount, const int *elist, const int *elen)
{
    // Layout: the node count and edge count as ints, then for each edge two b-bit ends and an int
    // length.
    if (p == nullptr || begin_put(p, &p->offsets.edges)) return 1;
    KS_SFILE *f = p->f;
    // The reader computes the same width from the same node count. The two sides stay in step only
    // while ncount matches.
    int b = KSutil_bits_needed(ncount);
    if (KSutil_swrite_int(f, ncount) || KSutil_swrite_int(f, ecount)) return 1;
    for (int i = 0; i < ecount; i++) {
        if (KSutil_swrite_bits(f, elist[2 * i], b) || KSutil_swrite_bits(f, elist[2 * i + 1], b) ||
            KSutil_swrite_int(f, elen[i]))
            return 1;
    }
    return 0;
}

int KStsp_prob_getedges(prob_file *p, int ncount, int *ecount, int **elist, int **elen, int silent)
{
    // p->offsets is read only for a non-null p. A null p reaches begin_get with -1 and comes back
    // as -1.
    int rc = begin_get(p, p != nullptr ? p->offsets.edges : -1, 'e', "Unknown edges version %ud\n", silent);
    int m = 0;
    int *el = nullptr;
    int *len = nullptr;
    *ecount = 0;
    *elist = nullptr;
    *elen = nullptr;
    // The outputs were cleared first, so absent and failed reads both leave an empty result.
    if (rc) return rc;
    // From here on, every jump to CLEANUP is an error.
    rc = -1;
    KS_SFILE *f = p->f;
    int b = KSutil_bits_needed(ncount);
    if (read_head(f, ncount, "Wrong ncount in edges", &m)) goto CLEANUP;
    // Every edge carries at least its four-byte length.
    if (m < 0 || m > bytes_left(p) / 4) {
        fprintf(stderr, "edge count %d does not fit the file\n", m);
        goto CLEANUP;
    }
    // 2LL keeps the doubled count from overflowing int.
    el = KSutil_alloc_array_nonzero<int>(2LL * m);
    len = KSutil_alloc_array_nonzero<int>(m);
    if (el == nullptr || len == nullptr) {
        fprintf(stderr, "out of memory in KStsp_prob_getedges\n");
        goto CLEANUP;
    }
    for (int i = 0; i < m; i++) {
        if (read_ends(f, b, ncount, &el[2 * i], &el[2 * i + 1], "LP")) goto CLEANUP;
        if (KSutil_sread_int(f, &len[i])) goto CLEANUP;
    }
    *ecount = m;
    *elist = el;
    *elen = len;
    // Ownership has passed to the caller. Nulling the locals keeps CLEANUP from freeing what was
    // just returned.
    el = len = nullptr;
    rc = 0;

CLEANUP:
    KSutil_free_if(el);
    KSutil_free_if(len);
    return rc;
}

/* Full edge set. */

int KStsp_prob_putfulladj(prob_file *p, int ncount, int fullcount, const genadj *adj)
{
    // Layout: the node count and edge count as ints, then for each node its degree in b bits
    // followed by (end in b bits, length as int) pairs.
    if (p == nullptr || begin_put(p, &p->offsets.fulladj)) return 1;
    KS_SFILE *f = p->f;
    int b = KSutil_bits_needed(ncount);
    if (KSutil_swrite_int(f, ncount) || KSutil_swrite_int(f, fullcount)) return 1;
    for (int i = 0; i < ncount; i++) {
        if (KSutil_swrite_bits(f, adj[i].deg, b)) return 1;
        for (int j = 0; j < adj[i].deg; j++) {
            if (KSutil_swrite_bits(f, adj[i].list[j].end, b) || KSutil_swrite_int(f, adj[i].list[j].len)) return 1;
        }
    }
    return 0;
}

int KStsp_prob_getfulladj(prob_file *p, int ncount, int *fullcount, genadj **adj, genadj_entry **adjspace,
                          int silent)
{
    int rc = begin_get(p, p != nullptr ? p->offsets.fulladj : -1, 'g', "Unknown fulladj version %ud\n", silent);
    int m = 0, used = 0;
    genadj *a = nullptr;
    genadj_entry *space = nullptr;
    *fullcount = 0;
    *adj = nullptr;
    *adjspace = nullptr;
    if (rc) return rc;
    rc = -1;
    KS_SFILE *f = p->f;
    int b = KSutil_bits_needed(ncount);
    if (read_head(f, ncount, "ncount incorrect in fulladj", &m)) goto CLEANUP;
    // Each entry carries at least its four-byte length, so the count is bounded before anything is
    // allocated.
    if (m < 0 || m > bytes_left(p) / 4) {
        fprintf(stderr, "full edge count %d does not fit the file\n", m);
        goto CLEANUP;
    }
    a = KSutil_alloc_array_nonzero<genadj>(ncount);
    // All lists share this one block, which is returned as *adjspace. The list pointers point into
    // it and are not separate allocations.
    space = KSutil_alloc_array_nonzero<genadj_entry>(m);
    if (a == nullptr || space == nullptr) {
        fprintf(stderr, "out of memory in KStsp_prob_getfulladj\n");
        goto CLEANUP;
    }
    for (int i = 0; i < ncount; i++) {
        int deg = 0;
        if (KSutil_sread_bits(f, &deg, b)) goto CLEANUP;
        // The lists share one block of m entries: a degree may not run past it.
        if (deg > m - used) {
            fprintf(stderr, "full edge set holds more edges than its count %d\n", m);
            goto CLEANUP;
        }
        a[i].deg = deg;
        a[i].list = space + used;
        for (int j = 0; j < deg; j++) {
            int end = 0;
            if (KSutil_sread_bits(f, &end, b)) goto CLEANUP;
            // Each edge is stored once, at its smaller end. For node 4, an end of 4, of 2 or of
            // ncount is refused.
            if (end <= i || end >= ncount) {
                fprintf(stderr, "full edge (%d, %d) is not an edge of %d nodes at its smaller end\n", i, end, ncount);
                goto CLEANUP;
            }
            space[used + j].end = end;
            if (KSutil_sread_int(f, &space[used + j].len)) goto CLEANUP;
        }
        used += deg;
    }
    // The degrees must add up to the count exactly. A smaller sum means the count does not
    // describe the lists.
    if (used != m) {
        fprintf(stderr, "full edge set holds %d edges, not its count %d\n", used, m);
        goto CLEANUP;
    }
    *fullcount = m;
    *adj = a;
    *adjspace = space;
    a = nullptr;
    space = nullptr;
    rc = 0;

CLEANUP:
    KSutil_free_if(a);
    KSutil_free_if(space);
    return rc;
}

/* Cuts. */

int KStsp_prob_putcuts(prob_file *p, int ncount, cutpool *cuts)
{
    if (p == nullptr || begin_put(p, &p->offsets.cuts)) return 1;
    // The cut list itself, with its mods, is laid out by KStsp_write_cuts. Only the version char
    // is written here.
    if (KStsp_write_cuts(p->f, ncount, cuts, 1)) {
        fprintf(stderr, "KStsp_write_cuts failed\n");
        return 1;
    }
    return 0;
}

int KStsp_prob_getcuts(prob_file *p, int *ncount, cutpool *cuts, int silent)
{
    int rc = begin_get(p, p != nullptr ? p->offsets.cuts : -1, 'c', "Unknown cuts version %ud\n", silent);
    if (rc) return rc;
    int n = 0;
    // The node count stored with the cuts is read into n. KStsp_read_cuts checks the cuts against
    // it, not against the caller's count.
    if (KStsp_read_cuts(p->f, &n, cuts, 1, 0)) {
        fprintf(stderr, "KStsp_read_cuts failed\n");
        return -1;
    }
    // A non-positive *ncount accepts whatever count the file holds.
    if (*ncount > 0 && n != *ncount) {
        // The cuts were checked against the file's node count, not the problem's.
        fprintf(stderr, "wrong ncount in cuts: %d, not %d\n", n, *ncount);
        return -1;
    }
    *ncount = n;
    return 0;
}

/* Basis. */

int KStsp_prob_putwarmstart(prob_file *p, const warmstart *w)
{
    if (p == nullptr || begin_put(p, &p->offsets.warmstart)) return 1;
    if (KSlp_swrite_warmstart(p->f, w)) {
        fprintf(stderr, "KSlp_swrite_warmstart failed\n");
        return 1;
    }
    return 0;
}

// *w is cleared before anything else, so absent and failed reads leave it null.
int KStsp_prob_getwarmstart(prob_file *p, warmstart **w, int silent)
{
    *w = nullptr;
    int rc = begin_get(p, p != nullptr ? p->offsets.warmstart : -1, 'w', "Unknown warmstart version %ud\n", silent);
    if (rc) return rc;
    if (KSlp_sread_warmstart(p->f, w)) {
        fprintf(stderr, "KSlp_sread_warmstart failed\n");
        return -1;
    }
    return 0;
}

/* Fixed edges. */

int KStsp_prob_putfixed(prob_file *p, int ncount, int ecount, const int *elist)
{
    // Unlike the LP edges, fixed edges carry no lengths: the node count, the edge count, then 2 *
    // ecount ends of b bits each.
    if (p == nullptr || begin_put(p, &p->offsets.fixed)) return 1;
    KS_SFILE *f = p->f;
    int b = KSutil_bits_needed(ncount);
    if (KSutil_swrite_int(f, ncount) || KSutil_swrite_int(f, ecount)) return 1;
    for (int i = 0; i < 2 * ecount; i++)
        if (KSutil_swrite_bits(f, elist[i], b)) return 1;
    return 0;
}

int KStsp_prob_getfixed(prob_file *p, int ncount, int *ecount, int **elist, int silent)
{
    int rc = begin_get(p, p != nullptr ? p->offsets.fixed : -1, 'f', "Unknown fixed version %ud\n", silent);
    int m = 0;
    int *el = nullptr;
    *ecount = 0;
    *elist = nullptr;
    if (rc) return rc;
    rc = -1;
    KS_SFILE *f = p->f;
    int b = KSutil_bits_needed(ncount);
    if (read_head(f, ncount, "wrong ncount in fixed edges", &m)) goto CLEANUP;
    // The bound is counted in bits because each end takes only b bits. For example, with b 10 and
    // 100 bytes left, 2 * m * 10 <= 800 allows at most 40 edges.
    if (m < 0 || 2LL * m * b > 8 * bytes_left(p)) {
        fprintf(stderr, "fixed edge count %d does not fit the file\n", m);
        goto CLEANUP;
    }
    // A count of 0 is a success with *elist left null.
    if (m > 0) {
        el = KSutil_alloc_array_nonzero<int>(2LL * m);
        if (el == nullptr) {
            fprintf(stderr, "out of memory in KStsp_prob_getfixed\n");
            goto CLEANUP;
        }
        for (int i = 0; i < m; i++)
            if (read_ends(f, b, ncount, &el[2 * i], &el[2 * i + 1], "fixed")) goto CLEANUP;
    }
    *ecount = m;
    *elist = el;
    el = nullptr;
    rc = 0;

CLEANUP:
    KSutil_free_if(el);
    return rc;
}

/* Exact duals. */

int KStsp_prob_putexact_dual(prob_file *p, const exact_dual *d, int ncount)
{
    // d must be non-null. Layout: the node count and cut count, then ncount node values followed
    // by cutcount cut values.
    if (p == nullptr || begin_put(p, &p->offsets.exactdual)) return 1;
    KS_SFILE *f = p->f;
    if (KSutil_swrite_int(f, ncount) || KSutil_swrite_int(f, d->cutcount)) return 1;
    for (int i = 0; i < ncount; i++)
        if (KSbigguy_write(f, d->node_pi[i])) return 1;
    for (int i = 0; i < d->cutcount; i++)
        if (KSbigguy_write(f, d->cut_pi[i])) return 1;
    return 0;
}

int KStsp_prob_getexactdual(prob_file *p, int ncount, exact_dual **d, int silent)
{
    int rc = begin_get(p, p != nullptr ? p->offsets.exactdual : -1, 'd', "Unknown exact dual version %ud\n", silent);
    int cutcount = 0;
    exact_dual *e = nullptr;
    *d = nullptr;
    if (rc) return rc;
    rc = -1;
    KS_SFILE *f = p->f;
    // The item count in this section is the cut count.
    if (read_head(f, ncount, "wrong ncount in exact dual", &cutcount)) goto CLEANUP;
    // Eight bytes per value.
    if (cutcount < 0 || static_cast<long long>(ncount) + cutcount > bytes_left(p) / 8) {
        fprintf(stderr, "exact dual count %d does not fit the file\n", cutcount);
        goto CLEANUP;
    }
    // Both array pointers are nulled before either array is allocated, so the record is in a known
    // state whenever it reaches CLEANUP.
    e = static_cast<exact_dual *>(KSutil_alloc_bytes(sizeof(exact_dual)));
    if (e == nullptr) goto OOM;
    e->cutcount = cutcount;
    e->node_pi = nullptr;
    e->cut_pi = nullptr;
    e->node_pi = KSutil_alloc_array_nonzero<bigguy>(ncount);
    if (e->node_pi == nullptr) goto OOM;
    // With no cuts, cut_pi stays null.
    if (cutcount > 0) {
        e->cut_pi = KSutil_alloc_array_nonzero<bigguy>(cutcount);
        if (e->cut_pi == nullptr) goto OOM;
    }
    for (int i = 0; i < ncount; i++)
        if (KSbigguy_read(f, &e->node_pi[i])) goto CLEANUP;
    for (int i = 0; i < cutcount; i++)
        if (KSbigguy_read(f, &e->cut_pi[i])) goto CLEANUP;
    *d = e;
    e = nullptr;
    rc = 0;
    // On success the out-of-memory message is skipped.
    goto CLEANUP;

// The message falls through into CLEANUP with rc still -1, so the partial record is released.
OOM:
    fprintf(stderr, "out of memory in KStsp_prob_getexactdual\n");
CLEANUP:
    // On success e is null here, because the record now belongs to the caller.
    KStsp_release_exact_dual(&e);
    return rc;
}

/* Branch history. */

int KStsp_prob_puthistory(prob_file *p, int depth, const KStsp_branchobj *history)
{
    // Layout: the depth, then for each entry its depth, rhs, two ends and segment count as ints,
    // segcount (lo, hi) int pairs and the sense char. That is 21 bytes when no segments are
    // present.
    if (p == nullptr || begin_put(p, &p->offsets.history)) return 1;
    KS_SFILE *f = p->f;
    if (KSutil_swrite_int(f, depth)) return 1;
    for (int i = 0; i < depth; i++) {
        const KStsp_branchobj *b = &history[i];
        // An entry without a clique writes a segment count of 0.
        int segcount = b->clique != nullptr ? b->clique->segcount : 0;
        if (KSutil_swrite_int(f, b->depth) || KSutil_swrite_int(f, b->rhs) || KSutil_swrite_int(f, b->ends[0]) ||
            KSutil_swrite_int(f, b->ends[1]) || KSutil_swrite_int(f, segcount))
            return 1;
        for (int j = 0; j < segcount; j++) {
            if (KSutil_swrite_int(f, b->clique->nodes[j].lo) || KSutil_swrite_int(f, b->clique->nodes[j].hi)) return 1;
        }
        if (KSutil_swrite_char(f, b->sense)) return 1;
    }
    return 0;
}

int KStsp_prob_gethistory(prob_file *p, int ncount, int *depth, KStsp_branchobj **history, int silent)
{
    int rc = begin_get(p, p != nullptr ? p->offsets.history : -1, 'i', "Unknown history version %ud\n", silent);
    int count = 0;
    int made = 0;
    int *segs = nullptr;
    KStsp_branchobj *h = nullptr;
    *depth = 0;
    *history = nullptr;
    if (rc) return rc;
    rc = -1;
    KS_SFILE *f = p->f;
    if (KSutil_sread_int(f, &count)) goto CLEANUP;
    // For example, 210 bytes left allow at most 10 entries.
    if (count < 0 || count > bytes_left(p) / kHistoryEntryBytes) {
        fprintf(stderr, "history count %d does not fit the file\n", count);
        goto CLEANUP;
    }
    // An empty history is a success with a null array.
    if (count == 0) {
        rc = 0;
        goto CLEANUP;
    }
    h = KSutil_alloc_array_nonzero<KStsp_branchobj>(count);
    if (h == nullptr) {
        fprintf(stderr, "out of memory in KStsp_prob_gethistory\n");
        goto CLEANUP;
    }
    for (int i = 0; i < count; i++) {
        KStsp_branchobj *b = &h[i];
        int segcount = 0;
        char sense = 0;
        KStsp_init_branchobj(b);
        // made counts the entries initialised so far, the current one included. CLEANUP frees
        // exactly those and never touches uninitialised slots.
        made = i + 1;
        if (KSutil_sread_int(f, &b->depth) || KSutil_sread_int(f, &b->rhs) || KSutil_sread_int(f, &b->ends[0]) ||
            KSutil_sread_int(f, &b->ends[1]) || KSutil_sread_int(f, &segcount))
            goto CLEANUP;
        // Each segment takes two four-byte ints.
        if (segcount < 0 || segcount > bytes_left(p) / 8) {
            fprintf(stderr, "history segment count %d does not fit the file\n", segcount);
            goto CLEANUP;
        }
        if (segcount > 0) {
            segs = KSutil_alloc_array_nonzero<int>(2LL * segcount);
            if (segs == nullptr) {
                fprintf(stderr, "out of memory in KStsp_prob_gethistory\n");
                goto CLEANUP;
            }
            for (int j = 0; j < segcount; j++) {
                if (KSutil_sread_int(f, &segs[2 * j]) || KSutil_sread_int(f, &segs[2 * j + 1])) goto CLEANUP;
                // Each segment must lie within the nodes and have lo no greater than hi. For
                // example, with ncount 10, (7, 3) and (5, 10) are refused.
                if (!node_ok(segs[2 * j], ncount) || !node_ok(segs[2 * j + 1], ncount) || segs[2 * j] > segs[2 * j + 1]) {
                    fprintf(stderr, "history segment (%d, %d) lies outside %d nodes\n", segs[2 * j], segs[2 * j + 1],
                            ncount);
                    goto CLEANUP;
                }
            }
        }
        if (KSutil_sread_char(f, &sense)) goto CLEANUP;
        b->sense = sense;
        // 'X' is an edge branch: no segments, two distinct valid ends, and rhs 0 or 1.
        if (sense == 'X') {
            if (segcount != 0 || !node_ok(b->ends[0], ncount) || !node_ok(b->ends[1], ncount) ||
                b->ends[0] == b->ends[1] || (b->rhs != 0 && b->rhs != 1)) {
                fprintf(stderr, "history edge branch %d is not an edge of %d nodes\n", i, ncount);
                goto CLEANUP;
            }
        } else if (sense == 'L' || sense == 'G') {
            if (segcount == 0 || b->ends[0] != -1 || b->ends[1] != -1) {
                fprintf(stderr, "history clique branch %d has no clique\n", i);
                goto CLEANUP;
            }
            b->clique = static_cast<lpclique *>(KSutil_alloc_bytes(sizeof(lpclique)));
            if (b->clique == nullptr) {
                fprintf(stderr, "out of memory in KStsp_prob_gethistory\n");
                goto CLEANUP;
            }
            KStsp_clear_lpclique(b->clique);
            // The checked segment pairs become the branch's clique.
            if (KStsp_seglist_to_lpclique(segcount, segs, b->clique)) {
                fprintf(stderr, "KStsp_seglist_to_lpclique failed\n");
                goto CLEANUP;
            }
        } else {
            fprintf(stderr, "history branch %d has sense %d\n", i, sense);
            goto CLEANUP;
        }
        // segs holds only the current entry's segments. Nulling it keeps CLEANUP from freeing it a
        // second time.
        KSutil_free_if(segs);
        segs = nullptr;
    }
    *depth = count;
    *history = h;
    h = nullptr;
    rc = 0;

CLEANUP:
    KSutil_free_if(segs);
    if (h != nullptr) {
        // Only the first made entries were initialised. The rest of the block is freed without
        // being touched.
        for (int i = 0; i < made; i++) KStsp_free_branchobj(&h[i]);
        KSutil_free_bytes(h);
    }
    return rc;
}
