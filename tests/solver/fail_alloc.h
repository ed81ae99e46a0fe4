#pragma once
// Scoped failure injection for the engine's allocations: the next `succeed` system allocations
// of this thread work, every later one fails, until the scope ends.

#include "solver/base/util/allocator.h"

class FailAllocAfter {
public:
    explicit FailAllocAfter(int succeed) { KSutil_alloc_fail_after(succeed); }
    ~FailAllocAfter() { KSutil_alloc_fail_after(-1); }
    FailAllocAfter(const FailAllocAfter&) = delete;
    FailAllocAfter& operator=(const FailAllocAfter&) = delete;
};
