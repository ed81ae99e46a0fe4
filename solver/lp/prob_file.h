#pragma once
// The problem file: one subproblem of the branch-and-cut search in the engine's binary
// encoding. A 225-byte header (name, numbers, bounds, flags and the byte positions of the
// sections) is followed by independent sections, any of which may be missing: LP edges (e),
// full edge set (g), cuts (c), basis (w), fixed edges (f), exact duals (d), history (i).
//
// Readers trust nothing in the file: every count is checked against the bytes left and every
// node against the node count before anything is allocated or indexed, and a refusal is -1
// with every output released.

#include "solver/base/cutpool/branchobj.h"
#include "solver/base/cutpool/cutpool.h"
#include "solver/base/lp/lp_basis.h"
#include "solver/base/util/bigguy.h"
#include "solver/base/util/sfile.h"
#include "solver/price/genadj.h"

struct exact_dual;

// Bytes of the header.
constexpr int KStsp_PROB_HEADER_BYTES = 225;

// Characters of the header's name field, terminator included.
constexpr int KStsp_PROB_NAME = 128;

// Section positions in file order.
struct prob_offsets {
    int reserved_a;            /* never used, always -1 */
    int edges;                 /* e */
    int fulladj;               /* g */
    int cuts;                  /* c */
    int reserved_b;            /* never used, always -1 */
    int fixed;                 /* f */
    int exactdual;             /* d */
    int history;               /* i */
    int warmstart;             /* w */
};

struct prob_file {
    KS_SFILE *f;               /* the open file */
    int type;                  /* 1 for a file, 0 while being set up */
    char name[KStsp_PROB_NAME]; /* zero-padded, always terminated */
    int id;                    /* -1 when unset */
    int parent;                /* -1 when unset */
    double ub;                 /* -1.0 when unset */
    double lb;                 /* -1.0 when unset */
    bigguy exactlb;            /* zero when unset */
    int nnodes;                /* -1 when unset */
    int spare[4];              /* never set, written as -1 */
    int infeasible;            /* -1 when unset */
    prob_offsets offsets;      /* -1 for an absent section */
    long long filesize;        /* read files: bytes of the file, so that positions can be checked */
};

/* Open and close. */

// A problem file opened for reading with its header read; none after its message.
prob_file *KStsp_prob_open_name(const char *fname);
// A problem file opened for writing with a header of absent sections written; none.
prob_file *KStsp_prob_write_name(const char *fname);
// The same for the node file of problem name p and node n; names with ':' are refused.
prob_file *KStsp_prob_open_node(const char *probname, int n);
prob_file *KStsp_prob_write(const char *probname, int n);

// Closes a file read and frees the record. 0 or nonzero.
int KStsp_prob_rclose(prob_file *p);
// Rewrites the header with the section positions, closes (renaming into place) and frees the
// record. 0 or nonzero.
int KStsp_prob_wclose(prob_file *p);

// Deletes the node file of p and n and its backup. 0, 1 when no name can be formed, -1 for a
// remote name.
int KStsp_prob_delete_node(const char *probname, int n);

// A new string: the part of fname after its last ':' and then its last '/', cut at the first
// '.'. None when memory runs out.
char *KStsp_problabel(const char *fname);

// The node file name of problem name p and node n into buf (bufsize bytes). 0, or -1 after its
// message.
int KStsp_prob_node_filename(int n, const char *probname, char *buf, int bufsize);

/* Header fields: putters 1 and getters -1 for a missing record, else 0. */

int KStsp_prob_putname(prob_file *p, const char *name);
int KStsp_prob_getname(prob_file *p, char *name);
int KStsp_prob_putid(prob_file *p, int id);
int KStsp_prob_getid(prob_file *p, int *id);
int KStsp_prob_putparent(prob_file *p, int parent);
int KStsp_prob_getparent(prob_file *p, int *parent);
int KStsp_prob_putub(prob_file *p, double ub);
int KStsp_prob_getub(prob_file *p, double *ub);
int KStsp_prob_putlb(prob_file *p, double lb);
int KStsp_prob_getlb(prob_file *p, double *lb);
int KStsp_prob_puteactlb(prob_file *p, bigguy lb);
int KStsp_prob_getexactlb(prob_file *p, bigguy *lb);
int KStsp_prob_putnodes(prob_file *p, int nnodes);
int KStsp_prob_getnodes(prob_file *p, int *nnodes);
int KStsp_prob_putinfeasible(prob_file *p, int yesno);
int KStsp_prob_getinfeasible(prob_file *p, int *yesno);

/* Sections: writers 0, or 1 for a missing record or a failed write; readers 0 when read, 1
 * when absent ("No section %c in file.\n" on standard output unless silent), -1 on an error. */

int KStsp_prob_putedges(prob_file *p, int ncount, int ecount, const int *elist, const int *elen);
int KStsp_prob_getedges(prob_file *p, int ncount, int *ecount, int **elist, int **elen, int silent);

// Per-node lists of (neighbour, length) pairs; the reader builds them over one block of
// *ecount pairs (*adjspace), each neighbour above its node.
int KStsp_prob_putfulladj(prob_file *p, int ncount, int fullcount, const genadj *adj);
int KStsp_prob_getfulladj(prob_file *p, int ncount, int *fullcount, genadj **adj, genadj_entry **adjspace,
                          int silent);

// The cut list with its mods; the reader fills a pool whose tables the caller set up. A
// positive *ncount must equal the section's node count, a non-positive one receives it.
int KStsp_prob_putcuts(prob_file *p, int ncount, cutpool *cuts);
int KStsp_prob_getcuts(prob_file *p, int *ncount, cutpool *cuts, int silent);

int KStsp_prob_putwarmstart(prob_file *p, const warmstart *w);
int KStsp_prob_getwarmstart(prob_file *p, warmstart **w, int silent);

int KStsp_prob_putfixed(prob_file *p, int ncount, int ecount, const int *elist);
int KStsp_prob_getfixed(prob_file *p, int ncount, int *ecount, int **elist, int silent);

int KStsp_prob_putexact_dual(prob_file *p, const exact_dual *d, int ncount);
int KStsp_prob_getexactdual(prob_file *p, int ncount, exact_dual **d, int silent);

// The branch history; the reader checks edge ends and clique segments against ncount.
int KStsp_prob_puthistory(prob_file *p, int depth, const KStsp_branchobj *history);
int KStsp_prob_gethistory(prob_file *p, int ncount, int *depth, KStsp_branchobj **history, int silent);
