#pragma once
// The five tour colours in order: tour i of a list shows in colour i mod 5.

#include <QColor>

inline QColor TourColour(int index) {
    static const QColor kColours[5] = {QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 255, 255),
                                       QColor(255, 0, 255), QColor(255, 255, 0)};
    return kColours[((index % 5) + 5) % 5];
}
