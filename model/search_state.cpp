/*
 * Supports the exhaustive tour searches with a float table of straight city distances. A partial
 * tour's bounds add the fixed prefix to one nearest or farthest exit per open city. Completion
 * tries every order of the free cities by counting through them like an odometer. The time bound
 * counts ticks and spaces its clock readings by the tick rate it saw at the last reading.
 */
#include "model/search_state.h"

#include <cfloat>
#include <cmath>

#include "model/helpers.h"

// The table is symmetric with a zero diagonal, yet each pair is computed twice.
CityDistanceTable MakeCityDistanceTable(const std::vector<City>& cities) {
    const std::size_t m = cities.size();
    CityDistanceTable table(m, std::vector<float>(m, 0.0f));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) {
            // 64-bit squares: 32 bits overflow for cities more than 46,340 apart.
            const std::int64_t dx = static_cast<std::int64_t>(cities[i].x) - cities[j].x;
            const std::int64_t dy = static_cast<std::int64_t>(cities[i].y) - cities[j].y;
            table[i][j] = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        }
    return table;
}

SearchState::SearchState(int n) : permutation(static_cast<std::size_t>(n > 0 ? n : 0)) {
    for (std::size_t i = 0; i < permutation.size(); ++i) permutation[i] = static_cast<std::uint8_t>(i);
}

template <bool Longest>
float SearchState::Outgoing(int p, const CityDistanceTable& table) const {
    // This is the row of the city at p; candidates are looked up by the city numbers stored in the
    // permutation, not by their positions.
    const std::vector<float>& row = table[permutation[static_cast<std::size_t>(p)]];
    float best = Longest ? 0.0f : FLT_MAX;
    auto consider = [&](float d) { best = Longest ? (d > best ? d : best) : (d < best ? d : best); };
    for (std::size_t i = fixed; i < permutation.size(); ++i)
        if (static_cast<int>(i) != p) consider(row[permutation[i]]);
    // Position 0 holds the start city, and the way back to it closes the tour; for p = 0 there is
    // no way back to itself.
    if (p != 0) consider(row[permutation[0]]);
    return best;
}

float SearchState::MinOutgoing(int p, const CityDistanceTable& table) const { return Outgoing<false>(p, table); }
float SearchState::MaxOutgoing(int p, const CityDistanceTable& table) const { return Outgoing<true>(p, table); }

float SearchState::FixedLength(const CityDistanceTable& table) const {
    float length = 0.0f;
    for (std::size_t i = 1; i < fixed; ++i) length += table[permutation[i - 1]][permutation[i]];
    return length;
}

template <bool Longest>
float SearchState::Bound(const CityDistanceTable& table) const {
    float sum = FixedLength(table);
    // A complete tour closes with the edge from its last city back to the start.
    if (IsComplete()) return sum + table[permutation[fixed - 1u]][permutation[0]];
    // Only the last fixed city still needs a way out; the earlier fixed cities already have theirs
    // counted in the fixed length.
    sum += Outgoing<Longest>(fixed - 1, table);
    for (std::size_t i = fixed; i < permutation.size(); ++i) sum += Outgoing<Longest>(static_cast<int>(i), table);
    return sum;
}

float SearchState::LowerBound(const CityDistanceTable& table) const { return Bound<false>(table); }
float SearchState::UpperBound(const CityDistanceTable& table) const { return Bound<true>(table); }

template <bool Longest>
bool SearchState::Complete(const SearchState& state, const CityDistanceTable& table, SearchState* out,
                           const std::atomic<bool>* abort) {
    const std::size_t n = state.permutation.size();
    const std::size_t r = n - state.fixed;
    const std::vector<std::uint8_t> free(state.permutation.begin() + state.fixed, state.permutation.end());
    const float fixedLength = state.FixedLength(table);
    const std::uint8_t start = state.permutation[0];
    const std::uint8_t lastFixed = state.permutation[state.fixed - 1u];
    // An odometer: digit i picks among the r - i cities left.
    std::vector<std::size_t> digits(r, 0), best(r, 0);
    float bestSum = Longest ? 0.0f : FLT_MAX;
    std::vector<std::uint8_t> left;
    for (std::uint64_t orders = 1;; ++orders) {
        left = free;
        float sum = fixedLength;
        std::uint8_t previous = lastFixed;
        for (std::size_t i = 0; i < r; ++i) {
            const std::uint8_t picked = left[digits[i]];
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(digits[i]));
            sum += table[previous][picked];
            previous = picked;
        }
        sum += table[previous][start];
        if (Longest ? sum > bestSum : sum < bestSum) {
            bestSum = sum;
            best = digits;
        }
        // r! orders take hours for a large r: the user's abort is looked at now and then.
        if (abort && orders % 65536 == 0 && abort->load()) return false;
        // Carry: a digit that reaches r - i goes back to 0 and bumps the next one. The last digit
        // has a single choice, so any carry into it means every order was seen. With r = 2 the
        // digits run [0,0], then [1,0], and then [2,0] carries to [0,1], which ends the loop.
        ++digits[0];
        std::size_t i = 0;
        while (i + 1 < r && digits[i] == r - i) {
            digits[i] = 0;
            ++digits[++i];
        }
        if (digits[r - 1] != 0) break;
    }
    *out = state;
    left = free;
    // The winning digits are decoded the same way as during the search.
    for (std::size_t i = 0; i < r; ++i) {
        out->permutation[state.fixed + i] = left[best[i]];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(best[i]));
    }
    // Every position is now placed, so out is complete.
    out->fixed = static_cast<std::uint8_t>(n);
    return true;
}

bool SearchState::CompleteShortest(const SearchState& state, const CityDistanceTable& table, SearchState* out,
                                   const std::atomic<bool>* abort) {
    return Complete<false>(state, table, out, abort);
}

bool SearchState::CompleteLongest(const SearchState& state, const CityDistanceTable& table, SearchState* out,
                                  const std::atomic<bool>* abort) {
    return Complete<true>(state, table, out, abort);
}

TimeBound::TimeBound(double seconds, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(CurrentTimeSeconds)), m_bound(seconds) {
    m_start = m_now = m_clock();
}

std::uint64_t TimeBound::GetCheckInterval() const {
    // Example: a bound of 10 s with 500 ticks in 0.5 s gives 0.01 / 0.001 = 10 ticks between
    // readings.
    const double v = std::trunc((m_bound * 0.001) / ((m_now - m_start) / static_cast<double>(m_count)));
    // Not a number, infinite, negative or absurd: read the clock every tick.
    if (!(v >= 1.0 && v <= 1e9)) return 1;
    return static_cast<std::uint64_t>(v);
}

bool TimeBound::IsExceeded() {
    m_now = m_clock();
    m_checkInterval = GetCheckInterval();
    return m_now - m_start > m_bound;
}

bool TimeBound::Tick() {
    ++m_count;
    // The first tick always reads the clock, which sets the interval to at least 1 before the
    // modulo below uses it.
    if (m_count == 1) return IsExceeded();
    // Once a reading has passed the bound, every later tick reports true without reading the clock
    // again.
    if (m_now - m_start > m_bound) return true;
    if (m_count % m_checkInterval != 0) return false;
    return IsExceeded();
}
