/*
 * Checks QuadPyramid's empty state and Clear, and checks Serialize against bytes made field by
 * field with pyramid_bytes. Files that are cut short or badly linked must fail and leave the
 * pyramid as it was. The tests also check LoadedLayersFault's verdicts on damaged copies of a
 * built pyramid, and exception_guard, which calls its held method only when its scope is left by
 * an exception. Previous sets a state that no file produces, so the tests can see what a load
 * replaces and what it leaves alone.
 */
#include "pyramids/classic/quad_pyramid.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "pyramids/classic/exception_guard.h"
#include "pyramids/classic/pyramid_file.h"
#include "tests/pyramids/pyramid_bytes.h"

namespace {

using namespace pyramid_bytes;

// A 2 by 2 base over a 512 map with cities 0 (top left) and 1 (bottom right), and the 1 by 1
// top. Quad clusters list their neighbours but keep no ports or distances.
std::vector<Layer> QuadLayers() {
    // Base clusters of kind 1 hold a city and those of kind 0 hold none. Each base cluster lists
    // two neighbour indices, and the top's members are 0, 2, 1, 3.
    Layer base;
    base.m_width = base.m_height = 2;
    base.m_clusters = {
        MakeCluster(10, 20, 1, 0, {}, {1, 2}, {}, {}, {0}, 0),
        MakeCluster(384, 128, 0, 0, {}, {0, 3}, {}, {}, {}, 1),
        MakeCluster(128, 384, 0, 0, {}, {3, 0}, {}, {}, {}, 1),
        MakeCluster(300, 400, 1, 0, {}, {2, 1}, {}, {}, {1}, 0),
    };
    Layer top;
    top.m_width = top.m_height = 1;
    top.m_clusters = {MakeCluster(155, 210, 0, -1, {0, 2, 1, 3}, {}, {}, {}, {0, 1}, 6)};
    return {base, top};
}

// A version 1 file ends after the layers. A version 2 file adds the translation -7, 13.
Bytes QuadFile(std::int32_t version, const std::vector<Layer>& layers, bool translation = true) {
    Bytes b;
    I32(b, version);
    LayersBytes(b, layers);
    if (translation) {
        I32(b, -7);
        I32(b, 13);
    }
    return b;
}

Bytes Store(QuadPyramid& q) {
    CArchive out;
    q.Serialize(out);
    return out.Bytes();
}

// Three layers, one of them 5 wide, make it plain when a load replaces the layers. The times and
// the unsaved flag are set so the tests can see that they survive.
QuadPyramid Previous() {
    QuadPyramid q;
    q.m_layers.resize(3);
    q.m_layers[2].m_width = 5;
    q.m_translationX = 1;
    q.m_translationY = 2;
    q.m_buildSeconds = 1.5;
    q.m_solveSeconds = 2.5;
    q.m_unsaved = true;
    return q;
}

// Only the layers and the translation are compared.
void ExpectUnchanged(const QuadPyramid& q) {
    const QuadPyramid previous = Previous();
    EXPECT_EQ(q.m_layers, previous.m_layers);
    EXPECT_EQ(q.m_translationX, 1);
    EXPECT_EQ(q.m_translationY, 2);
}

TEST(QuadPyramidModel, NewPyramidIsEmpty) {
    const QuadPyramid q;
    EXPECT_EQ(q.GetLayerCount(), 0);
    EXPECT_FALSE(q.m_unsaved);
    EXPECT_EQ(q.m_buildSeconds, 0.0);
    EXPECT_EQ(q.m_solveSeconds, 0.0);
}

TEST(QuadPyramidModel, ClearKeepsTranslationAndTimes) {
    QuadPyramid q = Previous();
    q.Clear();
    EXPECT_EQ(q.GetLayerCount(), 0);
    EXPECT_FALSE(q.m_unsaved);
    EXPECT_EQ(q.m_translationX, 1);
    EXPECT_EQ(q.m_translationY, 2);
    EXPECT_EQ(q.m_buildSeconds, 1.5);
    EXPECT_EQ(q.m_solveSeconds, 2.5);
}

TEST(QuadPyramidFile, EmptyPyramidIsVersionZeroLayersAndTranslation) {
    QuadPyramid q;
    q.m_translationX = 3;
    q.m_translationY = -1;
    g_nPyramidFileVersion = 0;
    // Version 2, zero layers, then 3 and -1, four bytes each: 16 bytes. Storing writes version 2
    // even though the global was 0, and then sets the global to 2.
    EXPECT_EQ(Store(q), (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(g_nPyramidFileVersion, 2);
}

TEST(QuadPyramidFile, LoadsAndStoresByteForByte) {
    const Bytes file = QuadFile(2, QuadLayers());
    QuadPyramid q = Previous();
    // The global starts at 1 so the test can see the load set it to the file's version.
    g_nPyramidFileVersion = 1;
    CArchive in(file);
    q.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(q.m_layers, QuadLayers());  // three layers replaced by two
    EXPECT_EQ(q.m_translationX, -7);
    EXPECT_EQ(q.m_translationY, 13);
    EXPECT_EQ(g_nPyramidFileVersion, 2);
    // Not part of the file.
    EXPECT_EQ(q.m_buildSeconds, 1.5);
    EXPECT_EQ(q.m_solveSeconds, 2.5);
    EXPECT_TRUE(q.m_unsaved);
    // Storing the loaded pyramid gives back the same bytes.
    EXPECT_EQ(Store(q), file);
}

TEST(QuadPyramidFile, VersionOneHasNoTranslation) {
    QuadPyramid q = Previous();
    CArchive in(QuadFile(1, QuadLayers(), false));
    q.Serialize(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(q.m_layers, QuadLayers());
    // The file has no translation, so Previous' 1 and 2 become 0.
    EXPECT_EQ(q.m_translationX, 0);
    EXPECT_EQ(q.m_translationY, 0);
    EXPECT_EQ(g_nPyramidFileVersion, 1);
    // Stored again, it is a version 2 file.
    EXPECT_EQ(Store(q), [] {
        // The rewrite is a version 2 file with a zero translation appended.
        Bytes b = QuadFile(2, QuadLayers(), false);
        I32(b, 0);
        I32(b, 0);
        return b;
    }());
}

TEST(QuadPyramidFile, CutFileFailsAndLeavesThePyramid) {
    const Bytes file = QuadFile(2, QuadLayers());
    // Every prefix shorter than the whole file must fail with endOfFile. The global stays at 77
    // each time, so the version is kept only after a complete read.
    for (std::size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        g_nPyramidFileVersion = 77;
        QuadPyramid q = Previous();
        CArchive in(Bytes(file.begin(), file.begin() + n));
        try {
            q.Serialize(in);
            ADD_FAILURE() << "a cut file loaded";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::endOfFile);
        }
        ExpectUnchanged(q);
        EXPECT_EQ(g_nPyramidFileVersion, 77);
    }
}

TEST(QuadPyramidFile, BadLinksFailAndLeaveThePyramid) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Layer>&)> garble;
    };
    // Each change points a link outside its layer, gives the top a parent, or gives a base cluster
    // a port.
    const Case cases[] = {
        {"child beyond the base", [](auto& l) { l[1].m_clusters[0].m_members[3] = 4; }},
        {"neighbour beyond the layer", [](auto& l) { l[0].m_clusters[3].m_neighbours[1] = 4; }},
        {"parent beyond the top", [](auto& l) { l[0].m_clusters[2].m_parent = 1; }},
        {"parent of the top", [](auto& l) { l[1].m_clusters[0].m_parent = 0; }},
        {"port of a base cluster", [](auto& l) { l[0].m_clusters[0].m_ports = {0}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Layer> layers = QuadLayers();
        c.garble(layers);
        QuadPyramid q = Previous();
        CArchive in(QuadFile(2, layers));
        try {
            q.Serialize(in);
            ADD_FAILURE() << "a bad file loaded";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::generic);
        }
        ExpectUnchanged(q);
    }
}

// Nine cities on a 16 map, three by three: isolated at 4 cells per side, so layers of 4, 2
// and 1 cells. Layer-1 cell 0 holds cities 0, 1, 3, 4 in its base children 0, 4, 1, 5 (members
// top-left, bottom-left, top-right, bottom-right); base cell 2 is empty and a child of cell 1.
const std::vector<City> kNine = {{1, 1}, {7, 1}, {13, 1}, {1, 7}, {7, 7}, {13, 7}, {1, 13}, {7, 13}, {13, 13}};

// The built pyramid's layout is asserted first, so each damage below changes exactly what its name
// says. An empty string means no fault.
TEST(QuadPyramidFile, LoadedLayersMustBeOneTreeHoldingEachCityOnce) {
    QuadPyramid built;
    built.BuildPyramid(16, 16, kNine, {}, 0, 0.15, 0, 0, nullptr);
    ASSERT_EQ(built.GetLayerCount(), 3);
    ASSERT_EQ(built.m_layers[1].m_clusters[0].m_members, (std::vector<std::int32_t>{0, 4, 1, 5}));
    ASSERT_EQ(built.m_layers[0].m_clusters[1].m_cities, (std::vector<std::int32_t>{1}));
    ASSERT_TRUE(built.m_layers[0].m_clusters[2].m_cities.empty());

    const std::string foreign = "The pyramid file names cities that this problem does not have.";
    const std::string grids = "The pyramid file does not hold square layers halving down to one cluster.";
    const std::string tree = "The pyramid file does not link every cluster to the one parent that holds it.";
    const std::string base = "The pyramid file does not hold every city of this problem in exactly one base cell.";
    struct Case {
        const char* what;
        std::function<void(std::vector<Layer>&)> damage;
        std::size_t cityCount;
        std::string fault;
    };
    // With 10 cities, city 9 is in no base cell. With 8 cities, city 8 is a name the problem does
    // not have.
    const Case cases[] = {
        {"as built", [](auto&) {}, 9, ""},
        {"a member moved from a city's cell to an empty one", [](auto& l) { l[1].m_clusters[0].m_members[2] = 2; }, 9, tree},
        {"a child naming a parent that does not hold it", [](auto& l) { l[0].m_clusters[1].m_parent = 1; }, 9, tree},
        {"a base cell without a parent", [](auto& l) { l[0].m_clusters[0].m_parent = -1; }, 9, tree},
        {"a top with a parent", [](auto& l) { l[2].m_clusters[0].m_parent = 0; }, 9, tree},
        {"a city in two base cells", [](auto& l) { l[0].m_clusters[2].m_cities = {1}; }, 9, base},
        {"a city in no base cell", [](auto& l) { l[0].m_clusters[1].m_cities.clear(); }, 9, base},
        {"a problem of more cities", [](auto&) {}, 10, base},
        {"a problem of fewer cities", [](auto&) {}, 8, foreign},
        {"a negative city", [](auto& l) { l[2].m_clusters[0].m_cities.push_back(-1); }, 9, foreign},
        {"a top of four cells", [](auto& l) { l.pop_back(); }, 9, grids},
        {"no layer", [](auto& l) { l.clear(); }, 9, grids},
        {"a layer not half the one below", [](auto& l) { l[1].m_width = 3; }, 9, grids},
        {"a cluster of three children", [](auto& l) { l[1].m_clusters[3].m_members.pop_back(); }, 9, grids},
    };
    for (const Case& c : cases) {
        std::vector<Layer> layers = built.m_layers;
        c.damage(layers);
        EXPECT_EQ(QuadPyramid::LoadedLayersFault(layers, c.cityCount), c.fault) << c.what;
    }
}

TEST(ExceptionGuard, CallsItsMethodOnlyWhenLeftByAnException) {
    // Counts its live copies, so the test sees whether the held method was deleted.
    struct Probe {
        // Each construction or copy adds to alive and each destruction takes one off, so alive
        // returning to 0 shows the guard destroyed the method it held.
        int* calls;
        int* alive;
        Probe(int* c, int* a) : calls(c), alive(a) { ++*alive; }
        Probe(const Probe& o) : calls(o.calls), alive(o.alive) { ++*alive; }
        ~Probe() { --*alive; }
        void operator()() const { ++*calls; }
    };
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "exception" : "normal return");
        int calls = 0;
        int alive = 0;
        try {
            exception_guard guard(std::make_unique<exception_guard::method<Probe>>(Probe(&calls, &alive)));
            // After construction, the temporary Probe is gone and only the guard's copy is alive.
            ASSERT_EQ(alive, 1);
            if (fail) throw std::runtime_error("build failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(calls, fail ? 1 : 0);
        EXPECT_EQ(alive, 0);
    }
}

TEST(ExceptionGuard, NullMethodGuardsNothing) {
    // Without a method, a normal exit does nothing and an exception passes through unchanged.
    EXPECT_NO_THROW({ exception_guard guard(nullptr); });
    EXPECT_THROW(
        {
            exception_guard guard(nullptr);
            throw std::runtime_error("x");
        },
        std::runtime_error);
}

TEST(ExceptionGuard, IgnoresAnExceptionAlreadyInFlight) {
    // A guard made in a destructor that runs during unwinding leaves its scope normally.
    int calls = 0;
    struct Cleanup {
        int* calls;
        ~Cleanup() {
            // This guard is made while "outer" is unwinding, and it leaves its scope normally, so
            // Count is not called.
            exception_guard guard(guard_member(this, &Cleanup::Count));
        }
        void Count() { ++*calls; }
    };
    try {
        Cleanup cleanup{&calls};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(calls, 0);
}

TEST(ExceptionGuard, EmptiesAQuadPyramidLeftByAnException) {
    QuadPyramid q = Previous();
    try {
        // guard_member binds Clear to q, so the throw empties the five layers and resets unsaved.
        exception_guard guard(guard_member(&q, &QuadPyramid::Clear));
        q.m_layers.resize(5);
        throw std::runtime_error("half built");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(q.GetLayerCount(), 0);
    EXPECT_FALSE(q.m_unsaved);

    QuadPyramid kept = Previous();
    {
        exception_guard guard(guard_member(&kept, &QuadPyramid::Clear));
    }
    // A normal exit from the guard's scope leaves the three layers in place.
    EXPECT_EQ(kept.GetLayerCount(), 3);
}

}  // namespace
