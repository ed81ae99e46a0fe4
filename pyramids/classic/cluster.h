#pragma once
// The cells of the grid pyramids. In the pixel pyramid's layer 0 a cell is one unit square of the
// map (a pixel); in every higher layer it groups cells of the layer below (a cluster). The quad
// pyramid uses the same records with meanings of its own for some fields.

#include <cstdint>
#include <vector>

#include "platform/archive/archive.h"

// Content codes of Pixel::m_kind.
enum PixelKind : std::int32_t {
    kPixelEmpty = 0,                // nothing; in higher layers: no member carries a city or an obstacle end
    kPixelCity = 1,                 // layer 0: at least one city
    kPixelObstacleEnd = 2,          // layer 0: an obstacle end point and no city
    kClusterCities = 3,             // higher layers: cities and no obstacle end
    kClusterObstacleEnds = 4,       // higher layers: obstacle ends and no city
    kPixelCityAndObstacleEnd = 5,   // a city and an obstacle end, in any layer
    kPixelJoint = 6,                // layer 0: an end shared by two obstacles; never clustered
};

// The tour search treats exactly these codes as holding cities.
inline bool KindCarriesCities(std::int32_t kind) {
    return kind == kPixelCity || kind == kClusterCities || kind == kPixelCityAndObstacleEnd;
}

class Pixel {
public:
    // int32 x, y, kind, parent.
    void Serialize(CArchive& ar);

    friend bool operator==(const Pixel&, const Pixel&) = default;

    std::int32_t m_x = 0;  // layer 0: the pixel's column; higher layers: x of the centre
    std::int32_t m_y = 0;  // layer 0: the pixel's row; higher layers: y of the centre
    std::int32_t m_kind = kPixelEmpty;
    std::int32_t m_parent = -1;  // index of the containing cluster in the next layer up; -1: none
};

class Cluster : public Pixel {
public:
    static constexpr std::uint8_t kUncoloured = 6;

    bool HasCity(std::int32_t city) const;
    // The pixel's fields, then the five arrays (each a count and its elements) and the colour.
    void Serialize(CArchive& ar);

    friend bool operator==(const Cluster&, const Cluster&) = default;

    std::vector<std::int32_t> m_members;     // indices in the layer below, in the order added
    std::vector<std::int32_t> m_neighbours;  // indices of touching clusters of the same layer
    std::vector<std::int32_t> m_ports;       // per neighbour: the member (layer below) it is met through
    std::vector<double> m_neighbourDistances;  // per neighbour: the distance to it
    std::vector<std::int32_t> m_cities;      // the document's city numbers, in the order added
    std::uint8_t m_colour = kUncoloured;     // display colour 0 to 6
};
