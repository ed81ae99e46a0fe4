#pragma once
// A node of a tree pyramid: the numbers of the cities it clusters and its children. A node never
// deletes its children; DeleteChildren and the pyramid's Clear do, so that the node types can
// keep their children in plain slots.

#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace pyramids {

class PyrNode {
public:
    PyrNode() = default;
    explicit PyrNode(std::vector<std::int32_t> cities) : m_cities(std::move(cities)) {}
    PyrNode(const PyrNode&) = delete;
    PyrNode& operator=(const PyrNode&) = delete;
    virtual ~PyrNode();

    // Deletes the whole subtree below this node; the node's own child slots are left as they were.
    virtual void DeleteChildren();
    virtual int GetChildCount() const = 0;
    virtual int GetMaxChildren() const = 0;
    virtual const PyrNode* GetChild(int index) const = 0;
    virtual PyrNode* GetChild(int index) = 0;
    virtual bool AddChild(PyrNode* child) = 0;
    // The representative point the tour search works on.
    virtual Point GetPosition() const = 0;
    virtual bool IsLeaf() const;
    // The only city, or -1 unless there is exactly one.
    virtual std::int32_t GetSingleCity() const;
    virtual bool HasCity(std::int32_t city) const;
    virtual bool ContainsWithOverlap(const Point& point) const = 0;
    virtual bool Contains(const Point& point) const = 0;

    // Indices into the pyramid's cities copy, in the order the build gave them.
    std::vector<std::int32_t> m_cities;
};

}  // namespace pyramids
