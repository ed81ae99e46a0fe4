#pragma once
// The branch-and-bound tree: its nodes and tentative pairs, the restart text that snapshots the
// tree, and the tour file.

#include "solver/base/util/datagroup.h"
#include "solver/base/util/ptr_pool.h"

struct tnode;

struct bbnode {
    int id;                   /* number of the node's current problem file */
    int status;               /* 1 needs cutting; 2 tentative child to cut; 3 needs branching; 5 done */
    int workstatus;           /* 1 idle; 2 being worked on; 3 a pruned or infeasible tentative child */
    int ntentative;           /* tentative branch pairs */
    bbnode *prev;             /* active list */
    bbnode *next;             /* active list; the pool's free list */
    bbnode *parent;           /* parent in the tree */
    bbnode *child0;           /* first child */
    bbnode *child1;           /* second child */
    tnode *tentative_pairs;   /* ntentative pairs while tentative branching is undecided, owned */
    tnode *tentative_parent;  /* a tentative child's pair */
    double lowerbound;        /* the node's lower bound */
    double cputime;           /* seconds spent on the node */
};

// One tentative branch pair.
struct tnode {
    bbnode *parent; /* the node branched */
    bbnode *child0; /* its first child */
    bbnode *child1; /* its second child */
};

// Fresh values: ids 0, status and workstatus 1, no links, bound 0.
void init_bbnode(bbnode *b);

// A node from the pool (refilled chunk by chunk), initialised. None after "ptr alloc failed".
bbnode *bbnode_alloc(ptr_pool *pool);
// Gives a node back to the pool.
void bbnode_free(ptr_pool *pool, bbnode *b);

// Writes "<label>.res": a header line and one line per node in preorder (node, child0 subtree,
// child1 subtree), each node's tentative pairs after its line. The previous snapshot stays as
// "O<label>.res". No recursion: a tree of any depth. 0 or 1.
int write_restart(const char *probloc, bbnode *root, double upperbound, int ncount, int bbcount,
                  double bbtime);

// Writes the tour (an order of the renumbered nodes) mapped through perm to "<label>.sol" (or
// fname), in the tour form, or with edgefile in the edge form (which needs dat). A tour that
// misses, repeats or leaves the node range is refused with nothing written. 0 or 1.
int KStsp_dumptour(int ncount, datagroup *dat, const int *perm, const char *probname, const int *tour,
                   const char *fname, int edgefile, int silent);
