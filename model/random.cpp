/*
 * Holds one shared, mutex-guarded Mersenne Twister state and a per-thread linear congruential
 * state, and RandomDraw picks one of them by the atomic flag at each call. If the twister was
 * never seeded, it seeds itself with a fixed seed on its first draw. It regenerates all 624 words
 * whenever they run out and tempers each word as it hands it out. Coordinates scale a draw by the
 * maximum of the source it came from.
 */
#include "model/random.h"

#include <mutex>

std::atomic<bool> g_bUseMersenneTwister{true};

namespace {

constexpr int kWords = 624;
constexpr int kMiddle = 397;
constexpr std::uint32_t kMatrix = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr std::uint32_t kDefaultSeed = 4357;

// The script thread and the interface may draw at once: one lock keeps the state whole
// without changing any sequence.
std::mutex g_twisterMutex;
std::uint32_t g_words[kWords];
// This is one past the regeneration mark, so the next draw seeds with kDefaultSeed before
// regenerating.
int g_position = kWords + 1;  // never seeded

thread_local std::uint32_t t_crtState = 1;

void SeedLocked(std::uint32_t seed) {
    // Each word takes the top 16 bits of two successive steps of the 69069 congruence.
    for (int i = 0; i < kWords; ++i) {
        g_words[i] = seed & 0xFFFF0000u;
        seed = 69069u * seed + 1u;
        g_words[i] |= (seed & 0xFFFF0000u) >> 16;
        seed = 69069u * seed + 1u;
    }
    g_position = kWords;
}

std::uint32_t Twist(std::uint32_t a, std::uint32_t b, std::uint32_t far) {
    std::uint32_t y = (a & kUpperMask) | (b & kLowerMask);
    return far ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}

}  // namespace

void MersenneTwisterSeed(std::uint32_t seed) {
    std::lock_guard<std::mutex> lock(g_twisterMutex);
    SeedLocked(seed);
}

std::uint32_t MersenneTwisterNext() {
    std::lock_guard<std::mutex> lock(g_twisterMutex);
    if (g_position >= kWords) {
        if (g_position == kWords + 1) SeedLocked(kDefaultSeed);
        int k = 0;
        for (; k < kWords - kMiddle; ++k) g_words[k] = Twist(g_words[k], g_words[k + 1], g_words[k + kMiddle]);
        // From here k + kMiddle would run past the end, so the offset wraps back to words already
        // regenerated in this pass.
        for (; k < kWords - 1; ++k)
            g_words[k] = Twist(g_words[k], g_words[k + 1], g_words[k + (kMiddle - kWords)]);
        g_words[kWords - 1] = Twist(g_words[kWords - 1], g_words[0], g_words[kMiddle - 1]);
        g_position = 0;
    }
    std::uint32_t y = g_words[g_position++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void CrtSrand(std::uint32_t seed) { t_crtState = seed; }

int CrtRand() {
    t_crtState = t_crtState * 214013u + 2531011u;
    return static_cast<int>((t_crtState >> 16) & 0x7FFFu);
}

RandomValue RandomDraw() {
    if (g_bUseMersenneTwister.load()) return {MersenneTwisterNext(), 4294967295u};
    return {static_cast<std::uint32_t>(CrtRand()), 32767u};
}

void SeedRandomGenerators(int seed) {
    if (seed == 0) return;
    CrtSrand(static_cast<std::uint32_t>(seed));
    MersenneTwisterSeed(static_cast<std::uint32_t>(seed));
}

int RandomCoordinate(int extent) {
    RandomValue d = RandomDraw();
    // No coordinate lies on a map without area (the generators refuse one first): 0, not
    // the overflow of extent - 1.
    if (extent < 1) return 0;
    // Example: a run-time draw of 32767 with extent 10 gives exactly 10, which is clamped to 9; a
    // draw of 16383 gives 4.
    int v = static_cast<int>(static_cast<double>(d.value) * extent / static_cast<double>(d.maximum));
    return v >= extent ? extent - 1 : v;
}
