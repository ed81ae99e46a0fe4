/*
 * Shared base behaviour: the time getters read the stored build and solve seconds, the total adds
 * them, and SetProblem copies the cities and the map size.
 */
#include "pyramids/pyramid.h"

Pyramid::~Pyramid() = default;

double Pyramid::GetBuildTime() const { return m_buildSeconds; }

double Pyramid::GetSolveTime() const { return m_solveSeconds; }

double Pyramid::GetTotalTime() const { return m_solveSeconds + m_buildSeconds; }

void Pyramid::SetProblem(const std::vector<City>& cities, const std::vector<Obstacle>&, const Size& size) {
    m_cities = cities;
    m_mapWidth = size.cx;
    m_mapHeight = size.cy;
}
