#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/lp/exact_price.h"
#include "solver/lp/lp_probfile.h"
#include "solver/lp/prob_file.h"
#include "solver/search/bfs_brancher.h"
#include "solver/search/cutting_loop.h"
#include "solver/search/pricing_steps.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/search/search_fixture.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// The eil51 root as the driver hands it to branch and bound: cut, exactly priced, edges
// eliminated, its file written. Only the subtour separators, so that there is something to branch on.
struct Root {
    TourInstance in{"eil51"};
    RootLp root;
    cutselect sel;
    explicit Root(double ub) {
        EXPECT_EQ(root.Init(in, 4, ub), 0);
        KStsp_cutselect_defaults(&sel);
        SubtourSeparatorsOnly(&sel);
        CaptureStdout();
        KStsp_cutselect_set_tols(&sel, root.lp, 1, 1);
        EXPECT_EQ(KStsp_cutting_loop(root.lp, &sel, 0, 1, &root.rs), 0);
        double v = 0;
        lp_value(root.lp, &v);
        root->lowerbound = v;
        bigguy b;
        EXPECT_EQ(KStsp_exact_price(root.lp, &b, 0, 0, 1), 0);
        root->exact_lowerbound = b;
        EXPECT_EQ(KStsp_eliminate_variables(root.lp, 1, 1), 0);
        EXPECT_EQ(KStsp_write_probroot_id(root->probname, root.lp), 0);
        GetCapturedStdout();
    }
    // Runs the search; its output.
    std::string Search(double* ub, int* bbcount, int tentative, int* rc) {
        std::vector<int> tour(in.n);
        double zeit = 0;
        CaptureStdout();
        *rc = KStsp_bfs_brancher(root->probname, 0, root->lowerbound, &sel, &sel, ub, bbcount, 1, &in.dat,
                                 root.tour.data(), root.pool, in.n, tour.data(), 0, &zeit, 0, tentative, 0, nullptr,
                                 nullptr, 0, &root.rs);
        return GetCapturedStdout();
    }
};

class Bfs : public InTempDir {};

// A root within 0.9 of the upper bound is pruned by its first branching task; the search ends.
TEST_F(Bfs, RootPrunedByItsFirstBranchingTask) {
    Root r(423.0);
    double ub = r.root->lowerbound + 0.5;
    int count = 0, rc = -1;
    std::string out = r.Search(&ub, &count, 0, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(count, 1);
    EXPECT_NE(out.find("Task 1: Branching on node 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("BBnode 0 is pruned - no branching"), std::string::npos) << out;
    EXPECT_NE(out.find("Task 2: Exit\n"), std::string::npos) << out;
    // The snapshot before the task survives as the "O" file.
    EXPECT_EQ(Text("Ononame.res").substr(Text("Ononame.res").find('\n') + 1, 1), "3");
    EXPECT_EQ(Text("noname.res").substr(Text("noname.res").find('\n') + 1, 1), "5");
    char name[64];
    KStsp_prob_node_filename(0, "noname", name, sizeof name);
    EXPECT_FALSE(Exists(name));
}

// The search proves the optimum with plain and with tentative branching; only the latter
// prints tentative lines, and no node file is left either way.
TEST_F(Bfs, SearchesEndAtTheOptimum) {
    for (int tentative : {0, 2}) {
        SCOPED_TRACE(tentative);
        Root r(426.0);
        double ub = 426.0;
        int count = 0, rc = -1;
        std::string out = r.Search(&ub, &count, tentative, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(ub, 426.0);
        EXPECT_EQ(count % 2, 1);
        bool tlines = out.find("Tbranch") != std::string::npos || out.find("Tnode") != std::string::npos;
        EXPECT_EQ(tlines, tentative > 0) << out.substr(0, 2000);
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            std::string f = e.path().filename().string();
            EXPECT_TRUE(f == "noname.res" || f == "Ononame.res" || f == "noname.sol" || f == "noname.pul" ||
                        f == "Ononame.pul")
                << f;
        }
        for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e.path());
    }
}

}  // namespace
