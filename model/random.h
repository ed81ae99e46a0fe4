#pragma once
// The program-wide random source: a Mersenne Twister with the 1998 seeding, or the run-time
// generator (one 214013/2531011 state per thread), chosen at every draw.

#include <atomic>
#include <cstdint>

// True selects the twister (the default), false the run-time generator.
extern std::atomic<bool> g_bUseMersenneTwister;

void MersenneTwisterSeed(std::uint32_t seed);
std::uint32_t MersenneTwisterNext();

// The run-time generator of the calling thread: values 0 to 32767; a new thread starts at 1.
void CrtSrand(std::uint32_t seed);
int CrtRand();

struct RandomValue {
    std::uint32_t value;
    std::uint32_t maximum;
};
// One draw from the selected source with its maximum (4294967295 or 32767).
RandomValue RandomDraw();

// A nonzero seed seeds both sources; 0 leaves both as they are.
void SeedRandomGenerators(int seed);

// A draw scaled to 0 .. extent - 1 (extent > 0).
int RandomCoordinate(int extent);
