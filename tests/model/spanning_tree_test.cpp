/*
 * Drives the spanning-tree recorder as the view would: Start, then clicks that add or remove edges
 * between cities, with selections, undo, start over and confirm logged as typed events. Misuse
 * throws recorder_error 21 and leaves the log untouched, while bad or cycle-closing edges are
 * logged as failed adds. Storing writes the event log, and loading into a recorder built with zero
 * cities replays that log to rebuild edges, city pairs, length, completeness and city count. A
 * hand-made file must load and store byte for byte, report to the byte, and survive damage by
 * keeping the events before it. Event kinds as the tests use them: 0 start, 1 add, 2 undo, 3 start
 * over, 4 confirm, 5 select, 6 unselect, 7 remove, 8 failed add.
 */
#include "model/spanning_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/errors.h"
#include "platform/text/text_file.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace {

using ST = SpanningTree;

struct Place {
    int x;
    int y;
};

// Clicks as the view makes them: the cities' own positions, the selected city first.
void Add(ST& st, const std::vector<Place>& at, int a, int b) { st.AddEdge(at[a].x, at[a].y, at[b].x, at[b].y, a, b); }
// Same argument order as Add: the first city's position and index, then the second's.
void Remove(ST& st, const std::vector<Place>& at, int a, int b) {
    st.RemoveEdge(at[a].x, at[a].y, at[b].x, at[b].y, a, b);
}

// Edge lengths: 0-1 is 50 (a 30-40-50 triangle), 1-2 is 40 and 0-2 is 30, so the tree 0-1, 1-2 has
// length 90.
const std::vector<Place> kTriangle = {{0, 0}, {30, 40}, {30, 0}};

// Returns 0 when f throws nothing; exceptions other than recorder_error pass through to the test.
int ErrorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const recorder_error& e) {
        return e.number();
    }
    return 0;
}

std::vector<int> Kinds(const ST& st) {
    std::vector<int> kinds;
    for (const auto& e : st.events) kinds.push_back(e.kind());
    return kinds;
}

// Once 0-1 and 1-2 span all three cities, 0-2 would close a cycle, so it is logged as a failed add
// (kind 8) after the confirm (4) and leaves the edges and length as they were.
TEST(SpanningTreeRecorder, ThreeCitiesBecomeCompleteAndAThirdEdgeFails) {
    ST st(3);
    st.Start();
    EXPECT_FALSE(st.complete);
    Add(st, kTriangle, 0, 1);
    Add(st, kTriangle, 1, 2);
    EXPECT_TRUE(st.complete);
    EXPECT_DOUBLE_EQ(st.length, 90.0);
    st.Confirm();
    Add(st, kTriangle, 0, 2);
    EXPECT_EQ(Kinds(st), (std::vector<int>{0, 1, 1, 4, 8}));
    EXPECT_EQ(st.edges.size(), 2u);
    EXPECT_DOUBLE_EQ(st.length, 90.0);
    // get<T> returns the payload only for the matching kind; asking for another kind throws
    // std::bad_cast.
    const auto& failed = st.events.back().get<ST::failed_add_event>();
    EXPECT_EQ(failed.city1, 0);
    EXPECT_EQ(failed.city2, 2);
    EXPECT_EQ(failed.x2, 30);
    EXPECT_THROW(st.events.back().get<ST::add_event>(), std::bad_cast);
    // GetConfirmTime reads the time of the logged confirm event, here the fourth event.
    EXPECT_EQ(st.GetConfirmTime(), st.events[3].get<ST::confirm_event>().t);
}

// An index past the city count, a negative index and an edge from a city to itself are each logged
// as a failed add rather than thrown. AreConnected holds for a city with itself only when the
// index is in range.
TEST(SpanningTreeRecorder, FailedAddsOutOfRangeAndOnItself) {
    ST st(2);
    st.Start();
    st.AddEdge(0, 0, 5, 5, 0, 2);
    st.AddEdge(0, 0, 0, 0, -1, 0);
    st.AddEdge(0, 0, 0, 0, 1, 1);
    EXPECT_EQ(Kinds(st), (std::vector<int>{0, 8, 8, 8}));
    EXPECT_TRUE(st.edges.empty());
    EXPECT_FALSE(st.AreConnected(0, 1));
    EXPECT_FALSE(st.AreConnected(-1, -1));
    EXPECT_TRUE(st.AreConnected(1, 1));
    EXPECT_FALSE(st.AreConnected(2, 2));
}

TEST(SpanningTreeRecorder, UndoOfTheOnlyEdgeMakesItIncompleteAgain) {
    const std::vector<Place> two = {{0, 0}, {3, 4}};
    ST st(2);
    st.Start();
    Add(st, two, 0, 1);
    st.Confirm();
    st.Undo();
    EXPECT_TRUE(st.edges.empty() && st.cityPairs.empty());
    EXPECT_FALSE(st.complete);
    EXPECT_EQ(st.length, 0.0);
    // Undo leaves the confirm and undo events in the log, and a confirm on the now incomplete tree
    // throws 21 and logs nothing.
    EXPECT_EQ(ErrorNumber([&] { st.Confirm(); }), 21);
    EXPECT_EQ(Kinds(st), (std::vector<int>{0, 1, 4, 2}));
}

// 0 and 2 are joined through 1 but share no edge, so removing 0-2 is logged as a failed add;
// removing 2-1 matches the 1-2 edge whatever the click order and leaves only 0-1, of length 50.
TEST(SpanningTreeRecorder, RemovingBetweenCitiesJoinedThroughOthersIsAFailedAdd) {
    ST st(3);
    st.Start();
    Add(st, kTriangle, 0, 1);
    Add(st, kTriangle, 1, 2);
    Remove(st, kTriangle, 0, 2);
    EXPECT_EQ(Kinds(st), (std::vector<int>{0, 1, 1, 8}));
    EXPECT_EQ(st.edges.size(), 2u);
    Remove(st, kTriangle, 2, 1);  // either order
    EXPECT_EQ(Kinds(st), (std::vector<int>{0, 1, 1, 8, 7}));
    EXPECT_EQ(st.cityPairs, (std::vector<ST::CityPair>{{0, 1}}));
    EXPECT_FALSE(st.complete);
    EXPECT_FALSE(st.AreConnected(0, 2));
    EXPECT_DOUBLE_EQ(st.length, 50.0);
}

TEST(SpanningTreeRecorder, MisuseRaisesError21AndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(ST&)> setUp;
        std::function<void(ST&)> misuse;
    };
    auto started = [](ST& st) { st.Start(); };
    auto oneEdge = [](ST& st) {
        st.Start();
        Add(st, kTriangle, 0, 1);
    };
    const Case cases[] = {
        {"add before a start", [](ST&) {}, [](ST& st) { Add(st, kTriangle, 0, 1); }},
        {"add after selections only", [](ST& st) { st.SelectCity(0, 0, 0); }, [](ST& st) { Add(st, kTriangle, 0, 1); }},
        {"remove before a start", [](ST&) {}, [](ST& st) { Remove(st, kTriangle, 0, 1); }},
        {"undo before a start", [](ST&) {}, [](ST& st) { st.Undo(); }},
        {"start over before a start", [](ST&) {}, [](ST& st) { st.StartOver(); }},
        {"start twice", started, [](ST& st) { st.Start(); }},
        {"undo without an edge", started, [](ST& st) { st.Undo(); }},
        {"start over without an edge", started, [](ST& st) { st.StartOver(); }},
        {"remove between cities not joined", oneEdge, [](ST& st) { Remove(st, kTriangle, 1, 2); }},
        {"remove out of range", oneEdge, [](ST& st) { st.RemoveEdge(0, 0, 0, 0, 0, 3); }},
        {"confirm incomplete", oneEdge, [](ST& st) { st.Confirm(); }},
    };
    // Each case gets a fresh three-city recorder; events and city pairs are copied after setup so
    // that the misuse must throw 21 and leave both equal to the copies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ST st(3);
        c.setUp(st);
        const auto events = st.events;
        const auto pairs = st.cityPairs;
        EXPECT_EQ(ErrorNumber([&] { c.misuse(st); }), 21);
        EXPECT_EQ(st.events, events);
        EXPECT_EQ(st.cityPairs, pairs);
    }
}

// Before Clear a one-city recorder is not complete and Confirm does not throw; after Clear a
// single city counts as complete, and Start keeps it so.
TEST(SpanningTreeRecorder, SmallProblemsAndSelections) {
    ST one(1);
    EXPECT_FALSE(one.complete);
    one.Confirm();  // no connectivity yet: nothing to check
    one.Clear();
    EXPECT_TRUE(one.complete);
    one.Start();
    EXPECT_TRUE(one.complete);
    EXPECT_EQ(Kinds(one), (std::vector<int>{0}));

    ST st(2);
    // Selections need no Start: they are logged as kinds 5 and 6, and with no confirm event
    // GetConfirmTime gives 0.
    st.SelectCity(3, 4, 1);
    st.UnselectCity(3, 4, 1);
    EXPECT_EQ(Kinds(st), (std::vector<int>{5, 6}));
    EXPECT_EQ(st.events[0].get<ST::select_event>().city, 1);
    EXPECT_EQ(st.GetConfirmTime(), 0.0);
}

// The loaded recorder holds the live one's history and tree, and in both every edge runs
// between the positions of its own pair of cities.
void ExpectSameTree(const ST& live, const ST& loaded, const std::vector<Place>& at) {
    // Comparisons are exact, the length included, since replay sums the same edges in the same
    // order.
    EXPECT_EQ(loaded.events, live.events);
    EXPECT_EQ(loaded.edges, live.edges);
    EXPECT_EQ(loaded.cityPairs, live.cityPairs);
    EXPECT_EQ(loaded.length, live.length);  // same sums in the same order
    ASSERT_EQ(live.edges.size(), live.cityPairs.size());
    for (std::size_t i = 0; i < live.edges.size(); ++i) {
        const ST::CityPair& p = live.cityPairs[i];
        const ST::EdgePoints expected{at[p.city1].x, at[p.city1].y, at[p.city2].x, at[p.city2].y};
        EXPECT_EQ(live.edges[i], expected) << "edge " << i;
    }
}

// Stores a copy, leaving the const live recorder as it is, then loads into a recorder built with
// zero cities, so city count and completeness can only come from the replayed events.
ST Reloaded(const ST& live) {
    ST copy = live;
    CArchive out;
    copy.Serialize(out);
    ST loaded(0);
    CArchive in(out.Bytes());
    loaded.Serialize(in);
    return loaded;
}

// Positions alone cannot tell edge 0-1 from 0-2 here, so removal has to go by the city pair;
// adding 1-3 afterwards completes the tree with pairs 0-2, 2-3, 1-3.
TEST(SpanningTreeReplay, CoincidentCitiesStayInStep) {
    // Cities 1 and 2 share a position: removing 0-1 must not take 0-2 with it.
    const std::vector<Place> at = {{0, 0}, {10, 10}, {10, 10}, {20, 0}};
    ST st(4);
    st.Start();
    Add(st, at, 0, 1);
    Add(st, at, 0, 2);
    Add(st, at, 2, 3);
    Remove(st, at, 0, 1);
    EXPECT_EQ(st.cityPairs, (std::vector<ST::CityPair>{{0, 2}, {2, 3}}));
    EXPECT_EQ(st.edges, (std::vector<ST::EdgePoints>{{0, 0, 10, 10}, {10, 10, 20, 0}}));
    Add(st, at, 1, 3);
    EXPECT_TRUE(st.complete);
    ST loaded = Reloaded(st);
    ExpectSameTree(st, loaded, at);
    // A loaded recorder starts at zero cities, so 4 here comes from the replayed tree.
    EXPECT_EQ(loaded.cityCount, 4);
    EXPECT_TRUE(loaded.complete);
}

TEST(SpanningTreeReplay, AddAddRemoveAddReplaysToTheLiveTree) {
    ST st(3);
    st.Start();
    Add(st, kTriangle, 0, 1);
    Add(st, kTriangle, 1, 2);
    Remove(st, kTriangle, 1, 2);
    Add(st, kTriangle, 2, 0);
    ST loaded = Reloaded(st);
    ExpectSameTree(st, loaded, kTriangle);
    EXPECT_EQ(loaded.cityCount, 3);
    EXPECT_TRUE(loaded.complete);
    EXPECT_TRUE(loaded.AreConnected(1, 2));
}

// Forty seeded histories over 2 to 8 cities placed on a 4 by 3 grid spaced 10 apart, so coincident
// cities are common. Each of 60 steps undoes (1 in 8), starts over (1 in 32), selects (1 in 8),
// removes a joined pair of distinct cities (2 in 8) or adds (3 in 8, which may log failed adds).
TEST(SpanningTreeReplay, RandomMixedHistoriesReplayToTheLiveTree) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int n = 2 + static_cast<int>(rng() % 7);
        std::vector<Place> at;
        for (int i = 0; i < n; ++i) at.push_back({static_cast<int>(rng() % 4) * 10, static_cast<int>(rng() % 3) * 10});
        ST st(n);
        st.Start();
        for (int step = 0; step < 60; ++step) {
            const int a = static_cast<int>(rng() % n);
            const int b = static_cast<int>(rng() % n);
            switch (rng() % 8) {
                case 0: if (!st.edges.empty()) st.Undo(); break;
                case 1: if (rng() % 4 == 0 && !st.edges.empty()) st.StartOver(); break;
                case 2: st.SelectCity(at[a].x, at[a].y, a); break;
                case 3:
                case 4: if (st.AreConnected(a, b) && a != b) Remove(st, at, a, b); break;
                default: Add(st, at, a, b); break;
            }
        }
        // Finish the tree so that the loaded city count is the problem's.
        for (int c = 1; c < n; ++c)
            if (!st.AreConnected(0, c)) Add(st, at, 0, c);
        // Joining city 0 to every city it does not yet reach spans all n cities.
        ASSERT_TRUE(st.complete);
        st.Confirm();
        ST loaded = Reloaded(st);
        ExpectSameTree(st, loaded, at);
        EXPECT_EQ(loaded.cityCount, n);
        EXPECT_TRUE(loaded.complete);
        // Every pair in the loaded tree must be connected, so the replay rebuilt all the links and
        // not only the edge list.
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) EXPECT_TRUE(loaded.AreConnected(a, b));
    }
}

// The count and start time take 12 bytes, the start event 12, the select 24 and the add 36: 12 +
// 12 + 24 + 36 = 84.
TEST(SpanningTreeArchive, StartSelectAndAddTake84Bytes) {
    ST st(2);
    st.Start();
    st.SelectCity(1, 2, 0);
    st.AddEdge(1, 2, 3, 4, 0, 1);
    CArchive out;
    st.Serialize(out);
    EXPECT_EQ(out.Bytes().size(), 84u);
}

// drawn_tree.ust, written by hand: 13 events from 1700000000.5, cities 0 (10, 20), 1 (40, 60)
// and 2 (10, 32):
//   start 0; select 1.25 city 0; add 2.5 0-1; start over 3; add 3.75 1-0; add 4.5 1-2; undo 5;
//   unselect 6.5 city 1; failed 7.125 0-1; add 8 2-0; remove 9.5 1-0; add 10.0625 0-1;
//   confirm 12.34567.
std::vector<std::uint8_t> Fixture() {
    // The fixture must be the 13 events described above in exactly 360 bytes; both checks report a
    // failure without stopping the caller.
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(std::string(OVIX_TEST_DATA_DIR) + "/drawn_tree.ust", &bytes));
    EXPECT_EQ(bytes.size(), 360u);
    return bytes;
}

// The replayed tree keeps only the edges still present at the end, 2-0 then 0-1, with length 12 +
// 50 = 62; the city count of 3 also comes from the replay.
TEST(SpanningTreeArchive, HandMadeFileLoadsAndStoresByteForByte) {
    const std::vector<std::uint8_t> bytes = Fixture();
    ST st(0);
    CArchive in(bytes);
    st.Serialize(in);
    EXPECT_EQ(st.startTime, 1700000000.5);
    EXPECT_EQ(Kinds(st), (std::vector<int>{0, 5, 1, 3, 1, 1, 2, 6, 8, 1, 7, 1, 4}));
    EXPECT_EQ(st.edges, (std::vector<ST::EdgePoints>{{10, 32, 10, 20}, {10, 20, 40, 60}}));
    EXPECT_EQ(st.cityPairs, (std::vector<ST::CityPair>{{2, 0}, {0, 1}}));
    EXPECT_EQ(st.cityCount, 3);
    EXPECT_DOUBLE_EQ(st.length, 62.0);
    EXPECT_TRUE(st.complete);
    EXPECT_EQ(st.GetConfirmTime(), 12.34567);

    CArchive out;
    st.Serialize(out);
    EXPECT_EQ(out.Bytes(), bytes);

    TempDir dir;
    // StoreFile and LoadFile go through real files in a temporary directory; LoadFile returns
    // false for a file that does not exist.
    ASSERT_TRUE(st.StoreFile(dir.File("copy.ust")));
    std::vector<std::uint8_t> written;
    ASSERT_TRUE(ReadWholeFile(dir.File("copy.ust"), &written));
    EXPECT_EQ(written, bytes);
    ST again(0);
    ASSERT_TRUE(again.LoadFile(dir.File("copy.ust")));
    EXPECT_EQ(again.events, st.events);
    EXPECT_FALSE(again.LoadFile(dir.File("missing.ust")));
}

// Times are printed with five significant digits (10.0625 as 10.062, 12.34567 as 12.346) and the
// start time without its fraction. The error is the excess over the reference: (62 - 60) / 60 =
// 3.33333%.
TEST(SpanningTreeReport, HandMadeFileReportsToTheByte) {
    const std::vector<std::uint8_t> bytes = Fixture();
    ST st(0);
    CArchive in(bytes);
    st.Serialize(in);
    const std::string history =
        "History [started at 1700000000]:\r\n"
        "Event\t\ttime [seconds]\t\r\n"
        "START\t\t0\r\n"
        "SELECT\t\t1.25\t0\t( 10, 20 )\r\n"
        "ADD\t\t2.5\t0\t( 10, 20 )\r\n\t\t\t1\t( 40, 60 )\r\n"
        "STARTOVER\t3\r\n"
        "ADD\t\t3.75\t1\t( 40, 60 )\r\n\t\t\t0\t( 10, 20 )\r\n"
        "ADD\t\t4.5\t1\t( 40, 60 )\r\n\t\t\t2\t( 10, 32 )\r\n"
        "UNDO\t\t5\r\n"
        "UNSELECT\t6.5\t1\t( 40, 60 )\r\n"
        "FAILED\t\t7.125\t0\t( 10, 20 )\r\n\t\t\t1\t( 40, 60 )\r\n"
        "ADD\t\t8\t2\t( 10, 32 )\r\n\t\t\t0\t( 10, 20 )\r\n"
        "REMOVE\t\t9.5\t1\t( 40, 60 )\r\n\t\t\t0\t( 10, 20 )\r\n"
        "ADD\t\t10.062\t0\t( 10, 20 )\r\n\t\t\t1\t( 40, 60 )\r\n"
        "CONFIRM\t\t12.346\r\n";
    EXPECT_EQ(st.GetReport(), "Number of cities: 3\r\nSpanning tree length: 62\r\n" + history);
    EXPECT_EQ(st.GetReportWithError(60.0),
              "Number of cities: 3\r\nSpanning tree length: 62\r\n[Error: 3.33333%]\r\n" + history);
}

// Shows the number forms: the start time 2000000000.9 printed as 2000000000, the length with more
// digits than event times, small and large times in exponent form, and a kindless event printed as
// UNKNOWN.
TEST(SpanningTreeReport, NumberFormsAndOddEvents) {
    ST st(2);
    st.startTime = 2000000000.9;
    st.length = 1234.567890123;
    // The select carries city -1 and the failed add carries cities -1 and 7; the expected text
    // shows how each kind prints a negative index.
    st.events.emplace_back(ST::select_event{123456.7, -5, 6, -1});
    st.events.emplace_back(ST::failed_add_event{0.000012345678, 1, 2, 3, 4, -1, 7});
    st.events.emplace_back();  // a record without a kind
    EXPECT_EQ(st.GetReportWithError(0.0),
              "Number of cities: 2\r\n"
              "Spanning tree length: 1234.56789\r\n"
              "[Error: 0%]\r\n"
              "History [started at 2000000000]:\r\n"
              "Event\t\ttime [seconds]\t\r\n"
              "SELECT\t\t1.2346e+05\t4294967295\t( -5, 6 )\r\n"
              "FAILED\t\t1.2346e-05\t-1\t( 1, 2 )\r\n\t\t\t7\t( 3, 4 )\r\n"
              "UNKNOWN\r\n");
}

// Two kindless events cannot be stored: one "Error serializing." message covers both, and the
// count in the first byte is 2, so the output holds the 12-byte header, the 12-byte start and the
// 12-byte confirm.
TEST(SpanningTreeArchive, EventsThatCannotBeStoredAreLeftOutOfTheCountToo) {
    ScriptedUi ui;
    ST st(2);
    st.Start();
    st.events.emplace_back();
    st.events.emplace_back();
    st.events.emplace_back(ST::confirm_event{2.0});
    CArchive out;
    st.Serialize(out);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Error serializing."});
    ASSERT_EQ(out.Bytes().size(), 12u + 12u + 12u);
    EXPECT_EQ(out.Bytes()[0], 2);
    ST loaded(0);
    CArchive in(out.Bytes());
    loaded.Serialize(in);
    EXPECT_EQ(Kinds(loaded), (std::vector<int>{0, 4}));
    EXPECT_EQ(ui.MessageTexts().size(), 1u);  // nothing more on loading
}

// Each damaged copy must give exactly one "Error deserializing." message and keep the events
// before the damage, with the city count still one more than the edge count. The count is the
// file's first four bytes, low byte first.
TEST(SpanningTreeArchive, DamagedFilesKeepTheEventsBeforeTheDamage) {
    const std::vector<std::uint8_t> good = Fixture();
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::size_t eventsKept;
    };
    // Offsets: header 12 bytes; start 12, select 24, add 36 bytes...
    const Case cases[] = {
        {"cut inside the third event", [](auto& b) { b.resize(12 + 12 + 24 + 20); }, 2},
        {"cut after the fourth event", [](auto& b) { b.resize(12 + 12 + 24 + 36 + 12); }, 4},
        {"unknown kind of the third event", [](auto& b) { b[12 + 12 + 24] = 9; }, 2},
        {"negative kind of the second event", [](auto& b) { b[12 + 12 + 3] = 0xFF; }, 1},
        {"count far beyond the file", [](auto& b) { b[3] = 0x7F; }, 13},
    };
    // The add events start at offset 48 and take 36 bytes each, so a cut at 68 falls inside the
    // third event. Byte 27 is the high byte of the second event's kind, so 0xFF makes that kind
    // negative. Setting byte 3 to 0x7F turns the count into a huge number, so all 13 events are
    // read before the end of the file is hit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi ui;
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        ST st(0);
        CArchive in(bytes);
        st.Serialize(in);
        EXPECT_EQ(st.events.size(), c.eventsKept);
        EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Error deserializing."});
        EXPECT_EQ(st.cityCount, static_cast<int>(st.edges.size()) + 1);
    }

    // A negative count reads no event and is no error.
    ScriptedUi ui;
    // 0xFF in byte 3 makes the stored count negative.
    std::vector<std::uint8_t> negative = good;
    negative[3] = 0xFF;
    ST st(0);
    CArchive in(negative);
    st.Serialize(in);
    EXPECT_TRUE(st.events.empty());
    EXPECT_TRUE(ui.MessageTexts().empty());
}

// A header cut at 0, 3 or 11 of its 12 bytes throws end-of-file, and the recorder keeps its start
// time, single start event and city count of 3.
TEST(SpanningTreeArchive, FileTooShortForItsHeaderIsAnEndOfFileAndChangesNothing) {
    const std::vector<std::uint8_t> good = Fixture();
    ST st(3);
    st.Start();
    const double start = st.startTime;
    for (std::size_t size : {0u, 3u, 11u}) {
        SCOPED_TRACE(size);
        CArchive in(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
        try {
            st.Serialize(in);
            ADD_FAILURE() << "loaded a cut header";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
        }
        EXPECT_EQ(st.startTime, start);
        EXPECT_EQ(st.events.size(), 1u);
        EXPECT_EQ(st.cityCount, 3);
    }
}

}  // namespace
