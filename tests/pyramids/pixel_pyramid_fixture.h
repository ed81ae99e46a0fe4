#pragma once
// Problems, matrices and draw counting shared by the pixel pyramid's build and tour tests.

#include <cstdint>
#include <vector>

#include "model/city.h"
#include "model/distance_matrix.h"
#include "model/obstacle.h"
#include "model/random.h"
#include "platform/archive/archive.h"
#include "platform/ui/job_state.h"
#include "pyramids/classic/pixel_pyramid.h"

namespace pixel_fixture {

struct Problem {
    int width = 16;
    int height = 16;
    std::vector<City> cities;
    std::vector<Obstacle> obstacles;

    DistanceMatrix Matrix() const {
        DistanceMatrix m;
        if (!cities.empty()) m.ComputeShortestPaths(ProblemPoints(cities, obstacles), static_cast<int>(cities.size()), nullptr);
        return m;
    }
};

// How many draws a computation on the selected generator took since both were seeded with the
// seed: the generator's next two values are looked up in a freshly seeded sequence.
inline int DrawsTaken(std::uint32_t seed, int limit = 1000) {
    const std::uint32_t first = RandomDraw().value;
    const std::uint32_t second = RandomDraw().value;
    CrtSrand(seed);
    MersenneTwisterSeed(seed);
    std::uint32_t previous = RandomDraw().value;
    for (int k = 0; k < limit; ++k) {
        const std::uint32_t current = RandomDraw().value;
        if (previous == first && current == second) return k;
        previous = current;
    }
    return -1;
}

inline std::vector<std::uint8_t> Bytes(PixelPyramid& p) {
    CArchive out;
    p.Serialize(out);
    return out.Bytes();
}

// Clears the abort flag when a test leaves, also on failure.
struct AbortFlag {
    explicit AbortFlag(bool set) { g_bAbortRequested = set; }
    ~AbortFlag() { g_bAbortRequested = false; }
};

// Restores the generator choice.
struct Generator {
    explicit Generator(bool twister) { g_bUseMersenneTwister = twister; }
    ~Generator() { g_bUseMersenneTwister = true; }
};

}  // namespace pixel_fixture
