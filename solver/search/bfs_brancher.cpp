/*
 * Runs best-first branch and bound in a single process. A loop selects the idle active node with
 * the smallest lower bound and turns it into a task: cutting, tentative cutting, branching or
 * tentative branching. It runs the task through the bb_node functions and then applies the result
 * to the tree the way a worker report would. bfs_state holds the tree, a doubly linked active list
 * of nodes not yet done, the counter that hands out problem-file ids, and the caller's shared
 * upper bound, node count and branching time. Each step that changes the tree sets changed, which
 * makes the loop rewrite the restart file, and each step that gives a node a new file deletes the
 * file it replaces.
 */
#include "solver/search/bfs_brancher.h"

#include <cstdio>
#include <vector>

#include "solver/base/cutpool/cut_file.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/stopwatch.h"
#include "solver/lp/prob_file.h"
#include "solver/search/bb_node.h"
#include "solver/search/bbtree.h"

namespace {

constexpr int TASK_EXIT = 1;
constexpr int TASK_WAIT = 2;
constexpr int TASK_TENTATIVE_CUTTING = 3;
constexpr int TASK_CUTTING = 4;
constexpr int TASK_BRANCHING = 5;
constexpr int TASK_TENTATIVE_BRANCHING = 6;

// Life of a node: it is cut (1), then branched (3), then done (5). Tentative children start at 2
// and become done once cut. Their workstatus 3 marks one that was pruned or infeasible, so it is
// not made active if its pair wins.
constexpr int STATUS_CUT = 1;
constexpr int STATUS_TENTATIVE_CUT = 2;
constexpr int STATUS_BRANCH = 3;
constexpr int STATUS_DONE = 5;

constexpr int WORK_IDLE = 1;
constexpr int WORK_BUSY = 2;
constexpr int WORK_TENTATIVE_PRUNED = 3;

// Filled by get_task and carried out by do_task. get_task fills only the first 2 * tentative
// entries of tentative_ids.
struct bbtask {
    int type;                                     /* one of TASK_* */
    int node;                                     /* id of the node */
    int newid;                                    /* id its cut LP gets */
    int ntentative;                               /* tentative pairs asked for */
    int tentative_ids[2 * KStsp_MAX_TENTATIVE];   /* two new ids per pair */
    int child0_id;                                /* ids of the children of a branch */
    int child1_id;
};

struct bfs_state {
    int network;              /* always 0 */
    unsigned short hostport;  /* refused when nonzero */
    char *probloc;            /* the problem label, owned */
    const char *probname;     /* the problem name */
    int ncount;               /* nodes of the problem */
    datagroup *dat;           /* the problem data */
    int *perm;                /* node order of the solve, caller's numbering */
    double *upbound;          /* shared with the caller */
    cutpool *pool;            /* the cut pool */
    bbnode *active;           /* head of the active list */
    bbnode *root;             /* the tree */
    cutselect *sel;           /* for cutting */
    cutselect *tsel;          /* for tentative cutting */
    int usecliques;           /* clique branching */
    int *besttour;            /* best tour, may be none */
    int *bbcount;             /* nodes created */
    double *branchzeit;       /* total branching seconds */
    int maxid;                /* largest node id used */
    int taskcount;            /* tasks done */
    int changed;              /* the tree changed since the last restart file */
    int exit;                 /* the search is over */
    int save_prob;            /* keep leaf files */
    int tentative;            /* tentative branches per node, 0 .. 50 */
    int longedge;             /* long-edge cliques */
    int silent;               /* progress lines off */
    ptr_pool bbnode_pool;     /* the nodes */
};

// New nodes go to the head. Selection keeps the first node among equal bounds, so a newer node
// wins a tie.
void add_active_head(bfs_state *s, bbnode *b)
{
    b->prev = nullptr;
    b->next = s->active;
    if (s->active != nullptr) s->active->prev = b;
    s->active = b;
}

void remove_active_bbnode(bfs_state *s, bbnode *b)
{
    if (b->prev != nullptr) {
        b->prev->next = b->next;
    } else if (s->active == b) {
        s->active = b->next;
    }
    if (b->next != nullptr) b->next->prev = b->prev;
    // The links are cleared because next is also the pool's free-list link, and a later add or
    // free needs a detached node.
    b->prev = nullptr;
    b->next = nullptr;
}

// The tree's nodes in preorder (node, child0 subtree, child1 subtree), without recursion.
void preorder(bbnode *root, std::vector<bbnode *> *out)
{
    std::vector<bbnode *> stack;
    if (root != nullptr) stack.push_back(root);
    while (!stack.empty()) {
        bbnode *b = stack.back();
        stack.pop_back();
        out->push_back(b);
        if (b->child1 != nullptr) stack.push_back(b->child1);
        if (b->child0 != nullptr) stack.push_back(b->child0);
    }
}

// Rebuilds the active list from the tree in preorder, skipping done nodes. It also recomputes
// maxid as the largest id among the nodes and their tentative children, so get_task never hands
// out an id already in use. Tentative children are never put on the list; they are reached through
// their parent.
void collect_active_bbnodes(bfs_state *s)
{
    std::vector<bbnode *> nodes;
    bbnode *tail = nullptr;
    preorder(s->root, &nodes);
    s->active = nullptr;
    s->maxid = 0;
    for (bbnode *b : nodes) {
        if (b->id > s->maxid) s->maxid = b->id;
        for (int i = 0; i < b->ntentative; i++) {
            if (b->tentative_pairs[i].child0->id > s->maxid) s->maxid = b->tentative_pairs[i].child0->id;
            if (b->tentative_pairs[i].child1->id > s->maxid) s->maxid = b->tentative_pairs[i].child1->id;
        }
        if (b->status == STATUS_DONE) continue;
        b->prev = tail;
        b->next = nullptr;
        if (tail != nullptr) {
            tail->next = b;
        } else {
            s->active = b;
        }
        tail = b;
    }
}

int count_active_bbnodes(bfs_state *s)
{
    int c = 0;
    for (bbnode *b = s->active; b != nullptr; b = b->next)
        if (b->status != STATUS_DONE) c++;
    return c;
}

// Looks at the active nodes and at their tentative children, so a report about a tentative child
// is found too. Ids are unique because each one comes from maxid.
bbnode *find_active_bbnode(bfs_state *s, int id)
{
    for (bbnode *b = s->active; b != nullptr; b = b->next) {
        if (b->id == id) return b;
        for (int i = 0; i < b->ntentative; i++) {
            if (b->tentative_pairs[i].child0->id == id) return b->tentative_pairs[i].child0;
            if (b->tentative_pairs[i].child1->id == id) return b->tentative_pairs[i].child1;
        }
    }
    return nullptr;
}

// The bbnode a worker's report is about, charged with the report's seconds; nullptr, with a line
// saying why, when the report comes too late to matter.
bbnode *reported_bbnode(bfs_state *s, int id, int status, const char *task, double secs)
{
    bbnode *b = find_active_bbnode(s, id);
    if (b == nullptr) {
        printf("BBnode %d no longer active\n", id);
        fflush(stdout);
        return nullptr;
    }
    // A report is applied only while the node still has the status the task expected. For example,
    // a cutting report for a node that has since moved to branching is dropped.
    if (b->status != status) {
        printf("BBnode %d does not need %s\n", id, task);
        fflush(stdout);
        return nullptr;
    }
    b->cputime += secs;
    *s->branchzeit += secs;
    return b;
}

// Only pair slots that are still set are freed. The winning pair's slots are nulled before this
// runs, so its adopted children survive.
void free_tentative(bfs_state *s, bbnode *b)
{
    for (int i = 0; i < b->ntentative; i++) {
        if (b->tentative_pairs[i].child0 != nullptr) bbnode_free(&s->bbnode_pool, b->tentative_pairs[i].child0);
        if (b->tentative_pairs[i].child1 != nullptr) bbnode_free(&s->bbnode_pool, b->tentative_pairs[i].child1);
    }
    KSutil_free_if(b->tentative_pairs);
    b->tentative_pairs = nullptr;
    b->ntentative = 0;
}

// Reaches nodes only through child links from the root, and frees each node's tentative children
// together with it.
void free_bbtree(bfs_state *s)
{
    std::vector<bbnode *> nodes;
    preorder(s->root, &nodes);
    for (bbnode *b : nodes) {
        free_tentative(s, b);
        bbnode_free(&s->bbnode_pool, b);
    }
    s->root = nullptr;
    s->active = nullptr;
}

void delete_probfile(bfs_state *s, int id)
{
    KStsp_prob_delete_node(s->probname, id);
}

int restart(bfs_state *s)
{
    return write_restart(s->probloc, s->root, *s->upbound, s->ncount, *s->bbcount, *s->branchzeit);
}

bbnode *select_bbnode(bfs_state *s, int report)
{
    bbnode *best = nullptr;
    double bestval = 1e30;
    // The reported bound is the smallest over the active list; tentative children are not counted.
    if (report) {
        double lb = 1e30;
        for (bbnode *b = s->active; b != nullptr; b = b->next) {
            if (b->status != STATUS_CUT && b->status != STATUS_BRANCH)
                printf("Hmm, bbnode status %d on active list\n", b->status);
            if (b->lowerbound < lb) lb = b->lowerbound;
        }
        printf("LOWER BOUND: %f   ACTIVE NODES: %d\n\n", lb, count_active_bbnodes(s));
    }
    // Busy nodes are skipped. A node with tentative pairs can only be taken through one of its
    // idle children that still needs tentative cutting, and that child is ranked by its parent's
    // bound. Example: A (bound 100, idle, needs branching) and B (bound 90, with child0 busy and
    // child1 idle at status 2) give B's child1 with value 90.
    for (bbnode *b = s->active; b != nullptr; b = b->next) {
        if (b->workstatus != WORK_IDLE) continue;
        bbnode *take = b;
        if (b->ntentative > 0) {
            take = nullptr;
            for (int i = 0; i < b->ntentative && take == nullptr; i++) {
                bbnode *c[2] = {b->tentative_pairs[i].child0, b->tentative_pairs[i].child1};
                for (bbnode *t : c) {
                    if (take == nullptr && t->workstatus == WORK_IDLE && t->status == STATUS_TENTATIVE_CUT) take = t;
                }
            }
            if (take == nullptr) continue;
        }
        if (best == nullptr || b->lowerbound < bestval) {
            best = take;
            bestval = b->lowerbound;
        }
    }
    if (!s->silent) {
        if (best != nullptr) {
            printf("Selected bbnode:  id %d  lowerbound %.2f\n", best->id, bestval);
            if (count_active_bbnodes(s) >= 2) {
                printf("Remaining active bbnodes:\n");
                for (bbnode *b = s->active; b != nullptr; b = b->next)
                    if (b != best) printf("  id %d  lowerbound %.2f\n", b->id, b->lowerbound);
            }
        } else {
            printf("No idle bbnodes\n");
        }
    }
    fflush(stdout);
    return best;
}

int get_task(bfs_state *s, bbtask *t)
{
    t->type = TASK_WAIT;
    t->ntentative = 0;
    // The search ends only when no node is active; if nodes exist but none is idle, the task is a
    // wait.
    if (s->active == nullptr) {
        printf("\n");
        fflush(stdout);
        t->type = TASK_EXIT;
        return 0;
    }
    bbnode *b = select_bbnode(s, 1);
    if (b == nullptr) return 0;
    // Marking the node busy keeps it from being selected again until its report resets workstatus.
    b->workstatus = WORK_BUSY;
    t->node = b->id;
    switch (b->status) {
    case STATUS_CUT:
        t->type = TASK_CUTTING;
        // Every new problem file gets an id above all ids used so far.
        t->newid = ++s->maxid;
        break;
    case STATUS_TENTATIVE_CUT:
        t->type = TASK_TENTATIVE_CUTTING;
        t->newid = ++s->maxid;
        break;
    case STATUS_BRANCH:
        if (s->tentative > 0) {
            t->type = TASK_TENTATIVE_BRANCHING;
            t->ntentative = s->tentative;
            // With maxid 7 and 2 tentative branches this gives ids 8, 9, 10 and 11, and pair i
            // uses 8+2i and 9+2i.
            for (int i = 0; i < 2 * s->tentative; i++) t->tentative_ids[i] = ++s->maxid;
        } else {
            t->type = TASK_BRANCHING;
            t->child0_id = ++s->maxid;
            t->child1_id = ++s->maxid;
        }
        break;
    default:
        fprintf(stderr, "Bogus bbnode status %d\n", b->status);
        return 1;
    }
    return 0;
}

// The upper bound has already been lowered by the bb_node call. The tour is written to
// "<label>.sol" only when besttour is given.
int report_tour(bfs_state *s)
{
    printf("TOUR FOUND - upperbound is %.2f\n", *s->upbound);
    fflush(stdout);
    if (s->besttour != nullptr &&
        KStsp_dumptour(s->ncount, s->dat, s->perm, s->probloc, s->besttour, nullptr, 0, s->silent)) {
        fprintf(stderr, "KStsp_dumptour failed\n");
        return 1;
    }
    s->changed = 1;
    return 0;
}

int report_cut(bfs_state *s, int newid, int prune, double bound, double secs, int writepool, int oldid)
{
    // The pool is saved to "<label>.pul" before the report is checked, so it is written even when
    // the report turns out to be stale.
    if (writepool && !s->network && s->pool != nullptr) {
        char fname[1040];
        printf("Writing Pool: %d cuts\n", s->pool->cutcount);
        fflush(stdout);
        snprintf(fname, sizeof fname, "%s.pul", s->probloc);
        if (KStsp_write_cutpool(s->ncount, fname, s->pool)) {
            fprintf(stderr, "KStsp_write_cutpool failed\n");
            return 1;
        }
    }
    bbnode *b = reported_bbnode(s, oldid, STATUS_CUT, "cutting", secs);
    if (b == nullptr) return 0;
    b->lowerbound = bound;
    // The node now goes by the id of the file holding its cut LP.
    b->id = newid;
    if (prune) {
        printf("BBnode %d (now %d) can be pruned: upperbound %.2f (%.2f seconds)\n", oldid, newid, *s->upbound, secs);
        remove_active_bbnode(s, b);
        b->status = STATUS_DONE;
        b->workstatus = WORK_IDLE;
        s->changed = 1;
        delete_probfile(s, oldid);
        // With save_prob the pruned node's file is kept as a leaf.
        if (!s->save_prob) delete_probfile(s, newid);
    } else {
        printf("BBnode %d (now %d) done cutting: lowerbound %.2f (%.2f seconds)\n", oldid, newid, bound, secs);
        b->status = STATUS_BRANCH;
        b->workstatus = WORK_IDLE;
        s->changed = 1;
        delete_probfile(s, oldid);
    }
    fflush(stdout);
    return 0;
}

int report_nobranch(bfs_state *s, double secs, int id)
{
    bbnode *b = reported_bbnode(s, id, STATUS_BRANCH, "branching", secs);
    if (b == nullptr) return 0;
    printf("BBnode %d is pruned - no branching (%.2f seconds)\n", id, secs);
    fflush(stdout);
    remove_active_bbnode(s, b);
    b->status = STATUS_DONE;
    b->workstatus = WORK_IDLE;
    s->changed = 1;
    // Under save_prob the file with id 0 is kept; every other file is deleted.
    if (!(s->save_prob && id == 0)) delete_probfile(s, id);
    return 0;
}

int add_children(bfs_state *s, bbnode *parent, const int *ids, const double *bounds, const int *prunes)
{
    // Both children are allocated before anything is linked, so a failure leaves the parent
    // unchanged; if child 1 fails, child 0 goes back to the pool.
    bbnode *kids[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; side++) {
        kids[side] = bbnode_alloc(&s->bbnode_pool);
        if (kids[side] == nullptr) {
            fprintf(stderr, "Failed to allocate child %d\n", side);
            if (side == 1) bbnode_free(&s->bbnode_pool, kids[0]);
            return 1;
        }
    }
    for (int side = 0; side < 2; side++) {
        bbnode *c = kids[side];
        c->id = ids[side];
        c->lowerbound = bounds[side];
        c->status = STATUS_CUT;
        c->parent = parent;
        if (side == 0) {
            parent->child0 = c;
        } else {
            parent->child1 = c;
        }
        // A bound of 1e30 marks an infeasible child. An infeasible or pruned child is linked into
        // the tree as done but never made active.
        if (bounds[side] == 1e30) {
            printf("Child %d is infeasible\n", side);
            c->status = STATUS_DONE;
        } else if (prunes[side]) {
            printf("Child %d is pruned\n", side);
            c->status = STATUS_DONE;
        } else {
            add_active_head(s, c);
        }
    }
    fflush(stdout);
    return 0;
}

int report_branch(bfs_state *s, int id, const int *ids, const double *bounds, const int *prunes, double secs)
{
    bbnode *b = reported_bbnode(s, id, STATUS_BRANCH, "branching", secs);
    if (b == nullptr) return 0;
    // X in the log marks a child that is pruned or infeasible.
    printf("BBnode %d split into %d (%.2f%s) %d (%.2f%s) (%.2f seconds)\n", id, ids[0], bounds[0],
           prunes[0] || bounds[0] == 1e30 ? "X" : "", ids[1], bounds[1], prunes[1] || bounds[1] == 1e30 ? "X" : "",
           secs);
    fflush(stdout);
    if (add_children(s, b, ids, bounds, prunes)) {
        fprintf(stderr, "add_children failed\n");
        return 1;
    }
    *s->bbcount += 2;
    s->changed = 1;
    remove_active_bbnode(s, b);
    b->status = STATUS_DONE;
    b->workstatus = WORK_IDLE;
    if (!(s->save_prob && id == 0)) delete_probfile(s, id);
    // Without save_prob, the files of children that were born done are deleted at once.
    if (!s->save_prob) {
        for (int side = 0; side < 2; side++)
            if (prunes[side] || bounds[side] == 1e30) delete_probfile(s, ids[side]);
    }
    return 0;
}

int update_tentative_bbnode(bfs_state *s, bbnode *b)
{
    // Nothing is decided until both children of every pair are done, either cut or pruned.
    for (int i = 0; i < b->ntentative; i++) {
        if (b->tentative_pairs[i].child0->status != STATUS_DONE ||
            b->tentative_pairs[i].child1->status != STATUS_DONE)
            return 0;
    }
    printf("Tentative Branching on BBnode %d\n", b->id);
    int win = -1;
    double best = -1e30;
    for (int i = 0; i < b->ntentative; i++) {
        double v0 = b->tentative_pairs[i].child0->lowerbound;
        double v1 = b->tentative_pairs[i].child1->lowerbound;
        printf("    Tbranch %d:  %9.2f %9.2f\n", i, v0, v1);
        double lo = v0 < v1 ? v0 : v1;
        double hi = v0 < v1 ? v1 : v0;
        // The weaker child weighs ten times as much. For pairs (100,130) and (104,104) the scores
        // are 1130/11 ≈ 102.73 and 104, so the second pair wins. Ties keep the earlier pair, and a
        // pair with one infeasible child scores about 1e30/11.
        double score = (hi + 10.0 * lo) / 11.0;
        if (score > best) {
            best = score;
            win = i;
        }
    }
    fflush(stdout);
    // win stays -1 only when the node has no pairs.
    if (win == -1) {
        fprintf(stderr, "error in update_tentative_bbnode\n");
        return 1;
    }
    bbnode *c[2] = {b->tentative_pairs[win].child0, b->tentative_pairs[win].child1};
    for (int side = 0; side < 2; side++) {
        c[side]->tentative_parent = nullptr;
        c[side]->parent = b;
        // A pruned winner becomes a done leaf. The other winner becomes an ordinary child needing
        // cutting, so it is cut again, this time with sel and level 1 instead of tsel and level 0.
        if (c[side]->workstatus == WORK_TENTATIVE_PRUNED) {
            c[side]->status = STATUS_DONE;
            if (!s->save_prob) delete_probfile(s, c[side]->id);
        } else {
            c[side]->status = STATUS_CUT;
            add_active_head(s, c[side]);
        }
        c[side]->workstatus = WORK_IDLE;
    }
    b->child0 = c[0];
    b->child1 = c[1];
    // Nulling the winner's slots keeps free_tentative from returning the adopted children to the
    // pool.
    b->tentative_pairs[win].child0 = nullptr;
    b->tentative_pairs[win].child1 = nullptr;
    for (int i = 0; i < b->ntentative; i++) {
        if (i == win) continue;
        // The losing pairs' files are deleted even under save_prob.
        delete_probfile(s, b->tentative_pairs[i].child0->id);
        delete_probfile(s, b->tentative_pairs[i].child1->id);
    }
    free_tentative(s, b);
    b->status = STATUS_DONE;
    remove_active_bbnode(s, b);
    if (!(s->save_prob && b->id == 0)) delete_probfile(s, b->id);
    printf("BBnode %d split into %d (%.2f%s) %d (%.2f%s)\n", b->id, c[0]->id, c[0]->lowerbound,
           c[0]->status == STATUS_DONE ? "X" : "", c[1]->id, c[1]->lowerbound, c[1]->status == STATUS_DONE ? "X" : "");
    fflush(stdout);
    *s->bbcount += 2;
    return 0;
}

int report_tentative_branch(bfs_state *s, int id, int npairs, const int *ids, const double *bounds,
                            const int *prunes, double secs)
{
    bbnode *b = reported_bbnode(s, id, STATUS_BRANCH, "branching", secs);
    if (b == nullptr) return 0;
    // The parent is made idle again so select_bbnode can reach its tentative children through it.
    b->workstatus = WORK_IDLE;
    printf("BBnode %d tentative split with %d trials (%.2f seconds)\n", id, npairs, secs);
    b->tentative_pairs = static_cast<tnode *>(KSutil_alloc_bytes(static_cast<size_t>(npairs) * sizeof(tnode)));
    if (b->tentative_pairs == nullptr) {
        fprintf(stderr, "out of memory in report_tentative_branch\n");
        return 1;
    }
    for (int i = 0; i < npairs; i++) {
        b->tentative_pairs[i].parent = b;
        b->tentative_pairs[i].child0 = nullptr;
        b->tentative_pairs[i].child1 = nullptr;
    }
    b->ntentative = npairs;
    for (int i = 0; i < npairs; i++) {
        printf("  %3d %9.2f   %3d %9.2f\n", ids[2 * i], bounds[2 * i], ids[2 * i + 1], bounds[2 * i + 1]);
        for (int side = 0; side < 2; side++) {
            bbnode *c = bbnode_alloc(&s->bbnode_pool);
            if (c == nullptr) {
                fprintf(stderr, "Failed to allocate child 0\n");
                return 1;
            }
            int k = 2 * i + side;
            c->id = ids[k];
            c->lowerbound = bounds[k];
            c->parent = b;
            c->tentative_parent = &b->tentative_pairs[i];
            // Pruned or infeasible tentative children are done at once, and their workstatus
            // records the pruning in case their pair wins.
            if (bounds[k] == 1e30 || prunes[k]) {
                c->status = STATUS_DONE;
                c->workstatus = WORK_TENTATIVE_PRUNED;
            } else {
                c->status = STATUS_TENTATIVE_CUT;
                c->workstatus = WORK_IDLE;
            }
            if (side == 0) {
                b->tentative_pairs[i].child0 = c;
            } else {
                b->tentative_pairs[i].child1 = c;
            }
        }
    }
    fflush(stdout);
    s->changed = 1;
    // If every child was born done, the pair choice is made right away.
    if (update_tentative_bbnode(s, b)) {
        fprintf(stderr, "update_tentative_bbnode failed\n");
        return 1;
    }
    return 0;
}

int report_tentative_cut(bfs_state *s, int newid, int prune, double bound, double secs, int oldid)
{
    bbnode *b = find_active_bbnode(s, oldid);
    if (b == nullptr) {
        printf("BBnode %d no longer active\n", oldid);
        fflush(stdout);
        return 0;
    }
    // Only a tentative child has tentative_parent set, so this check turns away ordinary nodes
    // that share the id lookup.
    if (b->tentative_parent == nullptr) {
        printf("BBnode %d is not a tentative bbnode\n", oldid);
        fflush(stdout);
        return 0;
    }
    if (b->status != STATUS_TENTATIVE_CUT) {
        printf("BBnode %d does not need tentative cutting\n", oldid);
        fflush(stdout);
        return 0;
    }
    b->id = newid;
    b->lowerbound = bound;
    b->cputime += secs;
    *s->branchzeit += secs;
    printf("Tnode %d (now %d) done tentative cutting: lowerbound %.2f (%.2f seconds)\n", oldid, newid, bound, secs);
    fflush(stdout);
    b->status = STATUS_DONE;
    // A pruned child keeps WORK_TENTATIVE_PRUNED so that, if its pair wins, it becomes a done leaf
    // instead of an active node.
    b->workstatus = prune ? WORK_TENTATIVE_PRUNED : WORK_IDLE;
    s->changed = 1;
    delete_probfile(s, oldid);
    // Each tentative cut may complete the last pair, so the parent is checked after every one.
    if (update_tentative_bbnode(s, b->tentative_parent->parent)) {
        fprintf(stderr, "update_tentative_bbnode failed\n");
        return 1;
    }
    return 0;
}

void print_branchobj_line(int k, const KStsp_branchobj *b)
{
    printf("    Tbranchobj %d: ", k);
    // An edge branch has ends[0] set; otherwise the clique is printed as its lo->hi segments.
    if (b->ends[0] != -1) {
        printf("Edge (%d,%d)", b->ends[0], b->ends[1]);
    } else if (b->clique != nullptr) {
        printf("Clique ");
        for (int i = 0; i < b->clique->segcount; i++) printf("%d->%d ", b->clique->nodes[i].lo, b->clique->nodes[i].hi);
    }
    printf("\n");
}

int do_branching(bfs_state *s, const bbtask *t, random_state *rstate, int tentative)
{
    int rc = 0;
    int ngot = 0;
    int prune = 0;
    int foundtour = 0;
    KStsp_branchobj *bobj = nullptr;
    int nwant = tentative ? t->ntentative : 1;
    double start = KSutil_now_seconds();

    if (KStsp_bb_find_branch(s->probname, t->node, s->ncount, s->dat, s->perm, s->upbound, s->pool, nwant, &ngot,
                             &bobj, s->usecliques, s->longedge, &prune, &foundtour, s->besttour, s->silent,
                             rstate)) {
        fprintf(stderr, "KStsp_bb_find_branch failed\n");
        return 1;
    }
    // A prunable node just becomes done.
    if (prune) {
        if (report_nobranch(s, KSutil_now_seconds() - start, t->node)) {
            fprintf(stderr, "report_nobranch failed\n");
            rc = 1;
        }
        goto CLEANUP;
    }
    // With no branch and no prune, the node's LP solution is a tour: the tour is reported and the
    // node closes without children.
    if (ngot == 0) {
        if (report_tour(s)) {
            fprintf(stderr, "report_tour failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (report_nobranch(s, KSutil_now_seconds() - start, t->node)) {
            fprintf(stderr, "report_nobranch failed\n");
            rc = 1;
        }
        goto CLEANUP;
    }
    if (!tentative) {
        int ids[2] = {t->child0_id, t->child1_id};
        double bounds[2] = {0.0, 0.0};
        int prunes[2] = {0, 0};
        if (!s->silent) {
            printf("Found Branch - split problem into children\n");
            fflush(stdout);
        }
        // Ordinary branching uses only the first branch found.
        if (KStsp_bb_splitprob(s->probname, t->node, s->ncount, s->dat, s->perm, *s->upbound, s->pool, &bobj[0],
                               ids[0], ids[1], &bounds[0], &bounds[1], &prunes[0], &prunes[1], s->silent, rstate)) {
            fprintf(stderr, "KStsp_bb_splitprob failed\n");
            rc = 1;
            goto CLEANUP;
        }
        if (report_branch(s, t->node, ids, bounds, prunes, KSutil_now_seconds() - start)) {
            fprintf(stderr, "report_branch failed\n");
            rc = 1;
        }
        goto CLEANUP;
    }
    {
        std::vector<double> bounds(static_cast<size_t>(2 * ngot), 0.0);
        std::vector<int> prunes(static_cast<size_t>(2 * ngot), 0);
        if (!s->silent) {
            printf("Found Tentative Branch for %d - create tchildren\n", t->node);
            for (int i = 0; i < ngot; i++) print_branchobj_line(i, &bobj[i]);
            fflush(stdout);
        }
        // Fewer branches than asked for may come back. Branch i splits into the ids at 2i and
        // 2i+1, and its bounds and prune flags use the same slots.
        for (int i = 0; i < ngot; i++) {
            if (KStsp_bb_splitprob(s->probname, t->node, s->ncount, s->dat, s->perm, *s->upbound, s->pool, &bobj[i],
                                   t->tentative_ids[2 * i], t->tentative_ids[2 * i + 1], &bounds[2 * i],
                                   &bounds[2 * i + 1], &prunes[2 * i], &prunes[2 * i + 1], s->silent, rstate)) {
                fprintf(stderr, "KStsp_bb_splitprob failed\n");
                rc = 1;
                goto CLEANUP;
            }
        }
        if (report_tentative_branch(s, t->node, ngot, t->tentative_ids, bounds.data(), prunes.data(),
                                    KSutil_now_seconds() - start)) {
            fprintf(stderr, "report_tentative_branch failed\n");
            rc = 1;
        }
    }

CLEANUP:
    // Every branch object found is freed, then the array, on every path after find_branch
    // succeeds.
    for (int i = 0; i < ngot; i++) KStsp_free_branchobj(&bobj[i]);
    KSutil_free_if(bobj);
    return rc;
}

int do_task(bfs_state *s, const bbtask *t, random_state *rstate)
{
    // Wait and exit tasks are counted too.
    s->taskcount++;
    switch (t->type) {
    case TASK_EXIT:
        printf("Task %d: Exit\n", s->taskcount);
        fflush(stdout);
        s->exit = 1;
        return 0;
    case TASK_WAIT:
        printf("Task %d: Wait\n", s->taskcount);
        fflush(stdout);
        return 0;
    case TASK_CUTTING:
    case TASK_TENTATIVE_CUTTING: {
        int tentative = t->type == TASK_TENTATIVE_CUTTING;
        double bound = 0.0;
        int prune = 0;
        int foundtour = 0;
        printf(tentative ? "Task %d: Tentative Cutting on node %d\n" : "Task %d: Cutting on node %d\n", s->taskcount,
               t->node);
        fflush(stdout);
        double start = KSutil_now_seconds();
        // Tentative cutting uses tsel and level 0; ordinary cutting uses sel and level 1.
        if (KStsp_bb_cutting(s->probname, t->node, t->newid, s->ncount, s->dat, s->perm, s->upbound, s->pool,
                             tentative ? s->tsel : s->sel, &bound, &prune, &foundtour, s->besttour, tentative ? 0 : 1,
                             s->silent, rstate)) {
            fprintf(stderr, "KStsp_bb_cutting failed\n");
            return 1;
        }
        // The tour is reported before the cut, and its write time falls inside secs.
        if (foundtour && report_tour(s)) {
            fprintf(stderr, "report_tour failed\n");
            return 1;
        }
        double secs = KSutil_now_seconds() - start;
        if (tentative) {
            if (report_tentative_cut(s, t->newid, prune, bound, secs, t->node)) {
                fprintf(stderr, "report_tentative_cut failed\n");
                return 1;
            }
        } else if (report_cut(s, t->newid, prune, bound, secs, 1, t->node)) {
            fprintf(stderr, "report_cut failed\n");
            return 1;
        }
        return 0;
    }
    case TASK_BRANCHING:
        printf("Task %d: Branching on node %d\n", s->taskcount, t->node);
        fflush(stdout);
        return do_branching(s, t, rstate, 0);
    case TASK_TENTATIVE_BRANCHING:
        printf("Task %d: Tentative branching on node %d\n", s->taskcount, t->node);
        fflush(stdout);
        return do_branching(s, t, rstate, 1);
    default:
        fprintf(stderr, "BOGUS TASK: %d\n", t->type);
        return 1;
    }
}

int bfs_process(bfs_state *s, double *timebound, int *hit_timebound, random_state *rstate)
{
    double start = KSutil_now_seconds();
    bbtask t;
    // The active list and maxid are rebuilt from the tree before the first task, and a snapshot is
    // written at once.
    collect_active_bbnodes(s);
    if (restart(s)) {
        fprintf(stderr, "write_restart failed\n");
        return 1;
    }
    for (;;) {
        // The time limit counts from entry to this function and is checked before each task.
        // Hitting it sets the flag and still returns 0.
        if (timebound != nullptr && KSutil_now_seconds() - start > *timebound) {
            printf("Hit time limit in bfs branching\n");
            fflush(stdout);
            if (hit_timebound != nullptr) *hit_timebound = 1;
            return 0;
        }
        if (get_task(s, &t)) {
            fprintf(stderr, "get_task failed\n");
            return 1;
        }
        if (do_task(s, &t, rstate)) {
            fprintf(stderr, "do_task failed\n");
            return 1;
        }
        // The restart file is rewritten only after tasks that changed the tree.
        if (s->changed) {
            if (restart(s)) {
                fprintf(stderr, "write_restart failed\n");
                return 1;
            }
            s->changed = 0;
        }
        if (s->exit) return 0;
    }
}

}  // namespace

int KStsp_bfs_brancher(const char *probname, int rootid, double lowerbound, cutselect *sel, cutselect *tsel,
                       double *upbound, int *bbcount, int usecliques, datagroup *dat, int *perm, cutpool *pool,
                       int ncount, int *besttour, unsigned short hostport, double *branchzeit, int save_prob,
                       int tentative_branch_num, int longedge_branching, double *timebound, int *hit_timebound,
                       int silent, random_state *rstate)
{
    int rc = 0;
    bfs_state s;
    s.network = 0;
    s.hostport = hostport;
    s.probloc = nullptr;
    s.probname = probname;
    s.ncount = ncount;
    s.dat = dat;
    s.perm = perm;
    s.upbound = upbound;
    s.pool = pool;
    s.active = nullptr;
    s.root = nullptr;
    s.sel = sel;
    s.tsel = tsel;
    s.usecliques = usecliques;
    s.besttour = besttour;
    s.bbcount = bbcount;
    s.branchzeit = branchzeit;
    s.maxid = 0;
    s.taskcount = 0;
    s.changed = 0;
    s.exit = 0;
    s.save_prob = save_prob;
    // Clamped so the ids of every tentative pair fit in bbtask's array: a negative count gives 0,
    // and anything above KStsp_MAX_TENTATIVE gives that maximum.
    s.tentative = tentative_branch_num < 0 ? 0
                  : tentative_branch_num > KStsp_MAX_TENTATIVE ? KStsp_MAX_TENTATIVE
                                                               : tentative_branch_num;
    s.longedge = longedge_branching;
    s.silent = silent;
    KSutil_ptr_pool_setup(&s.bbnode_pool);

    s.root = bbnode_alloc(&s.bbnode_pool);
    if (s.root == nullptr) {
        fprintf(stderr, "Failed to allocate root node\n");
        rc = 1;
        goto CLEANUP;
    }
    s.root->id = rootid;
    // The root enters as already cut, needing branching, so the first task branches it using the
    // given lower bound.
    s.root->status = STATUS_BRANCH;
    s.root->workstatus = WORK_IDLE;
    s.root->lowerbound = lowerbound;
    *bbcount = 1;
    *branchzeit = 0.0;

    s.probloc = KStsp_problabel(probname);
    if (s.probloc == nullptr) {
        fprintf(stderr, "KStsp_problabel failed\n");
        rc = 1;
        goto CLEANUP;
    }
    // A nonzero port is refused only after the root and label exist; the cleanup below releases
    // both.
    if (hostport != 0) {
        fprintf(stderr, "Network code is disabled\n");
        rc = 1;
        goto CLEANUP;
    }
    if (bfs_process(&s, timebound, hit_timebound, rstate)) {
        fprintf(stderr, "bfs_process failed\n");
        rc = 1;
    }

CLEANUP:
    // The nodes go back to the pool before the pool is dropped, on every exit path.
    free_bbtree(&s);
    KSutil_ptr_pool_drop(&s.bbnode_pool);
    KSutil_free_if(s.probloc);
    return rc;
}
