/*
 * Stores a layer as its two dimensions, a cluster count and then each cluster; loading rebuilds
 * the cluster vector from that count.
 */
#include "pyramids/classic/layer.h"

#include "pyramids/classic/pyramid_file.h"

void Layer::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteI32(m_width);
        ar.WriteI32(m_height);
        ar.WriteI32(static_cast<std::int32_t>(m_clusters.size()));
        for (Cluster& c : m_clusters) c.Serialize(ar);
    } else {
        m_width = ar.ReadI32();
        m_height = ar.ReadI32();
        // The count is checked against the 27-byte smallest cluster before the vector is sized.
        m_clusters.assign(ReadRecordCount(ar, kMinClusterBytes), Cluster());
        for (Cluster& c : m_clusters) c.Serialize(ar);
    }
}
