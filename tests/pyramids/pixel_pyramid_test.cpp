/*
 * Tests the pixel pyramid's archive format and its cluster records. Expected files are built by
 * hand with PixelFile from the shared byte helpers. They are loaded through Serialize on an input
 * archive and stored again through Serialize on an output archive, so most tests compare raw bytes
 * in both directions. The layout traced here is a 12-byte header (version, seed, layer count),
 * then 12 bytes per layer followed by its clusters. Each cluster has four int32 fields, 16-bit
 * counted arrays and a one-byte colour. Failure tests start from Previous and require a load that
 * throws to leave the pyramid and the shared file version untouched.
 */
#include "pyramids/classic/pixel_pyramid.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pyramids/classic/pyramid_file.h"
#include "tests/pyramids/pyramid_bytes.h"

namespace {

using namespace pyramid_bytes;

// Three pixels in a row, the outer ones holding cities 0 and 1, grouped into two clusters that
// touch through pixel 1.
std::vector<Layer> SmallLayers() {
    // The pixel layer is 3 by 1, and its clusters' neighbour lists index the same layer, so pixel
    // 1 links to both outer pixels.
    Layer pixels;
    pixels.m_width = 3;
    pixels.m_height = 1;
    pixels.m_clusters = {
        MakeCluster(0, 0, kPixelCity, 0, {}, {1}, {}, {1.0}, {0}, 0),
        MakeCluster(1, 0, kPixelEmpty, 0, {}, {0, 2}, {}, {1.0, 1.0}, {}, 1),
        MakeCluster(2, 0, kPixelCity, 1, {}, {1}, {}, {1.0}, {1}, 0),
    };
    // The top clusters' members and ports index the three pixels below, and the pixels' parents
    // (0, 0, 1) index these two clusters; top parents stay -1.
    Layer top;
    top.m_clusters = {
        MakeCluster(0, 0, kClusterCities, -1, {0, 1}, {1}, {1}, {2.5}, {0}, 0),
        MakeCluster(2, 0, kClusterCities, -1, {2}, {0}, {2}, {2.5}, {1}, 1),
    };
    return {pixels, top};
}

// The seed is written through its int32 bit pattern, so values above the int32 range still
// round-trip as their little-endian bytes.
Bytes PixelFile(std::int32_t version, std::uint32_t seed, const std::vector<Layer>& layers) {
    Bytes b;
    I32(b, version);
    I32(b, static_cast<std::int32_t>(seed));
    LayersBytes(b, layers);
    return b;
}

Bytes Store(PixelPyramid& p) {
    CArchive out;
    p.Serialize(out);
    return out.Bytes();
}

// A pyramid that a failed load must leave exactly as it is.
PixelPyramid Previous() {
    // Its width of 9, seed 99 and set unsaved flag differ from the loaded test files, so any part
    // of a failed load that got committed shows up in ExpectUnchanged.
    PixelPyramid p;
    p.m_layers.resize(1);
    p.m_layers[0].m_width = 9;
    p.m_layers[0].m_clusters = {MakeCluster(4, 4, kPixelCity, -1, {}, {}, {}, {}, {3}, 2)};
    p.m_seed = 99;
    p.m_unsaved = true;
    return p;
}

void ExpectUnchanged(const PixelPyramid& p) {
    const PixelPyramid previous = Previous();
    EXPECT_EQ(p.m_layers, previous.m_layers);
    EXPECT_EQ(p.m_seed, previous.m_seed);
    EXPECT_TRUE(p.m_unsaved);
}

// Returns the cause carried by a thrown ArchiveException, or none when Serialize returns normally;
// any other exception reaches the test.
ArchiveException::Cause LoadCause(PixelPyramid& p, const Bytes& file) {
    CArchive in(file);
    try {
        p.Serialize(in);
    } catch (const ArchiveException& e) {
        return e.cause();
    }
    return ArchiveException::none;
}

TEST(PixelPyramidFile, EmptyPyramidIsVersionSeedAndZeroLayers) {
    PixelPyramid p;
    p.m_seed = 0x01020304;
    g_nPyramidFileVersion = 0;
    // Storing writes version 1 whatever the shared variable held, then the seed little-endian as
    // 04 03 02 01 and a zero layer count, and sets the shared version to 1.
    EXPECT_EQ(Store(p), (Bytes{1, 0, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(g_nPyramidFileVersion, 1);

    // Loading into a filled pyramid replaces its layers rather than appending to them.
    PixelPyramid loaded = Previous();
    CArchive in(Store(p));
    loaded.Serialize(in);
    EXPECT_TRUE(loaded.m_layers.empty());
    EXPECT_EQ(loaded.m_seed, 0x01020304u);
}

TEST(PixelPyramidFile, SmallPyramidLoadsAndStoresByteForByte) {
    const Bytes file = PixelFile(1, 4242, SmallLayers());
    // Header 12; layer 0: 12 + 43 + 51 + 43; layer 1: 12 + 55 + 51.
    ASSERT_EQ(file.size(), 279u);

    PixelPyramid p;
    p.m_unsaved = true;
    CArchive in(file);
    p.Serialize(in);
    // AtEnd confirms the load consumed all 279 bytes and left nothing unread.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(p.m_seed, 4242u);
    EXPECT_EQ(p.m_layers, SmallLayers());
    EXPECT_TRUE(p.m_unsaved);  // the flag is the caller's
    EXPECT_EQ(Store(p), file);
}

TEST(PixelPyramidFile, ClusterWithoutNeighboursStoresThreeZeroCounts) {
    PixelPyramid p;
    p.m_layers.resize(1);
    p.m_layers[0].m_clusters = {MakeCluster(5, 6, kPixelCity, -1, {}, {}, {}, {}, {7}, 3)};
    const Bytes b = Store(p);
    // Offset 24 skips the 12-byte header and the 12-byte layer record, leaving only the one
    // cluster's bytes.
    const Bytes cluster(b.begin() + 24, b.end());
    Bytes expected;
    for (std::int32_t v : {5, 6, 1, -1}) I32(expected, v);
    // After x, y, kind 1 and parent -1 come four zero 16-bit counts, a count of 1 with city 7 as
    // an int32, and colour 3 in a single byte.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 7, 0, 0, 0, 3});
    EXPECT_EQ(cluster, expected);
}

TEST(PixelPyramidFile, LongArraysUseTheCountEscape) {
    std::vector<Layer> layers(1);
    Cluster big;
    for (std::int32_t i = 0; i < 65535; ++i) big.m_cities.push_back(i);
    layers[0].m_clusters = {big};
    // 65535 is the escape value itself, so the count is written as FF FF followed by a 32-bit
    // 65535, which is FF FF 00 00.
    const Bytes file = PixelFile(1, 0, layers);
    // Header 12, layer 12, pixel fields 16, four empty counts 8: the cities' count follows.
    ASSERT_EQ(Bytes(file.begin() + 48, file.begin() + 54), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));

    PixelPyramid p;
    CArchive in(file);
    p.Serialize(in);
    ASSERT_EQ(p.m_layers.size(), 1u);
    EXPECT_EQ(p.m_layers[0].m_clusters[0].m_cities.size(), 65535u);
    EXPECT_EQ(p.m_layers[0].m_clusters[0].m_cities.back(), 65534);
    EXPECT_EQ(Store(p), file);
}

TEST(PixelPyramidFile, VersionIsReadUncheckedIntoTheSharedVariable) {
    // Versions 0 and -5 still load, showing the value is copied into g_nPyramidFileVersion without
    // a range check.
    for (std::int32_t version : {1, 2, 0, -5}) {
        g_nPyramidFileVersion = 77;
        PixelPyramid p;
        CArchive in(PixelFile(version, 3, SmallLayers()));
        p.Serialize(in);
        EXPECT_EQ(g_nPyramidFileVersion, version);
        EXPECT_EQ(p.m_layers, SmallLayers());
    }
}

TEST(PixelPyramidFile, CutFileFailsAndLeavesThePyramid) {
    const Bytes file = PixelFile(1, 4242, SmallLayers());
    // Every prefix from empty up to one byte short of the full file must fail with endOfFile, so
    // no truncation point is read as a complete file.
    for (std::size_t n = 0; n < file.size(); ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        // Setting the shared version to 77 first exposes a failed load that wrote the version
        // before throwing.
        g_nPyramidFileVersion = 77;
        PixelPyramid p = Previous();
        EXPECT_EQ(LoadCause(p, Bytes(file.begin(), file.begin() + n)), ArchiveException::endOfFile);
        ExpectUnchanged(p);
        EXPECT_EQ(g_nPyramidFileVersion, 77);
    }
}

TEST(PixelPyramidFile, GarbledFileFailsAndLeavesThePyramid) {
    struct Case {
        const char* name;
        std::function<Bytes()> file;
        ArchiveException::Cause cause;
    };
    auto withLayers = [](std::function<void(std::vector<Layer>&)> garble) {
        return [garble] {
            std::vector<Layer> layers = SmallLayers();
            garble(layers);
            return PixelFile(1, 0, layers);
        };
    };
    // Overwrites bytes at a fixed offset in the valid file; offset 8 is the layer count and offset
    // 20 is layer 0's cluster count.
    auto withBytes = [](std::size_t at, std::vector<std::uint8_t> patch) {
        return [at, patch] {
            Bytes b = PixelFile(1, 0, SmallLayers());
            std::copy(patch.begin(), patch.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
            return b;
        };
    };
    // Negative counts fail as generic, while large positive ones fail as endOfFile once the data
    // runs out. Index checks cover members and ports against the layer below, neighbours within
    // their own layer, and parents against the layer above, with -1 allowed and none in the top
    // layer. Port and distance lists may not be longer than the neighbour list.
    const Case cases[] = {
        {"negative layer count", withBytes(8, {0xFF, 0xFF, 0xFF, 0xFF}), ArchiveException::generic},
        {"layer count beyond the file", withBytes(8, {0xFF, 0xFF, 0xFF, 0x7F}), ArchiveException::endOfFile},
        {"negative cluster count", withBytes(20, {0xFE, 0xFF, 0xFF, 0xFF}), ArchiveException::generic},
        {"cluster count beyond the file", withBytes(20, {0, 0, 0, 0x10}), ArchiveException::endOfFile},
        // The first pixel's member count, escaped to four billion.
        {"array count beyond the file",
         [] {
             Bytes b = PixelFile(1, 0, SmallLayers());
             // Offset 40 is the first pixel's first count; six FF bytes give the 0xFFFF escape and
             // a 32-bit count of 0xFFFFFFFF, and erasing the two original count bytes keeps the
             // rest aligned.
             b.insert(b.begin() + 40, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
             b.erase(b.begin() + 46, b.begin() + 48);
             return b;
         },
         ArchiveException::endOfFile},
        {"member beyond the layer below", withLayers([](auto& l) { l[1].m_clusters[1].m_members = {3}; }),
         ArchiveException::generic},
        {"negative member", withLayers([](auto& l) { l[1].m_clusters[0].m_members = {0, -1}; }),
         ArchiveException::generic},
        {"member in layer 0", withLayers([](auto& l) { l[0].m_clusters[1].m_members = {0}; }),
         ArchiveException::generic},
        {"port beyond the layer below", withLayers([](auto& l) { l[1].m_clusters[0].m_ports = {3}; }),
         ArchiveException::generic},
        {"port in layer 0", withLayers([](auto& l) { l[0].m_clusters[0].m_ports = {0}; }), ArchiveException::generic},
        {"neighbour beyond the layer", withLayers([](auto& l) { l[1].m_clusters[0].m_neighbours = {2}; }),
         ArchiveException::generic},
        {"negative neighbour", withLayers([](auto& l) { l[0].m_clusters[0].m_neighbours = {-1}; }),
         ArchiveException::generic},
        {"parent beyond the layer above", withLayers([](auto& l) { l[0].m_clusters[2].m_parent = 2; }),
         ArchiveException::generic},
        {"parent in the top layer", withLayers([](auto& l) { l[1].m_clusters[0].m_parent = 0; }),
         ArchiveException::generic},
        {"parent below -1", withLayers([](auto& l) { l[0].m_clusters[0].m_parent = -2; }), ArchiveException::generic},
        {"more ports than neighbours", withLayers([](auto& l) { l[1].m_clusters[1].m_ports = {2, 2}; }),
         ArchiveException::generic},
        {"more distances than neighbours",
         withLayers([](auto& l) { l[0].m_clusters[0].m_neighbourDistances = {1.0, 1.0}; }), ArchiveException::generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_nPyramidFileVersion = 77;
        PixelPyramid p = Previous();
        EXPECT_EQ(LoadCause(p, c.file()), c.cause);
        ExpectUnchanged(p);
        EXPECT_EQ(g_nPyramidFileVersion, 77);
    }
}

TEST(PixelPyramidFile, StoreThenLoadKeepsEveryFieldButTheUnsavedFlag) {
    PixelPyramid p;
    p.m_layers = SmallLayers();
    p.m_seed = 0xFFFFFFF0u;  // above the int32 range
    p.m_unsaved = true;
    PixelPyramid q;
    CArchive in(Store(p));
    q.Serialize(in);
    EXPECT_EQ(q.m_layers, p.m_layers);
    EXPECT_EQ(q.m_seed, p.m_seed);
    // q starts clear and loading does not set the flag, since the byte layout has no field for it.
    EXPECT_FALSE(q.m_unsaved);
}

TEST(PixelRecords, DefaultsAndContentCodes) {
    const Cluster c;
    EXPECT_EQ(c.m_parent, -1);
    EXPECT_EQ(c.m_colour, 6);
    EXPECT_EQ(c.m_kind, kPixelEmpty);
    // The tour search takes exactly these codes as holding cities.
    const bool carries[] = {false, true, false, true, false, true, false};
    // Codes 1, 3 and 5 are the only ones from 0 to 6 reported as carrying cities.
    for (std::int32_t kind = 0; kind < 7; ++kind) EXPECT_EQ(KindCarriesCities(kind), carries[kind]) << kind;
}

TEST(PixelRecords, HasCityScansTheCityList) {
    const Cluster c = MakeCluster(0, 0, kClusterCities, -1, {}, {}, {}, {}, {4, 9, 2}, 0);
    EXPECT_TRUE(c.HasCity(4));
    EXPECT_TRUE(c.HasCity(2));
    EXPECT_FALSE(c.HasCity(3));
    // A default cluster has an empty city list, so HasCity is false even for city 0.
    EXPECT_FALSE(Cluster().HasCity(0));
}

}  // namespace
