#pragma once
// Consistency of an LP record with its LP, for tests.

#include "solver/lp/tsp_lp_record.h"

// The LP has one column per LP edge and one row per node and cut; every edge joins two distinct
// nodes and its coefficient scratch is clear; the cut list's tables are consistent and every
// cut refers to used slots; the cut queue's links agree. 0, or 1 after printing the first
// fault. Cost: linear in the record's size.
int KStsp_lp_check(tsp_lp_record *lp);
