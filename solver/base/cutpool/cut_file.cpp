/*
 * Writes a cutpool as a binary stream and reads one back into a pool. The writer numbers only the
 * clique and domino slots that some cut refers to and writes them in slot order. It then writes
 * each cut, with its references as fixed-width bit fields holding those file positions, its
 * optional row modifications and its skeleton. The reader checks every count against the bytes
 * still left and registers sets and dominos so that each slot equals its file position. It then
 * adds the cuts and hands repeated references to the slot refcounts; any failure goes through
 * read_undo to give the pool back as it was. The two pool-file wrappers open and close a named
 * file and use no modifications.
 */
#include "solver/base/cutpool/cut_file.h"

#include <climits>
#include <cstdio>

#include "solver/base/cutpool/cutpool_ops.h"
#include "solver/base/util/util.h"

namespace {

// Written as the first byte. The reader also takes version 1, which has no domino section and no
// per-cut domino count.
constexpr int kCutFileVersion = 2;

// Largest node number a row modification can hold (its low 24 bits).
constexpr int kModNodeMax = 0xFFFFFF;

// Fewest bytes a cut can take in the file: the counts, rhs and sense, and a skeleton of a type
// byte and one bit-field byte.
int min_cut_bytes(int version, int mods)
{
    // Version 1 has no dominocount, hence 4 bytes of counts instead of 8. For example, version 2
    // without mods gives 8+4+1+2 = 15 bytes, so 1900 bytes left admit at most 126 cuts.
    return (version == 1 ? 4 : 8) + 4 + 1 + (mods ? 4 : 0) + 2;
}

// Counts, for every slot of the clique (or domino) table, the references of the stored cuts;
// a reference outside the table is reported as a fault of its slot. Gives the referred slots
// their file positions in slot order (-1 for the others) and returns their number, or -1.
int number_cliques(const cutpool *pool, int *pos)
{
    // First pass: pos[k] counts how many references the stored cuts make to slot k.
    for (int k = 0; k < pool->cliqueend; k++) pos[k] = 0;
    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        for (int j = 0; j < c->cliquecount; j++) {
            int k = c->cliques[j];
            if (k < 0 || k >= pool->cliqueend) {
                fprintf(stderr, "ERROR in refcount for clique %d\n", k);
                return -1;
            }
            pos[k]++;
        }
    }
    int n = 0;
    for (int k = 0; k < pool->cliqueend; k++) {
        if (pos[k] == 0) {
            pos[k] = -1;
            continue;
        }
        // A referred slot's stored refcount must equal the references just counted, or nothing is
        // written.
        if (pool->cliques[k].refcount != pos[k]) {
            fprintf(stderr, "ERROR in refcount for clique %d\n", k);
            return -1;
        }
        // Example: counts 2,0,1,0 for slots 0..3 give positions 0,-1,1,-1 and a return of 2.
        pos[k] = n++;
    }
    return n;
}

// The same numbering for the domino table, checked against each domino's refcount.
int number_dominos(const cutpool *pool, int *pos)
{
    for (int k = 0; k < pool->dominoend; k++) pos[k] = 0;
    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        for (int j = 0; j < c->dominocount; j++) {
            int k = c->dominos[j];
            if (k < 0 || k >= pool->dominoend) {
                fprintf(stderr, "ERROR in ref for domino %d (%d, %d)\n", k, 0, 0);
                return -1;
            }
            pos[k]++;
        }
    }
    int n = 0;
    for (int k = 0; k < pool->dominoend; k++) {
        if (pos[k] == 0) {
            pos[k] = -1;
            continue;
        }
        if (pool->dominos[k].refcount != pos[k]) {
            fprintf(stderr, "ERROR in ref for domino %d (%d, %d)\n", k, pos[k], pool->dominos[k].refcount);
            return -1;
        }
        pos[k] = n++;
    }
    return n;
}

// Returns 1 after printing the failure, so callers can chain writes with ||.
int write_int(KS_SFILE *f, int v)
{
    if (KSutil_swrite_int(f, v)) {
        fprintf(stderr, "KSutil_swrite_int failed\n");
        return 1;
    }
    return 0;
}

int write_bits(KS_SFILE *f, int v, int nbits)
{
    if (KSutil_swrite_bits(f, v, nbits)) {
        fprintf(stderr, "KSutil_swrite_bits failed\n");
        return 1;
    }
    return 0;
}

// True when every segment has 0 <= lo <= hi < ncount; a set with no segments passes. Neither order
// nor overlap of the segments is checked.
bool segments_inside(const lpclique *c, int ncount)
{
    for (int s = 0; s < c->segcount; s++) {
        if (c->nodes[s].lo < 0 || c->nodes[s].lo > c->nodes[s].hi || c->nodes[s].hi >= ncount) return false;
    }
    return true;
}

// Frees whatever arrays the reader's working cut still holds, then clears it. After a cut is
// handed to the pool it is cleared first, so this never frees the pool's arrays.
void free_lpcut_arrays(lpcut *c)
{
    if (c->cliques) KSutil_free_bytes(c->cliques);
    if (c->dominos) KSutil_free_bytes(c->dominos);
    if (c->mods) KSutil_free_bytes(c->mods);
    KStsp_release_skeleton(&c->skel);
    KStsp_clear_lpcut(c);
}

// Enters the cuts from index first on into the cut hash, each with its references sorted;
// equal cuts stay stored but only the first is entered. 0 or 1.
int register_lpcuts(cutpool *pool, int first)
{
    // The hash key is the cut's index in pool->cuts, not a pointer. References are sorted before
    // hashing so each stored cut keeps them increasing.
    int dups = 0;
    for (int i = first; i < pool->cutcount; i++) {
        lpcut *c = &pool->cuts[i];
        KSutil_sort_ints(c->cliques, c->cliquecount);
        KSutil_sort_ints(c->dominos, c->dominocount);
        void *key = reinterpret_cast<void *>(static_cast<intptr_t>(i));
        unsigned int h = KStsp_cut_hash(key, pool);
        // A cut found equal to one already entered is counted, not inserted; it stays in the cut
        // array.
        if (KSutil_genhash_find_h(&pool->cuthash, h, key) != nullptr) {
            dups++;
            continue;
        }
        if (KSutil_genhash_insert_h(&pool->cuthash, h, key, reinterpret_cast<void *>(static_cast<intptr_t>(1)))) {
            fprintf(stderr, "KSutil_genhash_insert_h failed\n");
            return 1;
        }
    }
    if (dups > 0) {
        printf("%d duplicates detected in pool\n", dups);
        fflush(stdout);
    }
    return 0;
}

// What a read found in the pool and added to it, so that a failed read gives the pool back.
struct read_undo {
    int cut0;                  /* cuts before the read */
    int cutspace0;             /* cut array length before the read */
    int cliquespace0;          /* clique slot array length before the read */
    int cliquefree0;           /* free clique slot list before the read */
    int dominospace0;          /* domino slot array length before the read */
    int dominofree0;           /* free domino slot list before the read */
    int hash_made;             /* 1 when the read set up the tables and cut hash */
    int cregistered;           /* sets registered at positions 0 .. cregistered-1 */
    int dregistered;           /* dominos registered likewise */
};

// Cuts are removed from the end down to cut0, so each removal takes the last stored cut.
void undo_read(cutpool *pool, const read_undo *u, const char *cseen, const char *dseen)
{
    while (pool->cutcount > u->cut0) KStsp_delete_cut_from_cutlist(pool, pool->cutcount - 1);
    // Sets no stored cut referred to still hold their registration's reference.
    for (int i = 0; i < u->cregistered; i++) {
        // With no seen marks yet, the failure came before any cut was read, so every set this read
        // registered is unregistered.
        if (cseen == nullptr || !cseen[i]) KStsp_unregister_clique(pool, i);
    }
    for (int i = 0; i < u->dregistered; i++) {
        if (dseen == nullptr || !dseen[i]) KStsp_unregister_domino(pool, i);
    }
    // The tables are released only when this read set them up; tables the caller supplied stay.
    if (u->hash_made) release_cutpool_hash(pool);
    // An empty pool gets back exactly its empty arrays.
    if (u->cliquespace0 == 0 && pool->cliques != nullptr) {
        KSutil_free_bytes(pool->cliques);
        pool->cliques = nullptr;
        pool->cliquespace = 0;
        pool->cliqueend = 0;
        pool->cliquefree = u->cliquefree0;
    }
    if (u->dominospace0 == 0 && pool->dominos != nullptr) {
        KSutil_free_bytes(pool->dominos);
        pool->dominos = nullptr;
        pool->dominospace = 0;
        pool->dominoend = 0;
        pool->dominofree = u->dominofree0;
    }
    // Freed only when the pool had no cut array before the read.
    if (u->cutspace0 == 0 && pool->cuts != nullptr) {
        KSutil_free_bytes(pool->cuts);
        pool->cuts = nullptr;
        pool->cutspace = 0;
    }
}

}  // namespace

// Layout: version byte, ncount, set count and sets, domino count and dominos, cut count and cuts.
// Mod nodes use the bit width of ncount (nb).
int KStsp_write_cuts(KS_SFILE *f, int ncount, cutpool *pool, int write_mods)
{
    int rc = 0;
    int *cpos = nullptr;
    int *dpos = nullptr;
    int nb = KSutil_bits_needed(ncount);
    int K, D, cb, db;

    if (KSutil_swrite_char(f, kCutFileVersion)) {
        fprintf(stderr, "KSutil_swrite_char failed\n");
        return 1;
    }
    if (write_int(f, ncount)) return 1;

    // At least one int, so an empty table still gets an array.
    cpos = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (pool->cliqueend > 0 ? pool->cliqueend : 1)));
    dpos = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * (pool->dominoend > 0 ? pool->dominoend : 1)));
    if (cpos == nullptr || dpos == nullptr) {
        fprintf(stderr, "out of memory in KStsp_write_cuts\n");
        rc = 1;
        goto CLEANUP;
    }

    K = number_cliques(pool, cpos);
    if (K < 0) {
        rc = 1;
        goto CLEANUP;
    }
    // Set references are written in the bit width of K, the number of referred sets, not of the
    // slot table.
    cb = KSutil_bits_needed(K);
    if ((rc = write_int(f, K))) goto CLEANUP;
    // Writing in slot order makes the i-th set written the one with cpos i, which the reader turns
    // back into slot i.
    for (int k = 0; k < pool->cliqueend; k++) {
        if (cpos[k] == -1) continue;
        if (KStsp_write_lpclique(f, &pool->cliques[k], ncount)) {
            fprintf(stderr, "KStsp_write_lpclique failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }

    D = number_dominos(pool, dpos);
    if (D < 0) {
        rc = 1;
        goto CLEANUP;
    }
    db = KSutil_bits_needed(D);
    if ((rc = write_int(f, D))) goto CLEANUP;
    for (int k = 0; k < pool->dominoend; k++) {
        if (dpos[k] == -1) continue;
        if (KStsp_write_lpdomino(f, &pool->dominos[k], ncount)) {
            fprintf(stderr, "KStsp_write_lpdomino failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }

    if ((rc = write_int(f, pool->cutcount))) goto CLEANUP;
    for (int i = 0; i < pool->cutcount; i++) {
        const lpcut *c = &pool->cuts[i];
        // Per-cut header: cliquecount, dominocount and rhs as ints, then the sense byte. The
        // reader expects dominocount only in version 2, and this writer always writes version 2.
        if ((rc = write_int(f, c->cliquecount)) || (rc = write_int(f, c->dominocount)) || (rc = write_int(f, c->rhs)))
            goto CLEANUP;
        if (KSutil_swrite_char(f, c->sense)) {
            fprintf(stderr, "KSutil_swrite_char failed\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int j = 0; j < c->cliquecount; j++) {
            // Each referred slot was counted, so its cpos is a file position, never -1.
            if ((rc = write_bits(f, cpos[c->cliques[j]], cb))) goto CLEANUP;
        }
        for (int j = 0; j < c->dominocount; j++) {
            if ((rc = write_bits(f, dpos[c->dominos[j]], db))) goto CLEANUP;
        }
        if (write_mods) {
            if ((rc = write_int(f, c->modcount))) goto CLEANUP;
            for (int j = 0; j < c->modcount; j++) {
                // Node in the low 24 bits, written in nb bits; the high byte (multiplier + 128)
                // goes out as an int.
                unsigned int m = static_cast<unsigned int>(c->mods[j]);
                if ((rc = write_bits(f, static_cast<int>(m & 0xFFFFFFu), nb))) goto CLEANUP;
                if ((rc = write_int(f, static_cast<int>(m >> 24)))) goto CLEANUP;
            }
        }
        if (KStsp_write_skeleton(f, &c->skel, ncount)) {
            fprintf(stderr, "KStsp_write_skeleton failed\n");
            rc = 1;
            goto CLEANUP;
        }
    }

// Reached on success too, with rc 0; both position arrays are freed on every path.
CLEANUP:
    if (cpos) KSutil_free_bytes(cpos);
    if (dpos) KSutil_free_bytes(dpos);
    return rc;
}

int KStsp_read_cuts(KS_SFILE *f, int *ncount, cutpool *pool, int read_mods, int buildhash)
{
    // Stays -1 on every early exit; only the last step sets it to 0.
    int rc = -1;  // until the whole file is in
    // Snapshot of the pool for undo_read; nothing has been registered yet.
    read_undo u = {pool->cutcount, pool->cutspace, pool->cliquespace, pool->cliquefree,
                   pool->dominospace, pool->dominofree, 0, 0, 0};
    char *cseen = nullptr;
    char *dseen = nullptr;
    lpcut c;
    lpclique tmp;
    lpdomino dtmp;
    char version = 0;
    int n = 0, nb = 1, K = 0, D = 0, N = 0, cb = 1, db = 1;
    // The bytes the input holds from here on, negative for a stream, with pos0 as the reference
    // point for bytes_left.
    long long left0 = KSutil_sinput_left(f);
    int pos0 = KSutil_stell(f);

    // Clearing the working records lets the failure path release them whether or not they were
    // ever filled.
    KStsp_clear_lpcut(&c);
    KStsp_clear_lpclique(&tmp);
    KStsp_clear_lpdomino(&dtmp);

    // What the rest of the file can hold; unknown (no bound) for a stream. Call only where no
    // bit-field byte is open.
    auto bytes_left = [&]() -> long long {
        if (left0 < 0) return 1LL << 62;
        return left0 - (KSutil_stell(f) - pos0);
    };

    if (KSutil_sread_char(f, &version)) goto CLEANUP;
    if (version != 1 && version != 2) {
        fprintf(stderr, "Unknown cuts version %d\n", version);
        goto CLEANUP;
    }
    if (KSutil_sread_int(f, &n)) goto CLEANUP;
    if (n < 0) {
        fprintf(stderr, "cut file has a negative node count %d\n", n);
        goto CLEANUP;
    }
    *ncount = n;
    nb = KSutil_bits_needed(n);

    // With buildhash, the pool must have no tables yet. Without it, the caller's tables must
    // already exist.
    if (buildhash) {
        if (pool->cliquehashsize != 0 || pool->dominohashsize != 0 || pool->cuthash.table != nullptr) {
            fprintf(stderr, "cut file read with new tables into a pool that has them\n");
            goto CLEANUP;
        }
        if (init_empty_cutpool_hash(n, pool)) {
            fprintf(stderr, "init_empty_cutpool_hash failed\n");
            goto CLEANUP;
        }
        u.hash_made = 1;
    } else if (pool->cliquehashsize == 0 || pool->dominohashsize == 0) {
        fprintf(stderr, "cut file read into a pool without tables\n");
        goto CLEANUP;
    }

    if (KSutil_sread_int(f, &K)) goto CLEANUP;
    // Allows at most one set per bit still left. Example: 100 bytes left refuse K above 800.
    if (K < 0 || K > 8 * bytes_left()) {
        fprintf(stderr, "cut file set count %d does not fit the file\n", K);
        goto CLEANUP;
    }
    for (int i = 0; i < K; i++) {
        if (KStsp_read_lpclique(f, &tmp, n)) {
            fprintf(stderr, "KStsp_read_lpclique failed\n");
            goto CLEANUP;
        }
        if (!segments_inside(&tmp, n)) {
            fprintf(stderr, "cut file set %d lies outside the node count\n", i);
            KStsp_release_lpclique(&tmp);
            goto CLEANUP;
        }
        int slot = KStsp_register_clique(pool, &tmp);
        // tmp is released whether or not registration succeeded.
        KStsp_release_lpclique(&tmp);
        if (slot == -1) {
            fprintf(stderr, "KStsp_register_clique failed\n");
            goto CLEANUP;
        }
        // File position i must become slot i, so the pool's first free slot must be i. Any other
        // slot breaks the references in the cuts.
        if (slot != i) {
            fprintf(stderr, "clique registration number is out of seq\n");
            // This slot lies outside 0 .. cregistered-1, so the undo would miss it; it is
            // unregistered here.
            KStsp_unregister_clique(pool, slot);
            goto CLEANUP;
        }
        u.cregistered++;
    }

    // Version 1 has no domino section, so D stays 0 and every cut has no dominos.
    if (version == 2) {
        if (KSutil_sread_int(f, &D)) goto CLEANUP;
        if (D < 0 || D > 4 * bytes_left()) {
            fprintf(stderr, "cut file domino count %d does not fit the file\n", D);
            goto CLEANUP;
        }
        for (int i = 0; i < D; i++) {
            if (KStsp_read_lpdomino(f, &dtmp, n)) {
                fprintf(stderr, "KStsp_read_lpdomino failed\n");
                goto CLEANUP;
            }
            if (!segments_inside(&dtmp.sets[0], n) || !segments_inside(&dtmp.sets[1], n)) {
                fprintf(stderr, "cut file domino %d lies outside the node count\n", i);
                KStsp_release_lpdomino(&dtmp);
                goto CLEANUP;
            }
            int slot = KStsp_register_domino(pool, &dtmp);
            KStsp_release_lpdomino(&dtmp);
            if (slot == -1) {
                fprintf(stderr, "KStsp_register_domino failed\n");
                goto CLEANUP;
            }
            if (slot != i) {
                fprintf(stderr, "domino registration number is out of seq\n");
                KStsp_unregister_domino(pool, slot);
                goto CLEANUP;
            }
            u.dregistered++;
        }
    }

    // The undo reads these marks: each array is zeroed as soon as it exists.
    cseen = static_cast<char *>(KSutil_alloc_bytes(K > 0 ? K : 1));
    if (cseen == nullptr) {
        fprintf(stderr, "out of memory in KStsp_read_cuts\n");
        goto CLEANUP;
    }
    // Zeroed at once, since undo_read reads these marks on failure.
    for (int i = 0; i < K; i++) cseen[i] = 0;
    dseen = static_cast<char *>(KSutil_alloc_bytes(D > 0 ? D : 1));
    if (dseen == nullptr) {
        fprintf(stderr, "out of memory in KStsp_read_cuts\n");
        goto CLEANUP;
    }
    for (int i = 0; i < D; i++) dseen[i] = 0;
    // Must match the writer's widths, which were taken from the same counts.
    cb = KSutil_bits_needed(K);
    db = KSutil_bits_needed(D);

    if (KSutil_sread_int(f, &N)) goto CLEANUP;
    // Example: version 2 with mods needs 19 bytes per cut, so 190 bytes left allow at most 10
    // cuts.
    if (N < 0 || N > bytes_left() / min_cut_bytes(version, read_mods)) {
        fprintf(stderr, "cut file cut count %d does not fit the file\n", N);
        goto CLEANUP;
    }
    for (int t = 0; t < N; t++) {
        char sense = 0;
        // In version 1, dominocount keeps the 0 it got from the clear.
        if (KSutil_sread_int(f, &c.cliquecount)) goto CLEANUP;
        if (version == 2 && KSutil_sread_int(f, &c.dominocount)) goto CLEANUP;
        if (KSutil_sread_int(f, &c.rhs) || KSutil_sread_char(f, &sense)) goto CLEANUP;
        c.sense = sense;
        if (sense != 'G' && sense != 'L') {
            fprintf(stderr, "cut file cut %d has sense %d\n", t, sense);
            goto CLEANUP;
        }
        // Checks that the bits of the references fit what is left. Example: 3 sets at width 4 need
        // 12 bits, refused when fewer than 2 bytes remain.
        if (c.cliquecount < 0 || c.dominocount < 0 ||
            static_cast<long long>(c.cliquecount) * cb + static_cast<long long>(c.dominocount) * db >
                8 * bytes_left()) {
            fprintf(stderr, "cut file cut %d has counts that do not fit the file\n", t);
            goto CLEANUP;
        }
        // A domino cut must have exactly one set, its handle; the coefficient loaders refuse any
        // other count.
        if (c.dominocount > 0 && c.cliquecount != 1) {
            fprintf(stderr, "cut file cut %d has dominos and %d cliques\n", t, c.cliquecount);
            goto CLEANUP;
        }
        if (c.cliquecount > 0) c.cliques = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * c.cliquecount));
        if (c.dominocount > 0) c.dominos = static_cast<int *>(KSutil_alloc_bytes(sizeof(int) * c.dominocount));
        if ((c.cliquecount > 0 && c.cliques == nullptr) || (c.dominocount > 0 && c.dominos == nullptr)) {
            fprintf(stderr, "out of memory in KStsp_read_cuts\n");
            goto CLEANUP;
        }
        for (int j = 0; j < c.cliquecount; j++) {
            if (KSutil_sread_bits(f, &c.cliques[j], cb)) goto CLEANUP;
            // Only the upper bound is checked; a reference is checked against the number of sets
            // in the file.
            if (c.cliques[j] >= K) {
                fprintf(stderr, "cut file cut %d refers to set %d of %d\n", t, c.cliques[j], K);
                goto CLEANUP;
            }
        }
        for (int j = 0; j < c.dominocount; j++) {
            if (KSutil_sread_bits(f, &c.dominos[j], db)) goto CLEANUP;
            if (c.dominos[j] >= D) {
                fprintf(stderr, "cut file cut %d refers to domino %d of %d\n", t, c.dominos[j], D);
                goto CLEANUP;
            }
        }
        if (read_mods) {
            if (KSutil_sread_int(f, &c.modcount)) goto CLEANUP;
            // Each modification carries a 4-byte int, so more than a quarter of the bytes left
            // cannot fit.
            if (c.modcount < 0 || c.modcount > bytes_left() / 4) {
                fprintf(stderr, "cut file cut %d has a modification count that does not fit the file\n", t);
                goto CLEANUP;
            }
            if (c.modcount > 0) {
                c.mods = static_cast<lpcut_mod *>(KSutil_alloc_bytes(sizeof(lpcut_mod) * c.modcount));
                if (c.mods == nullptr) {
                    fprintf(stderr, "out of memory in KStsp_read_cuts\n");
                    goto CLEANUP;
                }
            }
            long long row_rhs = c.rhs;
            for (int j = 0; j < c.modcount; j++) {
                int node = 0, mult = 0;
                if (KSutil_sread_bits(f, &node, nb) || KSutil_sread_int(f, &mult)) goto CLEANUP;
                if (node >= n || node > kModNodeMax) {
                    fprintf(stderr, "cut file cut %d modifies node %d\n", t, node);
                    goto CLEANUP;
                }
                // The writer wrote the high byte (multiplier + 128) as an int. Masking with 0xFF
                // restores that byte, so the packed value round-trips.
                c.mods[j] = static_cast<lpcut_mod>(static_cast<unsigned int>(node) |
                                                   ((static_cast<unsigned int>(mult) & 0xFFu) << 24));
                // Example: a stored byte of 131 gives multiplier 3 and adds 6 to row_rhs.
                row_rhs += 2LL * KStsp_mod_mult(c.mods[j]);
            }
            // The LP row's right-hand side is an int.
            if (row_rhs < INT_MIN || row_rhs > INT_MAX) {
                fprintf(stderr, "cut file cut %d has a modified rhs %lld outside the int range\n", t, row_rhs);
                goto CLEANUP;
            }
        }
        if (KStsp_read_skeleton(f, &c.skel, n)) {
            fprintf(stderr, "KStsp_read_skeleton failed\n");
            goto CLEANUP;
        }
        // Every atom must be a node of the problem.
        for (int j = 0; j < c.skel.atomcount; j++) {
            if (c.skel.atoms[j] < 0 || c.skel.atoms[j] >= n) {
                fprintf(stderr, "cut file cut %d has atom %d outside the node count\n", t, c.skel.atoms[j]);
                goto CLEANUP;
            }
        }

        // From here the pool holds the cut's arrays.
        int idx = KStsp_add_cut_to_cutlist(pool, &c);
        if (idx == -1) {
            fprintf(stderr, "KStsp_add_cut_to_cutlist failed\n");
            goto CLEANUP;
        }
        // The pool owns the arrays now; the first reference to a set is its registration's.
        for (int j = 0; j < c.cliquecount; j++) {
            int k = c.cliques[j];
            // The first reference to a set is its registration's; each later reference adds one to
            // the refcount.
            if (cseen[k]) {
                pool->cliques[k].refcount++;
            } else {
                cseen[k] = 1;
            }
        }
        for (int j = 0; j < c.dominocount; j++) {
            int k = c.dominos[j];
            if (dseen[k]) {
                pool->dominos[k].refcount++;
            } else {
                dseen[k] = 1;
            }
        }
        // Cleared at once so the failure path's free_lpcut_arrays cannot free arrays now owned by
        // the pool.
        KStsp_clear_lpcut(&c);
        // The t-th cut read must land at index t, which holds only for a pool that had no cuts.
        if (idx != t) {
            fprintf(stderr, "cut location is out of seq\n");
            goto CLEANUP;
        }
    }

    // A set no cut refers to would keep its registration unmatched, so the file is refused.
    for (int i = 0; i < K; i++) {
        if (!cseen[i]) {
            fprintf(stderr, "cut file set %d is used by no cut\n", i);
            goto CLEANUP;
        }
    }
    for (int i = 0; i < D; i++) {
        if (!dseen[i]) {
            fprintf(stderr, "cut file domino %d is used by no cut\n", i);
            goto CLEANUP;
        }
    }

    // Registers only the cuts this read added, starting at cut0.
    if (buildhash && register_lpcuts(pool, u.cut0)) {
        fprintf(stderr, "register_lpcuts failed\n");
        goto CLEANUP;
    }
    rc = 0;

CLEANUP:
    // The working cut first, then the pool. undo_read needs the seen marks, so they are freed
    // after it.
    if (rc) {
        free_lpcut_arrays(&c);
        undo_read(pool, &u, cseen, dseen);
    }
    if (cseen) KSutil_free_bytes(cseen);
    if (dseen) KSutil_free_bytes(dseen);
    return rc;
}

int KStsp_write_cutpool(int ncount, const char *poolfilename, cutpool *pool)
{
    if (poolfilename == nullptr) {
        fprintf(stderr, "pool file name not set\n");
        return 1;
    }
    KS_SFILE *f = KSutil_sopen(poolfilename, "w");
    if (f == nullptr) {
        fprintf(stderr, "KSutil_sopen failed\n");
        return 1;
    }
    // On a write failure the file is still closed, and 1 is returned whatever the close gives.
    if (KStsp_write_cuts(f, ncount, pool, 0)) {
        fprintf(stderr, "KStsp_write_cuts failed\n");
        KSutil_sclose(f);
        return 1;
    }
    if (KSutil_sclose(f)) {
        fprintf(stderr, "KSutil_sclose failed\n");
        return 1;
    }
    return 0;
}

int read_cutpool(const char *poolfilename, int *ncount, cutpool *pool)
{
    int rc = 0;
    int filecount = 0;
    if (poolfilename == nullptr) {
        fprintf(stderr, "pool file name is not set\n");
        return 1;
    }
    KS_SFILE *f = KSutil_sopen(poolfilename, "r");
    if (f == nullptr) {
        fprintf(stderr, "KSutil_sopen failed\n");
        return 1;
    }
    // No modifications, and the tables and cut hash are built here, so the pool must have none
    // yet.
    rc = KStsp_read_cuts(f, &filecount, pool, 0, 1);
    if (rc) {
        fprintf(stderr, "KStsp_read_cuts failed\n");
        KSutil_sclose(f);
        return rc;
    }
    if (ncount != nullptr) {
        // A mismatch returns 1 with the cuts already read left in the pool.
        if (*ncount > 0 && *ncount != filecount) {
            fprintf(stderr, "cutpool %s does not have the correct ncount\n", poolfilename);
            KSutil_sclose(f);
            return 1;
        }
        if (*ncount <= 0) *ncount = filecount;
    }
    if (KSutil_sclose(f)) {
        fprintf(stderr, "KSutil_sclose failed\n");
        return 1;
    }
    return 0;
}
