#include "pyramids/tree/cut_pyramid.h"

namespace pyramids {

CutPyramid::CutPyramid() { m_name = kName; }

BinaryPyramid::BinaryPyramid() { m_name = kName; }

AdaptiveBinaryPyramid::AdaptiveBinaryPyramid() { m_name = kName; }

UQuadPyramid::UQuadPyramid() { m_name = kName; }

ShiftPyramid::ShiftPyramid() { m_name = kName; }

PickedShiftPyramid::PickedShiftPyramid() { m_name = kName; }

QuadPyramid_v2::QuadPyramid_v2() { m_name = kName; }

}  // namespace pyramids
