#pragma once
// The insertion rules of the tree-pyramid tour search: each takes the element at a position out
// of the cyclic sequence and puts its node's children (or the leaf itself, one level deeper) in
// where they lengthen the cycle least.

#include <cstdint>
#include <vector>

#include "platform/geometry.h"
#include "pyramids/tree/search_sequence.h"

namespace pyramids {

// The length added by putting c between p and n.
double InsertionCost(const Point& c, const Point& p, const Point& n);

// Tells whether p is to come before q. A comparison with a quotient by a zero length is false.
class CompareFunctor {
public:
    virtual ~CompareFunctor() = default;
    virtual bool operator()(const SeqElement& p, const SeqElement& q) const = 0;
};

// Along the line from a to b.
class CompareLinear : public CompareFunctor {
public:
    CompareLinear(const Point& a, const Point& b) : m_a(a), m_b(b) {}
    bool operator()(const SeqElement& p, const SeqElement& q) const override;
    double Position(const Point& x) const;

private:
    Point m_a, m_b;
};

// Along the bent line a, m, b: the smaller of the positions along a to m and m to b.
class CompareBilinear : public CompareFunctor {
public:
    CompareBilinear(const Point& a, const Point& m, const Point& b) : m_a(a), m_m(m), m_b(b) {}
    bool operator()(const SeqElement& p, const SeqElement& q) const override;
    double Position(const Point& x) const;

private:
    Point m_a, m_m, m_b;
};

// Nodes of more cities first.
class CompareMass : public CompareFunctor {
public:
    bool operator()(const SeqElement& p, const SeqElement& q) const override;
};

// By mass, and equal masses along the bent line.
class CompareMassBilinear : public CompareFunctor {
public:
    CompareMassBilinear(const Point& a, const Point& m, const Point& b) : m_bilinear(a, m, b) {}
    bool operator()(const SeqElement& p, const SeqElement& q) const override;

private:
    CompareMass m_mass;
    CompareBilinear m_bilinear;
};

// By angle around o, counted from the direction of r.
class CompareOrdered : public CompareFunctor {
public:
    static constexpr double kFullTurn = 6.283192;
    CompareOrdered(const Point& o, const Point& r);
    bool operator()(const SeqElement& p, const SeqElement& q) const override;
    double Angle(const Point& x) const;

private:
    Point m_o;
    double m_reference;
};

// An insertion sort: an element that comes before its predecessor moves to the first place whose
// element it comes before. Equal elements keep their order, also for comparators that are not
// orders.
void SortByComparator(std::vector<SeqElement>& list, const CompareFunctor& comes_before);

// Codes 1 to 6: the children one by one, each at its cheapest gap in a window around the
// position that widens on the side each child went; codes 2 to 6 order them first.
void InsertChildrenByComparator(Sequence& s, std::int64_t a, const SearchSettings& settings);
// Code 0: every combination of the children's offsets; the cheapest total wins.
void InsertChildrenDfs(Sequence& s, std::int64_t a, const SearchSettings& settings);
// Code 7: by angle, among the gaps near the removed node and next to the children placed.
void InsertChildren2d(Sequence& s, std::int64_t a, const SearchSettings& settings);

}  // namespace pyramids
