#pragma once
// Inside the LP layer only: the library problem behind a handle. A missing handle passes a
// missing problem, which the library refuses with its own message, so every operation fails
// cleanly instead of reading through a null pointer.

#include "platform/lp/qs_lp.h"
#include "solver/base/lp/lp_handle.h"

inline QSprob lp_problem(const lp_handle *lp)
{
    return lp != nullptr ? lp->problem : nullptr;
}
