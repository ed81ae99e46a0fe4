// Warm re-solves against cold solves in a subtour cutting loop on the degree LP of random
// points: each round adds the subtour rows of the components of x, then the warm problem is
// re-solved from its basis while a cold copy is loaded and solved from scratch.
//
// Usage: lp_warm_bench [points] [neighbours] [seed]

#include "platform/lp/qs_lp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The model is kept outside the solver so that a cold copy can be reloaded each round. The first n
// rows are the degree rows, one per point, and subtour rows are appended after them. col_rows[j]
// lists every row in which column j has coefficient 1, ends[j] holds the point pair of column j,
// sense and rhs are per row, and obj is per column.
struct Lp {
    int rows = 0;
    std::vector<char> sense;
    std::vector<double> rhs, obj;
    std::vector<std::vector<int>> col_rows;  // row indices of each column (coefficients 1)
    std::vector<std::pair<int, int>> ends;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Converts col_rows into the column-major beg/cnt/ind/val arrays, with every coefficient 1, bounds
// 0 to 1 and a minimising objective. The same parameters are set on the warm problem and on every
// cold copy, so the two solves differ only in their starting basis. Returns null if loading fails.
QSprob Load(const Lp& m) {
    std::vector<int> cnt, beg, ind;
    std::vector<double> val, lo(m.obj.size(), 0.0), up(m.obj.size(), 1.0);
    for (const auto& c : m.col_rows) {
        beg.push_back(static_cast<int>(ind.size()));
        cnt.push_back(static_cast<int>(c.size()));
        for (int r : c) {
            ind.push_back(r);
            val.push_back(1.0);
        }
    }
    QSprob p = QSload_prob("bench", static_cast<int>(m.obj.size()), m.rows, cnt.data(), beg.data(),
                           ind.data(), val.data(), QS_MIN, m.obj.data(), m.rhs.data(),
                           m.sense.data(), lo.data(), up.data(), nullptr, nullptr);
    if (p) {
        QSset_param(p, QS_PARAM_SIMPLEX_SCALING, 0);
        QSset_param(p, QS_PARAM_DUAL_PRICING, QS_PRICE_DSTEEP);
    }
    return p;
}

// Union-find over the points, joining the two ends of every column with x above 1e-6; find uses
// path halving. For example, with n = 4 and x positive only on (0,1) and (2,3), it returns {0,1}
// and {2,3}.
std::vector<std::vector<int>> Components(const Lp& m, int n, const std::vector<double>& x) {
    std::vector<int> label(n);
    for (int i = 0; i < n; ++i) label[i] = i;
    auto find = [&](int a) {
        while (label[a] != a) a = label[a] = label[label[a]];
        return a;
    };
    for (size_t j = 0; j < x.size(); ++j)
        if (x[j] > 1e-6) label[find(m.ends[j].first)] = find(m.ends[j].second);
    std::vector<std::vector<int>> groups(n), out;
    for (int i = 0; i < n; ++i) groups[find(i)].push_back(i);
    for (auto& g : groups)
        if (!g.empty()) out.push_back(g);
    // A single component means x is connected, so there is no subtour row to add and the empty
    // result ends the cutting loop.
    if (out.size() == 1) out.clear();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments are read with atoi, and the defaults are 400 points, 12 neighbours and seed 1.
    int n = argc > 1 ? std::atoi(argv[1]) : 400;
    int k = argc > 2 ? std::atoi(argv[2]) : 12;
    unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
    std::mt19937 gen(seed);
    std::vector<double> px(n), py(n);
    for (int i = 0; i < n; ++i) {
        px[i] = gen() % 100000;
        py[i] = gen() % 100000;
    }
    Lp m;
    m.rows = n;
    m.sense.assign(n, 'E');
    m.rhs.assign(n, 2.0);
    // The k nearest neighbours of every point, each edge once.
    std::vector<std::vector<char>> have(n, std::vector<char>(n, 0));
    for (int i = 0; i < n; ++i) {
        std::vector<std::pair<double, int>> d;
        for (int j = 0; j < n; ++j)
            if (j != i) d.push_back({std::hypot(px[i] - px[j], py[i] - py[j]), j});
        // Only the first min(k, n-1) entries are sorted into place, and the min keeps the loop in
        // range when k is at least n.
        std::partial_sort(d.begin(), d.begin() + std::min(k, n - 1), d.end());
        for (int t = 0; t < std::min(k, n - 1); ++t) {
            // Ordering the pair as a < b lets have[a][b] drop an edge that is picked from both of
            // its ends.
            int a = std::min(i, d[t].second), b = std::max(i, d[t].second);
            if (have[a][b]) continue;
            have[a][b] = 1;
            m.ends.push_back({a, b});
            // The cost is the Euclidean distance rounded to the nearest integer.
            m.obj.push_back(std::floor(d[t].first + 0.5));
            m.col_rows.push_back({a, b});
        }
    }
    std::printf("degree LP: %d points, %zu edges (%d nearest neighbours), seed %u\n", n,
                m.obj.size(), k, seed);

    QSprob warm = Load(m);
    if (!warm) return 1;
    int status = 0;
    // The first solve produces the x that the first round reads.
    QSopt_dual(warm, &status);
    std::vector<double> x(m.obj.size());
    double warm_total = 0.0, cold_total = 0.0, warm_obj = 0.0, cold_obj = 0.0;
    int rounds = 0, cuts = 0;
    for (;;) {
        QSget_x_array(warm, x.data());
        auto comps = Components(m, n, x);
        // The loop stops once x is connected or after 200 rounds.
        if (comps.empty() || rounds == 200) break;
        ++rounds;
        for (const auto& set : comps) {
            std::vector<char> in(n, 0);
            for (int v : set) in[v] = 1;
            std::vector<int> ind;
            std::vector<double> val;
            for (size_t j = 0; j < m.ends.size(); ++j)
                if (in[m.ends[j].first] != in[m.ends[j].second]) {
                    ind.push_back(static_cast<int>(j));
                    val.push_back(1.0);
                    m.col_rows[j].push_back(m.rows);
                }
            int cnt = static_cast<int>(ind.size()), beg = 0;
            double rhs = 2.0;
            char sense = 'G';
            // Sense 'G' with rhs 2 requires at least two crossing edges for each component.
            QSadd_rows(warm, 1, &cnt, &beg, ind.data(), val.data(), &rhs, &sense, nullptr);
            m.sense.push_back('G');
            m.rhs.push_back(2.0);
            ++m.rows;
            ++cuts;
        }
        // The warm time covers only the re-solve, while the cold time also includes Load.
        auto t0 = std::chrono::steady_clock::now();
        QSopt_dual(warm, &status);
        warm_total += Seconds(t0);
        QSget_objval(warm, &warm_obj);

        auto t1 = std::chrono::steady_clock::now();
        QSprob cold = Load(m);
        int cold_status = 0;
        QSopt_dual(cold, &cold_status);
        cold_total += Seconds(t1);
        QSget_objval(cold, &cold_obj);
        QSfree_prob(cold);
        // A status or objective mismatch is only printed, and the loop continues.
        if (status != QS_LP_OPTIMAL || cold_status != QS_LP_OPTIMAL ||
            std::fabs(warm_obj - cold_obj) > 1e-6 * std::max(1.0, std::fabs(cold_obj))) {
            std::printf("round %d: warm status %d obj %.6f, cold status %d obj %.6f\n", rounds,
                        status, warm_obj, cold_status, cold_obj);
        }
    }
    std::printf("%d rounds, %d subtour rows, final bound %.1f\n", rounds, cuts, warm_obj);
    std::printf("warm re-solves: %.4f s in total, %.6f s a round\n", warm_total,
                rounds ? warm_total / rounds : 0.0);
    std::printf("cold solves:    %.4f s in total, %.6f s a round\n", cold_total,
                rounds ? cold_total / rounds : 0.0);
    if (warm_total > 0) std::printf("cold / warm:    %.1f\n", cold_total / warm_total);
    QSfree_prob(warm);
    return 0;
}
