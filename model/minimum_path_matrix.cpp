/*
 * Builds the pruning table from a distance matrix whose first m points are cities. Each city gets
 * its least nonnegative distance to another city or, when it has none, to any later point. These
 * minima are then taken smallest first and summed from the back, so entry k holds the sum of the m
 * - k smallest and entry m holds zero. The table only grows between calls.
 */
#include "model/minimum_path_matrix.h"

#include <cfloat>
#include <cmath>

MinimumPathMatrix::MinimumPathMatrix(int cities)
    : m_table(static_cast<std::size_t>(cities < 0 ? 1 : cities + 1), 0), m_count(cities < 0 ? 1 : cities + 1) {}

bool MinimumPathMatrix::Compute(const DistanceMatrix& distances, int m) {
    if (m < 0) return false;
    // Grown before the point count is checked, so a call that returns false may still have
    // enlarged the table.
    if (m_count < m + 1) {
        m_table.assign(static_cast<std::size_t>(m + 1), 0);
        m_count = m + 1;
    }
    const int n = distances.GetPointCount();
    if (n < m) return false;
    std::vector<double> minima(static_cast<std::size_t>(m), DBL_MAX);
    for (int i = 0; i < m; ++i) {
        double least = DBL_MAX;
        bool found = false;
        for (int j = 0; j < m; ++j) {
            const double d = distances.Distance(i, j);
            if (j != i && d >= 0.0 && d < least) {
                least = d;
                found = true;
            }
        }
        // A lone city: its nearest obstacle end point.
        for (int k = m; !found && k < n; ++k) {
            const double d = distances.Distance(i, k);
            if (d >= 0.0 && d < least) least = d;
        }
        // A city with no point at a nonnegative distance keeps DBL_MAX, and every sum that
        // includes it stores 0 below.
        minima[static_cast<std::size_t>(i)] = least;
    }
    m_table[static_cast<std::size_t>(m)] = 0;
    std::vector<bool> used(static_cast<std::size_t>(m), false);
    double sum = 0.0;
    // Example: minima 3, 5, 2 with m = 3 give entry 2 = 2, entry 1 = 2 + 3 = 5 and entry 0 = 10.
    for (int k = m - 1; k >= 0; --k) {
        int pick = -1;
        for (int i = 0; i < m; ++i)
            if (!used[static_cast<std::size_t>(i)] &&
                (pick < 0 || minima[static_cast<std::size_t>(i)] < minima[static_cast<std::size_t>(pick)]))
                pick = i;
        used[static_cast<std::size_t>(pick)] = true;
        sum += minima[static_cast<std::size_t>(pick)];
        // Truncated to 64 bits first: a double too large for the entry has no defined
        // conversion to it.
        const double t = std::trunc(sum);
        const bool fits = std::isfinite(t) && t >= 0.0 && t < 18446744073709551616.0;
        // Example: a sum of 70000.7 truncates to 70000, which keeps 70000 & 0xFFFF = 4464.
        m_table[static_cast<std::size_t>(k)] = fits ? static_cast<std::uint16_t>(static_cast<std::uint64_t>(t) & 0xFFFFu) : 0;
    }
    return true;
}
