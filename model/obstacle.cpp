/*
 * Writes or reads the four coordinates in declaration order, with one exchange per field.
 */
#include "model/obstacle.h"

void Obstacle::Serialize(CArchive& ar) {
    ar.Exchange(x1);
    ar.Exchange(y1);
    ar.Exchange(x2);
    ar.Exchange(y2);
}
