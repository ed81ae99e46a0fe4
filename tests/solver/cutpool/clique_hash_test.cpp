// Clique and domino slot tables: the hash, bucket sizes, sharing by reference count, reuse of
// the last freed slot, growth, lookups and failures, and random register/unregister sequences
// against a std::unordered_map twin.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/solver/cutpool/cut_fixture.h"
#include "tests/solver/fail_alloc.h"

namespace {

// Per segment, in order: h = h * 65537 + lo * 4099 + hi, wrapping in 32 bits. The start value h
// lets a domino's two halves be chained.
uint32_t TwinHash(uint32_t h, const Segs& segs) {
    for (auto [lo, hi] : segs) h = h * 65537u + static_cast<uint32_t>(lo) * 4099u + static_cast<uint32_t>(hi);
    return h;
}

// The text key keeps segment order, so the same nodes listed in a different order give a different
// key.
std::string Key(const Segs& segs) {
    std::string k;
    for (auto [lo, hi] : segs) k += std::to_string(lo) + "-" + std::to_string(hi) + ",";
    return k;
}

// For {1-3, 7-7}: 0 * 65537 + 1 * 4099 + 3 = 4102, then 4102 * 65537 + 7 * 4099 + 7 = 268832774 +
// 28693 + 7 = 268861474.
TEST(CliqueHash, HashFollowsTheRecurrenceAndWraps) {
    const Segs cases[] = {{}, {{1, 3}, {7, 7}}, {{7, 7}, {1, 3}}, {{0, 0}}, {{1000000, 2000000}, {3000000, 16000000}}};
    for (const Segs& s : cases) {
        Clique c;
        SetSegs(&c.c, s);
        EXPECT_EQ(KStsp_clique_hash(&c.c), TwinHash(0, s)) << Key(s);
    }
    Clique a, b;
    SetSegs(&a.c, {{1, 3}, {7, 7}});
    SetSegs(&b.c, {{7, 7}, {1, 3}});
    EXPECT_EQ(KStsp_clique_hash(&a.c), 268861474u);
    EXPECT_NE(KStsp_clique_hash(&a.c), KStsp_clique_hash(&b.c));

    // The domino hash runs on over the second half; swapping halves changes it.
    lpdomino d;
    KStsp_clear_lpdomino(&d);
    SetSegs(&d.sets[0], {{2, 4}});
    SetSegs(&d.sets[1], {{5, 5}, {9, 9}});
    EXPECT_EQ(KStsp_domino_hash(&d), TwinHash(TwinHash(0, {{2, 4}}), {{5, 5}, {9, 9}}));
    KStsp_release_lpdomino(&d);
}

// Zero or negative requests give the minimum of 3 buckets. Every bucket starts at -1, and freeing
// resets the size to 0 and the pointer to null. When the allocation fails, init returns 1 and the
// size stays 0.
TEST(CliqueHash, BucketCountIsThePrimeAtOrAboveTheRequest) {
    struct Case {
        int request;
        int buckets;
    };
    const Case cases[] = {{0, 3}, {-5, 3}, {2, 3}, {3, 3}, {20, 23}, {100, 101}, {1000, 1009}};
    for (const Case& c : cases) {
        cutpool p{};
        ASSERT_EQ(KStsp_init_cliquehash(&p, c.request), 0);
        ASSERT_EQ(KStsp_init_dominohash(&p, c.request), 0);
        EXPECT_EQ(p.cliquehashsize, c.buckets);
        EXPECT_EQ(p.dominohashsize, c.buckets);
        EXPECT_EQ(p.cliquefree, -1);
        for (int b = 0; b < p.cliquehashsize; ++b) EXPECT_EQ(p.cliquehash[b], -1);
        KStsp_free_cliquehash(&p);
        KStsp_free_dominohash(&p);
        EXPECT_EQ(p.cliquehashsize, 0);
        EXPECT_EQ(p.cliquehash, nullptr);
    }
    cutpool p{};
    {
        FailAllocAfter fail(0);
        StderrOf([&] { EXPECT_EQ(KStsp_init_cliquehash(&p, 10), 1); });
    }
    EXPECT_EQ(p.cliquehashsize, 0);
}

// Registering an equal set returns the same slot and bumps its refcount. SetNodes turns the
// unsorted {7, 3, 1, 2} into the same segments as a, so it matches a, while b's reversed segment
// order does not. The empty set gets a slot, yet KStsp_get_clique refuses that slot just as it
// refuses -1 and cliqueend.
TEST(CliqueHash, SharingReuseAndLookups) {
    PoolTables t;
    Clique a, b, c, empty, canon;
    SetSegs(&a.c, {{1, 3}, {7, 7}});
    SetSegs(&b.c, {{7, 7}, {1, 3}});
    SetNodes(&canon.c, {7, 3, 1, 2});

    const int na = KStsp_register_clique(&t.p, &a.c);
    EXPECT_EQ(na, 0);
    EXPECT_EQ(KStsp_register_clique(&t.p, &a.c), na);
    EXPECT_EQ(t.p.cliques[na].refcount, 2);
    EXPECT_NE(t.p.cliques[na].nodes, a.c.nodes);  // the table keeps its own copy
    EXPECT_EQ(KStsp_register_clique(&t.p, &b.c), 1);  // other order, other set
    EXPECT_EQ(KStsp_register_clique(&t.p, &canon.c), na);
    EXPECT_EQ(t.p.cliques[na].refcount, 3);
    const int ne = KStsp_register_clique(&t.p, &empty.c);
    EXPECT_EQ(ne, 2);
    EXPECT_EQ(KStsp_register_clique(&t.p, &empty.c), ne);  // two empty sets match

    lpclique* got = nullptr;
    EXPECT_EQ(KStsp_get_clique(&t.p, na, &got), 0);
    EXPECT_EQ(got, &t.p.cliques[na]);
    for (int bad : {ne, -1, t.p.cliqueend}) {
        std::string err = StderrOf([&] { EXPECT_EQ(KStsp_get_clique(&t.p, bad, &got), -1); });
        EXPECT_EQ(err, "Illegal cliquenum in KStsp_get_clique\n");
    }

    // This fills slots 3, 4 and 5. na then drops from 3 references to 0 only on its third release,
    // and 4 is freed before na.
    for (int i = 3; i < 6; ++i) {
        SetNodes(&c.c, {10 + i});
        EXPECT_EQ(KStsp_register_clique(&t.p, &c.c), i);
    }
    KStsp_unregister_clique(&t.p, na);
    KStsp_unregister_clique(&t.p, na);
    EXPECT_EQ(t.p.cliques[na].segcount, 2);  // still referenced
    KStsp_unregister_clique(&t.p, 4);
    KStsp_unregister_clique(&t.p, na);
    EXPECT_EQ(t.p.cliques[na].segcount, -1);
    EXPECT_EQ(t.p.cliques[na].nodes, nullptr);
    std::string err = StderrOf([&] { EXPECT_EQ(KStsp_get_clique(&t.p, na, &got), -1); });
    EXPECT_EQ(err, "Illegal cliquenum in KStsp_get_clique\n");
    EXPECT_EQ(KStsp_cliquehash_check(&t.p), 0);

    // Last freed, first reused, although cliqueend is larger.
    SetNodes(&c.c, {40});
    EXPECT_EQ(KStsp_register_clique(&t.p, &c.c), na);
    SetNodes(&c.c, {41});
    EXPECT_EQ(KStsp_register_clique(&t.p, &c.c), 4);
    SetNodes(&c.c, {42});
    EXPECT_EQ(KStsp_register_clique(&t.p, &c.c), 6);
    EXPECT_EQ(t.p.cliqueend, 7);
    EXPECT_EQ(KStsp_cliquehash_check(&t.p), 0);
}

// A domino matches only when both halves match in the same order. Only the domino's refcount
// counts; its halves keep 0. Freeing it marks both halves with segcount -1.
TEST(CliqueHash, DominosMatchHalfByHalf) {
    PoolTables t;
    lpdomino d, swapped;
    KStsp_clear_lpdomino(&d);
    KStsp_clear_lpdomino(&swapped);
    SetSegs(&d.sets[0], {{2, 4}});
    SetSegs(&d.sets[1], {{6, 6}});
    SetSegs(&swapped.sets[0], {{6, 6}});
    SetSegs(&swapped.sets[1], {{2, 4}});
    const int n = KStsp_register_domino(&t.p, &d);
    EXPECT_EQ(KStsp_register_domino(&t.p, &d), n);
    EXPECT_EQ(t.p.dominos[n].refcount, 2);
    EXPECT_EQ(t.p.dominos[n].sets[0].refcount, 0);
    const int m = KStsp_register_domino(&t.p, &swapped);
    EXPECT_NE(m, n);
    KStsp_unregister_domino(&t.p, n);
    KStsp_unregister_domino(&t.p, n);
    EXPECT_EQ(t.p.dominos[n].sets[0].segcount, -1);
    EXPECT_EQ(t.p.dominos[n].sets[1].segcount, -1);
    EXPECT_EQ(KStsp_register_domino(&t.p, &swapped), m);
    EXPECT_EQ(KStsp_register_domino(&t.p, &d), n);  // the freed slot again
    EXPECT_EQ(KStsp_dominohash_check(&t.p), 0);
    KStsp_release_lpdomino(&d);
    KStsp_release_lpdomino(&swapped);
}

// The slot array gets 1000 entries on the first registration and doubles to 2000 when the 1001st
// arrives.
TEST(CliqueHash, SlotsGrowByTheSharedRule) {
    PoolTables t;
    Clique c;
    for (int i = 0; i < 1001; ++i) {
        SetNodes(&c.c, {i});
        ASSERT_EQ(KStsp_register_clique(&t.p, &c.c), i);
        if (i == 0) {
            EXPECT_EQ(t.p.cliquespace, 1000);
        }
    }
    EXPECT_EQ(t.p.cliquespace, 2000);
    EXPECT_EQ(KStsp_cliquehash_check(&t.p), 0);
}

// FailAllocAfter(k) lets k allocations succeed, then fails. A clique registration needs up to 2
// allocations and a domino up to 3. Whichever fails, the call returns -1, no slot is used, and
// both hash checks still pass.
TEST(CliqueHash, FailuresLeaveTheTableUnchanged) {
    PoolTables t;
    Clique c;
    SetNodes(&c.c, {1, 2});
    struct Case {
        int succeed;
        bool domino;
        std::string message;
    };
    const Case cases[] = {
        {0, false, "out of memory in KStsp_register_clique\n"},
        {1, false, "Out of memory."},  // the slot array cannot grow
        {0, true, "out of memory in KStsp_register_domino\n"},
        {1, true, "out of memory in KStsp_register_domino\n"},
        {2, true, "Out of memory."},
    };
    lpdomino d;
    KStsp_clear_lpdomino(&d);
    SetSegs(&d.sets[0], {{1, 1}});
    SetSegs(&d.sets[1], {{2, 2}});
    for (const Case& k : cases) {
        int rc = 0;
        std::string err = StderrOf([&] {
            FailAllocAfter fail(k.succeed);
            rc = k.domino ? KStsp_register_domino(&t.p, &d) : KStsp_register_clique(&t.p, &c.c);
        });
        EXPECT_EQ(rc, -1) << k.message;
        EXPECT_NE(err.find(k.message), std::string::npos) << err;
        EXPECT_EQ(t.p.cliqueend, 0);
        EXPECT_EQ(t.p.dominoend, 0);
        EXPECT_EQ(KStsp_cliquehash_check(&t.p), 0);
        EXPECT_EQ(KStsp_dominohash_check(&t.p), 0);
    }
    KStsp_release_lpdomino(&d);
}

// Changing a stored segment moves the entry away from the bucket its hash names. Unregister then
// reports it, drops the refcount to 0 but keeps the nodes, and does not put the slot on the free
// list. The next registration therefore takes n + 1, and the check finds the stray entry.
TEST(CliqueHash, AnEntryMissingFromItsBucketIsReportedAndKept) {
    PoolTables t;
    Clique c;
    SetNodes(&c.c, {1, 2, 3});
    const int n = KStsp_register_clique(&t.p, &c.c);
    t.p.cliques[n].nodes[0].hi = 9;  // no longer where its hash says
    std::string err = StderrOf([&] { KStsp_unregister_clique(&t.p, n); });
    EXPECT_EQ(err, "Couldn't find clique to delete from hash\n");
    EXPECT_EQ(t.p.cliques[n].refcount, 0);
    EXPECT_EQ(t.p.cliques[n].segcount, 1);
    EXPECT_NE(t.p.cliques[n].nodes, nullptr);
    EXPECT_EQ(t.p.cliquefree, -1);  // not recycled
    EXPECT_EQ(KStsp_register_clique(&t.p, &c.c), n + 1);
    EXPECT_NE(KStsp_cliquehash_check(&t.p), 0);  // the check sees the stray slot
}

// The twin: numbers, refcounts and the stack of freed numbers.
struct TableTwin {
    // Key to slot number, slot number to reference count, and freed numbers kept as a stack so the
    // last freed is reused first, as in the table.
    std::unordered_map<std::string, int> slot_of;
    std::unordered_map<int, int> refs;
    std::vector<int> freed;
    int end = 0;

    // A known key gains a reference. Otherwise the newest freed number is reused, and only when
    // there is none does end grow.
    int Register(const std::string& key) {
        auto it = slot_of.find(key);
        if (it != slot_of.end()) {
            refs[it->second]++;
            return it->second;
        }
        int n;
        if (!freed.empty()) {
            n = freed.back();
            freed.pop_back();
        } else {
            n = end++;
        }
        slot_of[key] = n;
        refs[n] = 1;
        return n;
    }
    // The key and number are dropped only when the last reference goes, and the number is then
    // pushed for reuse.
    void Unregister(const std::string& key, int n) {
        if (--refs[n] > 0) return;
        refs.erase(n);
        slot_of.erase(key);
        freed.push_back(n);
    }
};

// This makes 0 to 2 segments of 1 or 2 nodes each, the first starting at 0 to 3. An extra gap of 0
// places a segment right after the previous one, e.g. {1,1},{2,2}, which a canonical form would
// merge.
Segs RandomSegs(std::mt19937& rng) {
    // Few distinct sets, so that matches are frequent; some hand-split, non-canonical ones.
    Segs s;
    int parts = static_cast<int>(rng() % 3);
    int at = static_cast<int>(rng() % 4);
    for (int i = 0; i < parts; ++i) {
        int len = static_cast<int>(rng() % 2);
        s.push_back({at, at + len});
        at += len + 1 + static_cast<int>(rng() % 2);
    }
    return s;
}

TEST(CliqueHash, RandomSequencesMatchAnUnorderedMapTwin) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 4; ++round) {
        // Requests of 0 and 17 give 3 and 17 buckets.
        PoolTables t(round == 0 ? 0 : 17);  // 3 buckets: long chains
        TableTwin ctwin, dtwin;
        std::vector<std::pair<std::string, int>> cheld, dheld;
        for (int step = 0; step < 3000; ++step) {
            bool domino = rng() % 2;
            auto& twin = domino ? dtwin : ctwin;
            auto& held = domino ? dheld : cheld;
            // Registration happens with chance 3/5 or whenever nothing is held. held keeps one
            // entry per reference, so each unregister matches one earlier register.
            if (held.empty() || rng() % 5 < 3) {
                Segs s0 = RandomSegs(rng), s1 = RandomSegs(rng);
                int n;
                std::string key;
                if (domino) {
                    lpdomino d;
                    KStsp_clear_lpdomino(&d);
                    SetSegs(&d.sets[0], s0);
                    SetSegs(&d.sets[1], s1);
                    n = KStsp_register_domino(&t.p, &d);
                    KStsp_release_lpdomino(&d);
                    key = Key(s0) + "|" + Key(s1);
                } else {
                    Clique c;
                    SetSegs(&c.c, s0);
                    n = KStsp_register_clique(&t.p, &c.c);
                    key = Key(s0);
                }
                // Slot numbers must match the twin exactly, which also checks that the last freed
                // slot is reused first.
                ASSERT_EQ(n, twin.Register(key)) << step;
                held.push_back({key, n});
            } else {
                size_t i = rng() % held.size();
                auto [key, n] = held[i];
                held.erase(held.begin() + static_cast<long>(i));
                if (domino)
                    KStsp_unregister_domino(&t.p, n);
                else
                    KStsp_unregister_clique(&t.p, n);
                twin.Unregister(key, n);
            }
            if (step % 100 == 0) {
                ASSERT_EQ(KStsp_cliquehash_check(&t.p), 0);
                ASSERT_EQ(KStsp_dominohash_check(&t.p), 0);
            }
        }
        EXPECT_EQ(t.p.cliqueend, ctwin.end);
        EXPECT_EQ(t.p.dominoend, dtwin.end);
        for (auto [n, r] : ctwin.refs) EXPECT_EQ(t.p.cliques[n].refcount, r);
        for (auto [n, r] : dtwin.refs) EXPECT_EQ(t.p.dominos[n].refcount, r);
        // Each live clique slot must still hold the segments, in the order they were registered.
        for (auto& [key, n] : ctwin.slot_of) EXPECT_EQ(Key(SegsOf(t.p.cliques[n])), key);
        EXPECT_EQ(KStsp_cliquehash_check(&t.p), 0);
        EXPECT_EQ(KStsp_dominohash_check(&t.p), 0);
    }
}

}  // namespace
