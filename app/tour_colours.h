#pragma once
// The tour colours as Qt colours, for widgets that list tours beside the map.

#include <QColor>

#include "platform/draw/tour_colours.h"

inline QColor TourColour(int index) {
    const Rgb c = TourColourOf(index);
    return QColor(c.red, c.green, c.blue);
}
