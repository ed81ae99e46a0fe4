/*
 * Maps a draw onto 0 to n - 1; for example, value 3 of maximum 4 with n = 8 gives 6.
 */
#include "pyramids/classic/random_index.h"

#include "model/random.h"

int RandomIndex(int n) {
    const RandomValue r = RandomDraw();
    int index = static_cast<int>(static_cast<double>(r.value) / static_cast<double>(r.maximum) * n);
    if (index >= n) index = n - 1;
    return index;
}
