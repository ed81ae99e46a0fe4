#pragma once
// The pixel pyramid: a stack of layers over the map, layer 0 with a cell for every unit square,
// each later layer grouping the cells below into clusters. Its file (*.tpp) is the byte image of
// the record.

#include <cstdint>
#include <vector>

#include "platform/archive/archive.h"
#include "pyramids/classic/layer.h"

class PixelPyramid {
public:
    // int32 version 1, the seed, then the layers. Loading reads the whole file into a new layer
    // list and checks its links before it replaces anything, so a bad file leaves the pyramid as
    // it was. The unsaved flag is the caller's.
    void Serialize(CArchive& ar);

    std::vector<Layer> m_layers;  // layer 0 first, each later layer coarser
    // Set once a build has its pixel layer; cleared when the pyramid is saved, loaded or removed.
    bool m_unsaved = false;
    std::uint32_t m_seed = 0;  // the seed of the last build
};
