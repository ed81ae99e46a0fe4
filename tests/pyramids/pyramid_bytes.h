/*
 * Writes pyramid file fields as little-endian bytes. Integers take four bytes, low byte first.
 * Doubles are written as their 8-byte bit pattern. Each array is preceded by its Count.
 * LayersBytes nests LayerBytes, which nests ClusterBytes, giving the whole file body, and
 * MakeCluster fills every Cluster field in that same order so tests can build expected layers.
 */
#pragma once
// Hand-made bytes of the pyramid files, written field by field in the files' layout, so the
// readers and writers are checked against the layout rather than against each other.

#include <cstdint>
#include <cstring>
#include <vector>

#include "pyramids/classic/layer.h"

namespace pyramid_bytes {

using Bytes = std::vector<std::uint8_t>;

inline void I32(Bytes& b, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    // Low byte first; for example, -7 becomes F9 FF FF FF.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

inline void U16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void F64(Bytes& b, double v) {
    std::uint64_t bits;
    // memcpy copies the double's bit pattern without converting its value.
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// The array count: 16 bits, or 0xFFFF and 32 bits from 65535 on.
inline void Count(Bytes& b, std::size_t n) {
    // The test is strictly less than, so 65535 itself takes the long form: FF FF and then FF FF 00
    // 00, six bytes in all.
    if (n < 0xFFFF) {
        U16(b, static_cast<std::uint16_t>(n));
    } else {
        U16(b, 0xFFFF);
        I32(b, static_cast<std::int32_t>(n));
    }
}

inline void Ints(Bytes& b, const std::vector<std::int32_t>& values) {
    Count(b, values.size());
    for (std::int32_t v : values) I32(b, v);
}

inline void ClusterBytes(Bytes& b, const Cluster& c) {
    I32(b, c.m_x);
    I32(b, c.m_y);
    I32(b, c.m_kind);
    I32(b, c.m_parent);
    Ints(b, c.m_members);
    Ints(b, c.m_neighbours);
    Ints(b, c.m_ports);
    // Distances are a counted array like the others, but with 8 bytes per element.
    Count(b, c.m_neighbourDistances.size());
    for (double d : c.m_neighbourDistances) F64(b, d);
    Ints(b, c.m_cities);
    // The colour is a single byte with no count.
    b.push_back(c.m_colour);
}

inline void LayerBytes(Bytes& b, const Layer& layer) {
    I32(b, layer.m_width);
    I32(b, layer.m_height);
    // The cluster count is a plain 32-bit integer, not a Count, and so is the layer count in
    // LayersBytes.
    I32(b, static_cast<std::int32_t>(layer.m_clusters.size()));
    for (const Cluster& c : layer.m_clusters) ClusterBytes(b, c);
}

inline void LayersBytes(Bytes& b, const std::vector<Layer>& layers) {
    I32(b, static_cast<std::int32_t>(layers.size()));
    for (const Layer& layer : layers) LayerBytes(b, layer);
}

inline Cluster MakeCluster(std::int32_t x, std::int32_t y, std::int32_t kind, std::int32_t parent,
                           std::vector<std::int32_t> members, std::vector<std::int32_t> neighbours,
                           std::vector<std::int32_t> ports, std::vector<double> distances,
                           std::vector<std::int32_t> cities, std::uint8_t colour) {
    Cluster c;
    c.m_x = x;
    c.m_y = y;
    c.m_kind = kind;
    c.m_parent = parent;
    c.m_members = std::move(members);
    c.m_neighbours = std::move(neighbours);
    c.m_ports = std::move(ports);
    c.m_neighbourDistances = std::move(distances);
    c.m_cities = std::move(cities);
    c.m_colour = colour;
    return c;
}

}  // namespace pyramid_bytes
