// The chunk finders on synthetic supports: every chunk checked against the support it came from.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/random_state.h"
#include "solver/cuts/localcuts/chunk.h"
#include "solver/cuts/localcuts/chunk_grab.h"
#include "tests/solver/cuts/support_gen.h"
#include "tests/solver/fail_alloc.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

struct SeenChunk {
    std::vector<int> members;
    std::vector<int> ends, fixed, inner;
    std::vector<double> x;
    bool operator==(const SeenChunk& o) const {
        return members == o.members && ends == o.ends && fixed == o.fixed && inner == o.inner && x == o.x;
    }
};

// A chunk as the finder cut it out, before the checkout: its graph nodes and, per node, its
// outside sum (-1 without an edge to the outside).
struct Grabbed {
    std::vector<int> members;
    std::vector<double> outside;
    bool operator==(const Grabbed& o) const { return members == o.members && outside == o.outside; }
};

struct Seen {
    std::vector<SeenChunk> chunks;
    std::vector<Grabbed> grabbed;
    int fail_every = 0;  // fail the callback on every chunk when set
};

void Grab(const graph_chunk_old *c, void *u) {
    Grabbed k;
    EXPECT_EQ(c->member[0], -1);
    for (int j = 1; j < c->ncount; j++) k.members.push_back(c->member[j]);
    k.outside.assign(c->ncount - 1, -1.0);
    for (int e = 0; e < c->ecount; e++)
        if (c->end0[e] == 0) {
            EXPECT_EQ(k.outside[c->end1[e] - 1], -1.0) << "two outside edges at one node";
            k.outside[c->end1[e] - 1] = c->x[e];
        }
    static_cast<Seen *>(u)->grabbed.push_back(k);
}

struct ObserverScope {
    explicit ObserverScope(const KSchunk_grab_observer *o) { KSchunk_finder_set_observer(o); }
    ~ObserverScope() { KSchunk_finder_set_observer(nullptr); }
};

int Record(KSchunk_graph *c, int *flag, void *u) {
    Seen *s = static_cast<Seen *>(u);
    EXPECT_EQ(*flag, 0);
    SeenChunk k;
    for (int i = 0; i < c->ncount; i++) {
        EXPECT_EQ(c->origs[i][1], -1);
        k.members.push_back(c->origs[i][0]);
        k.inner.push_back(c->inner[i]);
    }
    for (int e = 0; e < c->ecount; e++) {
        k.ends.push_back(c->end0[e]);
        k.ends.push_back(c->end1[e]);
        k.fixed.push_back(c->fixed[e]);
        k.x.push_back(c->weight[e]);
    }
    s->chunks.push_back(k);
    return s->fail_every;
}

struct FindRun {
    int rc = -7;
    Seen seen;
    std::string out, err;
};

int Flags(int kind, int chunk, int sphere) { return kind | (chunk << 8) | (sphere << 16); }

FindRun Find(const support_gen::Support& s, double threshold, int flags, int seed = 7, int fail_every = 0) {
    KSchunk_timing t;
    KSchunk_timing_init(&t);
    random_state r;
    KSutil_rand_seed(seed, &r);
    FindRun run;
    run.seen.fail_every = fail_every;
    KSchunk_chunk_callback cb = {Record, &run.seen};
    const KSchunk_grab_observer grab = {Grab, &run.seen};
    ObserverScope observe(&grab);
    CaptureStdout();
    CaptureStderr();
    run.rc = KSchunk_finder(s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), threshold, flags,
                            &t, &cb, &r);
    run.out = GetCapturedStdout();
    run.err = GetCapturedStderr();
    return run;
}

// The x of the support edges (above 0.0001) that leave the members, per member; -1 for none.
std::vector<double> OutsideSums(const support_gen::Support& s, const std::vector<int>& members) {
    std::vector<int> slot(s.ncount, -1);
    for (size_t i = 0; i < members.size(); i++) slot[members[i]] = static_cast<int>(i);
    std::vector<double> sum(members.size(), -1.0);
    for (size_t e = 0; e < s.x.size(); e++) {
        if (s.x[e] <= 0.0001) continue;
        const int a = slot[s.elist[2 * e]], b = slot[s.elist[2 * e + 1]];
        if ((a >= 0) == (b >= 0)) continue;
        const int j = a >= 0 ? a : b;
        sum[j] = (sum[j] < 0.0 ? 0.0 : sum[j]) + s.x[e];
    }
    return sum;
}

// Every chunk against the support: its size, the nodes left outside, its edges (all support edges
// among its members, once each, with their x or a fixing at 1), its inner flags, and the outside
// sums it was cut out with; the chunks handed on are those cut out, in order, less skipped ones.
void CheckChunks(const support_gen::Support& s, const FindRun& run, int chunksize) {
    size_t next = 0;
    for (const Grabbed& k : run.seen.grabbed) {
        EXPECT_LE(static_cast<int>(k.members.size()), std::min(chunksize - 1, s.ncount - 2));
        const std::vector<double> want = OutsideSums(s, k.members);
        ASSERT_EQ(k.outside.size(), want.size());
        for (size_t j = 0; j < want.size(); j++) {
            if (want[j] < 0.0) {
                EXPECT_EQ(k.outside[j], -1.0) << "an outside edge at a node without one";
            } else {
                EXPECT_NEAR(k.outside[j], want[j], 1e-12);
            }
        }
        if (next < run.seen.chunks.size() && run.seen.chunks[next].members == k.members) next++;
    }
    EXPECT_EQ(next, run.seen.chunks.size()) << "a chunk handed on that was not cut out";
    for (const SeenChunk& k : run.seen.chunks) {
        const int n = static_cast<int>(k.members.size());
        EXPECT_GE(n, s.ncount >= 7 ? 5 : 4);
        EXPECT_LE(n, chunksize - 1);
        EXPECT_LE(n, s.ncount - 2);
        std::vector<int> slot(s.ncount, -1);
        for (int i = 0; i < n; i++) {
            ASSERT_GE(k.members[i], 0);
            ASSERT_LT(k.members[i], s.ncount);
            EXPECT_EQ(slot[k.members[i]], -1);
            slot[k.members[i]] = i;
        }
        std::multiset<std::pair<int, int>> want, got;
        std::vector<int> inner(n, 1);
        for (size_t e = 0; e < s.x.size(); e++) {
            if (s.x[e] <= 0.0001) continue;
            const int a = slot[s.elist[2 * e]], b = slot[s.elist[2 * e + 1]];
            if (a >= 0 && b >= 0) {
                want.insert({std::min(a, b), std::max(a, b)});
            } else {
                if (a >= 0) inner[a] = 0;
                if (b >= 0) inner[b] = 0;
            }
        }
        EXPECT_EQ(k.inner, inner);
        for (size_t e = 0; e < k.x.size(); e++) {
            const int a = k.ends[2 * e], b = k.ends[2 * e + 1];
            got.insert({std::min(a, b), std::max(a, b)});
            double x = -1.0;
            for (size_t f = 0; f < s.x.size(); f++) {
                if (s.x[f] <= 0.0001) continue;
                const int p = s.elist[2 * f], q = s.elist[2 * f + 1];
                if ((p == k.members[a] && q == k.members[b]) || (p == k.members[b] && q == k.members[a])) x = s.x[f];
            }
            const bool one = x >= 0.9999 && x <= 1.0001;
            EXPECT_EQ(k.fixed[e], one ? 1 : -1);
            EXPECT_EQ(k.x[e], one ? 1.0 : x);
            EXPECT_LE(k.x[e], 1.001);
        }
        EXPECT_EQ(got, want);
    }
}

// Supports with x-degree 2, plus edges at or below 0.0001 that no finder may see.
std::vector<std::pair<const char *, support_gen::Support>> Supports() {
    std::mt19937_64 rng(41);
    std::vector<std::pair<const char *, support_gen::Support>> v = {
        {"two tours 30", support_gen::two_tours(30, rng)},
        {"windowed 60", support_gen::windowed(60, rng)},
        {"cycles 40", support_gen::random_cycles(40, rng)},
        {"two tours 7", support_gen::two_tours(7, rng)},
    };
    for (auto& p : v) {
        support_gen::Support& s = p.second;
        for (int i = 0; i + 3 < s.ncount; i += 4) {
            s.elist.push_back(i);
            s.elist.push_back(i + 3);
            s.x.push_back(i % 8 == 0 ? 0.0001 : 0.00005);
        }
        // Values at the edge of the fixing band.
        if (s.x.size() > 4) {
            s.x[0] = 0.9999;
            s.x[1] = 1.0001;
        }
    }
    return v;
}

TEST(ChunkFinder, EveryFinderOnEverySupport) {
    const struct {
        const char *name;
        int kind;
    } finders[] = {{"classes", 0}, {"dummy", 1}, {"permuted", 2}, {"weighted", 4}, {"spheres", 8}};
    for (const auto& [sname, s] : Supports())
        for (const auto& f : finders)
            for (int civil : {0, 16})
                for (double threshold : {0.0, 0.3})
                    for (int chunk : {8, 12, 16}) {
                        SCOPED_TRACE(testing::Message() << sname << " " << f.name << " civil " << civil << " t "
                                                        << threshold << " chunk " << chunk);
                        const int flags = Flags(f.kind | civil, chunk, chunk);
                        FindRun run = Find(s, threshold, flags);
                        EXPECT_EQ(run.rc, 0) << run.err;
                        CheckChunks(s, run, chunk);
                        // Same state, same chunks.
                        FindRun again = Find(s, threshold, flags);
                        EXPECT_TRUE(again.seen.chunks == run.seen.chunks);
                        // Connected supports of 30 nodes or more give every sphere kind chunks (the
                        // cycles may start with a triangle, which ends a sphere pass at once).
                        if (f.kind != 0 && s.ncount >= 30 && std::string(sname) != "cycles 40") {
                            EXPECT_FALSE(run.seen.chunks.empty());
                        }
                    }
}

// A strip of triangles on nodes 0..6 (one edge class of seven nodes, x 0.5, the edge 0-1 at
// first_x) closed into a ring by the path 6-7-8-9-10-11-0 at ring_x, whose edges share no
// triangle or 4-cycle.
support_gen::Support Strip(double ring_x, double first_x) {
    support_gen::Support s;
    s.ncount = 12;
    auto add = [&](int a, int b, double x) {
        s.elist.push_back(a);
        s.elist.push_back(b);
        s.x.push_back(x);
    };
    for (int i = 0; i < 6; i++) add(i, i + 1, i == 0 ? first_x : 0.5);
    for (int i = 0; i < 5; i++) add(i, i + 2, 0.5);
    for (int i = 6; i < 12; i++) add(i, (i + 1) % 12, ring_x);
    return s;
}

TEST(ChunkFinder, ClassesSpheresAndTheirExtension) {
    const int uncivil = 16;
    const std::set<int> strip = {0, 1, 2, 3, 4, 5, 6};
    const struct {
        const char *name;
        double ring_x, first_x;
        int kind, chunk, sphere;
        int grabbed;                       // chunks cut out, and then first lists all handed on; -1: neither checked
        std::vector<std::set<int>> first;  // the first chunks handed on
    } cases[] = {
        {"a class of chunk size - 1 nodes is skipped, not cut down", 0.5, 0.5, uncivil, 8, 8, 0, {}},
        {"the same class civilized is skipped too", 1.0, 0.5, 0, 8, 8, 0, {}},
        {"a class of chunk size - 2 nodes is taken whole", 0.5, 0.5, uncivil, 9, 9, 1, {strip}},
        {"civilized: the ring at 1 joins up to the chunk size", 1.0, 0.5, 0, 10, 10, 1, {{0, 1, 2, 3, 4, 5, 6, 7, 11}}},
        {"uncivilized: nothing joins the class", 1.0, 0.5, uncivil, 10, 10, 1, {strip}},
        {"civilized: nothing joins below 0.9999", 0.9998, 0.5, 0, 10, 10, 1, {strip}},
        {"an edge just above 1.0001 stays free", 0.5, 1.0005, uncivil, 9, 9, 1, {strip}},
        {"an edge above 1.001 skips the chunk", 0.5, 1.0011, uncivil, 9, 9, 1, {}},
        {"uncivilized sphere: the ball alone", 1.0, 0.5, 8 | uncivil, 10, 6, -1, {{0, 1, 2, 10, 11}}},
        {"civilized sphere: the ring at 1 joins", 1.0, 0.5, 8, 10, 6, -1, {{0, 1, 2, 6, 7, 8, 9, 10, 11}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const support_gen::Support s = Strip(c.ring_x, c.first_x);
        FindRun run = Find(s, 0.0, Flags(c.kind, c.chunk, c.sphere));
        EXPECT_EQ(run.rc, 0) << run.err;
        CheckChunks(s, run, c.chunk);
        if (c.grabbed >= 0) {
            EXPECT_EQ(static_cast<int>(run.seen.grabbed.size()), c.grabbed);
            EXPECT_EQ(run.seen.chunks.size(), c.first.size());
        }
        ASSERT_GE(run.seen.chunks.size(), c.first.size());
        for (size_t k = 0; k < c.first.size(); k++) {
            const std::vector<int>& m = run.seen.chunks[k].members;
            EXPECT_EQ(std::set<int>(m.begin(), m.end()), c.first[k]) << k;
        }
    }
}

TEST(ChunkFinder, SizesAndFailures) {
    std::mt19937_64 rng(5);
    const support_gen::Support s = support_gen::two_tours(30, rng);
    // A sphere larger than the chunk list is cut to it.
    FindRun big = Find(s, 0.0, Flags(8, 8, 12));
    EXPECT_EQ(big.rc, 0);
    EXPECT_FALSE(big.seen.chunks.empty());
    CheckChunks(s, big, 8);
    // No room for five nodes: nothing at all.
    for (int kind : {0, 1, 2, 4, 8}) {
        FindRun small = Find(s, 0.0, Flags(kind, 5, 5));
        EXPECT_EQ(small.rc, 0);
        EXPECT_TRUE(small.seen.chunks.empty());
    }
    // A failing callback is reported and the next chunk follows.
    FindRun failing = Find(s, 0.0, Flags(8, 8, 8), 7, 1);
    EXPECT_EQ(failing.rc, 0);
    EXPECT_EQ(failing.seen.chunks.size(), big.seen.chunks.size());
    EXPECT_NE(failing.err.find("checkout_chunk failed\n"), std::string::npos);
    // A start node whose sphere stays below five nodes ends the pass: a triangle first.
    support_gen::Support tri = s;
    for (int& v : tri.elist) v += 3;
    tri.ncount += 3;
    for (int a = 0; a < 3; a++) {
        tri.elist.push_back(a);
        tri.elist.push_back((a + 1) % 3);
        tri.x.push_back(1.0);
    }
    for (int kind : {1, 2, 4, 8}) {
        FindRun none = Find(tri, 0.0, Flags(kind, 12, 12));
        EXPECT_EQ(none.rc, 0);
        EXPECT_TRUE(none.seen.chunks.empty()) << kind;
    }
}

// The finder's own lines for a failed allocation, on either stream.
const char *const kFinderLines[] = {
    "out of memory in getedges\n",     "Out of memory in get_sphere\n",          "graph_chunk_old_alloc failed\n",
    "grab_chunk failed\n",             "KSchunk_graph_alloc failed\n",           "member_dup failed\n",
    "Out of memory in grab_all_chunks\n", "grab_all_chunks failed\n",
};

// A failure at every allocation of each finder: its line and result, the chunks before it
// handed on unchanged, and after a chunk lost in the checkout the finder going on to the next.
TEST(ChunkFinder, AllocationFailures) {
    std::mt19937_64 rng(9);
    const support_gen::Support s = support_gen::two_tours(20, rng);
    const struct {
        const char *name;
        int kind, chunk;
        const char *next_line;  // what the next chunk's first allocation prints when it fails
    } cases[] = {
        {"classes", 0, 16, "grab_chunk failed\n"},
        {"spheres", 8, 8, "Out of memory in get_sphere\n"},
        {"weighted", 4, 8, "Out of memory in get_sphere\n"},
        {"dummy", 1, 8, "Out of memory in get_sphere\n"},
        {"permuted", 2, 8, "Out of memory in get_sphere\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FindRun clean = Find(s, 0.0, Flags(c.kind, c.chunk, c.chunk));
        ASSERT_FALSE(clean.seen.chunks.empty());
        int went_on = 0;
        for (int n = 0; n < 100000; n++) {
            FindRun run;
            {
                FailAllocAfter fail(n);
                run = Find(s, 0.0, Flags(c.kind, c.chunk, c.chunk));
            }
            if (run.seen.chunks == clean.seen.chunks && run.rc == 0) break;
            SCOPED_TRACE(n);
            const std::string all = run.out + run.err;
            bool line = false;
            for (const char *l : kFinderLines) line = line || all.find(l) != std::string::npos;
            EXPECT_TRUE(line) << all;
            // Only the graph, or a chunk the class finder cannot cut out, fails the finder.
            const bool fatal = run.out.find("buildgraph failed\n") != std::string::npos ||
                               run.out.find("grab_all_chunks failed\n") != std::string::npos;
            EXPECT_EQ(run.rc, fatal ? 1 : 0);
            if (n < 3) {
                EXPECT_NE(run.out.find("buildgraph failed\n"), std::string::npos);
            }
            ASSERT_LE(run.seen.chunks.size(), clean.seen.chunks.size());
            for (size_t k = 0; k < run.seen.chunks.size(); k++) EXPECT_TRUE(run.seen.chunks[k] == clean.seen.chunks[k]);
            // A chunk lost in the checkout: the finder tries the next one (whose allocation
            // fails in turn) unless it was the last.
            size_t lost = run.err.find("KSchunk_graph_alloc failed\n");
            if (lost == std::string::npos) lost = run.err.find("member_dup failed\n");
            if (lost != std::string::npos && run.seen.grabbed.size() < clean.seen.grabbed.size()) {
                EXPECT_NE(run.err.find(c.next_line, lost), std::string::npos) << run.err;
                went_on++;
            }
        }
        EXPECT_GT(went_on, 0);
    }
}

// Separation run on the second chunk fails at each of its allocations in turn: the failure is
// reported and every later chunk still comes.
struct SeparateSecond {
    Seen seen;
    int fail_after = -1;
    int sep_rc = -7;
};

int SeparateSecondChunk(KSchunk_graph *c, int *flag, void *u) {
    SeparateSecond *s = static_cast<SeparateSecond *>(u);
    Record(c, flag, &s->seen);
    if (s->seen.chunks.size() != 2) return 0;
    KSchunk_timing t;
    KSchunk_timing_init(&t);
    KSchunk_fault_callback none = {[](KSchunk_graph *, KSchunk_fault *, int *, void *) { return 0; }, nullptr};
    FailAllocAfter fail(s->fail_after);
    s->sep_rc = KSchunk_separate_chunk(c, &t.separate_timing, &none);
    return s->sep_rc;
}

TEST(ChunkFinder, FailingSeparationInTheCallback) {
    std::mt19937_64 rng(9);
    const support_gen::Support s = support_gen::two_tours(20, rng);
    const FindRun clean = Find(s, 0.0, Flags(8, 8, 8));
    ASSERT_GT(clean.seen.chunks.size(), 2u);
    for (int n = 0; n < 10000; n++) {
        SCOPED_TRACE(n);
        SeparateSecond run;
        run.fail_after = n;
        KSchunk_timing t;
        KSchunk_timing_init(&t);
        random_state r;
        KSutil_rand_seed(7, &r);
        KSchunk_chunk_callback cb = {SeparateSecondChunk, &run};
        CaptureStdout();
        CaptureStderr();
        const int rc = KSchunk_finder(s.ncount, static_cast<int>(s.x.size()), s.elist.data(), s.x.data(), 0.0,
                                      Flags(8, 8, 8), &t, &cb, &r);
        GetCapturedStdout();
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(run.seen.chunks == clean.seen.chunks);
        if (run.sep_rc == 0) break;
        EXPECT_TRUE(err.find("separate failed\n") != std::string::npos ||
                    err.find("graph_build failed\n") != std::string::npos)
            << err;
        EXPECT_NE(err.find("checkout_chunk failed\n"), std::string::npos) << err;
    }
}

} // namespace
