#pragma once
// Small datagroups for tests, built through the engine's allocator like any other group.

#include <cstring>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"

template <typename T>
T *EngineArray(const std::vector<T>& values) {
    T *p = static_cast<T *>(KSutil_alloc_bytes(values.size() * sizeof(T)));
    if (p != nullptr && !values.empty()) std::memcpy(p, values.data(), values.size() * sizeof(T));
    return p;
}

// A group over the given coordinates (z empty for planar norms) with the norm installed.
inline void CoordGroup(datagroup *dat, int norm, const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& z = {}) {
    KSutil_datagroup_setup(dat);
    dat->x = EngineArray(x);
    dat->y = EngineArray(y);
    if (!z.empty()) dat->z = EngineArray(z);
    KSutil_dat_choose_norm(dat, norm);
}

// A full lower-triangle matrix group from a symmetric n-by-n table.
inline void MatrixGroup(datagroup *dat, const std::vector<std::vector<int>>& full) {
    KSutil_datagroup_setup(dat);
    const int n = static_cast<int>(full.size());
    std::vector<int> space;
    for (int k = 0; k < n; k++)
        for (int l = 0; l <= k; l++) space.push_back(full[k][l]);
    dat->adjspace = EngineArray(space);
    dat->adj = static_cast<int **>(KSutil_alloc_bytes(n * sizeof(int *)));
    for (int k = 0; k < n; k++) dat->adj[k] = dat->adjspace + k * (k + 1) / 2;
    KSutil_dat_choose_norm(dat, FULL_MATRIX_NORM);
}

struct SparseEdge {
    int a, b, len;
};

// A sparse group in the engine's layout: each edge in the list of its smaller end, lists back
// to back in node order.
inline void SparseGroup(datagroup *dat, int n, std::vector<SparseEdge> edges) {
    KSutil_datagroup_setup(dat);
    std::vector<std::vector<SparseEdge>> lists(n);
    for (const SparseEdge& e : edges) lists[e.a < e.b ? e.a : e.b].push_back(e);
    std::vector<int> adj, len, degree;
    for (int i = 0; i < n; i++) {
        degree.push_back(static_cast<int>(lists[i].size()));
        for (const SparseEdge& e : lists[i]) {
            adj.push_back(e.a < e.b ? e.b : e.a);
            len.push_back(e.len);
        }
    }
    dat->adjspace = EngineArray(adj);
    dat->lenspace = EngineArray(len);
    dat->degree = EngineArray(degree);
    dat->adj = static_cast<int **>(KSutil_alloc_bytes(n * sizeof(int *)));
    dat->len = static_cast<int **>(KSutil_alloc_bytes(n * sizeof(int *)));
    int total = 0;
    for (int i = 0; i < n; i++) {
        dat->adj[i] = dat->adjspace + total;
        dat->len[i] = dat->lenspace + total;
        total += degree[i];
    }
    dat->sparse_ecount = total;
    KSutil_dat_choose_norm(dat, SPARSE_NORM);
}

// Marker vectors, one per node (an empty vector stands for a node without one).
inline void MarkerGroup(datagroup *dat, int norm, int length, const std::vector<std::vector<char>>& vectors) {
    KSutil_datagroup_setup(dat);
    const int n = static_cast<int>(vectors.size());
    std::vector<char> data;
    for (const auto& v : vectors) data.insert(data.end(), v.begin(), v.end());
    dat->rhdata = EngineArray(data.empty() ? std::vector<char>{0} : data);
    dat->rhvector = static_cast<char **>(KSutil_alloc_bytes(n * sizeof(char *)));
    int offset = 0;
    for (int i = 0; i < n; i++) {
        dat->rhvector[i] = vectors[i].empty() ? nullptr : dat->rhdata + offset;
        offset += static_cast<int>(vectors[i].size());
    }
    dat->rhlength = length;
    KSutil_dat_choose_norm(dat, norm);
}
