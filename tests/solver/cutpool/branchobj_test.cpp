// Branch objects: fresh values, freeing, and the printed branch history.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/base/cutpool/branchobj.h"
#include "tests/solver/cutpool/cut_fixture.h"

namespace {

// A fresh object has depth and rhs at 0, both edge ends at -1, sense 'X' and no clique.
void ExpectFresh(const KStsp_branchobj& b) {
    EXPECT_EQ(b.depth, 0);
    EXPECT_EQ(b.rhs, 0);
    EXPECT_EQ(b.ends[0], -1);
    EXPECT_EQ(b.ends[1], -1);
    EXPECT_EQ(b.sense, 'X');
    EXPECT_EQ(b.clique, nullptr);
}

// The clique comes from the solver allocator, so KStsp_free_branchobj can release it.
lpclique* NewClique(const Segs& segs) {
    lpclique* c = static_cast<lpclique*>(KSutil_alloc_bytes(sizeof(lpclique)));
    KStsp_clear_lpclique(c);
    SetSegs(c, segs);
    return c;
}

// Init overwrites the garbage clique pointer, which here points at b itself, without freeing it.
// Free releases the clique, resets everything to fresh values and accepts null.
TEST(BranchObj, FreshValuesAndFree) {
    KStsp_branchobj b;
    b.depth = 9;
    b.clique = reinterpret_cast<lpclique*>(&b);
    KStsp_init_branchobj(&b);
    ExpectFresh(b);

    b.depth = 2;
    b.rhs = 4;
    b.sense = 'G';
    b.clique = NewClique({{0, 3}});
    KStsp_free_branchobj(&b);  // the sanitizer sees any leak of the clique
    ExpectFresh(b);
    KStsp_free_branchobj(nullptr);
}

// Only the first count entries are printed, and count 0 prints "Root Node". An entry with edge
// ends prints the edge and its rhs, and a clique entry prints its segments, "at most" for sense
// 'L' and "at least" for 'G'.
TEST(BranchObj, PrintedHistory) {
    KStsp_branchobj h[3];
    for (auto& b : h) KStsp_init_branchobj(&b);
    h[0].depth = 1;
    h[0].ends[0] = 3;
    h[0].ends[1] = 7;
    h[0].rhs = 1;
    h[1].depth = 2;
    h[1].sense = 'L';
    h[1].rhs = 2;
    h[1].clique = NewClique({{0, 2}, {5, 5}});
    h[2].depth = 3;
    h[2].sense = 'G';
    h[2].rhs = 4;
    h[2].clique = NewClique({{4, 6}});

    struct Case {
        int count;
        std::string text;
    };
    const Case cases[] = {
        {0, "Branch History\n    Root Node\n"},
        {1, "Branch History\n    Depth 1:  Edge (3,7) set to 1\n"},
        {3,
         "Branch History\n    Depth 1:  Edge (3,7) set to 1\n    Depth 2:  Clique 0->2 5->5 at most 2\n"
         "    Depth 3:  Clique 4->6 at least 4\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(StdoutOf([&] { KStsp_print_branchhistory(c.count, h); }), c.text);
    for (auto& b : h) KStsp_free_branchobj(&b);
}

}  // namespace
