// Opening and closing problem files, their header, and the names of node files.

#include <cstdio>
#include <cstring>

#include "solver/base/util/allocator.h"
#include "solver/base/util/str_util.h"
#include "solver/lp/prob_file.h"

namespace {

// Room for a node file's name.
constexpr int kNodeNameRoom = 1024;

// Characters of a node file's name kept from the part after the last '/'.
constexpr int kNodeNameKeep = 8;

// Node numbers of the three suffix forms.
constexpr int kDecimalEnd = 1000;
constexpr int kLetterEnd = 34691;
// Letter names start at n 1000: 1000 gives ".a00" and 1001 gives ".a01". Four base-36 digits start
// at 34691, and 1714307 - 34691 = 1679616 = 36^4, exactly what four digits can hold, so 34691
// gives "0000".
constexpr int kBase36End = 1714307;

// Plain counts at which the letter form would give .mas, .pul, .res, .sav, .sol or .xxx:
// the engine's own working files, which a node file must never replace.
constexpr int kSkipped[] = {15940, 20541, 22564, 23719, 24213, 31029};

const char kBase36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Every header field starts at -1, except exactlb at zero and an all-zero name. read_probfile
// treats a -1 node count as absent, and KStsp_prob_getid turns a -1 id into 0.
prob_file *prob_new()
{
    prob_file *p = static_cast<prob_file *>(KSutil_alloc_bytes(sizeof(prob_file)));
    if (p == nullptr) return nullptr;
    p->f = nullptr;
    p->type = 0;
    memset(p->name, 0, sizeof p->name);
    p->id = -1;
    p->parent = -1;
    p->ub = -1.0;
    p->lb = -1.0;
    p->exactlb = KSbigguy_ZERO;
    p->nnodes = -1;
    for (int &s : p->spare) s = -1;
    p->infeasible = -1;
    p->offsets = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    p->filesize = -1;
    return p;
}

// Offsets are written and read in the same fixed order, reserved slots included, so the two lists
// must change together.
int write_offsets(KS_SFILE *f, const prob_offsets *o)
{
    const int v[9] = {o->reserved_a, o->edges,     o->fulladj,   o->cuts,     o->reserved_b,
                      o->fixed,      o->exactdual, o->history,   o->warmstart};
    for (int x : v)
        if (KSutil_swrite_int(f, x)) return 1;
    return 0;
}

int read_offsets(KS_SFILE *f, prob_offsets *o)
{
    int *v[9] = {&o->reserved_a, &o->edges,     &o->fulladj, &o->cuts,     &o->reserved_b,
                 &o->fixed,      &o->exactdual, &o->history, &o->warmstart};
    for (int *x : v)
        if (KSutil_sread_int(f, x)) return 1;
    return 0;
}

// Rewinding puts the header at the start both on open, where it takes its space before any
// section, and on close, where it records the final fields. Layout: version byte 1,
// KStsp_PROB_NAME name bytes, parent, id, ub, lb, exact bound, node count, spares, infeasible
// flag, then the nine offsets.
int prob_putheader(prob_file *p)
{
    KS_SFILE *f = p->f;
    if (KSutil_sfile_rewind(f)) return 1;
    if (KSutil_swrite_char(f, 1)) return 1;
    for (int i = 0; i < KStsp_PROB_NAME; i++)
        if (KSutil_swrite_char(f, p->name[i])) return 1;
    if (KSutil_swrite_int(f, p->parent) || KSutil_swrite_int(f, p->id)) return 1;
    if (KSutil_swrite_double(f, p->ub) || KSutil_swrite_double(f, p->lb)) return 1;
    if (KSbigguy_write(f, p->exactlb)) return 1;
    if (KSutil_swrite_int(f, p->nnodes)) return 1;
    for (int s : p->spare)
        if (KSutil_swrite_int(f, s)) return 1;
    if (KSutil_swrite_int(f, p->infeasible)) return 1;
    return write_offsets(f, &p->offsets);
}

// A used section lies after the header and starts inside the file.
bool position_ok(int pos, long long filesize)
{
    // -1 marks an absent section. A negative filesize means the size is unknown, and then only the
    // lower limit is checked.
    if (pos == -1) return true;
    if (pos < KStsp_PROB_HEADER_BYTES) return false;
    return filesize < 0 || pos < filesize;
}

int prob_getheader(prob_file *p)
{
    KS_SFILE *f = p->f;
    char version = 0;
    if (KSutil_sfile_rewind(f)) return 1;
    if (KSutil_sread_char(f, &version)) return 1;
    // Only version 1 is accepted.
    if (version != 1) {
        fprintf(stderr, "Unknown problem version %ud\n", static_cast<unsigned int>(static_cast<unsigned char>(version)));
        return 1;
    }
    for (int i = 0; i < KStsp_PROB_NAME; i++)
        if (KSutil_sread_char(f, &p->name[i])) return 1;
    // The name is printed and copied as text: a file may lack its terminator.
    p->name[KStsp_PROB_NAME - 1] = '\0';
    if (KSutil_sread_int(f, &p->parent) || KSutil_sread_int(f, &p->id)) return 1;
    if (KSutil_sread_double(f, &p->ub) || KSutil_sread_double(f, &p->lb)) return 1;
    if (KSbigguy_read(f, &p->exactlb)) return 1;
    if (KSutil_sread_int(f, &p->nnodes)) return 1;
    for (int &s : p->spare)
        if (KSutil_sread_int(f, &s)) return 1;
    if (KSutil_sread_int(f, &p->infeasible)) return 1;
    if (read_offsets(f, &p->offsets)) return 1;
    // A -1 node count is accepted as missing; read_probfile then needs one from its caller.
    if (p->nnodes != -1 && p->nnodes < 1) {
        fprintf(stderr, "problem file node count %d is not a node count\n", p->nnodes);
        return 1;
    }
    const prob_offsets &o = p->offsets;
    // The two reserved offsets are not checked. Any used offset below KStsp_PROB_HEADER_BYTES, or
    // at or past a known filesize, rejects the whole file.
    const int used[7] = {o.edges, o.fulladj, o.cuts, o.fixed, o.exactdual, o.history, o.warmstart};
    for (int pos : used) {
        if (!position_ok(pos, p->filesize)) {
            fprintf(stderr, "problem file section position %d lies outside the file\n", pos);
            return 1;
        }
    }
    return 0;
}

void prob_free(prob_file *p)
{
    if (p != nullptr) KSutil_free_bytes(p);
}

}  // namespace

prob_file *KStsp_prob_open_name(const char *fname)
{
    prob_file *p = prob_new();
    if (p == nullptr) {
        fprintf(stderr, "out of memory in KStsp_prob_open_name\n");
        return nullptr;
    }
    p->f = KSutil_sopen(fname, "r");
    if (p->f == nullptr) {
        prob_free(p);
        return nullptr;
    }
    p->type = 1;
    // filesize is taken before the header is read, so prob_getheader can compare every section
    // offset with it.
    p->filesize = KSutil_sinput_left(p->f);
    if (prob_getheader(p)) {
        fprintf(stderr, "prob_getheader failed\n");
        KSutil_sclose(p->f);
        prob_free(p);
        return nullptr;
    }
    return p;
}

prob_file *KStsp_prob_write_name(const char *fname)
{
    prob_file *p = prob_new();
    if (p == nullptr) {
        fprintf(stderr, "out of memory in KStsp_prob_write_name\n");
        return nullptr;
    }
    // The header is written at once with the initial fields from prob_new, then rewritten by
    // KStsp_prob_wclose.
    p->f = KSutil_sopen(fname, "w");
    if (p->f == nullptr) {
        prob_free(p);
        return nullptr;
    }
    p->type = 1;
    if (prob_putheader(p)) {
        fprintf(stderr, "prob_putheader failed\n");
        KSutil_sclose(p->f);
        prob_free(p);
        return nullptr;
    }
    return p;
}

prob_file *KStsp_prob_open_node(const char *probname, int n)
{
    char buf[kNodeNameRoom];
    // A ':' anywhere in probname is refused before any file name is built.
    if (KSutil_find_char(probname, ':') != nullptr) {
        fprintf(stderr, "Remote problem reading not enabled\n");
        return nullptr;
    }
    if (KStsp_prob_node_filename(n, probname, buf, sizeof buf)) return nullptr;
    return KStsp_prob_open_name(buf);
}

prob_file *KStsp_prob_write(const char *probname, int n)
{
    char buf[kNodeNameRoom];
    if (KSutil_find_char(probname, ':') != nullptr) {
        fprintf(stderr, "Remote problem writing not enabled\n");
        return nullptr;
    }
    if (KStsp_prob_node_filename(n, probname, buf, sizeof buf)) return nullptr;
    return KStsp_prob_write_name(buf);
}

// Returns 1 for a null p. A null f, as left by a discarded stream, is not closed; only p is freed.
int KStsp_prob_rclose(prob_file *p)
{
    if (p == nullptr) return 1;
    int rc = p->f != nullptr ? KSutil_sclose(p->f) : 0;
    prob_free(p);
    return rc;
}

int KStsp_prob_wclose(prob_file *p)
{
    int rc = 0;
    if (p == nullptr) return 1;
    // The stream is still closed and p freed after a header failure, so p must not be used again
    // on any path.
    if (prob_putheader(p)) {
        fprintf(stderr, "prob_putheader failed\n");
        rc = 1;
    }
    if (KSutil_sclose(p->f)) rc = 1;
    prob_free(p);
    return rc;
}

// Returns -1 for a name with ':' and 1 when no file name can be built. A file that cannot be
// deleted is only reported, and the backup is removed either way, so 0 does not mean the file is
// gone.
int KStsp_prob_delete_node(const char *probname, int n)
{
    char buf[kNodeNameRoom];
    if (KSutil_find_char(probname, ':') != nullptr) {
        fprintf(stderr, "Remote problem deleting not enabled\n");
        return -1;
    }
    if (KStsp_prob_node_filename(n, probname, buf, sizeof buf)) return 1;
    if (KSutil_sfile_delete(buf)) fprintf(stderr, "Prob file %s could not be deleted\n", buf);
    KSutil_sfile_delete_backup(buf);
    return 0;
}

char *KStsp_problabel(const char *fname)
{
    // The label is what follows the last ':' and then the last '/', cut at its first '.':
    // "host:dir/run.a.sav" gives "run". The caller owns the copy.
    const char *p = KSutil_find_last_char(fname, ':');
    if (p != nullptr) fname = p + 1;
    p = KSutil_find_last_char(fname, '/');
    if (p != nullptr) fname = p + 1;
    char *label = KSutil_strdup(fname);
    if (label == nullptr) return nullptr;
    char *dot = KSutil_find_char(label, '.');
    if (dot != nullptr) *dot = '\0';
    return label;
}

int KStsp_prob_node_filename(int n, const char *probname, char *buf, int bufsize)
{
    size_t len = strlen(probname);
    // len + 5 covers the four suffix characters and the terminator; shortening the tail only
    // leaves more room.
    if (n < 0 || bufsize < 0 || len + 5 > static_cast<size_t>(bufsize)) {
        fprintf(stderr, "Cannot generate filename for %s node %d\n", probname, n);
        return -1;
    }
    if (n >= kBase36End) {
        fprintf(stderr, "Node number %d too large\n", n);
        return -1;
    }
    memcpy(buf, probname, len + 1);
    char *tail = KSutil_find_last_char(buf, '/');
    tail = tail != nullptr ? tail + 1 : buf;
    // Only the part after the last '/' is shortened, to kNodeNameKeep characters, and its dots
    // become '_' so that the suffix holds the only dot. For example, "runs/abcdefghij" becomes
    // "runs/abcdefgh", and n 7 then gives "runs/abcdefgh.007".
    if (strlen(tail) > static_cast<size_t>(kNodeNameKeep)) tail[kNodeNameKeep] = '\0';
    for (char *c = tail; *c != '\0'; c++)
        if (*c == '.') *c = '_';
    char *end = tail + strlen(tail);
    if (n < kDecimalEnd) {
        end[0] = '.';
        end[1] = static_cast<char>('0' + n / 100);
        end[2] = static_cast<char>('0' + n / 10 % 10);
        end[3] = static_cast<char>('0' + n % 10);
        end[4] = '\0';
    } else if (n < kLetterEnd) {
        // The skips are checked in rising order, and each one raises m, so m steps past every
        // reserved code it reaches: m 15940 becomes 15941. m / 1296 then picks the letter,
        // followed by two base-36 digits.
        int m = n - kDecimalEnd;
        for (int skip : kSkipped)
            if (m >= skip) m++;
        end[0] = '.';
        end[1] = static_cast<char>('a' + m / 1296);
        end[2] = kBase36[(m % 1296) / 36];
        end[3] = kBase36[m % 36];
        end[4] = '\0';
    } else {
        // The base-36 form has no dot; its four digits follow the tail directly, so n 34692 gives
        // "runs/abcdefgh0001".
        int m = n - kLetterEnd;
        end[0] = kBase36[m / 46656];
        end[1] = kBase36[(m / 1296) % 36];
        end[2] = kBase36[(m / 36) % 36];
        end[3] = kBase36[m % 36];
        end[4] = '\0';
    }
    return 0;
}

int KStsp_prob_putname(prob_file *p, const char *name)
{
    if (p == nullptr) return 1;
    // Zeroing first and copying at most KStsp_PROB_NAME - 1 characters keeps the name terminated
    // and leaves its unused bytes zero in the file.
    memset(p->name, 0, sizeof p->name);
    strncpy(p->name, name, KStsp_PROB_NAME - 1);
    return 0;
}

int KStsp_prob_getname(prob_file *p, char *name)
{
    if (p == nullptr) return -1;
    // The caller's buffer must hold KStsp_PROB_NAME bytes.
    memcpy(name, p->name, KStsp_PROB_NAME);
    name[KStsp_PROB_NAME - 1] = '\0';
    return 0;
}

// Setters return 1 and getters -1 for a null p. None of them touches the file, only the header
// copy that KStsp_prob_wclose writes.
int KStsp_prob_putid(prob_file *p, int id)
{
    if (p == nullptr) return 1;
    p->id = id;
    return 0;
}

int KStsp_prob_getid(prob_file *p, int *id)
{
    if (p == nullptr) return -1;
    if (p->id == -1) {
        printf("Setting -1 ID to 0\n");
        fflush(stdout);
        *id = 0;
    } else {
        *id = p->id;
    }
    return 0;
}

int KStsp_prob_putparent(prob_file *p, int parent)
{
    if (p == nullptr) return 1;
    p->parent = parent;
    return 0;
}

int KStsp_prob_getparent(prob_file *p, int *parent)
{
    if (p == nullptr) return -1;
    *parent = p->parent;
    return 0;
}

int KStsp_prob_putub(prob_file *p, double ub)
{
    if (p == nullptr) return 1;
    p->ub = ub;
    return 0;
}

int KStsp_prob_getub(prob_file *p, double *ub)
{
    if (p == nullptr) return -1;
    *ub = p->ub;
    return 0;
}

int KStsp_prob_putlb(prob_file *p, double lb)
{
    if (p == nullptr) return 1;
    p->lb = lb;
    return 0;
}

int KStsp_prob_getlb(prob_file *p, double *lb)
{
    if (p == nullptr) return -1;
    *lb = p->lb;
    return 0;
}

int KStsp_prob_puteactlb(prob_file *p, bigguy lb)
{
    if (p == nullptr) return 1;
    p->exactlb = lb;
    return 0;
}

int KStsp_prob_getexactlb(prob_file *p, bigguy *lb)
{
    if (p == nullptr) return -1;
    *lb = p->exactlb;
    return 0;
}

int KStsp_prob_putnodes(prob_file *p, int nnodes)
{
    if (p == nullptr) return 1;
    p->nnodes = nnodes;
    return 0;
}

int KStsp_prob_getnodes(prob_file *p, int *nnodes)
{
    if (p == nullptr) return -1;
    *nnodes = p->nnodes;
    return 0;
}

int KStsp_prob_putinfeasible(prob_file *p, int yesno)
{
    if (p == nullptr) return 1;
    p->infeasible = yesno;
    return 0;
}

int KStsp_prob_getinfeasible(prob_file *p, int *yesno)
{
    if (p == nullptr) return -1;
    *yesno = p->infeasible;
    return 0;
}
