#pragma once
// Synthetic LP supports with x-degree 2 at every node, for the cut tests and benchmarks.
//   two_tours:  x = 0.5 on the edges of two random tours (1.0 where they share an edge).
//   windowed:   x = 1 on a random tour except in a window of 10 tour nodes every 50, where two
//               random paths from the window's first to its last node through all its nodes
//               carry 0.5 each (1.0 where they share an edge).
//   random_cycles: the nodes split into random groups of at least three, each carried by one
//               cycle at 1 or by two random cycles at 0.5; scattered: under a random numbering,
//               else each group is an interval.
//   joined:     one support on each half of the nodes, then one 0.5 edge in each half (a-b,
//               c-d) replaced by a-c and b-d at 0.5, so each half is a set of cut value 1.

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace support_gen {

struct Support {
    int ncount = 0;
    std::vector<int> elist;    // 2 ints per edge, smaller end first
    std::vector<double> x;     // one value per edge
};

// A uniform draw below n; the modulo bias is irrelevant at these sizes.
inline int draw(std::mt19937_64& rng, int n)
{
    return static_cast<int>(rng() % static_cast<uint64_t>(n));
}

// Fisher-Yates with our own draws, so the sequence does not depend on the library.
inline void shuffle(std::vector<int>& v, std::mt19937_64& rng, size_t first = 0, size_t last = SIZE_MAX)
{
    if (last > v.size()) last = v.size();
    for (size_t i = last; i > first + 1; i--) {
        size_t j = first + static_cast<size_t>(draw(rng, static_cast<int>(i - first)));
        std::swap(v[i - 1], v[j]);
    }
}

inline std::vector<int> random_tour(int n, std::mt19937_64& rng)
{
    std::vector<int> t(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) t[static_cast<size_t>(i)] = i;
    shuffle(t, rng);
    return t;
}

// Adds x to edge {u, v}, collecting repeated pairs into one edge.
class Builder {
public:
    explicit Builder(int n) : n_(n) {}
    void add(int u, int v, double x) { pairs_.push_back({{std::min(u, v), std::max(u, v)}, x}); }
    Support finish()
    {
        std::sort(pairs_.begin(), pairs_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        Support s;
        s.ncount = n_;
        for (size_t i = 0; i < pairs_.size(); i++) {
            if (!s.x.empty() && s.elist[s.elist.size() - 2] == pairs_[i].first.first &&
                s.elist.back() == pairs_[i].first.second) {
                s.x.back() += pairs_[i].second;
                continue;
            }
            s.elist.push_back(pairs_[i].first.first);
            s.elist.push_back(pairs_[i].first.second);
            s.x.push_back(pairs_[i].second);
        }
        return s;
    }

private:
    int n_;
    std::vector<std::pair<std::pair<int, int>, double>> pairs_;
};

inline void add_cycle(Builder& b, const std::vector<int>& t, double x)
{
    for (size_t i = 0; i < t.size(); i++) b.add(t[i], t[(i + 1) % t.size()], x);
}

inline Support two_tours(int n, std::mt19937_64& rng)
{
    Builder b(n);
    add_cycle(b, random_tour(n, rng), 0.5);
    add_cycle(b, random_tour(n, rng), 0.5);
    return b.finish();
}

inline Support windowed(int n, std::mt19937_64& rng)
{
    const int kWindow = 10, kEvery = 50;
    std::vector<int> t = random_tour(n, rng);
    Builder b(n);
    int pos = 0;
    while (pos < n) {
        bool window = pos % kEvery == 0 && pos + kWindow <= n && n > kWindow;
        if (!window) {
            b.add(t[static_cast<size_t>(pos)], t[static_cast<size_t>((pos + 1) % n)], 1.0);
            pos++;
            continue;
        }
        for (int k = 0; k < 2; k++) {
            std::vector<int> path(t.begin() + pos, t.begin() + pos + kWindow);
            shuffle(path, rng, 1, static_cast<size_t>(kWindow - 1));
            for (int i = 0; i + 1 < kWindow; i++) b.add(path[static_cast<size_t>(i)], path[static_cast<size_t>(i + 1)], 0.5);
        }
        // The window's last node joins the tour again.
        pos += kWindow - 1;
    }
    return b.finish();
}

inline Support random_cycles(int n, std::mt19937_64& rng, bool scattered = true)
{
    std::vector<int> label = random_tour(n, rng);
    if (!scattered)
        for (int i = 0; i < n; i++) label[static_cast<size_t>(i)] = i;
    Builder b(n);
    int start = 0;
    while (start < n) {
        int size = n - start < 6 ? n - start : 3 + draw(rng, n - start - 5);
        std::vector<int> group(label.begin() + start, label.begin() + start + size);
        if (draw(rng, 2) == 0) {
            add_cycle(b, group, 1.0);
        } else {
            for (int k = 0; k < 2; k++) {
                shuffle(group, rng);
                add_cycle(b, group, 0.5);
            }
        }
        start += size;
    }
    return b.finish();
}

// A random edge of value 0.5 with both ends in [lo, hi), or -1.
inline int half_edge(const Support& s, int lo, int hi, std::mt19937_64& rng)
{
    std::vector<int> cand;
    for (size_t e = 0; e < s.x.size(); e++)
        if (s.x[e] == 0.5 && s.elist[2 * e] >= lo && s.elist[2 * e] < hi) cand.push_back(static_cast<int>(e));
    return cand.empty() ? -1 : cand[static_cast<size_t>(draw(rng, static_cast<int>(cand.size())))];
}

// Two supports made by make(half size, rng) on [0, h) and [h, n), joined by two 0.5 edges.
// Returns false when a half has no 0.5 edge to give up.
template <typename Make>
bool joined(int n, std::mt19937_64& rng, Make make, Support* out)
{
    int h = n / 2;
    Support a = make(h, rng);
    Support b = make(n - h, rng);
    Support s;
    s.ncount = n;
    s.elist = a.elist;
    s.x = a.x;
    for (size_t e = 0; e < b.x.size(); e++) {
        s.elist.push_back(b.elist[2 * e] + h);
        s.elist.push_back(b.elist[2 * e + 1] + h);
        s.x.push_back(b.x[e]);
    }
    int e1 = half_edge(s, 0, h, rng);
    int e2 = half_edge(s, h, n, rng);
    if (e1 < 0 || e2 < 0) return false;
    int a1 = s.elist[2 * static_cast<size_t>(e1)], b1 = s.elist[2 * static_cast<size_t>(e1) + 1];
    int c2 = s.elist[2 * static_cast<size_t>(e2)], d2 = s.elist[2 * static_cast<size_t>(e2) + 1];
    s.elist[2 * static_cast<size_t>(e1)] = a1;
    s.elist[2 * static_cast<size_t>(e1) + 1] = c2;
    s.elist[2 * static_cast<size_t>(e2)] = b1;
    s.elist[2 * static_cast<size_t>(e2) + 1] = d2;
    *out = std::move(s);
    return true;
}

}  // namespace support_gen
