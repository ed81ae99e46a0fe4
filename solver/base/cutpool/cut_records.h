#pragma once
// The records in which node sets, dominos and cuts travel between the separators, the cut pool,
// tightening, branching and the LP, with their operations. A node set ("clique") is stored as
// runs of consecutive node numbers, so the common cuts (tour intervals) take a few words
// whatever their size. Every operation returns 0 for success unless it says otherwise; a
// failure prints its cause on standard error first.

#include <cstdint>

struct KS_SFILE;
struct lpgraph;
struct shrink_expansion;
struct cutpool;

struct segment {
    int lo; /* first node of the run */
    int hi; /* last node of the run, inclusive; lo <= hi */
};

struct lpclique {
    int segcount;   /* number of segments; -1 in a freed pool slot, 0 when cleared */
    segment *nodes; /* the segments, owned */
    int hashnext;   /* next clique of the same hash bucket, or next free slot, of a cutpool */
    int refcount;   /* pool cuts that use this clique; meaningless outside a pool */
};

struct lpdomino {
    lpclique sets[2]; /* the two halves */
    int hashnext;     /* hash-bucket or free-slot link of a cutpool */
    int refcount;     /* pool cuts that use the domino */
};

struct skeleton {
    int atomcount; /* number of atoms */
    int *atoms;    /* one representative node per atom, increasing, owned */
};

struct lpcut_in {
    int cliquecount;   /* number of node sets */
    int dominocount;   /* number of dominos */
    int rhs;           /* right-hand side */
    char sense;        /* 'G' (>=) or 'L' (<=); 'X' when cleared */
    char branch;       /* nonzero for a cut made by branching; never tightened */
    lpclique *cliques; /* cliquecount sets, owned */
    lpdomino *dominos; /* dominocount dominos, owned */
    skeleton skel;     /* the atom signature */
    lpcut_in *next;    /* link of the lists in which separators return cuts */
    lpcut_in *prev;    /* backward link, left to users of doubly linked lists */
};

// A row modification: the node in the low 24 bits, the multiplier + 128 in the high byte.
using lpcut_mod = std::uint32_t;

struct lpcut {
    int cliquecount; /* number of node sets */
    int dominocount; /* number of dominos */
    int modcount;    /* number of row modifications */
    int age;         /* kept by the LP code */
    int rhs;         /* right-hand side */
    char sense;      /* 'G' or 'L'; 'X' when cleared */
    char branch;     /* nonzero for a cut made by branching */
    int *cliques;    /* clique numbers in the owning cutpool, increasing once stored */
    int *dominos;    /* domino numbers in the owning cutpool, increasing */
    lpcut_mod *mods; /* modcount row modifications, owned */
    skeleton skel;   /* the atom signature */
};

// Nodes of a row modification must stay below this.
constexpr int KStsp_MOD_NODE_LIMIT = 1 << 24;

inline int KStsp_mod_node(lpcut_mod m) { return static_cast<int>(m & 0xffffffu); }
inline int KStsp_mod_mult(lpcut_mod m) { return static_cast<int>(m >> 24) - 128; }
// The multiplier is taken modulo 128 with its sign, so only -127 .. 127 round-trip.
inline lpcut_mod KStsp_make_mod(int node, int mult)
{
    return (static_cast<lpcut_mod>(128 + mult % 128) << 24) | (static_cast<lpcut_mod>(node) & 0xffffffu);
}

// ---- clear and release ----------------------------------------------------------------------

// All four fields 0; a null clique is ignored.
void KStsp_clear_lpclique(lpclique *c);
// Both halves cleared, hashnext and refcount 0.
void KStsp_clear_lpdomino(lpdomino *d);
// atomcount 0, atoms none.
void KStsp_clear_skeleton(skeleton *s);
// Counts and rhs 0, sense 'X', branch 0, arrays and links none, skeleton cleared; null ignored.
void KStsp_clear_lpcut_in(lpcut_in *c);
// Counts, age and rhs 0, sense 'X', branch 0, arrays none, skeleton cleared.
void KStsp_clear_lpcut(lpcut *c);

// Frees the segments and clears the record; null ignored.
void KStsp_release_lpclique(lpclique *c);
// Frees both halves' segments and clears the record.
void KStsp_release_lpdomino(lpdomino *d);
// atomcount 0, frees the atoms.
void KStsp_release_skeleton(skeleton *s);
// Releases every clique and domino, frees both arrays and releases the skeleton. The counts
// keep their values: callers clear before reuse. Null ignored.
void KStsp_release_lpcut_in(lpcut_in *c);

// ---- node sets --------------------------------------------------------------------------------

// *count = number of nodes of the set. Cost: O(segcount).
void KStsp_clique_size(const lpclique *c, int *count);

// A new array (caller frees; none for an empty set) of the set's nodes in segment order.
int KStsp_clique_to_array(const lpclique *c, int **out, int *count);

// Builds the canonical set of nodes[0 .. count-1] (segments increasing, disjoint, never
// adjacent) into c's segcount and nodes; sorts the caller's array in place. A repeated node
// starts a new one-node segment, so callers pass distinct nodes. hashnext and refcount are
// left as they were. Cost: O(count log count).
int KStsp_array_to_lpclique(int *nodes, int count, lpclique *c);

// The set of the count segments list[2i] .. list[2i+1], ordered by lo, never merged.
int KStsp_seglist_to_lpclique(int count, const int *list, lpclique *c);

// The union of the members of the listed shrunk nodes as a canonical set; scratch must hold
// every member. c is cleared first.
int KStsp_shrunk_set_to_lpclique(int count, const int *shrunk, int *scratch, const shrink_expansion *exp,
                                 lpclique *c);

// out = c plus the listed nodes (count 0: a copy). out is cleared first.
int KStsp_add_nodes_to_lpclique(const lpclique *c, lpclique *out, int count, const int *nodes);
// out = c minus the listed nodes. out is cleared first.
int KStsp_delete_nodes_from_lpclique(const lpclique *c, lpclique *out, int count, const int *nodes);

// dst cleared, then given its own copy of src's segments.
int KStsp_copy_lpclique(const lpclique *src, lpclique *dst);
// dst cleared, both halves copied; on failure dst is released.
int KStsp_copy_lpdomino(const lpdomino *src, lpdomino *dst);
// dst cleared; a new atom array when src has atoms.
int KStsp_copy_skeleton(const skeleton *src, skeleton *dst);
// Deep copy of counts, rhs, sense, sets and skeleton; the copy has branch 0 and no links.
int KStsp_copy_lpcut_in(const lpcut_in *src, lpcut_in *dst);

// *diff = 0 when both have the same segments in the same order, else 1.
void KStsp_lpclique_compare(const lpclique *a, const lpclique *b, int *diff);

// Labels: labels is indexed by node number.
void KStsp_clique_has_label(const lpclique *c, const int *labels, int value, int *flag);
void KStsp_clique_label_count(const lpclique *c, const int *labels, int value, int *count);
void KStsp_label_clique_nodes(const lpclique *c, int *labels, int value);
void KStsp_label_cut_nodes(const lpcut_in *cut, int *labels, int value);
void KStsp_label_clique_and_neighbours(const lpgraph *g, const lpclique *c, int *labels, int value);
void KStsp_label_clique_and_neighbours_dbl(const lpgraph *g, const lpclique *c, double *labels, double value);

// *value = x(delta(S)) over the graph's adjacency lists, x indexed by edge number. Allocates
// one int per graph node for the call.
int KStsp_clique_delta(const lpgraph *g, const double *x, const lpclique *c, double *value);

// ---- cuts -------------------------------------------------------------------------------------

// Gives the cut a new array of n cleared cliques and cliquecount n (none for n <= 0).
int KStsp_create_lpcliques(lpcut_in *cut, int n);

// The largest hi over every set of the cut, 0 when there is none.
int KStsp_cut_largest_node(const lpcut_in *cut);

// A new subtour cut (rhs 2, 'G', branch 0, skeleton built) on the nodes min(a,b) .. max(a,b);
// *out is none first and stays none on failure.
int KStsp_segment_to_subtour(lpcut_in **out, int a, int b, int ncount);
// The same on the listed nodes (the array is sorted in place).
int KStsp_array_to_subtour(lpcut_in **out, int *nodes, int count, int ncount);

// Fills the cut's skeleton: one representative (the smallest node) per class of nodes lying in
// exactly the same cliques, plus the smallest node outside every clique when there is one;
// increasing. The result depends only on the family of sets and ncount. A cut with dominos
// prints "Skeleton Yipes %d" on standard output, leaves the skeleton empty and returns 1.
// Cost: linear in the total clique size plus ncount.
int KStsp_construct_skeleton(lpcut_in *cut, int ncount);

// A stand-alone copy of a stored cut, its sets taken from the pool's slots; mods and age are
// not carried over, the branch flag is.
int KStsp_lpcut_to_lpcut_in(const cutpool *pool, const lpcut *c, lpcut_in *out);

// ---- printing (standard output, flushed after each record) ------------------------------------

void KStsp_show_lpclique(const lpclique *c);
void KStsp_show_lpdomino(const lpdomino *d);
void KStsp_show_lpcut_in(const lpcut_in *cut);

// ---- serial forms over the engine's binary files ----------------------------------------------
// Node fields take the bit width of ncount. A reader refuses counts and nodes that cannot
// belong to an ncount-node problem or that the rest of the input cannot hold, and leaves the
// record released on every failure.

int KStsp_write_lpclique(KS_SFILE *f, const lpclique *c, int ncount);
int KStsp_write_lpdomino(KS_SFILE *f, const lpdomino *d, int ncount);
int KStsp_write_skeleton(KS_SFILE *f, const skeleton *s, int ncount);
int KStsp_read_lpclique(KS_SFILE *f, lpclique *c, int ncount);
int KStsp_read_lpdomino(KS_SFILE *f, lpdomino *d, int ncount);
int KStsp_read_skeleton(KS_SFILE *f, skeleton *s, int ncount);

// The stand-alone form of a stored cut (no branch flag, no mods), its sets looked up in pool.
int KStsp_write_lpcut(KS_SFILE *f, const cutpool *pool, const lpcut *c, int ncount);
// Reads a stand-alone cut; branch 0.
int KStsp_read_lpcut_in(KS_SFILE *f, lpcut_in *cut, int ncount);
