#pragma once
// Building blocks of the layered searches: the straight-line distance table of the cities, a
// partial tour as a byte permutation with its bounds and exhaustive completions, and a time
// bound that reads the clock only about a thousand times over its span.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/city.h"

// Entry (i, j): the straight distance of cities i and j in single precision; obstacles play no
// part.
using CityDistanceTable = std::vector<std::vector<float>>;
CityDistanceTable MakeCityDistanceTable(const std::vector<City>& cities);

// A partial tour: the first `fixed` positions of the permutation are the tour so far, the rest
// the cities still to place. City numbers are bytes: at most 255 cities.
class SearchState {
public:
    // City 0 fixed, the others in order.
    explicit SearchState(int n);

    bool IsComplete() const { return fixed == permutation.size(); }

    // The least (greatest) distance from the city at position p to a free city at another
    // position or, for p other than 0, back to the start. Without a candidate the largest
    // finite float (0).
    float MinOutgoing(int p, const CityDistanceTable& table) const;
    float MaxOutgoing(int p, const CityDistanceTable& table) const;
    // The fixed part's length plus the least (greatest) way out of its last city and of every
    // free city, summed in single precision; a complete state's tour length.
    float LowerBound(const CityDistanceTable& table) const;
    float UpperBound(const CityDistanceTable& table) const;

    // The best completion over every order of the free cities, the first order tried being
    // the free cities as they stand; only a strictly better sum replaces. The abort flag, when
    // given, is read every 65,536 orders: false when it was set (out is then unchanged).
    static bool CompleteShortest(const SearchState& state, const CityDistanceTable& table, SearchState* out,
                                 const std::atomic<bool>* abort = nullptr);
    static bool CompleteLongest(const SearchState& state, const CityDistanceTable& table, SearchState* out,
                                const std::atomic<bool>* abort = nullptr);

    std::uint8_t fixed = 1;
    std::vector<std::uint8_t> permutation;

private:
    float FixedLength(const CityDistanceTable& table) const;
    template <bool Longest>
    float Outgoing(int p, const CityDistanceTable& table) const;
    template <bool Longest>
    float Bound(const CityDistanceTable& table) const;
    template <bool Longest>
    static bool Complete(const SearchState& state, const CityDistanceTable& table, SearchState* out,
                         const std::atomic<bool>* abort);
};

// A time limit polled once per search step.
class TimeBound {
public:
    using Clock = std::function<double()>;
    // clock: seconds; CurrentTimeSeconds when empty.
    explicit TimeBound(double seconds, Clock clock = {});

    // Ticks between clock readings: about a thousandth of the bound at the rate seen so far;
    // 1 when that is not in [1, 1e9] (no time or no tick seen yet, a bound not positive or
    // not a number).
    std::uint64_t GetCheckInterval() const;
    // Reads the clock: true when more than the bound has passed since the start.
    bool IsExceeded();
    // One step: true when the time is up. Reads the clock at the first tick and then once
    // per check interval.
    bool Tick();

private:
    Clock m_clock;
    double m_start;
    double m_bound;
    std::uint64_t m_count = 0;
    double m_now;
    std::uint64_t m_checkInterval = 0;
};
