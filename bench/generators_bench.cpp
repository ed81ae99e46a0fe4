// Times "Make Random Cities" at its largest sizes: 10^4, 10^5 and 10^6 cities at distance 15 on
// a 10^6 by 10^6 map, placed one by one with every candidate checked for clearance.

#include <chrono>
#include <cstdio>

#include "document/tsp_doc.h"

int main() {
    std::printf("%10s %12s %10s\n", "cities", "placed", "seconds");
    for (int n : {10000, 100000, 1000000}) {
        CTSPDoc doc;
        doc.m_nMapWidth = 1000000;
        doc.m_nMapHeight = 1000000;
        const auto start = std::chrono::steady_clock::now();
        const bool made = doc.MakeRandomCities(n, 15.0, 12345u, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%10d %12zu %10.3f%s\n", n, doc.m_cities.size(), seconds, made ? "" : "  (not all placed)");
    }
    return 0;
}
