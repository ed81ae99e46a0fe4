/*
 * Writes and reads pyramid cells in one fixed order: a pixel's four int32 fields, then, for a
 * cluster, its five arrays (each a count and its elements) and the colour byte. Loading mirrors
 * storing step by step, so any change to the order must be made on both sides.
 */
#include "pyramids/classic/cluster.h"

#include <algorithm>

namespace {

void StoreInts(CArchive& ar, const std::vector<std::int32_t>& values) {
    ar.WriteCount(values.size());
    for (std::int32_t v : values) ar.WriteI32(v);
}

// The count is checked against the bytes left before the array grows.
void LoadInts(CArchive& ar, std::vector<std::int32_t>& values) {
    // The 4 is each int32's byte size; assign zero-fills and discards the old contents before the
    // elements are read.
    values.assign(ar.ReadCountOf(4), 0);
    for (std::int32_t& v : values) v = ar.ReadI32();
}

}  // namespace

void Pixel::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteI32(m_x);
        ar.WriteI32(m_y);
        ar.WriteI32(m_kind);
        ar.WriteI32(m_parent);
    } else {
        m_x = ar.ReadI32();
        m_y = ar.ReadI32();
        m_kind = ar.ReadI32();
        m_parent = ar.ReadI32();
    }
}

// A linear search over the cities in the order they were added.
bool Cluster::HasCity(std::int32_t city) const {
    return std::find(m_cities.begin(), m_cities.end(), city) != m_cities.end();
}

void Cluster::Serialize(CArchive& ar) {
    // The pixel's fields come first, so every cluster record begins as a pixel record.
    Pixel::Serialize(ar);
    if (ar.IsStoring()) {
        StoreInts(ar, m_members);
        StoreInts(ar, m_neighbours);
        StoreInts(ar, m_ports);
        ar.WriteCount(m_neighbourDistances.size());
        for (double d : m_neighbourDistances) ar.WriteDouble(d);
        StoreInts(ar, m_cities);
        ar.WriteU8(m_colour);
    } else {
        LoadInts(ar, m_members);
        LoadInts(ar, m_neighbours);
        LoadInts(ar, m_ports);
        // Eight bytes per double.
        m_neighbourDistances.assign(ar.ReadCountOf(8), 0.0);
        for (double& d : m_neighbourDistances) d = ar.ReadDouble();
        LoadInts(ar, m_cities);
        m_colour = ar.ReadU8();
    }
}
