#include "pyramids/tree/quad_pyramid.h"

namespace pyramids {

QuadPyramid::QuadPyramid() { m_name = kName; }

PickedTranslationPyramid::PickedTranslationPyramid() { m_name = kName; }

}  // namespace pyramids
