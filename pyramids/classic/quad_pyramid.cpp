#include "pyramids/classic/quad_pyramid.h"

#include <utility>

#include "pyramids/classic/pyramid_file.h"

void QuadPyramid::Clear() {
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
