#pragma once
// Small helpers shared by the pixel pyramid's build and tour search.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/distance_matrix.h"
#include "platform/text/format.h"
#include "platform/ui/progress.h"

namespace pixel_pyramid_detail {

// The matrix does not check its indices, and a pyramid may name cities that are gone (a city
// removed after the build, a loaded file).
inline int CheckedCity(const DistanceMatrix& matrix, std::int32_t city) {
    if (city < 0 || city >= matrix.GetCityCount())
        throw std::invalid_argument(StrPrintf("City %d is not in the distance matrix.", city));
    return city;
}

// Lists are plain arrays: an entry goes by shifting the rest.
template <class T>
void EraseAt(std::vector<T>& list, int position) {
    list.erase(list.begin() + position);
}

// The bar moves when the counter meets the step's remainder 1.
inline void Advance(ProgressSink* bar, std::int64_t counter, std::int64_t step) {
    if (bar != nullptr && counter % step == 1) bar->StepIt();
}

}  // namespace pixel_pyramid_detail
