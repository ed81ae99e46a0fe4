// solve_table [-c cpu-seconds] <folder of TSPLIB files> [instance ...]
//
// Exact solves with the application's settings, each in a child process of its own working
// directory, and one table line per instance: n, the value found, the listed optimum, whether
// optimality was proved, the search nodes, the root gap (listed optimum against the root's
// exact lower bound), CPU seconds (user and system of the child) and peak memory. A child that
// uses up its CPU seconds is stopped and marked "cap". Without instances, the three goal groups:
// every coordinate file up to 200 cities, the 500-1500 group and the 2000-3000 group.
// The engine's output goes to <instance>.log in the current directory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/search/solve_dat.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

// Runs each instance in a forked child, so a crash, the CPU cap or the engine's output stays out
// of the table process. Run makes a temporary working folder and a pipe; Child sends stdout and
// stderr to the instance log, sets the CPU limit, solves, and writes a line with the return code,
// value and success to the pipe. The parent reads until end of file, reaps the child along with
// its resource usage, and ScanLog then takes the node count and the first exact lower bound from
// the log. main turns each Row into one Markdown table line against the listed optima.
constexpr int kSeed = 1812555;  // the seed ovix_solve uses, so that both run the same solve
// Passed as the engine's own time bound, separate from the CPU cap, which is an operating system
// limit.
constexpr double kEngineTimeBound = 1000.0;
constexpr double kDefaultCpuCap = 3600.0;

// The defaults mean nothing was learned: rc -1, nodes "-", and a negative root bound for no bound
// seen, which main prints as a dash.
struct Row {
    bool ran = false;
    bool capped = false;
    int rc = -1;
    int success = 0;
    double value = 0.0;
    std::string nodes = "-";
    double root_bound = -1.0;
    double cpu = 0.0;
    long peak_kb = 0;
};

[[noreturn]] void Child(const TsplibInstance& inst, const std::string& dir, const std::string& logname,
                        int resultfd, double cpu_cap) {
    int fd = open(logname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The log is opened before chdir, so its relative name lands in the parent's current folder
    // while the engine works in the temporary one.
    if (fd < 0 || chdir(dir.c_str()) != 0) _exit(2);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    rlimit lim{};
    // The soft limit raises SIGXCPU at cpu_cap seconds and the hard limit kills five seconds
    // later, which is why Run treats both signals as the cap. Fractions are dropped, e.g. 90.7
    // gives 90.
    lim.rlim_cur = static_cast<rlim_t>(cpu_cap);
    lim.rlim_max = static_cast<rlim_t>(cpu_cap) + 5;
    setrlimit(RLIMIT_CPU, &lim);
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    if (TsplibToDatagroup(inst, &dat) != 0) _exit(2);
    int n = inst.Count();
    // At least one slot, so tour.data() points at storage even for an empty instance.
    std::vector<int> tour(n > 0 ? n : 1, 0);
    random_state rs;
    KSutil_rand_seed(kSeed, &rs);
    double optval = 0.0;
    int success = 0, foundtour = 0, hit = 0;
    double bound = kEngineTimeBound;
    int rc = KStsp_solve_dat(n, &dat, nullptr, tour.data(), nullptr, &optval, &success, &foundtour, nullptr, &bound,
                             &hit, 0, &rs);
    // Puts the engine's buffered output into the log before _exit, which does not flush stdio.
    fflush(stdout);
    char line[128];
    int len = snprintf(line, sizeof line, "%d %.17g %d\n", rc, optval, success);
    if (write(resultfd, line, static_cast<size_t>(len)) != len) _exit(2);
    _exit(0);
}

// The node count and the root's exact lower bound from the engine's log.
void ScanLog(const std::string& logname, Row* row) {
    std::ifstream in(logname);
    std::string line;
    const std::string nodes = "Total number of nodes in search tree: ";
    const std::string exact = "Exact lower bound: ";
    while (std::getline(in, line)) {
        // Later node lines overwrite earlier ones, so the last count wins, while only the first
        // exact lower bound is kept, as the root's.
        if (line.rfind(nodes, 0) == 0) row->nodes = line.substr(nodes.size());
        if (row->root_bound < 0.0 && line.rfind(exact, 0) == 0) row->root_bound = atof(line.c_str() + exact.size());
    }
}

Row Run(const TsplibInstance& inst, const std::string& logname, double cpu_cap) {
    Row row;
    char tmpl[] = "/tmp/solve_table.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return row;
    const std::string dir = tmpl;
    int respipe[2];
    if (pipe(respipe) != 0) return row;
    // Flushed before fork, so table text still in the buffer is not copied into the child, where
    // the child's own flush would write it into the log.
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return row;
    if (pid == 0) {
        close(respipe[0]);
        Child(inst, dir, logname, respipe[1], cpu_cap);
    }
    close(respipe[1]);
    char res[128] = {0};
    ssize_t got = 0, r;
    while ((r = read(respipe[0], res + got, sizeof res - 1 - static_cast<size_t>(got))) > 0) got += r;
    close(respipe[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    // The child's user plus system time, with seconds and microseconds summed separately.
    row.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
              static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    // ru_maxrss is in kilobytes on Linux; main divides by 1024 to print megabytes.
    row.peak_kb = use.ru_maxrss;
    row.capped = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL);
    // A capped child usually writes no line, leaving ran false but capped true, so the table shows
    // cap with no value.
    if (got > 0 && sscanf(res, "%d %lf %d", &row.rc, &row.value, &row.success) == 3) row.ran = true;
    ScanLog(logname, &row);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return row;
}

std::vector<std::string> DefaultInstances(const std::string& folder) {
    std::vector<std::string> names;
    std::vector<std::pair<int, std::string>> small;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() != ".tsp") continue;
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(e.path().string(), &inst, &error)) continue;
        // Pairs sort by city count and then by name, so the small group runs from the smallest
        // instance up.
        if (inst.Count() <= 200) small.emplace_back(inst.Count(), e.path().stem().string());
    }
    std::sort(small.begin(), small.end());
    for (const auto& s : small) names.push_back(s.second);
    for (const char* name : {"att532", "u1060", "vm1084", "pcb1173", "nrw1379", "u1432", "pr2392", "pcb3038"})
        names.push_back(name);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    KSutil_alloc_keep_freed_memory();
    double cpu_cap = kDefaultCpuCap;
    int arg = 1;
    // -c is recognised only as the first argument, and only when another argument follows it.
    if (arg + 1 < argc && strcmp(argv[arg], "-c") == 0) {
        cpu_cap = atof(argv[arg + 1]);
        arg += 2;
    }
    // The negated test also rejects NaN, and a non-numeric cap, which atof turns into 0.
    if (arg >= argc || !(cpu_cap > 0.0)) {
        fprintf(stderr, "usage: solve_table [-c cpu-seconds] <folder of TSPLIB files> [instance ...]\n");
        return 2;
    }
    const std::string folder = argv[arg++];
    std::vector<std::string> names(argv + arg, argv + argc);
    if (names.empty()) names = DefaultInstances(folder);
    std::map<std::string, long long> optima = ReadTsplibOptimaInDoubles(folder);

    printf("| instance | n | value | optimum | proved | nodes | root gap %% | CPU s | peak MB |\n");
    printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string& name : names) {
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(folder + "/" + name + ".tsp", &inst, &error)) {
            printf("| %s | cannot be read: %s |\n", name.c_str(), error.c_str());
            continue;
        }
        Row row = Run(inst, name + ".log", cpu_cap);
        auto listed = optima.find(name);
        char value[32] = "-", optimum[32] = "-", gap[32] = "-";
        if (row.ran) snprintf(value, sizeof value, "%.0f", row.value);
        if (listed != optima.end()) {
            snprintf(optimum, sizeof optimum, "%lld", listed->second);
            // Root gap in percent, e.g. optimum 1000 with root bound 990 gives 1.000.
            if (row.root_bound >= 0.0)
                snprintf(gap, sizeof gap, "%.3f",
                         100.0 * (static_cast<double>(listed->second) - row.root_bound) /
                             static_cast<double>(listed->second));
        }
        // cap comes first; yes needs return code 0 and success 1; error means no result line came
        // through the pipe.
        const char* proved = row.capped ? "cap" : row.ran ? (row.rc == 0 && row.success == 1 ? "yes" : "no") : "error";
        // Flags any value that differs from the listed optimum, proved or not.
        bool wrong = row.ran && listed != optima.end() && row.value != static_cast<double>(listed->second);
        printf("| %s | %d | %s%s | %s | %s | %s | %s | %.1f | %.0f |\n", name.c_str(), inst.Count(), value,
               wrong ? " WRONG" : "", optimum, proved, row.nodes.c_str(), gap, row.cpu,
               static_cast<double>(row.peak_kb) / 1024.0);
        fflush(stdout);
    }
    return 0;
}
