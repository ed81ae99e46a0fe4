#pragma once
// Lower bounds on the length still to travel in a tour once k of its m cities are placed: the
// sum of the m - k smallest per-city distances to a nearest neighbour around the obstacles.
// The depth-first search prunes with one entry per child.

#include <cstdint>
#include <vector>

#include "model/distance_matrix.h"

class MinimumPathMatrix {
public:
    explicit MinimumPathMatrix(int cities);
    virtual ~MinimumPathMatrix() = default;

    // Fills the table from the matrix's first m points (the cities); false when the matrix has
    // fewer points than m. Each entry keeps the low 16 bits of its truncated sum (a sum that
    // wraps is smaller, so still a lower bound); a sum that is not finite or beyond 64 bits
    // stores 0.
    bool Compute(const DistanceMatrix& distances, int m);

    // Entry k, zero-extended.
    std::uint32_t Entry(int k) const { return m_table[static_cast<std::size_t>(k)]; }
    int GetEntryCount() const { return m_count; }

private:
    std::vector<std::uint16_t> m_table;
    std::int32_t m_count = 0;
};
