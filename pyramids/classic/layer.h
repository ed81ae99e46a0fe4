#pragma once
// One layer of a grid pyramid: its cells by value. In the pixel pyramid's layer 0 the pixel
// (x, y) is at index x + y * width; the quad pyramid keeps every layer as an n by n grid, row
// by row.

#include <cstdint>
#include <vector>

#include "platform/archive/archive.h"
#include "pyramids/classic/cluster.h"

class Layer {
public:
    // Smallest stored cluster: four int32 fields, five empty counts and the colour byte.
    static constexpr std::size_t kMinClusterBytes = 4 * 4 + 5 * 2 + 1;
    // Smallest stored layer: the two dimensions and an empty cluster count.
    static constexpr std::size_t kMinLayerBytes = 3 * 4;

    // int32 width and height, the cluster count as a plain int32, then every cluster.
    void Serialize(CArchive& ar);

    friend bool operator==(const Layer&, const Layer&) = default;

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<Cluster> m_clusters;
};
