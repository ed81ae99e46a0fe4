#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "solver/core/search/solve_dat.h"
#include "tests/solver/cwd_fixture.h"
#include "tests/solver/dat_fixture.h"
#include "tests/solver/search/search_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {

struct Solve {
    int rc = -1;
    double optval = 0.0;
    int success = -1;
    int foundtour = -1;
    std::vector<int> tour;
    std::string out;
};

Solve RunSolve(int n, datagroup* dat, bool capture = true) {
    Solve s;
    s.tour.assign(n, -1);
    random_state rs;
    KSutil_rand_seed(1812555, &rs);
    double bound = 1000.0;
    if (capture) CaptureStdout();
    s.rc = KStsp_solve_dat(n, dat, nullptr, s.tour.data(), nullptr, &s.optval, &s.success, &s.foundtour, nullptr,
                           &bound, nullptr, 0, &rs);
    if (capture) s.out = GetCapturedStdout();
    return s;
}

bool IsPermutation(std::vector<int> t) {
    std::sort(t.begin(), t.end());
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] != static_cast<int>(i)) return false;
    return true;
}

double TourLen(datagroup* dat, const std::vector<int>& t) {
    double len = 0;
    for (size_t i = 0; i < t.size(); ++i) len += KSutil_dat_edgelen(t[i], t[(i + 1) % t.size()], dat);
    return len;
}

// Every file the solve leaves in the folder.
std::vector<std::string> FilesLeft() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SolveDat : public InTempDir {};

TEST_F(SolveDat, TsplibInstancesToTheirOptima) {
    for (const char* name : {"eil51", "berlin52", "st70", "eil76", "rd100"}) {
        SCOPED_TRACE(name);
        TsplibInstance inst;
        std::string error;
        ASSERT_TRUE(ReadTsplibInstance(TsplibDir() + "/" + name + ".tsp", &inst, &error)) << error;
        datagroup dat;
        KSutil_datagroup_setup(&dat);
        ASSERT_EQ(TsplibToDatagroup(inst, &dat), 0);
        Solve s = RunSolve(inst.Count(), &dat);
        EXPECT_EQ(s.rc, 0) << s.out.substr(s.out.size() > 3000 ? s.out.size() - 3000 : 0);
        EXPECT_EQ(s.success, 1);
        EXPECT_EQ(s.foundtour, 1);
        EXPECT_EQ(s.optval, static_cast<double>(ListedOptimum(name)));
        EXPECT_TRUE(IsPermutation(s.tour));
        if (IsPermutation(s.tour)) {
            EXPECT_EQ(TourLen(&dat, s.tour), s.optval);
        }
        KSutil_datagroup_release(&dat);
    }
}

}  // namespace
