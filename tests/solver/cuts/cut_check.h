#pragma once
// Checks of separated cuts that do not go through the engine's coefficient code: the left-hand
// side sum of x(delta(S)) over the cut's cliques recomputed straight from the edge list, the
// violation against the rhs, the shape test with a given mask, and every tour of a small complete
// graph for checks by enumeration.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/cuts/verify_cut.h"

namespace cut_check {

// The members of a clique as flags over ncount nodes.
inline std::vector<char> clique_members(const lpclique &c, int ncount)
{
    std::vector<char> in(static_cast<size_t>(ncount), 0);
    for (int s = 0; s < c.segcount; s++)
        for (int v = c.nodes[s].lo; v <= c.nodes[s].hi; v++)
            if (v >= 0 && v < ncount) in[static_cast<size_t>(v)] = 1;
    return in;
}

// Sum over the cut's cliques of x(delta(S)). Cuts with dominos are not handled (none of the
// callers makes them).
inline double cut_lhs(const lpcut_in &cut, int ncount, const std::vector<int> &elist, const std::vector<double> &x)
{
    double sum = 0.0;
    for (int i = 0; i < cut.cliquecount; i++) {
        std::vector<char> in = clique_members(cut.cliques[i], ncount);
        for (size_t e = 0; e < x.size(); e++)
            if (in[static_cast<size_t>(elist[2 * e])] != in[static_cast<size_t>(elist[2 * e + 1])]) sum += x[e];
    }
    return sum;
}

// By how much x violates the cut: rhs - lhs for 'G', lhs - rhs for 'L'.
inline double violation(const lpcut_in &cut, int ncount, const std::vector<int> &elist, const std::vector<double> &x)
{
    EXPECT_EQ(cut.dominocount, 0);
    double lhs = cut_lhs(cut, ncount, elist, x);
    return cut.sense == 'L' ? lhs - cut.rhs : cut.rhs - lhs;
}

// verify_cut_shape's verdict under mask: the type found, or -1.
inline int shape(const lpcut_in &cut, int mask)
{
    int type = -1;
    if (verify_cut_shape(&cut, mask, &type) != 0) return -1;
    return type;
}

// The cut is violated by more than min_violation and passes verify_cut_shape with mask.
inline void expect_violated_and_valid(const lpcut_in &cut, int ncount, const std::vector<int> &elist,
                                      const std::vector<double> &x, double min_violation, int mask)
{
    EXPECT_GT(violation(cut, ncount, elist, x), min_violation);
    EXPECT_NE(shape(cut, mask), -1) << "cut refused by the shape test, mask " << mask;
}

// Every tour of the complete graph on n >= 3 nodes, once each, as an n x n 0/1 matrix handed to f.
template <class F>
void for_every_tour(int n, F f)
{
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    std::vector<char> T(static_cast<size_t>(n) * n, 0);
    do {
        if (perm[1] > perm[n - 1]) continue;
        std::fill(T.begin(), T.end(), 0);
        for (int i = 0; i < n; i++) {
            const int a = perm[i], b = perm[(i + 1) % n];
            T[a * n + b] = T[b * n + a] = 1;
        }
        f(T);
    } while (std::next_permutation(perm.begin() + 1, perm.end()));
}

}  // namespace cut_check
