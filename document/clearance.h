#pragma once
// Whether a candidate keeps its distance to what the generators placed before it.
//
// Cities: whether a candidate city keeps a minimum distance to every city placed so far. The
// generators place up to a million cities: checking each candidate against every city would
// take hours, so the cities sit in a grid of cells at least as wide as the minimum distance
// and a candidate is checked against the 3 by 3 cells around it only. The decisions are those
// of the full scan (CityClearanceScan), which the tests compare it with.

#include <cstdint>
#include <vector>

#include "model/city.h"
#include "model/obstacle.h"

class CityClearance {
public:
    // cities: the array the generator fills; minimum: refuse closer than this; the cells cover
    // the map's width and height (cities off the map count in the border cells); capacity:
    // the most cities the array will hold (bounds the number of cells).
    CityClearance(const std::vector<City>& cities, double minimum, std::int32_t mapWidth, std::int32_t mapHeight,
                  std::size_t capacity);

    // Forgets everything and enters cities[0 .. count - 1].
    void Reset(std::size_t count);
    // Enters cities[index] (index = the number entered so far).
    void Add(std::size_t index);
    // The candidate keeps the minimum distance to every entered city: sqrt(dx² + dy²) < minimum
    // refuses, a distance equal to the minimum is accepted.
    bool Keeps(const Point& candidate) const;

private:
    std::size_t Cell(const Point& p) const;

    const std::vector<City>& m_cities;
    double m_minimum;
    bool m_checks;  // false when no distance can refuse (minimum not above 0)
    double m_cellSize = 1.0;
    std::int64_t m_columns = 1;
    std::int64_t m_rows = 1;
    std::vector<std::int32_t> m_head;  // per cell the last city entered, -1 for none
    std::vector<std::int32_t> m_next;  // per city the city entered before it in its cell
};

// The same decisions by checking every entered city.
class CityClearanceScan {
public:
    CityClearanceScan(const std::vector<City>& cities, double minimum) : m_cities(cities), m_minimum(minimum) {}
    void Reset(std::size_t count) { m_count = count; }
    void Add(std::size_t index) { m_count = index + 1; }
    bool Keeps(const Point& candidate) const;

private:
    const std::vector<City>& m_cities;
    double m_minimum;
    std::size_t m_count = 0;
};

// A new obstacle (s, e) against an earlier one (S, E): each of the four end-point distances
// must reach the minimum; with a minimum other than 0, so must the distance from s and e to
// their perpendicular feet on the earlier obstacle and from S and E to theirs on the new one,
// each foot counted only when it falls on the segment (and the segment has a length).
// Crossing obstacles are not refused as such.
bool ObstacleKeepsClearance(const Obstacle& candidate, const Obstacle& earlier, double minimum);
