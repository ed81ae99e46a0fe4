// How much the obstacles lengthen the distances between cities: the relative increase of every
// city pair's distance around the obstacles over its straight distance.

#include <cmath>
#include <string>
#include <vector>

#include "document/tsp_doc.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

// A number as "%.<digits>f" would print it, except that values that are not numbers read "nan"
// or "inf" and a negative zero loses its sign.
std::string Number(double v, int digits) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    std::string text = StrPrintf("%.*f", digits, v);
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

struct Increases {
    std::vector<double> straight, around, increase;
    double mean = 0.0, stddev = 0.0, maximum = 0.0;
};

// The pairs and their statistics: the mean (not a number without pairs), the sample standard
// deviation (not a number below two pairs) and the greatest increase (from 0).
Increases Analyse(std::vector<double> straight, std::vector<double> around) {
    Increases r;
    r.straight = std::move(straight);
    r.around = std::move(around);
    double sum = 0.0;
    for (std::size_t i = 0; i < r.straight.size(); ++i) {
        const double inc = (r.around[i] - r.straight[i]) / r.straight[i];
        r.increase.push_back(inc);
        sum += inc;
        if (inc > r.maximum) r.maximum = inc;
    }
    const double n = static_cast<double>(r.increase.size());
    r.mean = n > 0 ? sum / n : std::nan("");
    double squares = 0.0;
    for (double inc : r.increase) squares += (inc - r.mean) * (inc - r.mean);
    r.stddev = n > 1 ? std::sqrt(squares / (n - 1)) : std::nan("");
    return r;
}

}  // namespace

void CTSPDoc::OnLengthDistortion() {
    // The matrix polls the abort flag: one left over from an earlier command must not stop it.
    ClearStaleAbortRequest();
    if (!UpdateDistanceMatrix()) {
        Ui().ShowMessage("Error building shortest path matrix", MB_OK);
        return;
    }
    std::vector<double> straight, around;
    if (!m_distances.CollectCityPairDistances(ProblemPoints(m_cities, m_obstacles), static_cast<int>(m_cities.size()),
                                              straight, around)) {
        Ui().ShowMessage("Error in analysis", MB_OK);
        return;
    }
    const Increases r = Analyse(std::move(straight), std::move(around));
    std::string text = "List of city to city distances with and without obstacles\nWithout\tWith\tIncrease\n";
    for (std::size_t i = 0; i < r.increase.size(); ++i)
        text += Number(r.straight[i], 1) + "\t" + Number(r.around[i], 1) + "\t" + Number(r.increase[i], 3) + "\n";
    text += "Increase: mean=" + Number(r.mean, 3) + "  stddev=" + Number(r.stddev, 3) + "\n";
    Ui().ShowMessage(text, MB_OK | MB_ICONINFORMATION);
}

std::string CTSPDoc::GetDistortionStatistics() {
    if (m_cities.empty() || m_obstacles.empty() || !UpdateDistanceMatrix()) return "\t\t";
    std::vector<double> straight, around;
    if (!m_distances.CollectCityPairDistances(ProblemPoints(m_cities, m_obstacles), static_cast<int>(m_cities.size()),
                                              straight, around))
        return "\t\t";
    const Increases r = Analyse(std::move(straight), std::move(around));
    return Number(r.mean, 3) + "\t" + Number(r.stddev, 3) + "\t" + Number(r.maximum, 3);
}
