// PQ-tree offers: a trivial tree over 10^5 leaves takes 10^5 random intervals of one random
// order, in four phases of shrinking interval lengths. An offer should cost time in
// proportion to its set and the pertinent subtree, so microseconds per offered leaf should
// stay flat as the sets shrink.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "solver/cuts/pq/pq_tree.h"

int main()
{
    const int n = 100000;
    const int offers = 100000;
    std::mt19937 rng(2026);
    std::vector<int> order;
    for (int v = 1; v < n; v++) order.push_back(v);
    std::shuffle(order.begin(), order.end(), rng);

    KSpq_tree T;
    KSpq_tree_init(&T);
    if (KSpq_tree_trivial(&T, n, 0)) return 1;

    struct Phase {
        int lo, hi;
    } phases[] = {{1000, 10000}, {100, 1000}, {10, 100}, {2, 10}};
    std::printf("%-16s %8s %12s %10s %10s %10s %14s\n", "interval length", "offers", "leaves", "status 2",
                "status 3", "seconds", "us per leaf");
    for (const Phase &ph : phases) {
        long long leaves = 0;
        int held = 0, changed = 0, other = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < offers / 4; k++) {
            int len = ph.lo + static_cast<int>(rng() % static_cast<unsigned>(ph.hi - ph.lo));
            int a = static_cast<int>(rng() % static_cast<unsigned>(n - 1 - len));
            KSpq_pending_clear(&T);
            for (int j = 0; j < len; j++) KSpq_pending_add(&T, order[a + j]);
            int status = 0;
            if (KSpq_apply(&T, &status)) {
                std::printf("KSpq_apply failed\n");
                return 1;
            }
            leaves += len;
            if (status == KSpq_STATUS_HELD) held++;
            else if (status == KSpq_STATUS_CHANGED) changed++;
            else other++;
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%7d..%-7d %8d %12lld %10d %10d %10.3f %14.4f\n", ph.lo, ph.hi, offers / 4, leaves, held,
                    changed, secs, 1e6 * secs / static_cast<double>(leaves));
        if (other != 0) std::printf("  %d offers of one order were refused\n", other);
    }
    KSpq_tree_free(&T);
    return 0;
}
