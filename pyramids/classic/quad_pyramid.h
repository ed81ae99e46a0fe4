#pragma once
// The quad pyramid: square grid layers over a square map, the base layer with at most one city
// per cell and every layer above merging the cells below two by two, up to one cell holding
// every city. Its file (*.tqp) holds the layers and the translation of the grid.

#include <cstdint>
#include <vector>

#include "platform/archive/archive.h"
#include "pyramids/classic/layer.h"

class QuadPyramid {
public:
    QuadPyramid() = default;
    QuadPyramid(const QuadPyramid&) = default;
    QuadPyramid(QuadPyramid&&) = default;
    QuadPyramid& operator=(const QuadPyramid&) = default;
    QuadPyramid& operator=(QuadPyramid&&) = default;
    virtual ~QuadPyramid() = default;

    // Destroys every layer and releases their storage; the times and the translation stay.
    void Clear();
    int GetLayerCount() const { return static_cast<int>(m_layers.size()); }
    // int32 version 2, the layers, then the translation. Loading reads the whole file into a new
    // layer list and checks its links before it replaces anything, so a bad file leaves the
    // pyramid as it was; the times and the unsaved flag are not part of the file.
    void Serialize(CArchive& ar);

    double m_buildSeconds = 0.0;
    double m_solveSeconds = 0.0;
    std::vector<Layer> m_layers;  // the base (finest) layer first, the top layer of one cluster last
    std::int32_t m_translationX = 0;  // of the cities against the grid, as passed to the last build
    std::int32_t m_translationY = 0;
    bool m_unsaved = false;  // from the start of a build until the pyramid is cleared or removed
};
