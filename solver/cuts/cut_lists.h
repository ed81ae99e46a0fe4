#pragma once
// The integer lists the separators build from a pool of intptrs: node lists, tooth lists, block
// lists. The pool belongs to the caller, which counts its leaks at the end.

#include "solver/tours/intptr_pool.h"

// Puts value in front of *list, growing the pool by one item when its free list is empty.
// Returns 0, or 1 after "ptr list add failed\n" with *list unchanged.
int cut_list_push(ptr_pool *pool, intptr **list, int value);

// Gives every item of *list back to the pool; *list ends null.
void cut_list_free(ptr_pool *pool, intptr **list);
