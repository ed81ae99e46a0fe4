#pragma once
// Gomory-Hu cut trees of undirected graphs with real capacities, over all nodes or a chosen
// set of special nodes.

struct random_state;

struct gomory_hu_tree_node {
    gomory_hu_tree_node *parent;   /* none at the root */
    gomory_hu_tree_node *sibling;  /* next child of the same parent, none for the last */
    gomory_hu_tree_node *child;    /* first child, none for a leaf */
    double cutval;                 /* minimum cut between this special node and the parent's; 1e30 at the root */
    int ndescendants;              /* tree nodes in this subtree, itself included */
    int special;                   /* graph node this tree node was made for */
    int *nclass;                   /* the graph nodes of this node's class, inside the tree's number array */
    int classcount;                /* size of the class; the special node is one of them */
    int num;                       /* index of this record in the tree's node array */
};

struct gomory_hu_tree {
    gomory_hu_tree_node *root;     /* first record of nodes, none for no tree */
    gomory_hu_tree_node *nodes;    /* one record per distinct special node, in preorder */
    int *numbers;                  /* the classes of all tree nodes end to end, in node order */
};

// Sets root, node array and number array to none; a null tree is ignored.
void KScut_gomory_hu_tree_init(gomory_hu_tree *tree);

// Frees both arrays and sets them to none; a null tree is ignored.
void KScut_gomory_hu_tree_free(gomory_hu_tree *tree);

// Builds the cut tree of the graph (ncount nodes, ecount edges of elist with capacities ecap)
// over the listed special nodes, or over every node when nspecial is 0; a repeated special node
// gives one tree node. s and t of every split are drawn with rstate, so one state gives one
// tree. Returns 0, or 1 after its message with the tree's arrays unallocated (also for fewer
// than one node, a negative special or edge count, or a special node or edge end outside the
// nodes). Cost: one s-t minimum cut per tree edge, each on the current part only.
int KScut_gomory_hu(gomory_hu_tree *tree, int ncount, int ecount, const int *elist, const double *ecap, int nspecial,
                    const int *special, random_state *rstate);
