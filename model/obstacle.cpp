#include "model/obstacle.h"

void Obstacle::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteI32(x1);
        ar.WriteI32(y1);
        ar.WriteI32(x2);
        ar.WriteI32(y2);
    } else {
        x1 = ar.ReadI32();
        y1 = ar.ReadI32();
        x2 = ar.ReadI32();
        y2 = ar.ReadI32();
    }
}
