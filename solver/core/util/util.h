#pragma once
// Every base service of the engine in one include.

#include "solver/core/util/allocator.h"
#include "solver/core/util/arith.h"
#include "solver/core/util/dheap.h"
#include "solver/core/util/edgehash.h"
#include "solver/core/util/genhash.h"
#include "solver/core/util/priority_queue.h"
#include "solver/core/util/ptr_pool.h"
#include "solver/core/util/random_select.h"
#include "solver/core/util/random_state.h"
#include "solver/core/util/sort.h"
#include "solver/core/util/stopwatch.h"
#include "solver/core/util/str_util.h"
