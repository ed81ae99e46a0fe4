#pragma once
// What the pixel pyramid file (*.tpp) and the quad pyramid file (*.tqp) share: the version
// variable, the layer list and the checks a loaded layer list must pass before it replaces a
// pyramid's layers.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/archive/archive.h"
#include "pyramids/classic/layer.h"

// The version of the pyramid file last stored or loaded.
extern std::atomic<std::int32_t> g_nPyramidFileVersion;

inline constexpr std::int32_t kPixelPyramidFileVersion = 1;
inline constexpr std::int32_t kQuadPyramidFileVersion = 2;

// A plain int32 count of records of at least minBytes each: a negative count is a bad file, one
// that the bytes left cannot hold is a cut one.
std::size_t ReadRecordCount(CArchive& ar, std::size_t minBytes);

// The layer count as a plain int32, then every layer, layer 0 first.
void StoreLayers(CArchive& ar, std::vector<Layer>& layers);
std::vector<Layer> LoadLayers(CArchive& ar);

// Every member, port, neighbour and parent index must name a cluster of the layer it points
// into (members and ports the layer below, neighbours the same layer, parents the layer above
// or -1), and no cluster has more ports or neighbour distances than neighbours. Raises the
// archive's bad-file error.
void CheckLayerLinks(const std::vector<Layer>& layers);
