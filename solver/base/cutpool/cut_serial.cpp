// The serial forms of node sets, dominos, skeletons and stand-alone cuts in the engine's binary
// files. Node fields are nb = bit width of the node count; counts of a cut are 4-byte integers.
// Readers trust nothing: every count and node is checked against the node count and against
// what the rest of the input can hold before anything is allocated for it.

#include <cassert>
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cutpool.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sfile.h"

namespace {

// Bits still unread in f, or -1 when its size is unknown (a stream).
long long bits_left(KS_SFILE *f)
{
    // Whole bytes count 8 bits each; the bits still held in the current char are added.
    long long bytes = KSutil_sinput_left(f);
    if (bytes < 0) return -1;
    return bytes * 8 + f->bits_in_last_char;
}

// True when the input may hold need more bits.
bool room_for(KS_SFILE *f, long long need)
{
    long long left = bits_left(f);
    // An input of unknown size passes every check, so on a stream a short input is caught only
    // when a field read fails.
    return left < 0 || need <= left;
}

// A field of nb bits holds v.
bool fits(int v, int nb)
{
    // nb >= 31 lets every non-negative int through and keeps the shift below 31. Example: nb 4
    // holds 0..15, so 16 is refused.
    return v >= 0 && (nb >= 31 || v < (1 << nb));
}

// Returns 0, or 1 after a message naming who. A value that does not fit is refused before any bit
// of the field is written.
int write_field(KS_SFILE *f, int v, int nb, const char *who)
{
    if (!fits(v, nb)) {
        fprintf(stderr, "%d does not fit in %d bits in %s\n", v, nb, who);
        return 1;
    }
    if (KSutil_swrite_bits(f, v, nb)) {
        fprintf(stderr, "KSutil_swrite_bits failed\n");
        return 1;
    }
    return 0;
}

}  // namespace

// Layout: segcount, then lo and hi of each segment, all in nb bits. The reader must be given the
// same ncount, or the field widths differ.
int KStsp_write_lpclique(KS_SFILE *f, const lpclique *c, int ncount)
{
    int nb = KSutil_bits_needed(ncount);
    if (write_field(f, c->segcount, nb, "KStsp_write_lpclique")) return 1;
    for (int i = 0; i < c->segcount; i++) {
        if (write_field(f, c->nodes[i].lo, nb, "KStsp_write_lpclique")) return 1;
        if (write_field(f, c->nodes[i].hi, nb, "KStsp_write_lpclique")) return 1;
    }
    return 0;
}

// The two sets are written back to back with no count of their own; refcounts are not written.
int KStsp_write_lpdomino(KS_SFILE *f, const lpdomino *d, int ncount)
{
    for (int k = 0; k < 2; k++) {
        if (KStsp_write_lpclique(f, &d->sets[k], ncount)) {
            fprintf(stderr, "KSutil_write_lpcplique failed\n");
            return 1;
        }
    }
    return 0;
}

// The type byte 0 comes before the atom count; KStsp_read_skeleton refuses any other type.
int KStsp_write_skeleton(KS_SFILE *f, const skeleton *s, int ncount)
{
    int nb = KSutil_bits_needed(ncount);
    if (KSutil_swrite_char(f, 0)) {
        fprintf(stderr, "KSutil_swrite_char failed\n");
        return 1;
    }
    if (write_field(f, s->atomcount, nb, "KStsp_write_skeleton")) return 1;
    for (int i = 0; i < s->atomcount; i++)
        if (write_field(f, s->atoms[i], nb, "KStsp_write_skeleton")) return 1;
    return 0;
}

// Writes the sets themselves, not their slot numbers, so the record stands alone. Layout: clique
// count, domino count, cliques, dominos, rhs, sense, skeleton; branch, mods and refcounts are not
// written. The asserts check slot numbers only when NDEBUG is unset.
int KStsp_write_lpcut(KS_SFILE *f, const cutpool *pool, const lpcut *c, int ncount)
{
    if (KSutil_swrite_int(f, c->cliquecount) || KSutil_swrite_int(f, c->dominocount)) {
        fprintf(stderr, "KSutil_swrite_int failed\n");
        return 1;
    }
    for (int i = 0; i < c->cliquecount; i++) {
        assert(c->cliques[i] >= 0 && c->cliques[i] < pool->cliqueend);
        if (KStsp_write_lpclique(f, &pool->cliques[c->cliques[i]], ncount)) {
            fprintf(stderr, "KStsp_write_lpclique failed\n");
            return 1;
        }
    }
    for (int i = 0; i < c->dominocount; i++) {
        assert(c->dominos[i] >= 0 && c->dominos[i] < pool->dominoend);
        if (KStsp_write_lpdomino(f, &pool->dominos[c->dominos[i]], ncount)) {
            fprintf(stderr, "KStsp_write_lpdomino failed\n");
            return 1;
        }
    }
    if (KSutil_swrite_int(f, c->rhs)) {
        fprintf(stderr, "KSutil_swrite_int failed\n");
        return 1;
    }
    if (KSutil_swrite_char(f, c->sense)) {
        fprintf(stderr, "KSutil_swrite_char failed\n");
        return 1;
    }
    if (KStsp_write_skeleton(f, &c->skel, ncount)) {
        fprintf(stderr, "KStsp_write_skeleton failed\n");
        return 1;
    }
    return 0;
}

// Returns 0, -1 for bad or short input, or 1 when memory runs out. On any failure c is left empty
// (segcount 0, nodes null) and nothing read is kept.
int KStsp_read_lpclique(KS_SFILE *f, lpclique *c, int ncount)
{
    int rc = 0;
    int nb = KSutil_bits_needed(ncount);
    int count = 0;
    segment *segs = nullptr;

    c->segcount = 0;
    c->nodes = nullptr;
    if (KSutil_sread_bits(f, &count, nb)) {
        fprintf(stderr, "KSutil_sread_int failed\n");
        return -1;
    }
    // Each segment needs 2*nb bits, reckoned in long long so a huge count cannot overflow.
    // Example: nb 10 and count 50 need 1000 bits; with 90 bytes left (720 bits) the count is
    // refused before any allocation.
    if (count < 0 || count > ncount || !room_for(f, 2LL * nb * count)) {
        fprintf(stderr, "Bad segment count %d in KStsp_read_lpclique\n", count);
        return -1;
    }
    if (count > 0) {
        segs = KSutil_alloc_array<segment>(count);
        if (segs == nullptr) {
            fprintf(stderr, "Out of memory in KStsp_read_lpclique\n");
            return 1;
        }
    }
    for (int i = 0; i < count; i++) {
        int lo = 0, hi = 0;
        if (KSutil_sread_bits(f, &lo, nb) || KSutil_sread_bits(f, &hi, nb)) {
            fprintf(stderr, "KSutil_sread_int failed\n");
            rc = -1;
            goto CLEANUP;
        }
        // Each segment must be a non-empty range inside 0..ncount-1; order and overlap between
        // segments are not checked.
        if (lo < 0 || lo > hi || hi >= ncount) {
            fprintf(stderr, "Bad segment %d->%d in KStsp_read_lpclique\n", lo, hi);
            rc = -1;
            goto CLEANUP;
        }
        segs[i].lo = lo;
        segs[i].hi = hi;
    }
    // c takes the array only after every segment passed, and segs is cleared so CLEANUP does not
    // free it.
    c->nodes = segs;
    c->segcount = count;
    segs = nullptr;

CLEANUP:
    if (segs != nullptr) KSutil_free_bytes(segs);
    return rc;
}

// d is cleared first so that a failure can release it whole, including a first set already read.
int KStsp_read_lpdomino(KS_SFILE *f, lpdomino *d, int ncount)
{
    KStsp_clear_lpdomino(d);
    for (int k = 0; k < 2; k++) {
        int rc = KStsp_read_lpclique(f, &d->sets[k], ncount);
        if (rc) {
            fprintf(stderr, "KStsp_read_lpclique failed\n");
            KStsp_release_lpdomino(d);
            return rc;
        }
    }
    return 0;
}

int KStsp_read_skeleton(KS_SFILE *f, skeleton *s, int ncount)
{
    int rc = 0;
    int nb = KSutil_bits_needed(ncount);
    char type = 0;
    int count = 0;
    int *atoms = nullptr;

    KStsp_clear_skeleton(s);
    if (KSutil_sread_char(f, &type)) {
        fprintf(stderr, "KSutil_sread_char failed\n");
        return -1;
    }
    // An unknown type returns 1, while malformed fields return -1.
    if (type != 0) {
        fprintf(stderr, "Unknown skeleton type %ud\n", static_cast<unsigned int>(static_cast<unsigned char>(type)));
        return 1;
    }
    if (KSutil_sread_bits(f, &count, nb)) {
        fprintf(stderr, "KSutil_sread_bits failed\n");
        return -1;
    }
    // Each atom takes nb bits; the bound works as in KStsp_read_lpclique.
    if (count < 0 || count > ncount || !room_for(f, static_cast<long long>(nb) * count)) {
        fprintf(stderr, "Bad atom count %d in KStsp_read_skeleton\n", count);
        return -1;
    }
    if (count > 0) {
        atoms = KSutil_alloc_array<int>(count);
        if (atoms == nullptr) {
            fprintf(stderr, "Out of memory in KStsp_read_skeleton\n");
            return 1;
        }
    }
    for (int i = 0; i < count; i++) {
        if (KSutil_sread_bits(f, &atoms[i], nb)) {
            fprintf(stderr, "KSutil_sread_bits failed\n");
            rc = -1;
            goto CLEANUP;
        }
        // Atoms must lie in 0..ncount-1; repeated atoms are accepted.
        if (atoms[i] < 0 || atoms[i] >= ncount) {
            fprintf(stderr, "Bad atom %d in KStsp_read_skeleton\n", atoms[i]);
            rc = -1;
            goto CLEANUP;
        }
    }
    s->atoms = atoms;
    s->atomcount = count;
    atoms = nullptr;

CLEANUP:
    if (atoms != nullptr) KSutil_free_bytes(atoms);
    return rc;
}

// Reads the layout written by KStsp_write_lpcut. Returns 0, -1 for bad input, or 1 when memory
// runs out; on failure cut is released and left empty.
int KStsp_read_lpcut_in(KS_SFILE *f, lpcut_in *cut, int ncount)
{
    int rc = 0;
    int nb = KSutil_bits_needed(ncount);
    int ccount = 0, dcount = 0;

    KStsp_clear_lpcut_in(cut);
    if (KSutil_sread_int(f, &ccount) || KSutil_sread_int(f, &dcount)) {
        fprintf(stderr, "KSutil_sread_int failed\n");
        return -1;
    }
    // Each set takes at least its count field; rhs, sense, the skeleton's type byte and count
    // follow.
    if (ccount < 0 || dcount < 0 ||
        !room_for(f, static_cast<long long>(nb) * ccount + 2LL * nb * dcount + 6 * 8 + nb)) {
        // Example: nb 10, one clique and two dominos need 10 + 40 + 48 + 10 = 108 bits still
        // unread. The counts are bounded only by this room, not by ncount.
        fprintf(stderr, "Bad set counts %d %d in KStsp_read_lpcut_in\n", ccount, dcount);
        return -1;
    }
    // Every writer gives a domino cut exactly one set, its handle.
    if (dcount > 0 && ccount != 1) {
        fprintf(stderr, "Domino cut with %d cliques in KStsp_read_lpcut_in\n", ccount);
        return -1;
    }
    // Every entry is cleared and the count set before any set is read, so CLEANUP can release all
    // of them, filled or not.
    if (ccount > 0) {
        cut->cliques = KSutil_alloc_array<lpclique>(ccount);
        if (cut->cliques == nullptr) {
            fprintf(stderr, "out of memory in KStsp_read_lpcut_in\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < ccount; i++) KStsp_clear_lpclique(&cut->cliques[i]);
        cut->cliquecount = ccount;
    }
    if (dcount > 0) {
        cut->dominos = KSutil_alloc_array<lpdomino>(dcount);
        if (cut->dominos == nullptr) {
            fprintf(stderr, "out of memory in KStsp_read_lpcut_in\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < dcount; i++) KStsp_clear_lpdomino(&cut->dominos[i]);
        cut->dominocount = dcount;
    }
    for (int i = 0; i < ccount; i++) {
        rc = KStsp_read_lpclique(f, &cut->cliques[i], ncount);
        if (rc) {
            fprintf(stderr, "KStsp_read_lpclique failed\n");
            goto CLEANUP;
        }
    }
    for (int i = 0; i < dcount; i++) {
        rc = KStsp_read_lpdomino(f, &cut->dominos[i], ncount);
        if (rc) {
            fprintf(stderr, "KStsp_read_lpdomino failed\n");
            goto CLEANUP;
        }
    }
    if (KSutil_sread_int(f, &cut->rhs)) {
        fprintf(stderr, "KSutil_sread_int failed\n");
        rc = -1;
        goto CLEANUP;
    }
    if (KSutil_sread_char(f, &cut->sense)) {
        fprintf(stderr, "KSutil_sread_char failed\n");
        rc = -1;
        goto CLEANUP;
    }
    // branch is not in the serial form, so it starts at 0.
    cut->branch = 0;
    rc = KStsp_read_skeleton(f, &cut->skel, ncount);
    if (rc) fprintf(stderr, "KStsp_read_skeleton failed\n");

CLEANUP:
    if (rc) {
        KStsp_release_lpcut_in(cut);
        // Clearing after the release leaves cut empty rather than holding freed pointers.
        KStsp_clear_lpcut_in(cut);
    }
    return rc;
}
