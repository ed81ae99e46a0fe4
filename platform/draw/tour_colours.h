#pragma once
// The colours that tell tours apart on the map and in the tour list: tour i of a list shows in
// g_tourColours[i mod 5]; the points of a step tour show the step they were added in.

#include <cstdint>

#include "platform/draw/canvas.h"

inline constexpr Rgb g_tourColours[5] = {
    {0, 255, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
};

inline constexpr Rgb g_stepColours[12] = {
    {0, 255, 0},     {0, 0, 0},       {40, 40, 40},    {70, 70, 70},    {100, 100, 100}, {130, 130, 130},
    {160, 160, 160}, {190, 190, 190}, {220, 220, 220}, {230, 230, 230}, {240, 240, 240}, {255, 255, 255},
};

// The tour colour of list index i; a negative index wraps like any other.
inline Rgb TourColourOf(std::int64_t index) { return g_tourColours[((index % 5) + 5) % 5]; }

// The step colour of a vertex id. Some step tours carry negative ids (obstacle ends); they wrap
// into the palette instead of reading before it.
inline Rgb StepColourOf(std::int64_t id) { return g_stepColours[((id % 12) + 12) % 12]; }
