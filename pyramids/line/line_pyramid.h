#pragma once
// The line pyramid: a quadtree of grid layers over the cities; inside every cell the cities are
// joined into trees by nearest-neighbour and shortest-link rules, so the top cell holds one
// spanning tree. Its chains (runs of cities of degree two) are the lines from which the tour is
// derived top-down, feature by feature.

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "pyramids/pyramid.h"

class LinePyramid : public Pyramid {
public:
    struct Cluster {
        std::vector<std::pair<std::int32_t, std::int32_t>> m_edges;  // the edges of one tree
        friend bool operator==(const Cluster&, const Cluster&) = default;
    };
    // City numbers along a chain of the spanning tree, in path order.
    using Line = std::vector<std::int32_t>;
    // One occupied grid cell.
    struct Quad {
        std::vector<Cluster> m_clusters;    // the trees built inside the cell so far
        std::vector<std::int32_t> m_cities;    // every city inside the cell
        std::vector<std::int32_t> m_unlinked;  // cities of the cell in no tree of the cell yet
        std::vector<std::int32_t> m_children;  // child quads in the layer below; empty in layer 0
    };
    struct Layer {
        std::int32_t m_gridWidth = 0;
        std::int32_t m_gridHeight = 0;
        std::vector<Quad> m_quads;  // in the order first met
        std::vector<Line> m_lines;  // the top layer's only
        std::map<std::int32_t, std::int32_t> m_cellToQuad;  // cx + cy * grid width to quad index
        // The quad of cell (cx, cy), appended when the cell has none yet.
        int GetOrAddQuad(int cx, int cy);
    };

    // The features of the tour search: a city, a group of features, or a line of cities that
    // enters the sequence as one feature until it is split.
    class Feature {
    public:
        virtual ~Feature() = default;
        virtual Point GetFirstEnd() const { return {m_x, m_y}; }
        virtual Point GetLastEnd() const { return {m_x, m_y}; }
        // 0 left and above the centre, 1 left and below, 2 right and above, 3 right and
        // below; 4 for a group whose members lie in different quadrants.
        virtual int GetQuadrant(int cx, int cy) const;
        // Appends what the feature refines into at the next level; returns the count.
        virtual int Split(std::vector<Feature*>& out, int cx, int cy);
        virtual bool IsSettled() const { return true; }
        virtual int GetOrientationCount() const { return 1; }
        virtual void SetOrientation(int /*k*/) {}
        virtual void AddToStepTour(Tour& tour);
        virtual void AddToFinalTour(Tour& /*tour*/) const {}

        std::int32_t m_x = 0;
        std::int32_t m_y = 0;
        std::int32_t m_level = 0;
        // Made in this order during one search; the work list names features by it.
        std::int64_t m_serial = 0;
        // The search that made the feature, which owns every feature it makes.
        LinePyramid* m_owner = nullptr;
    };
    class PointFeature : public Feature {
    public:
        void AddToFinalTour(Tour& tour) const override;
        std::int32_t m_city = 0;
    };
    class ClusterFeature : public Feature {
    public:
        int GetQuadrant(int cx, int cy) const override;
        int Split(std::vector<Feature*>& out, int cx, int cy) override;
        bool IsSettled() const override { return false; }
        // Position: the truncated mean of the members' positions.
        void PlaceAtMean();
        std::vector<Feature*> m_members;
    };
    class LineFeature : public ClusterFeature {
    public:
        static constexpr int kForward = 0;
        static constexpr int kReversed = 1;
        static constexpr int kCollapsed = 2;
        // A line stays collapsed to its centroid until it is split beyond this level.
        static constexpr int kCollapsedLevels = 3;
        Point GetFirstEnd() const override;
        Point GetLastEnd() const override;
        int Split(std::vector<Feature*>& out, int cx, int cy) override;
        bool IsSettled() const override { return true; }
        int GetOrientationCount() const override { return m_state == kCollapsed ? 1 : 2; }
        void SetOrientation(int k) override;
        void AddToStepTour(Tour& tour) override;
        void AddToFinalTour(Tour& tour) const override;
        std::int32_t m_state = kCollapsed;
    };

    LinePyramid();
    ~LinePyramid() override;

    bool AskBuildParameters() override { return true; }
    bool AskSolveParameters() override { return true; }
    // Layers up to one quad, the trees inside every quad, then the lines. Polls no abort,
    // measures no time; raises std::invalid_argument for a problem of fewer than two cities.
    int Build(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles, const Size& size) override;
    void Clear() override;
    // Step tours "Step %d - LinePyramid", then "Tour - LinePyramid"; 1 when aborted.
    int FindTour() override;
    void Draw(Canvas& dc, unsigned level) const override;
    // The last tour of the search, or an empty tour before any search.
    Tour GetFinalTour() const override;
    int GetStepTours(std::vector<Tour>& out) const override;
    void DrawTopLayer(Canvas& dc) const;

    // Build steps.
    int ComputeGridSize() const;
    void BuildLayers();
    void BuildBaseLayer();
    void BuildUpperLayer(int row);
    void ProcessLayer(int row);
    void MergeChildClusters(int row, int quad);
    void LinkNearestNeighbours(int row, int quad);
    void MergeClusters(int row, int quad);
    void BuildLines();

    // Search steps; the sequence and the work list belong to one search.
    Feature* MakeRootFeature();
    bool ChooseExpansion(std::vector<Feature*>& sequence, std::vector<std::int64_t>& work);
    void ExpandFeature(std::vector<Feature*>& sequence, int position);
    Tour MakeStepTour(const std::vector<Feature*>& sequence);
    Tour MakeFinalTour(const std::vector<Feature*>& sequence) const;

    void DrawLayer(Canvas& dc, int level) const;
    void DrawQuadClusters(Canvas& dc, int layer, int quad) const;

    // A new feature owned by the current search.
    template <class F>
    F* NewFeature() {
        auto f = std::make_unique<F>();
        F* raw = f.get();
        raw->m_serial = m_nextSerial++;
        raw->m_owner = this;
        m_features.push_back(std::move(f));
        return raw;
    }
    // Releases every feature of the search.
    void ReleaseFeatures();

    std::vector<Layer> m_layers;  // layer 0 the finest grid, the last the top
    std::vector<Tour> m_tours;    // the step tours of the last search, then its final tour

private:
    Quad& QuadAt(int row, int quad);
    const City& CityAt(std::int32_t city) const;
    // A checked city number as an index.
    std::size_t CityIndex(std::int32_t city) const {
        CityAt(city);
        return static_cast<std::size_t>(city);
    }
    double CityDistance(std::int32_t a, std::int32_t b) const;

    std::vector<std::unique_ptr<Feature>> m_features;
    std::int64_t m_nextSerial = 0;
};
