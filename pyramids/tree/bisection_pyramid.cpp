#include "pyramids/tree/bisection_pyramid.h"

namespace pyramids {

BisectionPyramid::BisectionPyramid() { m_name = kName; }

}  // namespace pyramids
