#pragma once
// The interface of every hierarchical tour heuristic that is built from a problem and then
// solved: it copies the cities, builds its hierarchy, derives step tours and a final tour, draws
// itself on the map and keeps its build and solve times. Callers construct a kind, set or ask its
// build parameters, build, then set or ask solve parameters and find tours any number of times.

#include <cstdint>
#include <string>
#include <vector>

#include "model/city.h"
#include "model/obstacle.h"
#include "model/tour.h"
#include "platform/draw/canvas.h"
#include "platform/geometry.h"

class Pyramid {
public:
    // Results of Build.
    static constexpr int kBuildDone = 0;
    static constexpr int kBuildAborted = 1;
    static constexpr int kBuildError = 2;
    // Results of FindTour.
    static constexpr int kFindDone = 0;
    static constexpr int kFindAborted = 1;

    Pyramid() = default;
    Pyramid(const Pyramid&) = delete;
    Pyramid& operator=(const Pyramid&) = delete;
    virtual ~Pyramid();

    // The kind's build parameters, asked through the UI port; false when the user cancels.
    virtual bool AskBuildParameters() = 0;
    // The solve settings, asked through the UI port; false when the user cancels.
    virtual bool AskSolveParameters() = 0;
    // Returns kBuildDone, kBuildAborted (g_bAbortRequested was seen) or kBuildError.
    virtual int Build(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles, const Size& size) = 0;
    // Back to unbuilt; the cities copy, the settings, the step tours and the times stay.
    virtual void Clear() = 0;
    // Returns kFindDone or kFindAborted; fills the step tours.
    virtual int FindTour() = 0;
    // The hierarchy up to the given level, on the map.
    virtual void Draw(Canvas& dc, unsigned level) const = 0;
    // The last step tour, or an empty tour when there are none.
    virtual Tour GetFinalTour() const = 0;
    // Appends a copy of every step tour to out, in order; returns their number.
    virtual int GetStepTours(std::vector<Tour>& out) const = 0;
    virtual double GetBuildTime() const;
    virtual double GetSolveTime() const;
    virtual double GetTotalTime() const;
    // Takes a copy of the cities (a city's index is its number in the document) and the map
    // size; the obstacles are not used.
    virtual void SetProblem(const std::vector<City>& cities, const std::vector<Obstacle>& obstacles, const Size& size);

    std::string m_name = "Pyramid";  // the kind's display name, used in tour names
    bool m_bBuilt = false;
    std::vector<City> m_cities;
    std::int32_t m_mapWidth = 0;
    std::int32_t m_mapHeight = 0;
    double m_buildSeconds = 0.0;
    double m_solveSeconds = 0.0;
};
