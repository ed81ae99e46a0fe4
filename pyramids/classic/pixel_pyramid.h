#pragma once
// The pixel pyramid: a stack of layers over the map, layer 0 with a cell for every unit square,
// each later layer grouping the cells below into clusters. Its file (*.tpp) is the byte image of
// the record.

#include <cstdint>
#include <vector>

#include "model/city.h"
#include "model/distance_matrix.h"
#include "model/obstacle.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/geometry.h"
#include "platform/ui/progress.h"
#include "pyramids/classic/layer.h"

class PixelPyramid {
public:
    // Bit 0 of the build flags: the least-change rule for the upper layers (clear: random
    // grouping). Bit 1: first-layer clusters of at most (W * H) / (number of cities) pixels.
    static constexpr int kLeastChangeRule = 1;
    static constexpr int kLimitFirstLayerSize = 2;
    // Layer 0 holds one full record per pixel: larger maps are refused before allocating.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 22;

    // int32 version 1, the seed, then the layers. Loading reads the whole file into a new layer
    // list and checks its links before it replaces anything, so a bad file leaves the pyramid as
    // it was. The unsaved flag is the caller's.
    void Serialize(CArchive& ar);

    // The whole build from the seed, which seeds both generators (also 0). True when a layer of
    // index 2 or more has no adjacent clusters; false on failure or abort (an abort between the
    // steps leaves the pyramid empty and saved). Polls g_bAbortRequested.
    bool BuildPyramid(unsigned int seed, int width, int height, const std::vector<City>& cities,
                      const std::vector<Obstacle>& obstacles, const DistanceMatrix& matrix, int flags,
                      ProgressSink* bar);
    // Layer 0: the pixel grid with cities and obstacle ends marked and each pixel linked to the
    // pixels beside it that no obstacle separates from it.
    bool BuildPixelLayer(int width, int height, const std::vector<City>& cities,
                         const std::vector<Obstacle>& obstacles, ProgressSink* bar);
    // Layer 1: regions grown around the pixels with content, then regions of the empty rest,
    // their adjacency, ports and distances. False without cities.
    bool BuildFirstLayer(int cityCount, const DistanceMatrix& matrix, int flags, ProgressSink* bar);
    // Seven colours, no two neighbours alike where possible: a cluster beside all seven takes the
    // one its neighbours use least. False only on abort.
    bool ColourLayer(int layer, ProgressSink* bar);
    // The centre of a cluster of the given layer from its members in the layer below; updates
    // the content code starting from the value passed in.
    Point ClusterCentre(const std::vector<std::int32_t>& members, int layer, std::int32_t& code) const;
    // The Euclidean distance of the two clusters' centres.
    double ClusterDistance(int a, int b, int layer) const;
    // Layer i (i >= 2) from layer i - 1 by the rule of flags bit 0. False when the pyramid does
    // not hold exactly i layers or when a port has no member holding its city.
    bool BuildUpperLayer(int i, const DistanceMatrix& matrix, int flags, ProgressSink* bar);
    // The largest matrix entry between a city of a and a city of b; 0.0 when either has none.
    double MaxCityDistance(int a, int b, int layer, const DistanceMatrix& matrix) const;

    // One tour per layer from the start layer down to layer 0, whose tour names a city at each
    // point. Reseeds both generators and draws nothing. False when there is no start layer, on
    // abort or when a gap finds no distance.
    bool FindTour(std::vector<Tour>& out, const DistanceMatrix& matrix, unsigned int seed, ProgressSink* bar) const;
    // The shortest matrix entry between a city of cluster a of layer L and a city of cluster b
    // of layer L + 1; false when there is none.
    bool CityGap(int a, int b, int layer, const DistanceMatrix& matrix, double& gap) const;

    std::vector<Layer> m_layers;  // layer 0 first, each later layer coarser
    // Set once a build has its pixel layer; cleared when the pyramid is saved, loaded or removed.
    bool m_unsaved = false;
    std::uint32_t m_seed = 0;  // the seed of the last build

private:
    Cluster& ClusterAt(int layer, int index);
    const Cluster& ClusterAt(int layer, int index) const;
    // Appends to layer i a cluster of the given members of layer i - 1 with their cities,
    // centre and code; returns its index.
    int MakeCluster(int i, const std::vector<std::int32_t>& members);
    // Ports and distances of every cluster of layer i; polls the abort flag when asked to.
    bool PortPass(int i, const DistanceMatrix& matrix, ProgressSink* bar, std::int64_t step, bool pollAbort);
    void LeastChangeRule(int i, const DistanceMatrix& matrix, ProgressSink* bar, std::int64_t step);
    void RandomRule(int i, ProgressSink* bar, std::int64_t step);
};
