#pragma once
// A growable stack of frames for the depth-first walks over cut trees and PQ trees: nested
// tight sets make trees about as deep as half the node count, too deep for recursion.

#include "solver/base/util/allocator.h"

template <typename Frame>
struct frame_stack {
    Frame *frames = nullptr;
    int count = 0;
    int space = 0;

    int push(const Frame &f)
    {
        if (count == space && KSutil_reallocrus_scale(&frames, &space, count + 1, 1.3, sizeof(Frame))) return 1;
        frames[count++] = f;
        return 0;
    }
    ~frame_stack()
    {
        if (frames != nullptr) KSutil_free_bytes(frames);
    }
};
