#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "solver/cuts/verify_cut.h"
#include "tests/solver/cutpool/cut_fixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

const int kAll = 31;

struct Shape {
    std::vector<Nodes> sets;
    int rhs;
    int ncount;
};

// Builds the cut with its skeleton and asks for the shapes in mask; messages are swallowed.
int verify(const Shape &s, int mask, int *type, char sense = 'G', std::string *err = nullptr)
{
    Cut cut;
    MakeCut(&cut.c, s.sets, s.rhs, sense);
    EXPECT_EQ(KStsp_construct_skeleton(&cut.c, s.ncount), 0);
    CaptureStderr();
    CaptureStdout();
    int rc = verify_cut_shape(&cut.c, mask, type);
    GetCapturedStdout();
    std::string e = GetCapturedStderr();
    if (err != nullptr) *err = e;
    return rc;
}

// The same shape under a random numbering of its nodes, so that atom 0 falls anywhere.
Shape relabel(const Shape &s, std::mt19937_64 &rng)
{
    std::vector<int> label(static_cast<size_t>(s.ncount));
    for (int i = 0; i < s.ncount; i++) label[static_cast<size_t>(i)] = i;
    std::shuffle(label.begin(), label.end(), rng);
    Shape out = s;
    for (Nodes &set : out.sets)
        for (int &v : set) v = label[static_cast<size_t>(v)];
    return out;
}

Nodes complement(const Nodes &set, int ncount)
{
    Nodes out;
    for (int v = 0; v < ncount; v++)
        if (std::find(set.begin(), set.end(), v) == set.end()) out.push_back(v);
    return out;
}

// A comb: the handle first, then t disjoint teeth, each with 1-3 nodes in the handle and 1-3
// outside; the handle may have nodes of its own and the outside may be empty.
Shape random_comb(std::mt19937_64 &rng, int t)
{
    Shape s;
    int next = 0;
    Nodes handle;
    int own = static_cast<int>(rng() % 3);
    for (int i = 0; i < own; i++) handle.push_back(next++);
    std::vector<Nodes> teeth;
    for (int j = 0; j < t; j++) {
        Nodes tooth;
        int in = 1 + static_cast<int>(rng() % 3), out = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < in; i++) {
            handle.push_back(next);
            tooth.push_back(next++);
        }
        for (int i = 0; i < out; i++) tooth.push_back(next++);
        teeth.push_back(tooth);
    }
    next += static_cast<int>(rng() % 3);  // nodes outside everything
    s.sets.push_back(handle);
    for (const Nodes &tooth : teeth) s.sets.push_back(tooth);
    s.rhs = 3 * t + 1;
    s.ncount = next;
    return s;
}

TEST(VerifyCut, PartEdgeCases)
{
    Shape subtour{{{0, 1, 2}}, 2, 6};
    struct Case {
        const char *name;
        Shape shape;
        int mask;
        int rc;
        int type;
    } cases[] = {
        {"subtour, subtours asked", subtour, 1, 0, 1},
        {"subtour, everything asked", subtour, kAll, 0, 1},
        {"subtour, combs asked", subtour, 2, -1, -1},
        {"subtour, general only", subtour, 16, 0, 16},
        {"subtour with rhs 4", {{{0, 1, 2}}, 4, 6}, kAll, -1, -1},
        {"two teeth share a node", {{{0, 1, 2}, {0, 3}, {1, 4}, {2, 5, 4}}, 10, 6}, 2, -1, -1},
        {"whole node set is no subtour", {{{0, 1, 2}}, 2, 3}, 1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int type = 99;
        EXPECT_EQ(verify(c.shape, c.mask, &type), c.rc);
        EXPECT_EQ(type, c.type);
    }
}

TEST(VerifyCut, CombsWhateverTheirClassSizes)
{
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 40; trial++) {
        SCOPED_TRACE(trial);
        int t = 3 + 2 * static_cast<int>(rng() % 3);
        Shape plain = random_comb(rng, t);
        // A tooth written as its complement is the same inequality.
        Shape flipped = plain;
        size_t j = 1 + static_cast<size_t>(rng() % static_cast<unsigned>(t));
        flipped.sets[j] = complement(flipped.sets[j], flipped.ncount);
        for (Shape *shape : {&plain, &flipped}) {
            Shape comb = relabel(*shape, rng);
            std::shuffle(comb.sets.begin(), comb.sets.end(), rng);
            int type = 0;
            EXPECT_EQ(verify(comb, 2, &type), 0);
            EXPECT_EQ(type, 2);
            EXPECT_EQ(verify(comb, kAll, &type), 0);
            EXPECT_EQ(type, 2);
            // The exact TSP on the atoms agrees that the comb holds.
            EXPECT_EQ(verify(comb, 16, &type), 0);
            EXPECT_EQ(type, 16);

            // rhs raised by 2: no shape fits, and the TSP finds a tour below it (a slow proof
            // beyond five teeth, where every tight tour hides among many near ones).
            Shape raised = comb;
            raised.rhs += 2;
            EXPECT_EQ(verify(raised, 15, &type), -1);
            EXPECT_EQ(type, -1);
            if (t <= 5) {
                EXPECT_EQ(verify(raised, kAll, &type), -1);
            }
        }
    }
}

// Each shape must be recognised under the given mask whatever the numbering, must hold by the
// exact TSP on its atoms, and must fail every test once its rhs is raised by 2.
void check_recognised(const Shape &shape, int mask, int want, std::mt19937_64 &rng)
{
    for (int round = 0; round < 8; round++) {
        SCOPED_TRACE(round);
        Shape s = round == 0 ? shape : relabel(shape, rng);
        if (round > 0) std::shuffle(s.sets.begin(), s.sets.end(), rng);
        int type = 0;
        EXPECT_EQ(verify(s, mask, &type), 0);
        EXPECT_EQ(type, want);
        EXPECT_EQ(verify(s, kAll, &type), 0);
        EXPECT_EQ(type, want);
        EXPECT_EQ(verify(s, 16, &type), 0);
        EXPECT_EQ(type, 16);
        Shape raised = s;
        raised.rhs += 2;
        EXPECT_EQ(verify(raised, kAll, &type), -1);
    }
}

TEST(VerifyCut, Stars)
{
    const Nodes h1 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, h2 = {0, 1, 2, 3, 4, 5}, h3 = {0, 1, 2};
    struct Case {
        const char *name;
        Shape shape;
        bool star;
    } cases[] = {
        {"two nested handles", {{h1, h2, {0, 6, 12}, {1, 7, 13}, {2, 8, 14}}, 14, 20}, true},
        {"a tooth jumping two handles, listed twice",
         {{h1, h2, {0, 6, 12}, {1, 7, 13}, {3, 15}, {3, 15}}, 16, 20},
         true},
        {"three nested handles", {{h1, h2, h3, {0, 3, 6, 12}, {1, 4, 7, 13}, {2, 5, 8, 14}}, 18, 20}, true},
        {"a tooth jumping two handles, listed once", {{h1, h2, {0, 6, 12}, {1, 7, 13}, {3, 15}}, 14, 20}, false},
        {"even number of teeth", {{h1, h2, {0, 6, 12}, {1, 7, 13}, {2, 8, 14}, {3, 9, 15}}, 16, 20}, false},
    };
    std::mt19937_64 rng(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.star) {
            check_recognised(c.shape, 4, 4, rng);
        } else {
            int type = 0;
            EXPECT_EQ(verify(c.shape, 4, &type), -1);
            EXPECT_EQ(type, -1);
        }
    }
    // A comb is a star with one handle.
    for (int trial = 0; trial < 20; trial++) {
        Shape comb = relabel(random_comb(rng, 3 + 2 * static_cast<int>(rng() % 2)), rng);
        int type = 0;
        EXPECT_EQ(verify(comb, 4, &type), 0) << trial;
        EXPECT_EQ(type, 4);
    }
}

// More atoms than one machine word holds: the shape tests count shared atoms word by word.
TEST(VerifyCut, ShapesBeyondOneWordOfAtoms)
{
    std::mt19937_64 rng(5);
    // Two nested handles and t teeth, tooth j = {j, t + j, 2t + j}: 3t + 1 atoms.
    auto star = [](int t) {
        Shape s;
        Nodes h1, h2;
        for (int v = 0; v < 2 * t; v++) h1.push_back(v);
        for (int v = 0; v < t; v++) h2.push_back(v);
        s.sets = {h1, h2};
        for (int j = 0; j < t; j++) s.sets.push_back({j, t + j, 2 * t + j});
        s.rhs = 4 * t + 2;
        s.ncount = 3 * t + 1;
        return s;
    };
    struct Case {
        const char *name;
        Shape shape;
        int mask;
        int type;
    } cases[] = {
        {"comb of 41 teeth", relabel(random_comb(rng, 41), rng), 2, 2},
        {"comb of 41 teeth as a star", relabel(random_comb(rng, 41), rng), 4, 4},
        {"comb of 41 teeth as a clique tree", relabel(random_comb(rng, 41), rng), 8, 8},
        {"star of 23 teeth", star(23), 4, 4},
        {"star of 23 teeth, renumbered", relabel(star(23), rng), 4, 4},
        {"star of 23 teeth, everything but the general test", relabel(star(23), rng), 15, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int type = 0;
        EXPECT_EQ(verify(c.shape, c.mask, &type), 0);
        EXPECT_EQ(type, c.type);
        Shape raised = c.shape;
        raised.rhs += 2;
        EXPECT_EQ(verify(raised, 15, &type), -1);
        EXPECT_EQ(type, -1);
    }
}

TEST(VerifyCut, CliqueTrees)
{
    // Two disjoint handles joined by the tooth {3, 10, 23}; each handle meets three teeth.
    Shape two_handles{{{0, 1, 3}, {10, 12, 13}, {0, 20}, {1, 21}, {3, 10, 23}, {12, 24}, {13, 25}}, 18, 26};
    std::mt19937_64 rng(11);
    check_recognised(two_handles, 8, 8, rng);

    // A handle meeting an even number of teeth is no clique tree.
    Shape even{{{0, 1, 3, 4}, {10, 12, 13}, {0, 20}, {1, 21}, {4, 22}, {3, 10, 23}, {12, 24}, {13, 25}}, 20, 26};
    int type = 0;
    EXPECT_EQ(verify(even, 8, &type), -1);

    for (int trial = 0; trial < 20; trial++) {
        Shape comb = relabel(random_comb(rng, 3 + 2 * static_cast<int>(rng() % 2)), rng);
        EXPECT_EQ(verify(comb, 8, &type), 0) << trial;
        EXPECT_EQ(type, 8);
    }
}

TEST(VerifyCut, Refusals)
{
    // 128 nodes, clique i holding the nodes with bit i: every node is an atom of its own.
    Shape many{{}, 2, 128};
    for (int i = 0; i < 7; i++) {
        Nodes set;
        for (int v = 0; v < 128; v++)
            if (v >> i & 1) set.push_back(v);
        many.sets.push_back(set);
    }
    struct Case {
        const char *name;
        Shape shape;
        char sense;
        int mask;
        int rc;
        std::string err;
    } cases[] = {
        {"more than 100 atoms", many, 'G', 16, -1,
         "too many nodes\nKSheldkarp_small_elist failed\nUnable to verify cut\n"},
        {"not a >= cut", {{{0, 1, 2}}, 2, 6}, 'L', 16, -1, "Constraint is not a >=\nUnable to verify cut\n"},
        {"two atoms cannot reach rhs 6", {{{0, 1, 2}}, 6, 6}, 'G', 16, -1, "Unable to verify cut\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int type = 0;
        std::string err;
        EXPECT_EQ(verify(c.shape, c.mask, &type, c.sense, &err), c.rc);
        EXPECT_EQ(type, -1);
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }

    // Without a skeleton nothing is tried.
    for (int mask : {1, 2, 16, kAll}) {
        Cut cut;
        MakeCut(&cut.c, {{0, 1, 2}}, 2);
        int type = 0;
        CaptureStderr();
        EXPECT_EQ(verify_cut_shape(&cut.c, mask, &type), 1);
        EXPECT_EQ(GetCapturedStderr(), "Cut to verify has no skeleton\n");
        EXPECT_EQ(type, -1);
    }
}

}  // namespace
