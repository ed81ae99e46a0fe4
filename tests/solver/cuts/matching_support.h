/*
 * Builds half-integral test supports from random points in a 1000 by 1000 square. It solves a
 * fractional 2-matching over every node pair, weighted by the rounded Euclidean distance, and
 * keeps its edges at 1 or 0.5.
 */
#pragma once
// Half-integral supports with odd cycles at 1/2 joined by edges at 1: the minimum fractional
// 2-matching of random points in the plane over all node pairs, the shape on which blossoms
// are found.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/cuts/fractional_2match.h"
#include "tests/solver/cuts/support_gen.h"

namespace matching_support {

inline support_gen::Support random_points(int n, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> coord(0.0, 1000.0);
    std::vector<double> px(static_cast<size_t>(n)), py(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        px[static_cast<size_t>(i)] = coord(rng);
        py[static_cast<size_t>(i)] = coord(rng);
    }
    std::vector<int> elist, elen;
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            elist.push_back(i);
            elist.push_back(j);
            double d = std::hypot(px[static_cast<size_t>(i)] - px[static_cast<size_t>(j)],
                                  py[static_cast<size_t>(i)] - py[static_cast<size_t>(j)]);
            // Lengths are rounded to the nearest integer.
            elen.push_back(static_cast<int>(d + 0.5));
        }
    }
    std::vector<int> matching(static_cast<size_t>(6 * n + 1));
    std::vector<int> dual(static_cast<size_t>(n));
    double val = 0.0;
    random_state r;
    KSutil_rand_seed(1, &r);
    support_gen::Support s;
    s.ncount = n;
    int rc = KSfmatch_fractional_2match(n, static_cast<int>(elen.size()), elist.data(), elen.data(), nullptr, &val,
                                        matching.data(), dual.data(), nullptr, 0, 1, &r);
    EXPECT_EQ(rc, 0);
    // On failure the support has ncount set but no edges.
    if (rc != 0) return s;
    // The matching comes as triples of two ends and a value, ended by -1. A value of 2 becomes x =
    // 1, and any other value becomes 0.5.
    for (size_t k = 0; matching[k] != -1; k += 3) {
        s.elist.push_back(matching[k]);
        s.elist.push_back(matching[k + 1]);
        s.x.push_back(matching[k + 2] == 2 ? 1.0 : 0.5);
    }
    return s;
}

}  // namespace matching_support
