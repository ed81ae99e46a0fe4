#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/solver/cwd_fixture.h"

namespace {

class OvixSolve : public InTempDir {
protected:
    // Runs the program; its exit status and standard output.
    static int Run(const std::string& args, std::string* out) {
        std::string cmd = std::string(OVIX_SOLVE_PATH) + " " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return -1;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, got);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(OvixSolve, SolvesEil51AndReportsUnreadableFiles) {
    const std::string dir = std::string(OVIX_TEST_DATA_DIR) + "/tsplib/";
    std::string out;
    EXPECT_EQ(Run(dir + "eil51.tsp", &out), 0) << out;
    EXPECT_NE(out.find("eil51"), std::string::npos) << out;
    EXPECT_NE(out.find(" 426 "), std::string::npos) << out;
    EXPECT_TRUE(Exists("eil51.log"));
    EXPECT_NE(Text("eil51.log").find("Optimal tour: 426"), std::string::npos);

    out.clear();
    Write("broken.tsp", "NAME : broken\nTYPE : TSP\nDIMENSION : 3\nNODE_COORD_SECTION\n1 0 0\n");
    EXPECT_EQ(Run("broken.tsp", &out), 1) << out;
    EXPECT_NE(out.find("broken         cannot be read"), std::string::npos) << out;

    out.clear();
    EXPECT_EQ(Run("-t", &out), 2);
}

}  // namespace
