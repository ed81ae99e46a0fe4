/*
 * Clears, stores and loads the quad pyramid's layers, and judges whether a loaded layer list fits
 * a problem. Serialize stores through StoreLayers and loads through LoadLayers and
 * CheckLayerLinks, which only prove that indexes land in the right layers. LoadedLayersFault then
 * checks the grid shape, the parent-child tree and the city cover for a given city count.
 * Serialize records the version in g_nPyramidFileVersion on both store and load.
 */
#include "pyramids/classic/quad_pyramid.h"

#include <algorithm>
#include <utility>

#include "pyramids/classic/pyramid_file.h"

void QuadPyramid::Clear() {
    // Swapping with an empty vector frees the capacity too, which clear() would keep; BuildPyramid
    // reserves again afterwards.
    std::vector<Layer>().swap(m_layers);
    m_unsaved = false;
}

void QuadPyramid::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        g_nPyramidFileVersion = kQuadPyramidFileVersion;
        ar.WriteI32(kQuadPyramidFileVersion);
        StoreLayers(ar, m_layers);
        ar.WriteI32(m_translationX);
        ar.WriteI32(m_translationY);
        return;
    }
    // The version is not checked; files before version 2 have no translation.
    const std::int32_t version = ar.ReadI32();
    // Everything is read into locals first, so a throw from LoadLayers, a translation read or
    // CheckLayerLinks leaves the members untouched.
    std::vector<Layer> layers = LoadLayers(ar);
    std::int32_t translationX = 0;
    std::int32_t translationY = 0;
    if (version > 1) {
        translationX = ar.ReadI32();
        translationY = ar.ReadI32();
    }
    CheckLayerLinks(layers);
    m_layers = std::move(layers);
    m_translationX = translationX;
    m_translationY = translationY;
    g_nPyramidFileVersion = version;
}

std::string QuadPyramid::LoadedLayersFault(const std::vector<Layer>& layers, std::size_t cityCount) {
    // Runs first so that every city index is in range before the held count below uses it
    // unchecked.
    for (const Layer& l : layers)
        for (const Cluster& c : l.m_clusters)
            for (std::int32_t j : c.m_cities)
                if (j < 0 || static_cast<std::size_t>(j) >= cityCount)
                    return "The pyramid file names cities that this problem does not have.";

    const std::string notGrids = "The pyramid file does not hold square layers halving down to one cluster.";
    if (layers.empty() || layers.size() > kMaxLoadedLayers) return notGrids;
    for (std::size_t k = 0; k < layers.size(); ++k) {
        const Layer& l = layers[k];
        const std::int64_t n = l.m_width;
        // The width is widened to 64 bits so n * n cannot overflow. A base width of 4 passes as
        // layers of widths 4, 2 and 1 holding 16, 4 and 1 clusters, each upper cluster with four
        // members.
        if (n < 1 || l.m_height != n || static_cast<std::int64_t>(l.m_clusters.size()) != n * n) return notGrids;
        if (k > 0 && layers[k - 1].m_width != 2 * n) return notGrids;
        if (k > 0)
            for (const Cluster& c : l.m_clusters)
                if (c.m_members.size() != 4) return notGrids;
    }
    if (layers.back().m_width != 1) return notGrids;

    // With four children a cluster above and four times the cells below, every cell named once
    // among the children, by the parent it names, makes the layers one tree.
    const std::string notTree = "The pyramid file does not link every cluster to the one parent that holds it.";
    if (layers.back().m_clusters.front().m_parent != -1) return notTree;
    for (std::size_t k = 0; k + 1 < layers.size(); ++k) {
        const std::vector<Cluster>& below = layers[k].m_clusters;
        const std::vector<Cluster>& above = layers[k + 1].m_clusters;
        // named counts how often each lower cluster appears among the members of the layer above.
        // With the grid sizes already checked, a count of one everywhere means the members cover
        // the lower layer exactly.
        std::vector<int> named(below.size(), 0);
        for (const Cluster& p : above)
            for (std::int32_t m : p.m_members) {
                if (m < 0 || static_cast<std::size_t>(m) >= below.size()) return notTree;
                ++named[static_cast<std::size_t>(m)];
            }
        for (std::size_t c = 0; c < below.size(); ++c) {
            const std::int32_t parent = below[c].m_parent;
            if (named[c] != 1 || parent < 0 || static_cast<std::size_t>(parent) >= above.size()) return notTree;
            const std::vector<std::int32_t>& members = above[static_cast<std::size_t>(parent)].m_members;
            if (std::find(members.begin(), members.end(), static_cast<std::int32_t>(c)) == members.end()) return notTree;
        }
    }

    // Counts base cells per city; cities listed in upper clusters are checked only for range, not
    // against the base.
    std::vector<int> held(cityCount, 0);
    for (const Cluster& c : layers.front().m_clusters)
        for (std::int32_t j : c.m_cities) ++held[static_cast<std::size_t>(j)];
    if (std::any_of(held.begin(), held.end(), [](int n) { return n != 1; }))
        return "The pyramid file does not hold every city of this problem in exactly one base cell.";
    return {};
}
