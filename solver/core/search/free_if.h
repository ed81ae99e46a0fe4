#pragma once
// The engine's allocator warns about freeing none; arrays that may never have been allocated
// go through this.

#include "solver/core/util/allocator.h"

inline void free_if(void *p)
{
    if (p != nullptr) KSutil_free_bytes(p);
}
