// Blossom separators and the blocks search on the fractional 2-matching (no price repair) of
// quadrant-3 nearest edge sets: per instance the nodes, the fractional edges, the odd nodes
// (ends of an odd number of edges at 1 among the nodes with fractional edges), and the cuts and
// seconds of each separator, timed from outside. Exact blossoms only on the two smallest. A
// second line per instance times the block-based comb separators on the same support.
//
// Usage: blossom_bench <folder of TSPLIB files> [instance ...]

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/base/cutpool/cut_records.h"
#include "solver/base/cutpool/tighten.h"
#include "solver/base/util/allocator.h"
#include "solver/base/util/datagroup.h"
#include "solver/base/util/random_state.h"
#include "solver/cuts/block_combs.h"
#include "solver/cuts/blocks.h"
#include "solver/cuts/blossom.h"
#include "solver/cuts/fractional_2match.h"
#include "solver/cuts/pr_cliquetree.h"
#include "solver/tours/kdtree/kdtree.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Saves next before releasing, because releasing frees the node: first the cut's contents, then
// the node itself.
void free_cuts(lpcut_in *c)
{
    while (c != nullptr) {
        lpcut_in *next = c->next;
        KStsp_release_lpcut_in(c);
        KSutil_free_bytes(c);
        c = next;
    }
}

// The separator's return code, the cut count it reports, and the wall seconds of its call.
struct Timed {
    int rc = 0;
    int cuts = 0;
    double seconds = 0.0;
};

// Each separator starts from an empty list, and only the call to f is timed. The returned cuts are
// freed so that memory does not build up from one separator to the next.
template <typename F>
Timed timed(F f)
{
    Timed t;
    lpcut_in *list = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    t.rc = f(&list, &t.cuts);
    t.seconds = seconds_since(t0);
    free_cuts(list);
    return t;
}

void bench(const std::string &name, datagroup *dat, int n, bool exact)
{
    random_state rs;
    KSutil_rand_seed(1, &rs);
    int ecount = 0;
    int *list = nullptr;
    // Builds the quadrant 3-nearest edge set; on failure the instance gets one message line and no
    // figures.
    if (KSkdtree_quadrant_k_nearest(nullptr, n, 3, dat, nullptr, 1, &ecount, &list, 1, &rs)) {
        printf("%-10s quadrant edges failed\n", name.c_str());
        return;
    }
    // Copies the edges out so the library buffer can be freed at once.
    std::vector<int> elist(list, list + 2 * ecount), elen(ecount);
    KSutil_free_bytes(list);
    for (int e = 0; e < ecount; e++) elen[e] = KSutil_dat_edgelen(elist[2 * e], elist[2 * e + 1], dat);

    // matching receives triples (end, end, value) ended by -1. It has room for 2n triples plus the
    // terminator.
    std::vector<int> matching(6 * n + 1), dual(n);
    double value = 0.0;
    if (KSfmatch_fractional_2match(n, ecount, elist.data(), elen.data(), nullptr, &value, matching.data(), dual.data(),
                                   nullptr, 0, 1, &rs)) {
        printf("%-10s fractional 2-matching failed\n", name.c_str());
        return;
    }
    std::vector<int> sel;
    std::vector<double> x;
    // A value of 2 means the edge is at 1; any other value gives 0.5. E.g. the triple (4, 9, 2)
    // becomes edge 4-9 with x = 1.0.
    for (size_t k = 0; matching[k] != -1; k += 3) {
        sel.push_back(matching[k]);
        sel.push_back(matching[k + 1]);
        x.push_back(matching[k + 2] == 2 ? 1.0 : 0.5);
    }
    const int m = static_cast<int>(x.size());
    int frac = 0, odd = 0;
    std::vector<int> ones(n, 0), hasfrac(n, 0);
    // Counts the fractional edges and marks their ends, and counts how many edges at 1 meet each
    // node.
    for (int e = 0; e < m; e++) {
        if (x[e] < 1.0) {
            frac++;
            hasfrac[sel[2 * e]] = hasfrac[sel[2 * e + 1]] = 1;
        } else {
            ones[sel[2 * e]]++;
            ones[sel[2 * e + 1]]++;
        }
    }
    // E.g. a node with one edge at 1 and two at 0.5 is odd; a node with no fractional edge is
    // never counted.
    for (int i = 0; i < n; i++)
        if (hasfrac[i] && ones[i] % 2 == 1) odd++;

    Timed fast = timed([&](lpcut_in **l, int *c) { return KStsp_fastblossom(l, c, n, m, sel.data(), x.data()); });
    Timed gh = timed([&](lpcut_in **l, int *c) { return KStsp_ghfastblossom(l, c, n, m, sel.data(), x.data()); });
    // When exact is false, ex stays default, so ex.rc is 0 and does not set the failure flag.
    Timed ex;
    if (exact) {
        random_state xr;
        KSutil_rand_seed(7, &xr);
        ex = timed([&](lpcut_in **l, int *c) { return KStsp_exactblossom(l, c, n, m, sel.data(), x.data(), &xr); });
    }
    // The blocks search returns arrays rather than cuts, so it is timed directly. Each block is
    // freed, then the block array, the counts and the cut.
    int nblocks = 0, ncut = 0, *cnts = nullptr, **blocks = nullptr, *cut = nullptr;
    auto t0 = std::chrono::steady_clock::now();
    int brc = KScombs_find_blocks(n, m, sel.data(), x.data(), &nblocks, &cnts, &blocks, &ncut, &cut);
    double tblocks = seconds_since(t0);
    for (int i = 0; i < nblocks; i++) KSutil_free_bytes(blocks[i]);
    if (blocks != nullptr) KSutil_free_bytes(blocks);
    if (cnts != nullptr) KSutil_free_bytes(cnts);
    if (cut != nullptr) KSutil_free_bytes(cut);

    char exbuf[64];
    // Without an exact run, dashes fill the two columns at the same widths.
    if (exact)
        snprintf(exbuf, sizeof exbuf, "%6d %8.3f", ex.cuts, ex.seconds);
    else
        snprintf(exbuf, sizeof exbuf, "%6s %8s", "-", "-");
    printf("%-10s %7d %7d %6d | %6d %8.3f | %6d %8.3f | %s | %7d %8.3f%s\n", name.c_str(), n, frac, odd, fast.cuts,
           fast.seconds, gh.cuts, gh.seconds, exbuf, nblocks, tblocks,
           (fast.rc || gh.rc || ex.rc || brc) ? "  (a run failed)" : "");
    fflush(stdout);

    // The comb separators print report lines of their own: they go to a scratch file.
    tighten_info stats;
    // One stats record is shared by the grown combs and the PR clique trees.
    KStsp_init_tighten_info(&stats);
    // Flushing first keeps pending output out of the scratch file. dup saves the real stdout
    // descriptor, and dup2 points descriptor 1 at the temporary file.
    fflush(stdout);
    const int saved = dup(fileno(stdout));
    FILE *log = tmpfile();
    dup2(fileno(log), fileno(stdout));
    Timed bc = timed([&](lpcut_in **l, int *c) { return KStsp_block_combs(l, c, n, m, sel.data(), x.data(), 1); });
    Timed grown = timed([&](lpcut_in **l, int *c) { return KScombs_block_combs(l, c, n, m, sel.data(), x.data(), &stats); });
    Timed pr = timed([&](lpcut_in **l, int *c) { return KStsp_pr_cliquetree(l, c, n, m, sel.data(), x.data(), &stats); });
    // Flush again so the separators' buffered lines go to the scratch file, then restore stdout.
    // fclose deletes the tmpfile.
    fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    fclose(log);
    printf("%-10s   block combs %5d %8.3f | grown combs %5d %8.3f | PR clique trees %5d %8.3f%s\n", "", bc.cuts,
           bc.seconds, grown.cuts, grown.seconds, pr.cuts, pr.seconds,
           (bc.rc || grown.rc || pr.rc) ? "  (a run failed)" : "");
    fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s <folder of TSPLIB files> [instance ...]\n", argv[0]);
        return 1;
    }
    std::string folder = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; i++) names.push_back(argv[i]);
    if (names.empty()) names = {"pr1002", "pcb3038", "rl5915", "usa13509", "pla33810"};

    printf("%-10s %7s %7s %6s | %15s | %15s | %15s | %16s\n", "instance", "nodes", "frac", "odd", "fast cuts / s",
           "GH cuts / s", "exact cuts / s", "blocks / s");
    for (const std::string &name : names) {
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
            printf("%-10s %s\n", name.c_str(), error.c_str());
            continue;
        }
        datagroup dat;
        // An instance whose conversion fails is skipped without a line.
        if (TsplibToDatagroup(inst, &dat)) continue;
        // Exact blossoms are chosen by name, so any other instance given on the command line shows
        // dashes there.
        bench(name, &dat, inst.Count(), name == "pr1002" || name == "pcb3038");
        KSutil_datagroup_release(&dat);
    }
    return 0;
}
