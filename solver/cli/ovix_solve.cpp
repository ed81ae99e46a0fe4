// ovix_solve [-v] [-t seconds] file.tsp ...
//
// Solves each TSPLIB coordinate file exactly, with the application's settings, each in a child
// process of its own and a fresh working directory (the solver writes its working files there),
// under a wall-clock cap. Prints one line per file; the exit status is nonzero when a file could
// not be read, a solve did not prove optimality, missed the listed optimum or hit the cap.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "solver/core/search/solve_dat.h"
#include "solver/core/util/allocator.h"
#include "solver/core/util/random_state.h"
#include "tests/solver/tsplib_reader.h"

namespace {

constexpr int kSeed = 1812555;
constexpr double kEngineTimeBound = 1000.0;
constexpr double kDefaultCap = 3600.0;
const char kNodesLine[] = "Total number of nodes in search tree: ";

struct Outcome {
    bool ran = false;     // the child reported a result
    bool capped = false;  // killed at the wall-clock cap
    int rc = -1;
    double optval = 0.0;
    int success = 0;
    std::string nodes = "-";
    double seconds = 0.0;
};

void Usage() {
    fprintf(stderr, "usage: ovix_solve [-v] [-t seconds] file.tsp ...\n");
}

// In the child: solve in dir, engine output on stdout (already redirected), the result on fd.
[[noreturn]] void Child(const TsplibInstance& inst, const std::string& dir, int resultfd) {
    if (chdir(dir.c_str()) != 0) {
        perror(dir.c_str());
        _exit(2);
    }
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    if (TsplibToDatagroup(inst, &dat) != 0) {
        fprintf(stderr, "cannot set up the problem\n");
        _exit(2);
    }
    int n = inst.Count();
    std::vector<int> tour(n > 0 ? n : 1, 0);
    random_state rs;
    KSutil_rand_seed(kSeed, &rs);
    double optval = 0.0;
    int success = 0;
    int foundtour = 0;
    int hit = 0;
    double bound = kEngineTimeBound;
    int rc = KStsp_solve_dat(n, &dat, nullptr, tour.data(), nullptr, &optval, &success, &foundtour, nullptr, &bound,
                             &hit, 0, &rs);
    fflush(stdout);
    KSutil_datagroup_release(&dat);
    char line[128];
    int len = snprintf(line, sizeof line, "%d %.17g %d\n", rc, optval, success);
    if (write(resultfd, line, static_cast<size_t>(len)) != len) _exit(2);
    _exit(0);
}

Outcome Run(const TsplibInstance& inst, double cap, bool verbose, FILE* log) {
    Outcome o;
    char tmpl[] = "/tmp/ovix_solve.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        return o;
    }
    const std::string dir = tmpl;
    int outpipe[2];
    int respipe[2];
    if (pipe(outpipe) != 0 || pipe(respipe) != 0) {
        perror("pipe");
        std::filesystem::remove_all(dir);
        return o;
    }
    fflush(stdout);
    fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        std::filesystem::remove_all(dir);
        return o;
    }
    if (pid == 0) {
        close(outpipe[0]);
        close(respipe[0]);
        dup2(outpipe[1], 1);
        dup2(outpipe[1], 2);
        close(outpipe[1]);
        Child(inst, dir, respipe[1]);
    }
    close(outpipe[1]);
    close(respipe[1]);

    // The engine's output: to the log or the terminal, scanned for the node count.
    std::string pending;
    char buf[4096];
    for (;;) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > cap) {
            kill(pid, SIGKILL);
            o.capped = true;
            break;
        }
        pollfd p{outpipe[0], POLLIN, 0};
        int left_ms = static_cast<int>((cap - elapsed) * 1000.0) + 1;
        int r = poll(&p, 1, left_ms < 1000 ? left_ms : 1000);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        ssize_t got = read(outpipe[0], buf, sizeof buf);
        if (got <= 0) break;
        if (verbose) {
            fwrite(buf, 1, static_cast<size_t>(got), stdout);
        } else if (log != nullptr) {
            fwrite(buf, 1, static_cast<size_t>(got), log);
        }
        pending.append(buf, static_cast<size_t>(got));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.rfind(kNodesLine, 0) == 0) o.nodes = line.substr(sizeof kNodesLine - 1);
        }
    }
    close(outpipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    char res[128] = {0};
    ssize_t got = read(respipe[0], res, sizeof res - 1);
    close(respipe[0]);
    if (!o.capped && got > 0 && sscanf(res, "%d %lf %d", &o.rc, &o.optval, &o.success) == 3) o.ran = true;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    KSutil_alloc_keep_freed_memory();
    bool verbose = false;
    double cap = kDefaultCap;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else if (strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            char* end = nullptr;
            cap = strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(cap > 0.0)) {
                Usage();
                return 2;
            }
        } else if (argv[i][0] == '-') {
            Usage();
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        Usage();
        return 2;
    }

    int failures = 0;
    printf("%-14s %7s %14s %7s %9s %10s %12s\n", "name", "n", "optval", "success", "nodes", "seconds", "optimum");
    fflush(stdout);
    for (const std::string& path : files) {
        std::filesystem::path p(path);
        const std::string name = p.stem().string();
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(path, &inst, &error)) {
            printf("%-14s cannot be read: %s\n", name.c_str(), error.c_str());
            fflush(stdout);
            failures++;
            continue;
        }
        std::map<std::string, long long> optima = ReadTsplibOptima(p.parent_path().empty() ? "." : p.parent_path().string());
        auto listed = optima.find(name);

        FILE* log = nullptr;
        if (!verbose) {
            std::string logname = name + ".log";
            log = fopen(logname.c_str(), "w");
            if (log == nullptr) perror(logname.c_str());
        }
        Outcome o = Run(inst, cap, verbose, log);
        if (log != nullptr) fclose(log);

        char optval[32] = "-";
        char optimum[32] = "-";
        if (o.ran) snprintf(optval, sizeof optval, "%.0f", o.optval);
        if (listed != optima.end()) snprintf(optimum, sizeof optimum, "%lld", listed->second);
        const char* success = o.capped ? "cap" : o.ran ? (o.rc == 0 && o.success == 1 ? "1" : "0") : "error";
        printf("%-14s %7d %14s %7s %9s %10.2f %12s\n", name.c_str(), inst.Count(), optval, success, o.nodes.c_str(),
               o.seconds, optimum);
        fflush(stdout);
        bool ok = o.ran && o.rc == 0 && o.success == 1;
        if (ok && listed != optima.end() && o.optval != static_cast<double>(listed->second)) ok = false;
        if (!ok) failures++;
    }
    return failures == 0 ? 0 : 1;
}
