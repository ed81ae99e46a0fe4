#pragma once
// Checks of a tour's city order that tests share.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/tour.h"

// Every city of 0 to cities - 1 once, the closing return to the first city allowed.
inline bool VisitsEveryCityOnce(const Tour& tour, int cities) {
    std::vector<std::int32_t> ids = tour.ids;
    if (ids.size() == static_cast<std::size_t>(cities) + 1 && ids.front() == ids.back()) ids.pop_back();
    std::sort(ids.begin(), ids.end());
    std::vector<std::int32_t> all(static_cast<std::size_t>(cities));
    for (int i = 0; i < cities; ++i) all[static_cast<std::size_t>(i)] = i;
    return ids == all;
}
