#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "tests/solver/cwd_fixture.h"

namespace {

// Five cities of a convex pentagon: the optimum is its perimeter, 156.
const char kFive[] =
    "NAME : five\nTYPE : TSP\nDIMENSION : 5\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n"
    "1 0 0\n2 40 0\n3 40 30\n4 20 50\n5 0 30\nEOF\n";

class OvixSolve : public InTempDir {
protected:
    // Runs the program; its exit status, standard output and standard error.
    static int Run(const std::string& args, std::string* out, std::string* err = nullptr) {
        std::string cmd = std::string(OVIX_SOLVE_PATH) + " " + args + " 2>stderr.txt";
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return -1;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, got);
        int status = pclose(p);
        std::string e = Text("stderr.txt");
        if (err != nullptr) *err = e;
        out->append(e);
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
    // Wall and CPU seconds of the child side by side: the solve is one process on one core, so its
    // CPU time is there and not beyond the wall time.
    std::istringstream lines(out);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    EXPECT_NE(header.find(" seconds        cpu      optimum"), std::string::npos) << header;
    std::istringstream fields(row);
    std::string name, n, value, success, nodes;
    double seconds = -1.0, cpu = -1.0;
    long long optimum = 0;
    fields >> name >> n >> value >> success >> nodes >> seconds >> cpu >> optimum;
    ASSERT_FALSE(fields.fail()) << row;
    EXPECT_EQ(optimum, 426) << row;
    EXPECT_GT(cpu, 0.0) << row;
    EXPECT_LE(cpu, seconds + 0.05) << row;

    out.clear();
    Write("broken.tsp", "NAME : broken\nTYPE : TSP\nDIMENSION : 3\nNODE_COORD_SECTION\n1 0 0\n");
    EXPECT_EQ(Run("broken.tsp", &out), 1) << out;
    EXPECT_NE(out.find("broken         cannot be read"), std::string::npos) << out;

    out.clear();
    EXPECT_EQ(Run("-t", &out), 2);
}

// Files that describe another problem than the one the solver would prove, or none: each is
// refused with its reason on standard error, and nothing is solved.
TEST_F(OvixSolve, HostileFilesAreRefusedWithTheirReasonOnStandardError) {
    const std::string head = "DIMENSION : 5\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n";
    const std::string cities = "1 0 0\n2 40 0\n3 40 30\n4 20 50\n5 0 30\n";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"fixed edges", head + cities + "FIXED_EDGES_SECTION\n1 3\n2 4\n-1\nEOF\n", "FIXED_EDGES_SECTION"},
        {"nan", head + "1 0 0\n2 40 0\n3 nan 30\n4 20 50\n5 0 30\n", "not finite"},
        {"more cities after the coordinates",
         head + cities + "NODE_COORD_SECTION\nDIMENSION : 7\nNODE_COORD_SECTION\n6 9 9\n7 8 8\n",
         "after the coordinates"},
        {"3-D norm after the coordinates", head + cities + "DISPLAY_DATA_SECTION\nEDGE_WEIGHT_TYPE : EUC_3D\n",
         "after the coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("hostile.tsp", c.text);
        std::string out, err;
        EXPECT_EQ(Run("hostile.tsp", &out, &err), 1) << out;
        EXPECT_NE(out.find("hostile        cannot be read"), std::string::npos) << out;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_FALSE(Exists("hostile.log"));
    }
    // The engine's own refusal reaches standard error, not only the log.
    Write("far.tsp", "DIMENSION : 3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 4e9 0\n3 0 4e9\n");
    std::string out, err;
    EXPECT_EQ(Run("far.tsp", &out, &err), 1) << out;
    EXPECT_NE(err.find("far.tsp: edge lengths too large for the solver"), std::string::npos) << err;
    EXPECT_NE(Text("far.log").find("edge lengths too large for the solver"), std::string::npos);
}

// A log never overwrites an input, and two inputs with one stem keep a log each.
TEST_F(OvixSolve, LogsNeverOverwriteInputsOrEachOther) {
    Write("five.log", kFive);
    std::filesystem::create_directory("a");
    Write("a/five.tsp", kFive);
    std::string out, err;
    EXPECT_EQ(Run("five.log a/five.tsp", &out, &err), 0) << out;
    EXPECT_EQ(Text("five.log"), kFive);
    EXPECT_NE(Text("five-2.log").find("Optimal tour: 156"), std::string::npos);
    EXPECT_NE(Text("five-3.log").find("Optimal tour: 156"), std::string::npos);
    EXPECT_NE(err.find("five-2.log"), std::string::npos) << err;
}

// A cap is a number of seconds: "inf" and "nan" are refused, a huge finite one works.
TEST_F(OvixSolve, CapsBeyondTheIntRange) {
    Write("five.tsp", kFive);
    std::string out;
    EXPECT_EQ(Run("-t inf five.tsp", &out), 2) << out;
    out.clear();
    EXPECT_EQ(Run("-t nan five.tsp", &out), 2) << out;
    out.clear();
    EXPECT_EQ(Run("-t 1e300 five.tsp", &out), 0) << out;
    EXPECT_NE(out.find(" 156 "), std::string::npos) << out;
}

// The process whose parent is pid, or 0.
pid_t ChildOf(pid_t pid) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold blanks, so read after its closing bracket.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == pid)
            return static_cast<pid_t>(std::stol(e.path().filename().string()));
    }
    return 0;
}

// A solving child that dies of a signal is reported by the signal's name.
TEST_F(OvixSolve, AChildEndedByASignalIsNamed) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 100000);
    std::string text = "DIMENSION : 300\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n";
    for (int i = 1; i <= 300; ++i)
        text += std::to_string(i) + " " + std::to_string(coord(rng)) + " " + std::to_string(coord(rng)) + "\n";
    Write("slow.tsp", text);
    fflush(nullptr);
    pid_t solver = fork();
    ASSERT_GE(solver, 0);
    if (solver == 0) {
        if (freopen("out.txt", "w", stdout) == nullptr || freopen("err.txt", "w", stderr) == nullptr) _exit(3);
        execl(OVIX_SOLVE_PATH, OVIX_SOLVE_PATH, "slow.tsp", static_cast<char*>(nullptr));
        _exit(3);
    }
    pid_t child = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((child = ChildOf(solver)) == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (child != 0) kill(child, SIGTERM);
    int status = 0;
    waitpid(solver, &status, 0);
    ASSERT_NE(child, 0) << "no solving child appeared";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(Text("out.txt").find(" SIGTERM "), std::string::npos) << Text("out.txt");
    EXPECT_NE(Text("err.txt").find("signal SIGTERM"), std::string::npos) << Text("err.txt");
}

}  // namespace
