#pragma once
// The quad pyramid: square grid layers over a square map, the base layer with at most one city
// per cell and every layer above merging the cells below two by two, up to one cell holding
// every city. Its file (*.tqp) holds the layers and the translation of the grid.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/city.h"
#include "model/obstacle.h"
#include "model/tour.h"
#include "platform/archive/archive.h"
#include "platform/geometry.h"
#include "platform/ui/progress.h"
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
    // What keeps a loaded layer list from being the quad pyramid of a problem of cityCount
    // cities, or an empty text when nothing does: cities the problem lacks, layers that are not
    // square grids halving down to one cell of four children each, a cluster that is not the
    // child of exactly the parent it names, a city of the problem in no base cell or in two.
    // A file that passes gives a tour search that reaches every city once.
    static std::string LoadedLayersFault(const std::vector<Layer>& layers, std::size_t cityCount);
    // More layers cannot halve down from an int32 base width; the tour search recurses once per layer.
    static constexpr std::size_t kMaxLoadedLayers = 32;

    // Build flags: overlap by shifting (doubles the base resolution), overlap by sharing, one base
    // cell per map unit, no colouring of the upper layers (base neighbours listed once).
    static constexpr int kShiftOverlap = 1;
    static constexpr int kShareOverlap = 2;
    static constexpr int kFullPyramid = 4;
    static constexpr int kNoColouring = 8;
    // Tour search flag: refine only the successor before expanding a cluster.
    static constexpr int kAsymmetricFunnel = 1;
    // Room reserved so the layer list never moves; base layers above kMaxBaseCells are refused
    // before anything is allocated.
    static constexpr int kReservedLayers = 15;
    static constexpr std::int64_t kMaxBaseCells = std::int64_t{1} << 22;

    // An element of the tour sequence: x the layer, y the cluster.
    using Element = Point;

    // Base layer from the isolating resolution (or one cell per map unit), then layers halving up
    // to one cell. Throws pyramid_build_error or user_abort_error; any exception after the layers
    // were dropped leaves the pyramid empty and saved.
    void BuildPyramid(int width, int height, const std::vector<City>& cities, const std::vector<Obstacle>& obstacles,
                      int flags, double overlap, int translationX, int translationY, ProgressSink* progress);
    // Cells per side of the coarsest grid of the map that separates every city.
    int IsolationResolution(const std::vector<City>& cities, int translationX, int translationY, int mapSize) const;
    void AddLayer(int mapSize, int n, int flags, const std::vector<City>& cities, int translationX, int translationY,
                  ProgressSink* progress);
    void ColourLayer(int layer);
    // Cities in a cell's border zone move to a neighbour holding more cities.
    void ShiftOverlap(int layer, int mapSize, int flags, double overlap, const std::vector<City>& cities,
                      ProgressSink* progress);
    // Cities in a cell's border zone are also listed by the neighbour on that side.
    void ShareOverlap(int layer, int mapSize, int flags, double overlap, const std::vector<City>& cities,
                      ProgressSink* progress);
    void MoveCity(int layer, int mapSize, int city, Point position, int target, const std::vector<City>& cities);

    // Appends the step tours and the final "Pyramid Tour". Throws user_abort_error,
    // pyramid_no_tour_error (also when the final loop does not visit every city exactly once),
    // or std::invalid_argument for a city beyond the cities passed in.
    void FindTour(std::vector<Tour>& tours, const std::vector<City>& cities, int flags, int aheadK, int behindK,
                  int startCity, bool clockwise, ProgressSink* progress);
    // Replaces the element at index by its children holding cities, each at its cheapest place
    // in a window around it; coarser neighbours in the sequence are refined first.
    bool ExpandCluster(std::vector<Element>& sequence, int index, bool symmetric, int aheadK, int behindK,
                       int startCity, bool clockwise, ProgressSink* progress, std::vector<Tour>& tours);
    void FixOrientation(std::vector<Element>& sequence, bool clockwise) const;
    void AddStepTour(std::vector<Tour>& tours, const std::vector<Element>& sequence) const;

    double m_buildSeconds = 0.0;
    double m_solveSeconds = 0.0;
    std::vector<Layer> m_layers;  // the base (finest) layer first, the top layer of one cluster last
    std::int32_t m_translationX = 0;  // of the cities against the grid, as passed to the last build
    std::int32_t m_translationY = 0;
    bool m_unsaved = false;  // from the start of a build until the pyramid is cleared or removed

private:
    Cluster& ClusterAt(int layer, int index);
    const Cluster& ClusterAt(int layer, int index) const;
    const Cluster& ElementCluster(const Element& e) const { return ClusterAt(e.x, e.y); }
    Point ElementPosition(const Element& e) const;
    // The mean of the clusters' cities (untranslated), or nothing when it holds none.
    bool CityMean(const Cluster& c, const std::vector<City>& cities, Point& mean) const;
};
