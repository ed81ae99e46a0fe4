/*
 * Reads cuts from a text file of whitespace-separated decimal integers and appends them to a cut
 * list. Each cut is a clique count, then per clique its size and that many node numbers, then the
 * right-hand side. Node numbers are translated to their positions in tour, and each cut gets sense
 * 'G', branch 0 and a skeleton before its shape is checked. The whole file is read into memory
 * first, so each clique count can be bounded by the bytes left before anything is allocated for
 * it.
 */
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/subtour_cuts.h"
#include "solver/cuts/verify_cut.h"

namespace {

const int kEveryShape = KSverify_SUBTOUR | KSverify_COMB | KSverify_STAR | KSverify_CLIQUETREE | KSverify_GENERAL;

// The whole file in memory, so that every count can be held against what is left of it.
int slurp(FILE *in, char **buf, long long *len)
{
    int cap = 4096;
    long long used = 0;
    char *b = static_cast<char *>(KSutil_alloc_bytes(static_cast<size_t>(cap)));
    if (b == nullptr) return 1;
    for (;;) {
        size_t got = fread(b + used, 1, static_cast<size_t>(cap - used), in);
        used += static_cast<long long>(got);
        // A read that does not fill the buffer means end of file or an error, which ferror then
        // tells apart.
        if (used < cap) break;
        // Stopping before cap passes INT_MAX / 2 keeps the doubled capacity inside an int.
        if (cap > INT_MAX / 2) {
            fprintf(stderr, "cut file too large\n");
            KSutil_free_bytes(b);
            return 1;
        }
        char *nb = static_cast<char *>(KSutil_realloc_bytes(b, static_cast<size_t>(cap) * 2));
        if (nb == nullptr) {
            KSutil_free_bytes(b);
            return 1;
        }
        b = nb;
        cap *= 2;
    }
    if (ferror(in)) {
        fprintf(stderr, "error reading the cut file\n");
        KSutil_free_bytes(b);
        return 1;
    }
    *buf = b;
    *len = used;
    return 0;
}

enum read_status { READ_OK, READ_END, READ_BAD };

struct number_reader {
    const char *buf;           /* the file */
    long long len;             /* its length */
    long long pos;             /* next character to read */
};

// One decimal int; READ_END when only white space is left.
read_status read_int(number_reader *r, int *value)
{
    while (r->pos < r->len && isspace(static_cast<unsigned char>(r->buf[r->pos]))) r->pos++;
    if (r->pos >= r->len) return READ_END;
    bool negative = false;
    // The sign is optional, and the sign character is consumed whichever it is.
    if (r->buf[r->pos] == '-' || r->buf[r->pos] == '+') negative = r->buf[r->pos++] == '-';
    long long v = 0;
    int digits = 0;
    while (r->pos < r->len && isdigit(static_cast<unsigned char>(r->buf[r->pos]))) {
        // Digits stop accumulating once v passes INT_MAX, so v stays within a long long however
        // long the number. For example, -2147483648 reaches 2147483648, is negated to INT_MIN and
        // accepted, while 2147483648 is refused below.
        if (v <= INT_MAX) v = v * 10 + (r->buf[r->pos] - '0');
        r->pos++;
        digits++;
    }
    if (digits == 0) return READ_BAD;
    // A number must end at white space or at the end of the file, so text such as 12x is refused
    // rather than read as 12.
    if (r->pos < r->len && !isspace(static_cast<unsigned char>(r->buf[r->pos]))) return READ_BAD;
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return READ_BAD;
    *value = static_cast<int>(v);
    return READ_OK;
}

// A number inside a cut: the end of the file or a non-number there is a malformed file.
int read_cut_int(number_reader *r, int *value, const char *cutfile)
{
    read_status s = read_int(r, value);
    // Inside a cut every number is required, so running out of file is an error here, unlike
    // between cuts.
    if (s == READ_END) fprintf(stderr, "Unexpected end of %s inside a cut\n", cutfile);
    if (s == READ_BAD) fprintf(stderr, "Not a number in %s at byte %lld\n", cutfile, r->pos);
    return s == READ_OK ? 0 : 1;
}

void discard_cut(lpcut_in *c)
{
    if (c == nullptr) return;
    KStsp_release_lpcut_in(c);
    KSutil_free_bytes(c);
}

// Reads one cut after its clique count. Returns 0 with *out, or 1 after a message with nothing
// left allocated.
int read_cut(number_reader *r, int cliquecount, int ncount, const int *invtour, int *stamp, int *stampnow,
             int *nodes, lpcut_in **out, const char *cutfile)
{
    *out = nullptr;
    lpcut_in *c = static_cast<lpcut_in *>(KSutil_alloc_bytes(sizeof(lpcut_in)));
    if (c == nullptr) {
        fprintf(stderr, "out of memory in KStsp_file_cuts\n");
        return 1;
    }
    // Cleared first so that every failure path below can hand the partly built cut to discard_cut.
    KStsp_clear_lpcut_in(c);
    if (KStsp_create_lpcliques(c, cliquecount)) {
        fprintf(stderr, "out of memory in KStsp_file_cuts\n");
        discard_cut(c);
        return 1;
    }
    for (int i = 0; i < cliquecount; i++) {
        int k = 0;
        if (read_cut_int(r, &k, cutfile)) goto FAILURE;
        if (k < 1 || k > ncount) {
            fprintf(stderr, "Invalid clique size %d in %s\n", k, cutfile);
            goto FAILURE;
        }
        (*stampnow)++;
        // A fresh stamp value per clique detects a node repeated within one clique without
        // clearing the stamp array; the same node may still appear in different cliques.
        for (int j = 0; j < k; j++) {
            int v = 0;
            if (read_cut_int(r, &v, cutfile)) goto FAILURE;
            if (v < 0 || v >= ncount) {
                fprintf(stderr, "Invalid node %d in %s\n", v, cutfile);
                goto FAILURE;
            }
            // Cliques are stored in tour positions: s is the index of v in tour, and stamps are
            // kept per position.
            int s = invtour[v];
            if (stamp[s] == *stampnow) {
                fprintf(stderr, "Node %d repeated in a clique of %s\n", v, cutfile);
                goto FAILURE;
            }
            stamp[s] = *stampnow;
            nodes[j] = s;
        }
        if (KStsp_array_to_lpclique(nodes, k, &c->cliques[i])) {
            fprintf(stderr, "KStsp_array_to_lpclique failed\n");
            goto FAILURE;
        }
    }
    // The right-hand side follows the last clique, and every file cut becomes a greater-or-equal
    // row.
    if (read_cut_int(r, &c->rhs, cutfile)) goto FAILURE;
    c->sense = 'G';
    c->branch = 0;
    if (KStsp_construct_skeleton(c, ncount)) {
        fprintf(stderr, "KStsp_construct_skeleton failed\n");
        goto FAILURE;
    }
    *out = c;
    return 0;

FAILURE:
    discard_cut(c);
    return 1;
}

}  // namespace

int KStsp_file_cuts(const char *cutfile, lpcut_in **cuts, int *cutcount, int ncount, const int *tour)
{
    int rc = 0;
    char *buf = nullptr;
    long long len = 0;
    int *invtour = nullptr, *stamp = nullptr, *nodes = nullptr;
    int stampnow = 0;
    lpcut_in **tail = cuts;

    *cutcount = 0;
    FILE *in = fopen(cutfile, "r");
    if (in == nullptr) {
        fprintf(stderr, "unable to open %s for reading\n", cutfile);
        // A file that cannot be opened yields no cuts and still returns 0.
        return 0;
    }
    rc = slurp(in, &buf, &len);
    fclose(in);
    if (rc) {
        fprintf(stderr, "out of memory in KStsp_file_cuts\n");
        return 1;
    }

    {
        // At least one slot each, so that ncount 0 still allocates.
        size_t n = static_cast<size_t>(ncount > 0 ? ncount : 1);
        invtour = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
        stamp = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
        nodes = static_cast<int *>(KSutil_alloc_bytes(n * sizeof(int)));
    }
    if (invtour == nullptr || stamp == nullptr || nodes == nullptr) {
        fprintf(stderr, "out of memory in KStsp_file_cuts\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int v = 0; v < ncount; v++) {
        invtour[v] = -1;
        stamp[v] = 0;
    }
    // invtour starts at -1, so a repeated tour entry is caught as a second write to the same slot.
    for (int i = 0; i < ncount; i++) {
        if (tour[i] < 0 || tour[i] >= ncount || invtour[tour[i]] != -1) {
            fprintf(stderr, "tour is not a permutation in KStsp_file_cuts\n");
            rc = 1;
            goto CLEANUP;
        }
        invtour[tour[i]] = i;
    }

    while (*tail != nullptr) tail = &(*tail)->next;
    {
        // tail now points past any cuts already on *cuts, so new cuts are appended after them, and
        // *cutcount counts only the new ones.
        number_reader r = {buf, len, 0};
        for (;;) {
            int cliquecount = 0;
            read_status s = read_int(&r, &cliquecount);
            if (s == READ_END) break;
            if (s == READ_BAD) {
                fprintf(stderr, "Not a number in %s at byte %lld\n", cutfile, r.pos);
                rc = 1;
                break;
            }
            // Each clique takes at least two numbers and the rhs one more, every number a
            // character and a separator.
            long long most = ((len - r.pos) / 2 - 1) / 2;
            // For example, 22 bytes left after the count allow ((22 / 2) - 1) / 2 = 5 cliques,
            // since 5 cliques of 4 bytes each plus a 2-byte rhs fill exactly 22.
            if (cliquecount < 1 || cliquecount > most) {
                fprintf(stderr, "Invalid clique count %d in %s\n", cliquecount, cutfile);
                rc = 1;
                break;
            }
            lpcut_in *c = nullptr;
            if (read_cut(&r, cliquecount, ncount, invtour, stamp, &stampnow, nodes, &c, cutfile)) {
                rc = 1;
                break;
            }
            // Linking at the tail keeps cuts in file order, and a cut already linked stays in the
            // list even when a later step fails.
            c->next = nullptr;
            *tail = c;
            tail = &c->next;
            (*cutcount)++;

            int type = -1;
            int v = verify_cut_shape(c, kEveryShape, &type);
            if (v) {
                fprintf(stderr, "Invalid file cut\n");
                // The verification's own code becomes the return value.
                rc = v;
                break;
            }
            printf("File cut type %d\n", type);
            fflush(stdout);
        }
    }

CLEANUP:
    KSutil_free_if(buf);
    KSutil_free_if(invtour);
    KSutil_free_if(stamp);
    KSutil_free_if(nodes);
    return rc;
}
