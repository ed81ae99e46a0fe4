/*
 * Tests the TSPLIB reader. It parses a .tsp file into a TsplibInstance (name, norm, coordinates)
 * and a .opt.tour file into zero-based node ids, turns the instance into a datagroup, and totals a
 * tour with TourLength. The shipped instances must reproduce their known optimal lengths. Small
 * files written into a temporary directory cover header spellings, 3-D coordinates, memory use
 * under a huge DIMENSION, and refusing malformed files with an error message.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "solver/tsplib/tsplib_reader.h"
#include "tests/solver/cwd_fixture.h"

namespace {

// Folder of the shipped TSPLIB files, built from the OVIX_TEST_DATA_DIR macro.
const std::string kData = std::string(OVIX_TEST_DATA_DIR) + "/tsplib/";

TEST(Tsplib, OptimalToursReproduceTheListedLengths) {
    struct Case {
        const char *name;
        int norm;
        int count;
        long long optimum;
    };
    // ulysses16's coordinate file ends in " EOF"; tsp225's tour claims 3919 in its comment.
    const Case cases[] = {
        {"ulysses16", GEO_NORM, 16, 6859},
        {"att48", ATT_NORM, 48, 10628},
        {"eil51", EUC_2D_NORM, 51, 426},
        {"tsp225", EUC_2D_NORM, 225, 3916},
    };
    // Each instance takes the full path: read, check norm and count, read its optimal tour, build
    // the datagroup, and total the tour's edges under that norm.
    for (const Case& c : cases) {
        TsplibInstance inst;
        std::string error;
        ASSERT_TRUE(ReadTsplibInstance(kData + c.name + ".tsp", &inst, &error)) << error;
        EXPECT_EQ(inst.norm, c.norm);
        EXPECT_EQ(inst.Count(), c.count);
        std::vector<int> tour;
        ASSERT_TRUE(ReadTsplibTour(kData + c.name + ".opt.tour", &tour, &error)) << error;
        ASSERT_EQ(static_cast<int>(tour.size()), c.count);
        datagroup dat;
        ASSERT_EQ(TsplibToDatagroup(inst, &dat), 0);
        EXPECT_EQ(TourLength(&dat, tour), c.optimum) << c.name;
        // Each case's datagroup is released before the next is built.
        KSutil_datagroup_release(&dat);
    }
}

TEST(Tsplib, NormCodes) {
    // Pins the numeric code each header string maps to; EXPLICIT gets no code and gives 0.
    EXPECT_EQ(TsplibNormCode("EUC_2D"), 1154);
    EXPECT_EQ(TsplibNormCode("CEIL_2D"), 1153);
    EXPECT_EQ(TsplibNormCode("ATT"), 1285);
    EXPECT_EQ(TsplibNormCode("GEO"), 1286);
    EXPECT_EQ(TsplibNormCode("EXPLICIT"), 0);
}

class TsplibFiles : public InTempDir {};

TEST_F(TsplibFiles, HeaderFormsExponentsLeadingZerosAndNoEof) {
    Write("a.tsp",
          "NAME:a\nTYPE : TSP\nDIMENSION :3\nEDGE_WEIGHT_TYPE: CEIL_2D\nNODE_COORD_SECTION\n"
          "0003 2.83000e+03 4.00000e+01\n0001 0 0\n 0002   1.5e1 0\n");
    TsplibInstance inst;
    std::string error;
    ASSERT_TRUE(ReadTsplibInstance("a.tsp", &inst, &error)) << error;
    EXPECT_EQ(inst.name, "a");
    EXPECT_EQ(inst.norm, CEIL_2D_NORM);
    EXPECT_EQ(inst.x, (std::vector<double>{0, 15, 2830}));  // ids with leading zeros are decimal
    EXPECT_EQ(inst.y, (std::vector<double>{0, 0, 40}));

    // Tour ids are one-based and become zero-based: 3, 1, 2 read as 2, 0, 1, and -1 ends the
    // section.
    Write("a.tour", "NAME : a.tour\nTYPE : TOUR\nDIMENSION : 3\nTOUR_SECTION\n3\n1\n2\n-1\n");
    std::vector<int> tour;
    ASSERT_TRUE(ReadTsplibTour("a.tour", &tour, &error)) << error;
    EXPECT_EQ(tour, (std::vector<int>{2, 0, 1}));
    Write("b.tour", "TOUR_SECTION\n1 3 2\n");  // no -1, no EOF, no DIMENSION
    ASSERT_TRUE(ReadTsplibTour("b.tour", &tour, &error)) << error;
    EXPECT_EQ(tour, (std::vector<int>{0, 2, 1}));
}

TEST_F(TsplibFiles, ThreeDimensionalFilesKeepTheirHeight) {
    // With EUC_3D a fourth number per line goes to z, again placed by id, so node 1 gives z[0] =
    // -4.5.
    Write("c.tsp", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_3D\nNODE_COORD_SECTION\n2 1 2 3\n1 0 0 -4.5\nEOF\n");
    TsplibInstance inst;
    std::string error;
    ASSERT_TRUE(ReadTsplibInstance("c.tsp", &inst, &error)) << error;
    EXPECT_EQ(inst.norm, EUC_3D_NORM);
    EXPECT_EQ(inst.z, (std::vector<double>{-4.5, 3}));
}

// A header that claims 10^8 nodes costs nothing until the nodes are there.
TEST_F(TsplibFiles, DimensionAloneAllocatesNothing) {
    Write("big.tsp", "DIMENSION : 100000000\nEDGE_WEIGHT_TYPE : EUC_3D\nNODE_COORD_SECTION\n1 0 0 0\nEOF\n");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    TsplibInstance inst;
    std::string error;
    // Only one of the claimed nodes follows, so the read fails for missing coordinates.
    EXPECT_FALSE(ReadTsplibInstance("big.tsp", &inst, &error));
    EXPECT_NE(error.find("missing coordinates"), std::string::npos) << error;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is taken in kilobytes here, so the bound is 256 MB of growth in peak resident
    // memory.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "peak resident kilobytes grew";
}

TEST_F(TsplibFiles, BadFilesAreRefused) {
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"explicit weights", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_SECTION\n0 1\n"},
        {"missing node", "DIMENSION: 3\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 1\nEOF\n"},
        {"repeated node", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n1 1 1\n"},
        {"id out of range", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n3 1 1\n"},
        {"bad number", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1x 1\n"},
        {"huge dimension", "DIMENSION: 99999999999\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n"},
        // Solving without the fixed edges proves the optimum of another problem.
        {"fixed edges", "DIMENSION: 5\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 10 0\n3 20 0\n"
                        "4 20 10\n5 0 10\nFIXED_EDGES_SECTION\n1 3\n-1\nEOF\n"},
        {"nan on a later city", "DIMENSION: 3\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 nan 1\n3 2 2\n"},
        {"infinite coordinate", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: ATT\nNODE_COORD_SECTION\n1 0 0\n2 1 -inf\n"},
        {"nan z", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_3D\nNODE_COORD_SECTION\n1 0 0 0\n2 1 1 NAN\n"},
        {"second coordinate section", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 7 7\n"
                                      "NODE_COORD_SECTION\n2 1 1\n"},
        {"dimension raised after the coordinates",
         "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 7 7\n2 1 1\nNODE_COORD_SECTION\n"
         "DIMENSION: 3\nNODE_COORD_SECTION\n3 5 5\n"},
        {"3-D norm after planar coordinates", "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n"
                                              "2 1 1\nDISPLAY_DATA_SECTION\nEDGE_WEIGHT_TYPE: EUC_3D\n"},
        {"more lines than nodes", "DIMENSION: 1\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n1 0 0\n"},
    };
    // Every file must be refused with a non-empty error. The cases cover unsupported weight
    // formats, gaps and repeats among ids, bad or non-finite numbers, headers or sections that
    // contradict coordinates already read, and extra lines.
    for (const Case& c : cases) {
        Write("bad.tsp", c.text);
        TsplibInstance inst;
        std::string error;
        EXPECT_FALSE(ReadTsplibInstance("bad.tsp", &inst, &error)) << c.what;
        EXPECT_NE(error, "") << c.what;
    }
    // Tours are refused for a repeated id, too few ids for DIMENSION, an id above DIMENSION, and
    // ids that overflow or are negative or zero.
    const char *tours[] = {"DIMENSION: 3\nTOUR_SECTION\n1 2 2\n-1\n", "DIMENSION: 3\nTOUR_SECTION\n1 2\n-1\n",
                           "DIMENSION: 2\nTOUR_SECTION\n1 5\n-1\n",
                           // Ids beyond the int range, below 1, and a DIMENSION no tour can fill.
                           "TOUR_SECTION\n4294967296\n-1\n", "TOUR_SECTION\n1 2 -2147483647\n-1\n",
                           "TOUR_SECTION\n1 0\n", "DIMENSION: 9223372036854775807\nTOUR_SECTION\n1\n-1\n"};
    for (const char *t : tours) {
        Write("bad.tour", t);
        std::vector<int> tour;
        std::string error;
        EXPECT_FALSE(ReadTsplibTour("bad.tour", &tour, &error)) << t;
    }
}

}  // namespace
