#include "pyramids/classic/pixel_pyramid.h"

#include <utility>

#include "pyramids/classic/pyramid_file.h"

void PixelPyramid::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        g_nPyramidFileVersion = kPixelPyramidFileVersion;
        ar.WriteI32(kPixelPyramidFileVersion);
        ar.WriteU32(m_seed);
        StoreLayers(ar, m_layers);
        return;
    }
    // The version is not checked: files of other versions load the same way.
    const std::int32_t version = ar.ReadI32();
    const std::uint32_t seed = ar.ReadU32();
    std::vector<Layer> layers = LoadLayers(ar);
    CheckLayerLinks(layers);
    m_layers = std::move(layers);
    m_seed = seed;
    g_nPyramidFileVersion = version;
}
