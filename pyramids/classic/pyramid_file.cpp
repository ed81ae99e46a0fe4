/*
 * Writes and reads the layer list that pyramid files share, and checks a loaded list before it is
 * used. LoadLayers reads a count through ReadRecordCount, then lets each default-built layer read
 * itself. CheckLayerLinks then walks every cluster and raises the archive's bad-file error at the
 * first index that points outside the layer it must name. g_nPyramidFileVersion is set by
 * QuadPyramid::Serialize on both store and load.
 */
#include "pyramids/classic/pyramid_file.h"

#include "platform/text/format.h"

std::atomic<std::int32_t> g_nPyramidFileVersion{0};

std::size_t ReadRecordCount(CArchive& ar, std::size_t minBytes) {
    const std::int32_t n = ar.ReadI32();
    if (n < 0) CArchive::ThrowBadFile(StrPrintf("The pyramid file holds a negative count (%d).", n));
    // Checked before LoadLayers allocates, so a huge count in a short file raises an error instead
    // of building that many layers.
    ar.RequireBytes(static_cast<std::size_t>(n), minBytes);
    return static_cast<std::size_t>(n);
}

void StoreLayers(CArchive& ar, std::vector<Layer>& layers) {
    // Layer::Serialize is one non-const method for both directions, so the list is taken by
    // non-const reference. The size is narrowed to int32 for the count.
    ar.WriteI32(static_cast<std::int32_t>(layers.size()));
    for (Layer& layer : layers) layer.Serialize(ar);
}

std::vector<Layer> LoadLayers(CArchive& ar) {
    std::vector<Layer> layers(ReadRecordCount(ar, Layer::kMinLayerBytes));
    for (Layer& layer : layers) layer.Serialize(ar);
    return layers;
}

namespace {

bool IndexIn(std::int32_t index, const Layer* layer) {
    return layer != nullptr && index >= 0 && static_cast<std::size_t>(index) < layer->m_clusters.size();
}

[[noreturn]] void ThrowBadLink(const char* field, std::size_t layer, std::size_t cluster, std::int32_t index) {
    CArchive::ThrowBadFile(StrPrintf("The pyramid file is damaged: %s %d of cluster %zu in layer %zu is not a cluster.",
                                     field, index, cluster, layer));
}

}  // namespace

void CheckLayerLinks(const std::vector<Layer>& layers) {
    for (std::size_t k = 0; k < layers.size(); ++k) {
        // Below is null for the base layer and above is null for the top, so IndexIn fails there:
        // any member or port in layer 0, or any parent other than -1 in the last layer, raises the
        // error.
        const Layer* below = k > 0 ? &layers[k - 1] : nullptr;
        const Layer* same = &layers[k];
        const Layer* above = k + 1 < layers.size() ? &layers[k + 1] : nullptr;
        for (std::size_t c = 0; c < same->m_clusters.size(); ++c) {
            const Cluster& cluster = same->m_clusters[c];
            for (std::int32_t m : cluster.m_members)
                if (!IndexIn(m, below)) ThrowBadLink("member", k, c, m);
            for (std::int32_t p : cluster.m_ports)
                if (!IndexIn(p, below)) ThrowBadLink("port", k, c, p);
            for (std::int32_t n : cluster.m_neighbours)
                if (!IndexIn(n, same)) ThrowBadLink("neighbour", k, c, n);
            if (cluster.m_parent != -1 && !IndexIn(cluster.m_parent, above))
                ThrowBadLink("parent", k, c, cluster.m_parent);
            // Ports and distances are kept per neighbour, in neighbour order.
            if (cluster.m_ports.size() > cluster.m_neighbours.size() ||
                cluster.m_neighbourDistances.size() > cluster.m_neighbours.size())
                CArchive::ThrowBadFile(StrPrintf(
                    "The pyramid file is damaged: cluster %zu in layer %zu has more ports or distances than neighbours.",
                    c, k));
        }
    }
}
