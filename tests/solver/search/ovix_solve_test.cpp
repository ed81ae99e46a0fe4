#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "solver/cli/error_lines.h"
#include "tests/solver/cwd_fixture.h"

namespace {

// Five cities of a convex pentagon: the optimum is its perimeter, 156.
const char kFive[] =
    "NAME : five\nTYPE : TSP\nDIMENSION : 5\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n"
    "1 0 0\n2 40 0\n3 40 30\n4 20 50\n5 0 30\nEOF\n";

const std::string kData = std::string(OVIX_TEST_DATA_DIR) + "/tsplib/";

class OvixSolve : public InTempDir {
protected:
    // Runs the program; its exit status, standard output and standard error. Without err, out
    // holds both, standard error after standard output.
    static int Run(const std::string& args, std::string* out, std::string* err = nullptr) {
        std::string cmd = std::string(OVIX_SOLVE_PATH) + " " + args + " 2>stderr.txt";
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return -1;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, got);
        int status = pclose(p);
        std::string e = Text("stderr.txt");
        if (err != nullptr)
            *err = e;
        else
            out->append(e);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
    // The fields of the table's first row: name, n, value, success, nodes, seconds, cpu, optimum.
    static std::vector<std::string> FirstRow(const std::string& out) {
        std::istringstream lines(out);
        std::string header, row, field;
        std::getline(lines, header);
        std::getline(lines, row);
        std::istringstream fields(row);
        std::vector<std::string> result;
        while (fields >> field) result.push_back(field);
        return result;
    }
};

// n cities at random: a problem that takes the solver a while.
std::string RandomCities(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, 100000);
    std::string text = "DIMENSION : " + std::to_string(n) + "\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n";
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + " " + std::to_string(coord(rng)) + " " + std::to_string(coord(rng)) + "\n";
    return text;
}

// burma14's engine writes to both streams on a solve that succeeds: the fractional matching's
// "ERROR: No dual change in basis finding code" between two lines of its standard output.
const char kDualChange[] = "ERROR: No dual change in basis finding code";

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
    EXPECT_NE(err.find("far.tsp: no proof: the engine failed"), std::string::npos) << err;
    EXPECT_NE(err.find("far.tsp:        1  edge lengths too large for the solver"), std::string::npos) << err;
    // No tour, so no value: the row shows none.
    EXPECT_NE(out.find("far                  3              -       0"), std::string::npos) << out;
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

// A log that cannot be written is told, and the run does not count as a success.
TEST_F(OvixSolve, ALostLogIsTold) {
    Write("five.tsp", kFive);
    std::filesystem::create_symlink("/dev/full", "five.log");
    std::string out, err;
    EXPECT_EQ(Run("five.tsp", &out, &err), 1) << out << err;
    EXPECT_NE(out.find(" 156 "), std::string::npos) << out;
    EXPECT_NE(err.find("five.tsp: the engine's output could not all be written to five.log"), std::string::npos) << err;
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
    Write("slow.tsp", RandomCities(300, 7));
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
    EXPECT_NE(Text("err.txt").find("slow.tsp: no proof: the solve ended by signal SIGTERM"), std::string::npos)
        << Text("err.txt");
    EXPECT_NE(Text("err.txt").find("slow.tsp: the engine's whole output is in slow.log"), std::string::npos)
        << Text("err.txt");
    const std::vector<std::string> row = FirstRow(Text("out.txt"));
    ASSERT_GE(row.size(), 5u) << Text("out.txt");
    EXPECT_EQ(row[4], "-") << "no node count is known";
}

// The nodes column: the engine's total where it branched; 1 for a proof at the root, after which
// the engine prints no total; "-" where the count is unknown.
TEST_F(OvixSolve, TheNodesColumnCountsAProofAtTheRootAsOneNode) {
    Write("branching.tsp", RandomCities(80, 7));  // proved after a few branch-and-bound nodes
    Write("slow.tsp", RandomCities(1000, 11));
    Write("far.tsp", "DIMENSION : 3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 4e9 0\n3 0 4e9\n");
    struct Case {
        const char* what;
        std::string args;
        const char* name;
        const char* nodes;  // null: the total in the engine's log
    };
    const Case cases[] = {
        {"a proof at the root", kData + "burma14.tsp", "burma14", "1"},
        {"a proof after branching", "branching.tsp", "branching", nullptr},
        {"an engine failure", "far.tsp", "far", "-"},
        {"the cap", "-t 2 slow.tsp", "slow", "-"},
    };
    const std::regex total("\nTotal number of nodes in search tree: ([0-9]+)\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, err;
        Run(c.args, &out, &err);
        const std::vector<std::string> row = FirstRow(out);
        ASSERT_GE(row.size(), 5u) << out << err;
        ASSERT_EQ(row[0], c.name) << out;
        std::string nodes;
        if (c.nodes != nullptr) {
            nodes = c.nodes;
        } else {
            const std::string log = Text(std::string(c.name) + ".log");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(log, m, total)) << "the instance no longer branches\n" << log;
            nodes = m[1];
        }
        EXPECT_EQ(row[4], nodes) << out;
    }
}

// What reaches the terminal: the table, and an account of the engine's error lines only for a
// solve that ended without a proof; the log holds them all.
TEST_F(OvixSolve, TheTerminalTellsTheEngineErrorsOfAFailedSolveOnly) {
    Write("slow.tsp", RandomCities(1000, 11));
    Write("far.tsp", "DIMENSION : 3\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 4e9 0\n3 0 4e9\n");
    struct Case {
        const char* what;
        std::string args;
        int status;
        const char* row;  // how the row begins
        std::vector<std::string> account;  // standard error holds these lines, in this order; none for a proof
        const char* log;                   // the log and a line it holds, or none
        const char* logged;
    };
    const Case cases[] = {
        {"a proof, with error lines in the log", kData + "burma14.tsp", 0, "burma14             14           3323       1", {},
         "burma14.log", kDualChange},
        {"-v: the engine's output on standard output, no log", "-v " + kData + "burma14.tsp", 0, "", {}, nullptr,
         nullptr},
        {"an engine failure", "far.tsp", 1, "far                  3              -       0",
         {"far.tsp: no proof: the engine failed (code 1)",
          "far.tsp: the engine's error lines, each once, with how often it came:",
          "far.tsp:        1  edge lengths too large for the solver", "far.tsp: the engine's whole output is in far.log"},
         "far.log", "edge lengths too large for the solver"},
        {"the cap", "-t 2 slow.tsp", 1, "slow              1000              -     cap",
         {"slow.tsp: no proof: stopped at the cap of 2 seconds", "slow.tsp: the engine's whole output is in slow.log"},
         "slow.log", "KStsp_solve_dat ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("burma14.log");
        std::string out, err;
        EXPECT_EQ(Run(c.args, &out, &err), c.status) << out << err;
        if (c.account.empty()) {
            EXPECT_EQ(err, "");
        } else {
            size_t at = 0;
            for (const std::string& line : c.account) {
                size_t found = err.find(line + "\n", at);
                EXPECT_NE(found, std::string::npos) << line << "\n" << err;
                if (found != std::string::npos) at = found + line.size();
            }
            // Short: the reason, the lines and the log's name; the engine's ordinary lines stay in the log.
            EXPECT_LE(Lines(err), 25) << err;
        }
        if (c.log != nullptr) {
            EXPECT_EQ(Lines(out), 2) << out;  // the header and the row
            EXPECT_NE(Text(c.log).find(c.logged), std::string::npos) << Text(c.log);
        } else {
            EXPECT_FALSE(Exists("burma14.log"));
            EXPECT_NE(out.find(kDualChange), std::string::npos) << out;
        }
        if (*c.row != '\0') {
            EXPECT_NE(out.find(std::string("\n") + c.row), std::string::npos) << out;
        }
    }
}

// The state letter of a process ('R', 'S', 'Z', ...), 0 when it is gone.
char StateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Runs ovix_solve with args, its standard output and error into out.txt and err.txt, holding it
// stopped from the moment its solving child starts until that child has ended, as a scheduler may;
// its exit status.
int RunHeldUp(const std::string& args) {
    fflush(nullptr);
    pid_t solver = fork();
    if (solver < 0) return -1;
    if (solver == 0) {
        if (freopen("out.txt", "w", stdout) == nullptr || freopen("err.txt", "w", stderr) == nullptr) _exit(3);
        execl("/bin/sh", "sh", "-c", ("exec " + std::string(OVIX_SOLVE_PATH) + " " + args).c_str(),
              static_cast<char*>(nullptr));
        _exit(3);
    }
    const std::string children = "/proc/" + std::to_string(solver) + "/task/" + std::to_string(solver) + "/children";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t child = 0;
    while (child == 0 && std::chrono::steady_clock::now() < give_up) {
        std::ifstream list(children);
        if (!(list >> child)) child = 0;
    }
    if (child != 0) {
        kill(solver, SIGSTOP);
        while (StateOf(child) != 'Z' && StateOf(child) != 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(solver, SIGCONT);
    }
    int status = 0;
    waitpid(solver, &status, 0);
    return child != 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The engine's lines in the order it wrote them, the same for every run of one solve but for the
// times it reports, however ovix_solve is scheduled beside its child: in the log, and on standard
// output with -v.
TEST_F(OvixSolve, OneSolveGivesOneOutput) {
    struct Case {
        const char* what;
        const char* flags;
    };
    const Case cases[] = {{"log", ""}, {"-v", "-v "}};
    const std::regex times("[0-9]+\\.[0-9]+");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string args = std::string(c.flags) + kData + "burma14.tsp";
        std::string runs[3];
        for (int k = 0; k < 3; ++k) {
            std::string out;
            if (k < 2) {
                ASSERT_EQ(Run(args, &out), 0) << out;
            } else {
                ASSERT_EQ(RunHeldUp(args), 0) << Text("out.txt") << Text("err.txt");
                out = Text("out.txt");
            }
            // The table's seconds in -v's output are times too.
            runs[k] = std::regex_replace(*c.flags == '\0' ? Text("burma14.log") : out, times, "#");
        }
        EXPECT_EQ(runs[0], runs[1]);
        EXPECT_EQ(runs[0], runs[2]);
        for (const std::string& text : runs) {
            size_t before = text.find("\nBasic dual change required, but no candidate edges\n");
            size_t error = text.find(std::string("\n") + kDualChange + "\n");
            size_t after = text.find("\nDid not find a basic optimal solution\n");
            ASSERT_NE(error, std::string::npos) << text;
            EXPECT_LT(before, error) << text;
            EXPECT_LT(error, after) << text;
            EXPECT_LT(after, text.find("\nTotal Time for first_lp: ")) << text;
        }
    }
}

// The account's counting: each distinct line once with its count, in the order lines first came,
// however the pipe cut them; bounded whatever the engine writes.
TEST(ErrorLinesTest, CountsDistinctLinesHoweverTheyArrive) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::pair<std::string, long long>> distinct;
    };
    const Case cases[] = {
        {"repeats counted, first-seen order", {"b failed\na failed\nb failed\n"}, {{"b failed", 2}, {"a failed", 1}}},
        {"a line cut across reads", {"KSlp_get", "weight failed\nKSlp_getweight ", "failed\n"},
         {{"KSlp_getweight failed", 2}}},
        {"CR LF and a last line without its end", {"x\r\ny\r\nx"}, {{"x", 2}, {"y", 1}}},
        {"empty lines are lines", {"\n\n"}, {{"", 2}}},
        {"an over-long line is cut, its tail not a line of its own",
         {std::string(ErrorLines::kMaxLength + 50, 'z'), std::string(1000, 'z') + "\n"},
         {{std::string(ErrorLines::kMaxLength, 'z') + "...", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLines lines;
        for (const std::string& chunk : c.chunks) lines.Add(chunk.data(), chunk.size());
        lines.Finish();
        EXPECT_EQ(lines.Distinct(), c.distinct);
        EXPECT_EQ(lines.Others(), 0);
    }
    // Lines that differ only in their figures: the first ones kept, the rest counted.
    ErrorLines many;
    const long long extra = 250;
    for (long long k = 0; k < static_cast<long long>(ErrorLines::kMaxDistinct) + extra; ++k) {
        std::string line = "bad cut " + std::to_string(k) + "\n";
        many.Add(line.data(), line.size());
    }
    many.Add("bad cut 0\n", 10);
    many.Finish();
    ASSERT_EQ(many.Distinct().size(), ErrorLines::kMaxDistinct);
    EXPECT_EQ(many.Distinct().front(), (std::pair<std::string, long long>("bad cut 0", 2)));
    EXPECT_EQ(many.Others(), extra);
}

}  // namespace
