#pragma once
// Hand-made trees for the tour search: nodes at chosen positions with chosen city lists and
// children, and a tree pyramid that searches them.

#include <memory>
#include <vector>

#include "pyramids/tree/tree_pyramid.h"

namespace pyramids::testing {

class FakeNode : public PyrNode {
public:
    // placed: the node's region holds its own position.
    FakeNode(Point position, std::vector<std::int32_t> cities, bool placed = true)
        : PyrNode(std::move(cities)), m_position(position), m_placed(placed) {}

    int GetChildCount() const override { return static_cast<int>(m_children.size()); }
    int GetMaxChildren() const override { return 100; }
    const PyrNode* GetChild(int i) const override { return m_children.at(static_cast<std::size_t>(i)); }
    PyrNode* GetChild(int i) override { return m_children.at(static_cast<std::size_t>(i)); }
    bool AddChild(PyrNode* child) override {
        m_children.push_back(child);
        return true;
    }
    Point GetPosition() const override { return m_position; }
    bool ContainsWithOverlap(const Point& p) const override { return Contains(p); }
    bool Contains(const Point& p) const override { return m_placed && p == m_position; }

    // A new child, owned by the tree.
    FakeNode* Add(Point position, std::vector<std::int32_t> cities, bool placed = true) {
        auto* child = new FakeNode(position, std::move(cities), placed);
        AddChild(child);
        return child;
    }
    // A leaf child holding one city at its point.
    FakeNode* Leaf(Point position, std::int32_t city) { return Add(position, {city}); }

    Point m_position;
    bool m_placed;
    std::vector<PyrNode*> m_children;
};

// Owns a hand-made tree outside any pyramid.
struct FakeTree {
    explicit FakeTree(Point position = {}, std::vector<std::int32_t> cities = {0, 1})
        : root(std::make_unique<FakeNode>(position, std::move(cities))) {}
    ~FakeTree() { root->DeleteChildren(); }
    std::unique_ptr<FakeNode> root;
};

// A tree pyramid over a hand-made tree.
class FakeTreePyramid : public TreePyramid {
public:
    bool AskBuildParameters() override { return true; }
    int Build(const std::vector<City>&, const std::vector<Obstacle>&, const Size&) override { return kBuildError; }
    void Draw(Canvas&, unsigned) const override {}

    FakeNode& Grow(std::vector<City> cities, Point rootPosition) {
        m_cities = std::move(cities);
        std::vector<std::int32_t> all(m_cities.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::int32_t>(i);
        m_root = std::make_unique<FakeNode>(rootPosition, all);
        m_bBuilt = true;
        return static_cast<FakeNode&>(*m_root);
    }
};

}  // namespace pyramids::testing
