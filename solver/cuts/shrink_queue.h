#pragma once
// The work queue shared by the identification passes: nodes linked through qnext, onqueue set
// while queued. Private to the shrink passes.

#include "solver/cuts/shrink.h"

struct srk_queue {
    shrink_node *head;         /* next node to take */
    shrink_node *tail;         /* last node; appends go after it */
};

inline void srk_queue_add(srk_queue *Q, shrink_node *n)
{
    if (n->onqueue) return;
    n->onqueue = 1;
    n->qnext = nullptr;
    if (Q->tail != nullptr) Q->tail->qnext = n;
    else Q->head = n;
    Q->tail = n;
}

// Every active node in list order; with marked_only, only those not marked.
inline void srk_queue_all(const shrink_graph *G, srk_queue *Q, int marked_only)
{
    Q->head = nullptr;
    Q->tail = nullptr;
    for (shrink_node *n = G->active_head; n != nullptr; n = n->next)
        if (!marked_only || n->mark != G->marker) srk_queue_add(Q, n);
}

// The chain the caller linked through qnext from start; each of its nodes counts as queued.
inline void srk_queue_chain(srk_queue *Q, shrink_node *start)
{
    Q->head = start;
    Q->tail = nullptr;
    for (shrink_node *n = start; n != nullptr; n = n->qnext) {
        n->onqueue = 1;
        Q->tail = n;
    }
}

inline shrink_node *srk_queue_pop(srk_queue *Q)
{
    shrink_node *n = Q->head;
    if (n == nullptr) return nullptr;
    Q->head = n->qnext;
    if (Q->head == nullptr) Q->tail = nullptr;
    n->qnext = nullptr;
    n->onqueue = 0;
    return n;
}

// After a merge at u: u, then each neighbour of u, at the back unless already queued.
inline void srk_queue_after_merge(srk_queue *Q, shrink_node *u)
{
    srk_queue_add(Q, u);
    for (shrink_edge *e = u->adj; e != nullptr; e = e->next) srk_queue_add(Q, e->end);
}

// Empties the queue, so that a pass that stops early leaves no node marked as queued.
inline void srk_queue_drain(srk_queue *Q)
{
    while (srk_queue_pop(Q) != nullptr) {
    }
}
