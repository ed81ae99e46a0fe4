/*
 * Hands out tree nodes from a pointer pool whose free list is threaded through each node's next
 * field, and writes two kinds of output file. write_restart snapshots the whole tree, including
 * each node's tentative pairs, in preorder. It writes the new snapshot to a side file first and
 * only then rotates it into place, so a failed write leaves the last good snapshot where it was.
 * KStsp_dumptour checks that the given order is a permutation, maps it back through perm and
 * writes it either as a cycle or as an edge list with lengths.
 */
#include "solver/search/bbtree.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/tour_file.h"

void init_bbnode(bbnode *b)
{
    b->id = 0;
    b->status = 1;
    b->workstatus = 1;
    b->ntentative = 0;
    b->prev = nullptr;
    b->next = nullptr;
    b->parent = nullptr;
    b->child0 = nullptr;
    b->child1 = nullptr;
    b->tentative_pairs = nullptr;
    b->tentative_parent = nullptr;
    b->lowerbound = 0.0;
    b->cputime = 0.0;
}

bbnode *bbnode_alloc(ptr_pool *pool)
{
    // The pool is refilled only when its free list is empty; the offset of next tells the refill
    // which field links the new nodes. A nonzero refill result means no node could be had.
    if (pool->freelist == nullptr &&
        KSutil_ptr_pool_refill(pool, 1, sizeof(bbnode), offsetof(bbnode, next))) {
        return nullptr;
    }
    bbnode *b = static_cast<bbnode *>(pool->freelist);
    pool->freelist = b->next;
    // A recycled node still carries its old links and values, and its next still points into the
    // free list, so it must be reset before use.
    init_bbnode(b);
    return b;
}

void bbnode_free(ptr_pool *pool, bbnode *b)
{
    // The node is only pushed onto the free list, not cleared; its tentative_pairs array is not
    // released here, and bbnode_alloc resets the node on reuse.
    b->next = static_cast<bbnode *>(pool->freelist);
    pool->freelist = b;
}

namespace {

int write_line_failed()
{
    perror("restart_file");
    fprintf(stderr, "fprintf failed writing restart file\n");
    return 1;
}

// Each pair becomes one line: child0's status, id, bound and time, then the same for child1. A
// pair missing either child fails the whole snapshot.
int write_tnodes(const tnode *pairs, int count, FILE *f)
{
    for (int i = 0; i < count; i++) {
        const bbnode *c0 = pairs[i].child0;
        const bbnode *c1 = pairs[i].child1;
        if (c0 == nullptr || c1 == nullptr) {
            fprintf(stderr, "tnode has NULL bbnodes\n");
            return 1;
        }
        if (fprintf(f, "  %1d %4d %13.2f %9.2f    %1d %4d %13.2f %9.2f\n", c0->status, c0->id, c0->lowerbound,
                    c0->cputime, c1->status, c1->id, c1->lowerbound, c1->cputime) < 0)
            return write_line_failed();
    }
    return 0;
}

// Preorder with an explicit stack: a search can be thousands of levels deep.
int write_bbtree(FILE *f, bbnode *root)
{
    std::vector<bbnode *> stack;
    if (root != nullptr) stack.push_back(root);
    while (!stack.empty()) {
        bbnode *b = stack.back();
        stack.pop_back();
        // Node line: status, id, child ids (-1 when absent), tentative pair count, bound and
        // seconds.
        if (fprintf(f, "%1d %4d %4d %4d %4d %13.2f %9.2f\n", b->status, b->id,
                    b->child0 != nullptr ? b->child0->id : -1, b->child1 != nullptr ? b->child1->id : -1,
                    b->ntentative, b->lowerbound, b->cputime) < 0)
            return write_line_failed();
        if (b->ntentative > 0 && write_tnodes(b->tentative_pairs, b->ntentative, f)) {
            fprintf(stderr, "write_tnodes failed\n");
            return 1;
        }
        // child1 is pushed before child0, so child0 is popped first and its whole subtree is
        // written before child1's.
        if (b->child1 != nullptr) stack.push_back(b->child1);
        if (b->child0 != nullptr) stack.push_back(b->child0);
    }
    return 0;
}

}  // namespace

int write_restart(const char *probloc, bbnode *root, double upperbound, int ncount, int bbcount, double bbtime)
{
    // For label "p" the names are "p.res" (current), "Np.res" (being written) and "Op.res"
    // (previous).
    std::string name = std::string(probloc) + ".res";
    std::string nname = "N" + name;
    std::string oname = "O" + name;
    FILE *f = fopen(nname.c_str(), "w");
    if (f == nullptr) {
        perror(nname.c_str());
        fprintf(stderr, "Unable to open %s for output in write_restart\n", nname.c_str());
        return 1;
    }
    // The upper bound is written with no decimals, so 1234.6 is stored as 1235.
    if (fprintf(f, "%s %d %.0f %d %.2f\n", probloc, ncount, upperbound, bbcount, bbtime) < 0) {
        fprintf(stderr, "fprintf to %s failed\n", nname.c_str());
        fclose(f);
        return 1;
    }
    if (write_bbtree(f, root)) {
        fprintf(stderr, "write_bbtree failed\n");
        fclose(f);
        return 1;
    }
    if (fclose(f)) {
        fprintf(stderr, "fclose %s failed\n", nname.c_str());
        return 1;
    }
    // The results of these three calls are ignored because on a first run none of the files exist.
    // The remove only matters when the rename before it failed.
    remove(oname.c_str());
    rename(name.c_str(), oname.c_str());
    remove(name.c_str());
    if (rename(nname.c_str(), name.c_str())) {
        perror(nname.c_str());
        fprintf(stderr, "rename %s to %s failed\n", nname.c_str(), name.c_str());
        return 1;
    }
    return 0;
}

int KStsp_dumptour(int ncount, datagroup *dat, const int *perm, const char *probname, const int *tour,
                   const char *fname, int edgefile, int silent)
{
    if (tour == nullptr || perm == nullptr) {
        fprintf(stderr, "bad input for KStsp_dumptour\n");
        return 1;
    }
    std::string name = fname != nullptr ? std::string(fname) : std::string(probname) + ".sol";
    // Sized at least 1 so an ncount of 0 still gives a valid buffer; the loops then do nothing.
    std::vector<char> marks(static_cast<size_t>(ncount > 0 ? ncount : 1), 0);
    for (int i = 0; i < ncount; i++) {
        // An entry outside the node range is no tour either: it must not be marked.
        if (tour[i] < 0 || tour[i] >= ncount || marks[tour[i]]) {
            fprintf(stderr, "array is not a tour in KStsp_dumptour\n");
            return 1;
        }
        marks[tour[i]] = 1;
    }
    std::vector<int> out(static_cast<size_t>(ncount > 0 ? ncount : 1));
    // The tour holds renumbered nodes; perm turns each back into the caller's numbering.
    for (int i = 0; i < ncount; i++) out[i] = perm[tour[i]];
    if (!silent) {
        if (dat != nullptr) {
            double len = 0.0;
            // The modulo closes the cycle: for tour [2,0,1] the edges are 2-0, 0-1 and 1-2.
            for (int i = 0; i < ncount; i++) len += KSutil_dat_edgelen(tour[i], tour[(i + 1) % ncount], dat);
            printf("Write tour of length %.2f to %s\n", len, name.c_str());
        } else {
            printf("Write tour to %s\n", name.c_str());
        }
        fflush(stdout);
    }
    if (!edgefile) {
        if (KSutil_writecycle(ncount, name.c_str(), out.data(), 0)) {
            fprintf(stderr, "KSutil_writecycle failed\n");
            return 1;
        }
        return 0;
    }
    if (dat == nullptr) {
        fprintf(stderr, "need datagroup to write edge file\n");
        return 1;
    }
    FILE *f = fopen(name.c_str(), "w");
    if (f == nullptr) {
        perror(name.c_str());
        fprintf(stderr, "Unable to open %s for output\n", name.c_str());
        return 1;
    }
    int rc = 0;
    // A tour on n nodes has n edges, so the header gives n for both counts.
    if (fprintf(f, "%d %d\n", ncount, ncount) < 0) rc = 1;
    // Writing stops at the first failed line, but the file is still closed below.
    for (int i = 0; i < ncount && rc == 0; i++) {
        int a = tour[i];
        int b = tour[(i + 1) % ncount];
        if (fprintf(f, "%d %d %d\n", perm[a], perm[b], KSutil_dat_edgelen(a, b, dat)) < 0) rc = 1;
    }
    if (fclose(f)) rc = 1;
    if (rc) fprintf(stderr, "Unable to write %s\n", name.c_str());
    return rc;
}
