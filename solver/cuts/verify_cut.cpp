#include "solver/cuts/verify_cut.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/sort.h"
#include "solver/cuts/heldkarp_small.h"

namespace {

// The exact TSP behind the general test takes at most this many atoms.
const int kMaxGeneralAtoms = 100;
const int kGeneralNodeLimit = 20000000;

// One clique of the cut (or a side root of the nests) as the shape tests see it.
struct nest_clique {
    int *atoms;                /* stored atom list: atoms whose representative lies in the clique, ascending */
    int atomcount;             /* length of the stored list */
    const std::uint64_t *bits; /* the stored list as a bit per atom; null for a side root */
    int *cross;                /* cliques crossing this one */
    int crosscount;            /* length of cross */
    int side;                  /* colour in the crossing graph: -1 unset, 0 or 1 */
    int complemented;          /* the real set is every atom outside the stored list */
    int mark;                  /* mark or counter of the shape tests */
    nest_clique *parent;       /* nest forest: the enclosing record (a side root at the top) */
    nest_clique *child;        /* first child */
    nest_clique *sibling;      /* next child of the same parent */
    nest_clique **slot;        /* the link that points at this record */
};

struct atom_rec {
    int rep;                   /* representative node */
    int *cliques;              /* cliques holding the representative, ascending */
    int cliquecount;           /* length of cliques */
    int mark;                  /* scratch */
};

struct atom_info {
    int atomcount;             /* n */
    int cliquecount;           /* k */
    int mapsize;               /* entries of nodemap */
    char sense;                /* copied from the cut */
    int rhs;                   /* copied from the cut */
    atom_rec *atoms;           /* n atoms, atom i being skeleton entry i */
    int *nodemap;              /* -1 on clique nodes, atom i on atom i's representative */
    nest_clique *cliques;      /* k cliques */
    nest_clique roots[2];      /* the nest roots of the two sides */
    int *work;                 /* n ints of scratch */
    int words;                 /* words of one clique's bits */
    std::uint64_t *bits;       /* k * words: the cliques' stored lists as bits */
    int *atomlists;            /* the cliques' atom lists, back to back */
    int *cliquelists;          /* the atoms' clique lists, back to back */
};

void clear_nest_clique(nest_clique *c)
{
    c->atoms = nullptr;
    c->atomcount = 0;
    c->bits = nullptr;
    c->cross = nullptr;
    c->crosscount = 0;
    c->side = -1;
    c->complemented = 0;
    c->mark = 0;
    c->parent = c->child = c->sibling = nullptr;
    c->slot = nullptr;
}

void atom_info_init(atom_info *A)
{
    A->atomcount = A->cliquecount = A->mapsize = 0;
    A->sense = 'X';
    A->rhs = 0;
    A->atoms = nullptr;
    A->nodemap = nullptr;
    A->cliques = nullptr;
    A->work = nullptr;
    A->words = 0;
    A->bits = nullptr;
    A->atomlists = nullptr;
    A->cliquelists = nullptr;
    clear_nest_clique(&A->roots[0]);
    clear_nest_clique(&A->roots[1]);
}

void atom_info_free(atom_info *A)
{
    if (A->cliques != nullptr)
        for (int i = 0; i < A->cliquecount; i++) KSutil_free_if(A->cliques[i].cross);
    KSutil_free_if(A->atomlists);
    KSutil_free_if(A->cliquelists);
    KSutil_free_if(A->atoms);
    KSutil_free_if(A->nodemap);
    KSutil_free_if(A->cliques);
    KSutil_free_if(A->work);
    KSutil_free_if(A->bits);
    atom_info_init(A);
}

bool sorted_has(const int *list, int count, int value)
{
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (list[mid] == value) return true;
        if (list[mid] < value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return false;
}

bool in_stored(const nest_clique *c, int atom)
{
    if (c->bits != nullptr) return (c->bits[atom >> 6] >> (atom & 63) & 1) != 0;
    return sorted_has(c->atoms, c->atomcount, atom);
}

bool in_real(const nest_clique *c, int atom)
{
    return in_stored(c, atom) != (c->complemented != 0);
}

int real_size(const atom_info *A, const nest_clique *c)
{
    return c->complemented ? A->atomcount - c->atomcount : c->atomcount;
}

// The real set of c, ascending, into A->work; returns its size.
int real_atoms(atom_info *A, const nest_clique *c)
{
    int count = 0;
    if (!c->complemented) {
        for (int i = 0; i < c->atomcount; i++) A->work[count++] = c->atoms[i];
        return count;
    }
    int j = 0;
    for (int a = 0; a < A->atomcount; a++) {
        if (j < c->atomcount && c->atoms[j] == a) {
            j++;
            continue;
        }
        A->work[count++] = a;
    }
    return count;
}

// ---- atom info ----------------------------------------------------------------------------

int build_atoms(atom_info *A, const lpcut_in *cut)
{
    int largest = KStsp_cut_largest_node(cut);
    for (int i = 0; i < cut->skel.atomcount; i++) {
        if (cut->skel.atoms[i] < 0) {
            fprintf(stderr, "atom %d has the bogus representative %d\n", i, cut->skel.atoms[i]);
            return 1;
        }
        if (cut->skel.atoms[i] > largest) largest = cut->skel.atoms[i];
    }
    A->atomcount = cut->skel.atomcount;
    A->mapsize = largest + 1;
    A->atoms = KSutil_alloc_array_nonzero<atom_rec>(A->atomcount);
    // The free walks every atom's clique list, also when a later array cannot be had.
    if (A->atoms != nullptr)
        for (int i = 0; i < A->atomcount; i++) A->atoms[i].cliques = nullptr;
    A->nodemap = KSutil_alloc_array_nonzero<int>(A->mapsize);
    A->work = KSutil_alloc_array_nonzero<int>(A->atomcount);
    if (A->atoms == nullptr || A->nodemap == nullptr || A->work == nullptr) {
        fprintf(stderr, "Out of memory in build_atom_info\n");
        return 1;
    }
    // clear_atom_map: every node, those of the cliques included, maps to no atom.
    for (int v = 0; v < A->mapsize; v++) A->nodemap[v] = -1;
    for (int i = 0; i < A->atomcount; i++) {
        A->atoms[i].rep = cut->skel.atoms[i];
        A->atoms[i].cliques = nullptr;
        A->atoms[i].cliquecount = 0;
        A->atoms[i].mark = 0;
        A->nodemap[A->atoms[i].rep] = i;
    }
    return 0;
}

int build_clique_atoms(atom_info *A, const lpcut_in *cut)
{
    long long total = 0;
    for (int c = 0; c < A->cliquecount; c++) {
        const lpclique *q = &cut->cliques[c];
        int count = 0;
        for (int s = 0; s < q->segcount; s++)
            for (int v = q->nodes[s].lo; v <= q->nodes[s].hi; v++)
                if (v >= 0 && v < A->mapsize && A->nodemap[v] >= 0) count++;
        A->cliques[c].atomcount = count;
        total += count;
    }
    A->atomlists = KSutil_alloc_array_nonzero<int>(total);
    if (A->atomlists == nullptr) {
        fprintf(stderr, "Out of memory in build_clique_atoms\n");
        return 1;
    }
    int *next = A->atomlists;
    for (int c = 0; c < A->cliquecount; c++) {
        const lpclique *q = &cut->cliques[c];
        nest_clique *C = &A->cliques[c];
        const int count = C->atomcount;
        C->atoms = next;
        next += count;
        int filled = 0;
        for (int s = 0; s < q->segcount; s++)
            for (int v = q->nodes[s].lo; v <= q->nodes[s].hi && filled < count; v++)
                if (v >= 0 && v < A->mapsize && A->nodemap[v] >= 0) C->atoms[filled++] = A->nodemap[v];
        if (filled != count) {
            fprintf(stderr, "SURPRISE - lost some atoms\n");
            return 1;
        }
        // The atoms come in node order, which is atom order when the segments ascend.
        bool ascending = true;
        for (int i = 1; i < count && ascending; i++) ascending = C->atoms[i - 1] <= C->atoms[i];
        if (!ascending) KSutil_sort_ints(C->atoms, count);
    }
    return 0;
}

int build_atom_cliques(atom_info *A)
{
    long long total = 0;
    for (int c = 0; c < A->cliquecount; c++) {
        for (int i = 0; i < A->cliques[c].atomcount; i++) A->atoms[A->cliques[c].atoms[i]].mark++;
        total += A->cliques[c].atomcount;
    }
    A->cliquelists = KSutil_alloc_array_nonzero<int>(total);
    if (A->cliquelists == nullptr) {
        fprintf(stderr, "Out of memory in build_atom_cliques\n");
        return 1;
    }
    int *next = A->cliquelists;
    for (int a = 0; a < A->atomcount; a++) {
        A->atoms[a].cliques = next;
        next += A->atoms[a].mark;
        A->atoms[a].mark = 0;
    }
    for (int c = 0; c < A->cliquecount; c++)
        for (int i = 0; i < A->cliques[c].atomcount; i++) {
            atom_rec *r = &A->atoms[A->cliques[c].atoms[i]];
            r->cliques[r->cliquecount++] = c;
        }
    return 0;
}

int build_atom_info(atom_info *A, const lpcut_in *cut)
{
    A->cliquecount = cut->cliquecount;
    A->sense = cut->sense;
    A->rhs = cut->rhs;
    if (build_atoms(A, cut)) {
        fprintf(stderr, "build_atoms failed\n");
        return 1;
    }
    A->cliques = KSutil_alloc_array_nonzero<nest_clique>(A->cliquecount);
    if (A->cliques == nullptr) {
        fprintf(stderr, "Out of memory in build_atom_info\n");
        return 1;
    }
    for (int c = 0; c < A->cliquecount; c++) clear_nest_clique(&A->cliques[c]);
    if (build_clique_atoms(A, cut)) {
        fprintf(stderr, "build_clique_atoms failed\n");
        return 1;
    }
    A->words = (A->atomcount + 63) / 64;
    A->bits = KSutil_alloc_array_nonzero<std::uint64_t>(static_cast<long long>(A->cliquecount) * A->words);
    if (A->bits == nullptr) {
        fprintf(stderr, "Out of memory in build_atom_info\n");
        return 1;
    }
    for (int c = 0; c < A->cliquecount; c++) {
        std::uint64_t *b = A->bits + static_cast<size_t>(c) * A->words;
        for (int w = 0; w < A->words; w++) b[w] = 0;
        for (int i = 0; i < A->cliques[c].atomcount; i++) {
            const int a = A->cliques[c].atoms[i];
            b[a >> 6] |= std::uint64_t{1} << (a & 63);
        }
        A->cliques[c].bits = b;
    }
    if (build_atom_cliques(A)) {
        fprintf(stderr, "build_atom_cliques failed\n");
        return 1;
    }
    return 0;
}

// 0 when consistent; -1 for a bad node or clique list, 1 when atom and clique lists disagree.
int check_atom_info(atom_info *A, const lpcut_in *cut)
{
    int stamp = 0;
    for (int a = 0; a < A->atomcount; a++) A->atoms[a].mark = 0;
    for (int c = 0; c < A->cliquecount; c++) {
        const lpclique *q = &cut->cliques[c];
        const nest_clique *C = &A->cliques[c];
        stamp++;
        int seen = 0;
        for (int s = 0; s < q->segcount; s++)
            for (int v = q->nodes[s].lo; v <= q->nodes[s].hi; v++) {
                if (v < 0 || v >= A->mapsize) {
                    fprintf(stderr, "clique %d contains bogus node %d\n", c, v);
                    return -1;
                }
                int a = A->nodemap[v];
                if (a < -1 || a >= A->atomcount) {
                    fprintf(stderr, "node %d is in bogus atom %d\n", v, a);
                    return -1;
                }
                if (a < 0) continue;
                if (A->atoms[a].rep != v) fprintf(stderr, "node %d is not the representative of its atom %d\n", v, a);
                if (A->atoms[a].mark == stamp) {
                    fprintf(stderr, "Duplicate atom %d in clique\n", a);
                    return -1;
                }
                A->atoms[a].mark = stamp;
                seen++;
                if (!in_stored(C, a)) {
                    fprintf(stderr, "Atom %d not in cliquelist %d\n", a, c);
                    return -1;
                }
            }
        for (int i = 0; i < C->atomcount; i++)
            if (A->atoms[C->atoms[i]].mark != stamp) {
                fprintf(stderr, "Atom %d not in clique %d\n", C->atoms[i], c);
                return -1;
            }
        if (seen != C->atomcount) {
            fprintf(stderr, "Duplicate atom in clique %d\n", c);
            return -1;
        }
    }
    for (int a = 0; a < A->atomcount; a++) A->atoms[a].mark = 0;

    // The clique side is asked of the bits; the atom side's lists ascend and each is walked in
    // ascending order, so a cursor per list (the marks, zero here and zero again after)
    // replaces a binary search per pair: the same pairs are tested in the same order with the
    // same verdicts.
    {
        int missing = 0;
        for (int a = 0; a < A->atomcount && !missing; a++)
            for (int i = 0; i < A->atoms[a].cliquecount; i++) {
                int c = A->atoms[a].cliques[i];
                if (!in_stored(&A->cliques[c], a)) {
                    fprintf(stderr, "clique %d missing atom %d\n", c, a);
                    missing = 1;
                    break;
                }
            }
        for (int c = 0; c < A->cliquecount; c++) A->cliques[c].mark = 0;
        for (int c = 0; c < A->cliquecount && !missing; c++)
            for (int i = 0; i < A->cliques[c].atomcount; i++) {
                atom_rec *r = &A->atoms[A->cliques[c].atoms[i]];
                while (r->mark < r->cliquecount && r->cliques[r->mark] < c) r->mark++;
                if (r->mark == r->cliquecount || r->cliques[r->mark] != c) {
                    fprintf(stderr, "atom %d missing clique %d\n", A->cliques[c].atoms[i], c);
                    missing = 1;
                    break;
                }
            }
        for (int a = 0; a < A->atomcount; a++) A->atoms[a].mark = 0;
        if (missing) return 1;
    }

    if (cut->rhs != A->rhs) {
        fprintf(stderr, "cut rhs %d != atom rhs %d\n", cut->rhs, A->rhs);
        return -1;
    }
    if (cut->sense != A->sense) {
        fprintf(stderr, "cut sense %c != atom sense %c\n", cut->sense, A->sense);
        return -1;
    }
    if (cut->cliquecount != A->cliquecount) {
        fprintf(stderr, "cut cliquecount %d != atom cliquecount %d\n", cut->cliquecount, A->cliquecount);
        return -1;
    }
    return 0;
}

// ---- subtour and comb -----------------------------------------------------------------------

bool verify_subtour(const atom_info *A)
{
    return A->cliquecount == 1 && A->atomcount == 2 && A->rhs == 2 && A->sense == 'G';
}

// How many cliques other than skip hold atom a in their real sets, and the last of them.
int other_real_holders(const atom_info *A, int a, int skip, int *holder)
{
    int count = 0;
    for (int c = 0; c < A->cliquecount; c++)
        if (c != skip && in_real(&A->cliques[c], a)) {
            count++;
            *holder = c;
        }
    return count;
}

// The tooth's real set: one atom in no other clique and one in the handle only, nothing else.
bool check_comb_tooth(atom_info *A, int tooth, int handle)
{
    int tooth_only = 0, handle_and_tooth_only = 0;
    int size = real_atoms(A, &A->cliques[tooth]);
    if (size != 2) return false;
    for (int i = 0; i < size; i++) {
        int holder = -1;
        int others = other_real_holders(A, A->work[i], tooth, &holder);
        if (others == 0)
            tooth_only++;
        else if (others == 1 && holder == handle)
            handle_and_tooth_only++;
    }
    return tooth_only == 1 && handle_and_tooth_only == 1;
}

bool verify_comb(atom_info *A)
{
    const int k = A->cliquecount, n = A->atomcount;
    if (k < 4 || k % 2 != 0 || 3 * k != A->rhs + 2 || A->sense != 'G') return false;
    int lo, hi;
    if (n == 2 * k - 2) {
        lo = hi = k - 1;
    } else if (n == 2 * k - 1) {
        lo = k - 1;
        hi = k;
    } else if (n == 2 * k) {
        lo = hi = k;
    } else {
        return false;
    }
    int handle = -1;
    for (int c = 0; c < k; c++) {
        nest_clique *C = &A->cliques[c];
        int d = C->atomcount;
        C->complemented = 0;
        if (d >= lo && d <= hi) {
            if (handle >= 0) return false;
            handle = c;
        } else if (d == n - 2) {
            C->complemented = 1;
        } else if (d != 2) {
            return false;
        }
    }
    if (handle < 0) return false;
    for (int c = 0; c < k; c++)
        if (c != handle && !check_comb_tooth(A, c, handle)) return false;
    return true;
}

// ---- nests ----------------------------------------------------------------------------------

void nest_unlink(nest_clique *p)
{
    *p->slot = p->sibling;
    if (p->sibling != nullptr) p->sibling->slot = p->slot;
    p->parent = p->sibling = nullptr;
    p->slot = nullptr;
}

void nest_push(nest_clique *parent, nest_clique *p)
{
    p->parent = parent;
    p->sibling = parent->child;
    if (p->sibling != nullptr) p->sibling->slot = &p->sibling;
    parent->child = p;
    p->slot = &parent->child;
}

// Each clique's crossing list, in the order in which a walk over its atoms (ascending) and
// their cliques (ascending) first meets the others: by the smallest shared atom, then by
// clique. The shared atoms are counted on the bits.
int build_cross_cliques(atom_info *A)
{
    const int k = A->cliquecount, W = A->words;
    int rc = 0;
    int *crossing = KSutil_alloc_array_nonzero<int>(k);
    int *first = KSutil_alloc_array_nonzero<int>(k);
    if (crossing == nullptr || first == nullptr) {
        fprintf(stderr, "Out of memory in build_cross_cliques\n");
        rc = 1;
        goto CLEANUP;
    }
    for (int x = 0; x < k; x++) {
        nest_clique *X = &A->cliques[x];
        int metcount = 0, crosscount = 0;
        for (int y = 0; y < k; y++) {
            if (y == x) continue;
            const std::uint64_t *bx = X->bits, *by = A->cliques[y].bits;
            int both = 0, low = -1;
            for (int w = 0; w < W; w++) {
                const std::uint64_t m = bx[w] & by[w];
                if (m == 0) continue;
                if (low < 0) low = 64 * w + std::countr_zero(m);
                both += std::popcount(m);
            }
            if (both == 0) continue;
            metcount++;
            const int sx = X->atomcount, sy = A->cliques[y].atomcount;
            if (!(both < sx && both < sy && sx + sy < A->atomcount + both)) continue;
            first[y] = low;
            // Insertion by the smallest shared atom; equal ones keep clique order.
            int i = crosscount++;
            while (i > 0 && first[crossing[i - 1]] > low) {
                crossing[i] = crossing[i - 1];
                i--;
            }
            crossing[i] = y;
        }
        X->cross = KSutil_alloc_array_nonzero<int>(metcount);
        if (X->cross == nullptr) {
            fprintf(stderr, "Out of memory in build_cross_cliques\n");
            rc = 1;
            goto CLEANUP;
        }
        for (int i = 0; i < crosscount; i++) X->cross[X->crosscount++] = crossing[i];
        if (X->crosscount == 0) {
            printf("Warning: clique %d crosses no other cliques\n", x);
            fflush(stdout);
        }
    }

CLEANUP:
    KSutil_free_if(crossing);
    KSutil_free_if(first);
    return rc;
}

// Two-colours the crossing graph from clique 0. Returns 0, or 1 when it is not bipartite or
// not connected.
int colour_sides(atom_info *A)
{
    const int k = A->cliquecount;
    if (k == 0) return 1;
    int *stack = KSutil_alloc_array_nonzero<int>(k);
    if (stack == nullptr) return 1;
    int rc = 0, top = 0;
    A->cliques[0].side = 0;
    stack[top++] = 0;
    while (top > 0 && rc == 0) {
        nest_clique *X = &A->cliques[stack[--top]];
        for (int i = 0; i < X->crosscount; i++) {
            nest_clique *Y = &A->cliques[X->cross[i]];
            if (Y->side == -1) {
                Y->side = 1 - X->side;
                stack[top++] = X->cross[i];
            } else if (Y->side == X->side) {
                rc = 1;
                break;
            }
        }
    }
    for (int c = 0; c < k && rc == 0; c++)
        if (A->cliques[c].side == -1) rc = 1;
    KSutil_free_bytes(stack);
    return rc;
}

// The nest of one side: its cliques by ascending real size, each taking the top members that
// claimed one of its atoms last. For a laminar side this is the containment forest.
int nest_atom_color(atom_info *A, int side)
{
    const int k = A->cliquecount, n = A->atomcount;
    nest_clique *root = &A->roots[side];
    int rc = 0;
    nest_clique **claim = KSutil_alloc_array_nonzero<nest_clique *>(n);
    int *order = KSutil_alloc_array_nonzero<int>(k);
    if (claim == nullptr || order == nullptr) {
        fprintf(stderr, "Out of memory in nest_atom_color\n");
        rc = 1;
        goto CLEANUP;
    }
    clear_nest_clique(root);
    for (int a = 0; a < n; a++) claim[a] = nullptr;
    {
        // By real size, ties in clique order.
        int count = 0;
        for (int c = 0; c < k; c++) {
            if (A->cliques[c].side != side) continue;
            const int size = real_size(A, &A->cliques[c]);
            int i = count++;
            while (i > 0 && real_size(A, &A->cliques[order[i - 1]]) > size) {
                order[i] = order[i - 1];
                i--;
            }
            order[i] = c;
        }
        for (int i = 0; i < count; i++) {
            nest_clique *C = &A->cliques[order[i]];
            C->parent = C->child = C->sibling = nullptr;
            int m = real_atoms(A, C);
            for (int j = 0; j < m; j++) {
                nest_clique *w = claim[A->work[j]];
                if (w != nullptr && w->parent == root) {
                    nest_unlink(w);
                    nest_push(C, w);
                }
            }
            for (int j = 0; j < m; j++) claim[A->work[j]] = C;
            nest_push(root, C);
        }
    }

CLEANUP:
    KSutil_free_if(claim);
    KSutil_free_if(order);
    return rc;
}

int build_nests(atom_info *A)
{
    if (build_cross_cliques(A)) {
        fprintf(stderr, "build_cross_cliques failed\n");
        return 1;
    }
    if (colour_sides(A)) return 1;
    for (int c = 0; c < A->cliquecount; c++) {
        nest_clique *C = &A->cliques[c];
        C->complemented = (A->atomcount > 0 && in_stored(C, 0)) ? 1 : 0;
    }
    for (int side = 0; side < 2; side++)
        if (nest_atom_color(A, side)) {
            fprintf(stderr, "nest_atom_color failed\n");
            return 1;
        }
    return 0;
}

// Marks the node and its first children down to a leaf (0) or to a child with a sibling,
// which is left unmarked (1).
int mark_nest_chain(nest_clique *p, int value)
{
    for (;;) {
        p->mark = value;
        nest_clique *c = p->child;
        if (c == nullptr) return 0;
        if (c->sibling != nullptr) return 1;
        p = c;
    }
}

bool chain_branches(const nest_clique *p)
{
    for (; p->child != nullptr; p = p->child)
        if (p->child->sibling != nullptr) return true;
    return false;
}

// p takes the complement of its set: its parent's other children move under it, and its own
// children move up beside it.
void lift_nest_node(nest_clique *p)
{
    nest_clique *q = p->parent;
    nest_unlink(p);
    nest_clique *others = q->child;
    nest_clique *kids = p->child;
    p->complemented ^= 1;
    p->child = others;
    if (others != nullptr) others->slot = &p->child;
    for (nest_clique *c = others; c != nullptr; c = c->sibling) c->parent = p;
    q->child = p;
    p->slot = &q->child;
    p->parent = q;
    p->sibling = kids;
    if (kids != nullptr) kids->slot = &p->sibling;
    for (nest_clique *c = kids; c != nullptr; c = c->sibling) c->parent = q;
}

void lift_marked_chain(nest_clique *root)
{
    for (;;) {
        nest_clique *marked = nullptr;
        int count = 0;
        for (nest_clique *c = root->child; c != nullptr; c = c->sibling)
            if (c->mark) {
                marked = c;
                count++;
            }
        if (count != 1) return;
        marked->mark = 0;
        lift_nest_node(marked);
    }
}

int count_nest_records(const nest_clique *p)
{
    int count = 1;
    for (const nest_clique *c = p->child; c != nullptr; c = c->sibling) count += count_nest_records(c);
    return count;
}

nest_clique *innermost_nest_node(nest_clique *p)
{
    while (p->child != nullptr) p = p->child;
    return p;
}

int count_top(const nest_clique *root)
{
    int count = 0;
    for (const nest_clique *c = root->child; c != nullptr; c = c->sibling) count++;
    return count;
}

void clear_marks(atom_info *A)
{
    for (int c = 0; c < A->cliquecount; c++) A->cliques[c].mark = 0;
}

// Turns the teeth into unbranched chains (a tooth listed several times) where one lift of a
// chain can. Returns 0, or 1 when some top member stays branched or there is no tooth.
int normalise_teeth_nest(atom_info *A, nest_clique *root)
{
    nest_clique *first = root->child;
    if (first == nullptr) return 1;
    nest_clique *second = first->sibling;
    if (second == nullptr) {
        if (mark_nest_chain(first, 1)) lift_marked_chain(root);
    } else if (second->sibling == nullptr) {
        if (mark_nest_chain(first, 1)) {
            lift_marked_chain(root);
        } else {
            clear_marks(A);
            if (mark_nest_chain(second, 1)) lift_marked_chain(root);
        }
    }
    int rc = 0;
    for (nest_clique *c = root->child; c != nullptr; c = c->sibling)
        if (chain_branches(c)) rc = 1;
    clear_marks(A);
    return rc;
}

// ---- star -----------------------------------------------------------------------------------

int check_handle_chain(atom_info *A, nest_clique *root)
{
    nest_clique *first = root->child;
    if (first == nullptr) return 1;
    if (first->sibling != nullptr && first->sibling->sibling == nullptr && !chain_branches(first)) {
        mark_nest_chain(first, 1);
        lift_marked_chain(root);
        clear_marks(A);
    }
    first = root->child;
    if (first == nullptr || first->sibling != nullptr || chain_branches(first)) return 1;
    return 0;
}

// 0 when the nests form a star with handles on side h, 1 when not or out of memory.
int verify_star(atom_info *A, int h)
{
    nest_clique *handles = &A->roots[h];
    nest_clique *teeth = &A->roots[1 - h];
    clear_marks(A);
    if (normalise_teeth_nest(A, teeth)) return 1;
    if (check_handle_chain(A, handles)) return 1;
    int t = count_top(teeth);
    if (t < 3 || t % 2 == 0 || A->sense != 'G') return 1;

    nest_clique *top_handle = handles->child;
    int hcount = count_nest_records(top_handle);
    int tcount = 0;
    for (nest_clique *c = teeth->child; c != nullptr; c = c->sibling) tcount += count_nest_records(c);
    if (static_cast<long long>(hcount) * (t + 1) + 2LL * (tcount + 1) != static_cast<long long>(A->rhs) + 2) return 1;

    int rc = 0;
    int *depth = KSutil_alloc_array_nonzero<int>(A->atomcount);
    if (depth == nullptr) {
        fprintf(stderr, "Out of memory in verify_star\n");
        return 1;
    }
    mark_nest_chain(top_handle, 1);
    for (nest_clique *tooth = teeth->child; tooth != nullptr && rc == 0; tooth = tooth->sibling) {
        int multiplicity = count_nest_records(tooth);
        int m = real_atoms(A, innermost_nest_node(tooth));
        // tooth_atom_depths: how many handles hold each atom of the tooth.
        for (int i = 0; i < m; i++) {
            depth[i] = 0;
            for (nest_clique *H = top_handle; H != nullptr; H = H->child)
                if (in_real(H, A->work[i])) depth[i]++;
        }
        KSutil_sort_ints(depth, m);
        if (m == 0 || depth[0] != 0 || depth[m - 1] != hcount) rc = 1;
        for (int i = 1; i < m && rc == 0; i++)
            if (depth[i] - depth[i - 1] > multiplicity) rc = 1;
    }
    clear_marks(A);
    KSutil_free_bytes(depth);
    return rc;
}

// ---- clique tree ----------------------------------------------------------------------------

int check_flat_handles(nest_clique *root)
{
    nest_clique *first = root->child;
    if (first == nullptr) return 1;
    if (first->sibling == nullptr && first->child != nullptr) lift_nest_node(first);
    for (nest_clique *c = root->child; c != nullptr; c = c->sibling)
        if (c->child != nullptr) return 1;
    return 0;
}

// Some atom of c's real set lies outside every handle.
bool atom_outside_handles(atom_info *A, const nest_clique *c, const nest_clique *handles)
{
    int m = real_atoms(A, c);
    for (int i = 0; i < m; i++) {
        bool inside = false;
        for (const nest_clique *H = handles->child; H != nullptr && !inside; H = H->sibling)
            inside = in_real(H, A->work[i]);
        if (!inside) return true;
    }
    return false;
}

int verify_flat_handles(atom_info *A, int h)
{
    nest_clique *handles = &A->roots[h];
    nest_clique *teeth = &A->roots[1 - h];
    clear_marks(A);
    if (normalise_teeth_nest(A, teeth)) return 1;
    if (check_flat_handles(handles)) return 1;
    if (A->sense != 'G') return 1;

    // Each handle counts the teeth crossing it.
    for (nest_clique *tooth = teeth->child; tooth != nullptr; tooth = tooth->sibling) {
        const nest_clique *inner = innermost_nest_node(tooth);
        for (int i = 0; i < inner->crosscount; i++) A->cliques[inner->cross[i]].mark++;
    }
    long long sum = 0;
    int rc = 0;
    for (nest_clique *H = handles->child; H != nullptr; H = H->sibling) {
        if (H->mark % 2 == 0) rc = 1;
        sum += H->mark + 1;
    }
    clear_marks(A);
    if (rc) return 1;
    int tcount = 0;
    for (nest_clique *c = teeth->child; c != nullptr; c = c->sibling) tcount += count_nest_records(c);
    if (sum + 2LL * (tcount + 1) != static_cast<long long>(A->rhs) + 2) return 1;

    // tooth_has_cavity: a tooth wholly inside the handles must be listed at least twice.
    for (nest_clique *tooth = teeth->child; tooth != nullptr; tooth = tooth->sibling)
        if (!atom_outside_handles(A, innermost_nest_node(tooth), handles) && tooth->child == nullptr) return 1;
    return 0;
}

// ---- general --------------------------------------------------------------------------------

// Number of cliques whose stored list holds exactly one of a and b.
int atom_edge_weight(const atom_info *A, int a, int b)
{
    const atom_rec *ra = &A->atoms[a], *rb = &A->atoms[b];
    int i = 0, j = 0, both = 0;
    while (i < ra->cliquecount && j < rb->cliquecount) {
        if (ra->cliques[i] == rb->cliques[j]) {
            both++;
            i++;
            j++;
        } else if (ra->cliques[i] < rb->cliques[j]) {
            i++;
        } else {
            j++;
        }
    }
    return ra->cliquecount + rb->cliquecount - 2 * both;
}

int build_complete_graph(const atom_info *A, int *ecount, int **elist, int **elen)
{
    const int n = A->atomcount;
    const int expected = n * (n - 1) / 2;
    *elist = KSutil_alloc_array_nonzero<int>(2LL * expected);
    *elen = KSutil_alloc_array_nonzero<int>(expected);
    if (*elist == nullptr || *elen == nullptr) {
        fprintf(stderr, "Out of memory in build_graph\n");
        return 1;
    }
    int m = 0;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) {
            (*elist)[2 * m] = i;
            (*elist)[2 * m + 1] = j;
            (*elen)[m] = atom_edge_weight(A, i, j);  // set_atom_edge_weights
            m++;
        }
    if (m != expected) {
        fprintf(stderr, "ERROR - found %d edges, expected %d\n", m, expected);
        return 1;
    }
    *ecount = m;
    return 0;
}

// 0 when no tour of the atoms undercuts the rhs, 1 when that cannot be shown.
int verify_general(atom_info *A)
{
    const int n = A->atomcount;
    int rc = 0;
    int ecount = 0;
    int *elist = nullptr, *elen = nullptr;

    // The exact TSP refuses these anyway; the complete graph of a large atom set would not fit.
    if (n > kMaxGeneralAtoms) {
        fprintf(stderr, "too many nodes\n");
        fprintf(stderr, "KSheldkarp_small_elist failed\n");
        return 1;
    }
    if (A->sense != 'G') {
        fprintf(stderr, "Constraint is not a >=\n");
        return 1;
    }
    // Below three atoms a tour is a walk the 1-trees cannot express: 0 -> 0 crosses nothing,
    // 0 -> 1 -> 0 crosses each separating clique twice.
    if (n < 3) {
        long long best = n == 2 ? 2LL * atom_edge_weight(A, 0, 1) : 0;
        if (best < A->rhs) {
            fprintf(stderr, "KSheldkarp_small_elist found better tour\n");
            return 1;
        }
        return 0;
    }

    if (build_complete_graph(A, &ecount, &elist, &elen)) {
        fprintf(stderr, "build_complete_graph failed\n");
        rc = 1;
        goto CLEANUP;
    }
    {
        // check_by_tsp
        double upper = A->rhs, optval = 0.0;
        int found = 0;
        int hk = KSheldkarp_small_elist(n, ecount, elist, elen, &upper, &optval, &found, 1, nullptr,
                                        kGeneralNodeLimit, 2);
        if (hk == 1) {
            fprintf(stderr, "KSheldkarp_small_elist search limit exceeded\n");
            printf("Failed tsp\n%d %d\n", n, ecount);
            for (int e = 0; e < ecount; e++) printf("%d %d %d\n", elist[2 * e], elist[2 * e + 1], elen[e]);
            printf("%d\n\n", A->rhs);
            fflush(stdout);
            rc = 1;
        } else if (hk != 0) {
            fprintf(stderr, "KSheldkarp_small_elist failed\n");
            rc = 1;
        } else if (found) {
            fprintf(stderr, "KSheldkarp_small_elist found better tour\n");
            rc = 1;
        }
    }

CLEANUP:
    KSutil_free_if(elist);
    KSutil_free_if(elen);
    return rc;
}

}  // namespace

int verify_cut_shape(const lpcut_in *cut, int mask, int *type)
{
    int rc = -1;
    atom_info A;
    atom_info_init(&A);
    if (type != nullptr) *type = -1;

    if (cut->skel.atomcount <= 0 || cut->skel.atoms == nullptr) {
        fprintf(stderr, "Cut to verify has no skeleton\n");
        return 1;
    }
    if (build_atom_info(&A, cut)) {
        fprintf(stderr, "build_atom_info failed\n");
        goto CLEANUP;
    }
    {
        int check = check_atom_info(&A, cut);
        if (check) {
            fprintf(stderr, "atom_info failed verification\n");
            rc = check;
            goto CLEANUP;
        }
    }

    {
        int found = -1;
        if ((mask & KSverify_SUBTOUR) && verify_subtour(&A)) found = KSverify_SUBTOUR;
        if (found < 0 && (mask & KSverify_COMB) && verify_comb(&A)) found = KSverify_COMB;
        if (found < 0 && (mask & (KSverify_STAR | KSverify_CLIQUETREE)) && build_nests(&A) == 0) {
            if ((mask & KSverify_STAR) && verify_star(&A, 0) == 0) found = KSverify_STAR;
            if (found < 0 && (mask & KSverify_STAR) && verify_star(&A, 1) == 0) found = KSverify_STAR;
            if (found < 0 && (mask & KSverify_CLIQUETREE) && verify_flat_handles(&A, 0) == 0)
                found = KSverify_CLIQUETREE;
            if (found < 0 && (mask & KSverify_CLIQUETREE) && verify_flat_handles(&A, 1) == 0)
                found = KSverify_CLIQUETREE;
        }
        if (found < 0 && (mask & KSverify_GENERAL)) {
            if (verify_general(&A)) {
                fprintf(stderr, "Unable to verify cut\n");
                goto CLEANUP;
            }
            found = KSverify_GENERAL;
        }
        if (found > 0) {
            rc = 0;
            if (type != nullptr) *type = found;
        }
    }

CLEANUP:
    atom_info_free(&A);
    return rc;
}
