// Components, subtour shrinking, exact violated-subtour separation and the subtour separators
// (tour segments, exact subtours) on synthetic supports
// with x-degree 2 at every node:
//   (a) x = 0.5 on two random tours: barely shrinks;
//   (b) LP-like: x = 1 on a random tour except windows of 10 nodes every 50 carried by two
//       random half-paths;
//   (c) (b) on each half of the nodes, joined so that each half is a violated set of value 1.
// Times are taken from outside the engine (its own clock reads 0).

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/util/allocator.h"
#include "solver/cuts/connect_components.h"
#include "solver/cuts/shrink.h"
#include "solver/cuts/subtour_cuts.h"
#include "solver/cuts/violated_cuts.h"
#include "tests/solver/cuts/support_gen.h"

namespace {

using support_gen::Support;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Support make(char kind, int n, std::mt19937_64 &rng)
{
    Support s;
    if (kind == 'a') return support_gen::two_tours(n, rng);
    if (kind == 'b') return support_gen::windowed(n, rng);
    while (!support_gen::joined(n, rng, support_gen::windowed, &s)) {
    }
    return s;
}

void components_and_shrink(char kind, int n)
{
    std::mt19937_64 rng(1000u + static_cast<unsigned>(n) + static_cast<unsigned>(kind));
    Support s = make(kind, n, rng);
    int m = static_cast<int>(s.x.size());

    auto t0 = std::chrono::steady_clock::now();
    int ncomp = 0;
    int *counts = nullptr, *comps = nullptr;
    if (KScut_connect_components(n, m, s.elist.data(), s.x.data(), &ncomp, &counts, &comps)) return;
    double tcomp = seconds_since(t0);
    KSutil_free_bytes(counts);
    KSutil_free_bytes(comps);

    t0 = std::chrono::steady_clock::now();
    shrink_graph G;
    KScut_SRK_graph_zero(&G);
    double minval = 1e30;
    if (KScut_SRK_buildgraph(&G, n, m, s.elist.data(), s.x.data()) ||
        KScut_SRK_subtour_shrink(&G, &minval, 1e-6, nullptr, nullptr, nullptr)) {
        KScut_SRK_graph_release(&G);
        return;
    }
    double tshrink = seconds_since(t0);
    int left = 0;
    for (shrink_node *a = G.active_head; a != nullptr; a = a->next) left++;
    KScut_SRK_graph_release(&G);
    printf("(%c) n=%-8d components %8.3f s (%d)   build+shrink %8.3f s, %d nodes left\n", kind, n, tcomp, ncomp,
           tshrink, left);
    fflush(stdout);
}

struct Found {
    int half;                  /* first node of the second half */
    int n;
    int sets;
    bool halves;
};

int note_set(double, int count, int *nodes, void *data)
{
    Found *f = static_cast<Found *>(data);
    f->sets++;
    if (count == f->half || count == f->n - f->half) {
        bool low = nodes[0] < f->half;
        bool same = true;
        for (int i = 1; i < count && same; i++) same = (nodes[i] < f->half) == low;
        if (same && count == (low ? f->half : f->n - f->half)) f->halves = true;
    }
    return 0;
}

void violated(char kind, int n)
{
    std::mt19937_64 rng(2000u + static_cast<unsigned>(n) + static_cast<unsigned>(kind));
    Support s = make(kind, n, rng);
    Found f{n / 2, n, 0, false};
    auto t0 = std::chrono::steady_clock::now();
    int rc = KScut_violated_cuts(n, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), 1.9999, note_set, &f);
    double t = seconds_since(t0);
    printf("(%c) n=%-8d violated cuts %8.3f s, rc %d, %d sets", kind, n, t, rc, f.sets);
    if (kind == 'c') printf(", halves %s", f.halves ? "found" : "NOT found");
    printf("\n");
    fflush(stdout);
}

void free_cuts(lpcut_in *c)
{
    while (c != nullptr) {
        lpcut_in *next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
}

// The two subtour separators of every cutting round, on the same supports; the cuts are made
// and freed as the loop would.
void separators(char kind, int n)
{
    std::mt19937_64 rng(3000u + static_cast<unsigned>(n) + static_cast<unsigned>(kind));
    Support s = make(kind, n, rng);
    int m = static_cast<int>(s.x.size());

    lpcut_in *cuts = nullptr;
    int segcount = 0, exactcount = 0;
    auto t0 = std::chrono::steady_clock::now();
    int rc1 = KStsp_segment_cuts(&cuts, &segcount, n, m, s.elist.data(), s.x.data());
    double tseg = seconds_since(t0);
    free_cuts(cuts);

    cuts = nullptr;
    t0 = std::chrono::steady_clock::now();
    int rc2 = KStsp_exact_subtours(&cuts, &exactcount, n, m, s.elist.data(), s.x.data());
    double texact = seconds_since(t0);
    free_cuts(cuts);
    printf("(%c) n=%-8d segment cuts %8.3f s (rc %d, %d cuts)   exact subtours %8.3f s (rc %d, %d cuts)\n", kind, n,
           tseg, rc1, segcount, texact, rc2, exactcount);
    fflush(stdout);
}

}  // namespace

int main()
{
    printf("Components and subtour shrinking\n");
    for (char kind : {'a', 'b', 'c'})
        for (int n : {10000, 100000, 1000000}) components_and_shrink(kind, n);
    printf("\nViolated subtour sets, cutoff 1.9999\n");
    for (int n : {1000, 10000}) violated('a', n);
    for (char kind : {'b', 'c'})
        for (int n : {1000, 10000, 100000}) violated(kind, n);
    printf("\nSubtour separators: segments below 1.9999 and exact subtours\n");
    for (int n : {1000, 10000}) separators('a', n);
    for (char kind : {'b', 'c'})
        for (int n : {1000, 10000, 100000}) separators(kind, n);
    return 0;
}
