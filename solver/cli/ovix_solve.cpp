// ovix_solve [-v] [-t seconds] file.tsp ...
//
// Solves each TSPLIB coordinate file exactly, with the application's settings, each in a child
// process of its own and a fresh working directory (the solver writes its working files there),
// under a wall-clock cap. Prints one line per file; the exit status is nonzero when a file could
// not be read, a solve did not prove optimality, missed the listed optimum or hit the cap. The
// engine's output, both its streams in the order it wrote them, goes to the file's stem with
// ".log" in the current folder (numbered on when that name is an input or another input's log),
// or with -v to standard output. Why a file was refused is printed on standard error, and so is,
// for a solve that ended without a proof, an account of the engine's error lines. The engine also
// writes error lines on solves that succeed (a search step that found nothing to use), so they
// are not shown for those.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/cli/error_lines.h"
#include "solver/search/solve_dat.h"
#include "solver/tsplib/tsplib_reader.h"

namespace {

constexpr int kSeed = 1812555;
constexpr double kEngineTimeBound = 1000.0;
constexpr double kDefaultCap = 3600.0;
const char kNodesLine[] = "Total number of nodes in search tree: ";

struct Outcome {
    bool ran = false;     // the child reported a result
    bool capped = false;  // killed at the wall-clock cap
    int signal = 0;       // the signal that ended the child, 0 for none
    int rc = -1;
    double optval = 0.0;
    int success = 0;
    std::string nodes;  // the engine's node total, empty where it printed none
    double seconds = 0.0;
    double cpu = 0.0;  // user and system seconds of the child, the figure a loaded machine spoils least
};

// "SIGSEGV" for SIGSEGV; a number where the system has no name.
std::string SignalName(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

void Usage() {
    fprintf(stderr, "usage: ovix_solve [-v] [-t seconds] file.tsp ...\n");
}

bool WriteAll(int fd, const char* buf, size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, buf, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        buf += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// In the child, the engine's standard error: each line goes into the log's stream after what the
// engine wrote before it (so the log keeps the engine's order), and to the parent on a pipe of its
// own, from which a failed solve's error lines are told.
int g_errfd = -1;

ssize_t TeeErrors(void*, const char* buf, size_t size) {
    fflush(stdout);
    bool logged = WriteAll(1, buf, size);
    bool told = WriteAll(g_errfd, buf, size);
    return logged || told ? static_cast<ssize_t>(size) : -1;
}

// Standard output goes into the log line by line, standard error through TeeErrors: fd 1 is the
// log's pipe (fd 2 too, for whatever writes to it directly), errfd the error lines' pipe.
void RouteEngineOutput(int errfd) {
    g_errfd = errfd;
    cookie_io_functions_t io{nullptr, TeeErrors, nullptr, nullptr};
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    FILE* errors = fopencookie(nullptr, "w", io);
    if (errors == nullptr) return;  // the errors still reach the log through fd 2
    setvbuf(errors, nullptr, _IOLBF, BUFSIZ);
    stderr = errors;
}

// In the child: solve in dir, engine output routed as above, the result on resultfd.
[[noreturn]] void Child(const TsplibInstance& inst, const std::string& dir, int errfd, int resultfd) {
    RouteEngineOutput(errfd);
    if (chdir(dir.c_str()) != 0) {
        perror(dir.c_str());
        fflush(stderr);
        _exit(2);
    }
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    if (TsplibToDatagroup(inst, &dat) != 0) {
        fprintf(stderr, "cannot set up the problem\n");
        fflush(stderr);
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
    fflush(stderr);
    KSutil_datagroup_release(&dat);
    char line[128];
    int len = snprintf(line, sizeof line, "%d %.17g %d\n", rc, optval, success);
    if (write(resultfd, line, static_cast<size_t>(len)) != len) _exit(2);
    _exit(0);
}

Outcome Run(const TsplibInstance& inst, double cap, bool verbose, FILE* log, ErrorLines* errors) {
    Outcome o;
    char tmpl[] = "/tmp/ovix_solve.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        return o;
    }
    const std::string dir = tmpl;
    int outpipe[2] = {-1, -1};
    int errpipe[2] = {-1, -1};
    int respipe[2] = {-1, -1};
    auto close_pipes = [&] {
        for (int* p : {outpipe, errpipe, respipe})
            for (int k = 0; k < 2; ++k)
                if (p[k] >= 0) close(p[k]);
    };
    if (pipe(outpipe) != 0 || pipe(errpipe) != 0 || pipe(respipe) != 0) {
        perror("pipe");
        close_pipes();
        std::filesystem::remove_all(dir);
        return o;
    }
    fflush(stdout);
    fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        close_pipes();
        std::filesystem::remove_all(dir);
        return o;
    }
    if (pid == 0) {
        close(outpipe[0]);
        close(errpipe[0]);
        close(respipe[0]);
        // One pipe for both streams: the log holds the lines in the order the engine wrote them.
        dup2(outpipe[1], 1);
        dup2(outpipe[1], 2);
        close(outpipe[1]);
        Child(inst, dir, errpipe[1], respipe[1]);
    }
    close(outpipe[1]);
    close(errpipe[1]);
    close(respipe[1]);

    // The engine's output: to the log or the terminal, scanned for the node count; its error
    // lines, which are in that output too, counted for the account of a failed solve.
    std::string pending;
    char buf[4096];
    pollfd fds[2] = {{outpipe[0], POLLIN, 0}, {errpipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > cap) {
            kill(pid, SIGKILL);
            o.capped = true;
            break;
        }
        // At most a second at a time, computed in doubles: any cap converts safely.
        double left = cap - elapsed;
        int wait_ms = left < 1.0 ? static_cast<int>(left * 1000.0) + 1 : 1000;
        int r = poll(fds, 2, wait_ms);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            perror("poll");
            kill(pid, SIGKILL);
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            ssize_t got = read(fds[k].fd, buf, sizeof buf);
            if (got <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_fds;
                continue;
            }
            if (k == 1) {
                errors->Add(buf, static_cast<size_t>(got));
                continue;
            }
            if (verbose) {
                fwrite(buf, 1, static_cast<size_t>(got), stdout);
                fflush(stdout);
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
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    errors->Finish();
    int status = 0;
    rusage use{};
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
            static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    if (!o.capped && WIFSIGNALED(status)) o.signal = WTERMSIG(status);

    char res[128] = {0};
    ssize_t got = read(respipe[0], res, sizeof res - 1);
    close(respipe[0]);
    if (!o.capped && o.signal == 0 && got > 0 && sscanf(res, "%d %lf %d", &o.rc, &o.optval, &o.success) == 3)
        o.ran = true;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return o;
}

// A solve that ended without a proof, told on standard error: why, the engine's error lines
// (each once, with its count, the most kShown of them), and where its whole output is.
void ReportFailedSolve(const std::string& path, const Outcome& o, double cap, const ErrorLines& errors,
                       const std::string& logname) {
    constexpr size_t kShown = 20;
    const char* p = path.c_str();
    if (o.capped) {
        fprintf(stderr, "%s: no proof: stopped at the cap of %g seconds\n", p, cap);
    } else if (o.signal != 0) {
        fprintf(stderr, "%s: no proof: the solve ended by signal %s (%s)\n", p, SignalName(o.signal).c_str(),
                strsignal(o.signal));
    } else if (!o.ran) {
        fprintf(stderr, "%s: no proof: the solving process ended without a result\n", p);
    } else if (o.rc != 0) {
        fprintf(stderr, "%s: no proof: the engine failed (code %d)\n", p, o.rc);
    } else {
        fprintf(stderr, "%s: no proof: the engine ended without proving its tour optimal\n", p);
    }
    const auto& lines = errors.Distinct();
    if (errors.Empty()) {
        fprintf(stderr, "%s: the engine wrote no error lines\n", p);
    } else {
        fprintf(stderr, "%s: the engine's error lines, each once, with how often it came:\n", p);
        for (size_t k = 0; k < lines.size() && k < kShown; ++k)
            fprintf(stderr, "%s: %8lld  %s\n", p, lines[k].second, lines[k].first.c_str());
        long long more = errors.Others();
        for (size_t k = kShown; k < lines.size(); ++k) more += lines[k].second;
        if (more > 0) fprintf(stderr, "%s: %8lld  more, of other lines\n", p, more);
    }
    if (!logname.empty()) fprintf(stderr, "%s: the engine's whole output is in %s\n", p, logname.c_str());
    fflush(stderr);
}

// One spelling for every name of a file, whether it exists yet or not.
std::filesystem::path Where(const std::string& name) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(name, ec);
    if (ec) return name;
    std::filesystem::path where = std::filesystem::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : where;
}

// The log of an input: its stem and ".log" in the current folder, numbered on ("-2", "-3", ...)
// when that would overwrite one of the inputs or the log of an earlier input of this run.
std::string LogName(const std::string& stem, const std::set<std::filesystem::path>& inputs,
                    std::set<std::filesystem::path>* used) {
    for (int k = 1;; ++k) {
        std::string candidate = stem + (k == 1 ? "" : "-" + std::to_string(k)) + ".log";
        std::filesystem::path where = Where(candidate);
        if (inputs.count(where) != 0 || used->count(where) != 0) continue;
        used->insert(where);
        return candidate;
    }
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
            // A cap is a number of seconds: "inf" and "nan" are none.
            if (end == argv[i] || *end != '\0' || !(cap > 0.0) || !std::isfinite(cap)) {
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

    // Logs never overwrite an input, whatever it is called.
    std::set<std::filesystem::path> inputs;
    std::set<std::filesystem::path> used_logs;
    for (const std::string& path : files) inputs.insert(Where(path));

    int failures = 0;
    printf("%-14s %7s %14s %7s %9s %10s %10s %12s\n", "name", "n", "optval", "success", "nodes", "seconds", "cpu",
           "optimum");
    fflush(stdout);
    for (const std::string& path : files) {
        std::filesystem::path p(path);
        const std::string name = p.stem().string();
        TsplibInstance inst;
        std::string error;
        if (!ReadTsplibInstance(path, &inst, &error)) {
            printf("%-14s cannot be read: %s\n", name.c_str(), error.c_str());
            fflush(stdout);
            fprintf(stderr, "%s: cannot be read: %s\n", path.c_str(), error.c_str());
            fflush(stderr);
            failures++;
            continue;
        }
        std::map<std::string, long long> optima = ReadTsplibOptima(p.parent_path().empty() ? "." : p.parent_path().string());
        auto listed = optima.find(name);

        FILE* log = nullptr;
        std::string logname;
        if (!verbose) {
            logname = LogName(name, inputs, &used_logs);
            if (logname != name + ".log") fprintf(stderr, "%s: engine output in %s\n", path.c_str(), logname.c_str());
            log = fopen(logname.c_str(), "w");
            if (log == nullptr) {
                perror(logname.c_str());
                logname.clear();
            }
        }
        ErrorLines errors;
        Outcome o = Run(inst, cap, verbose, log, &errors);
        bool log_lost = false;
        if (log != nullptr) {
            log_lost = ferror(log) != 0;
            if (fclose(log) != 0) log_lost = true;
            if (log_lost) {
                fprintf(stderr, "%s: the engine's output could not all be written to %s\n", path.c_str(),
                        logname.c_str());
                fflush(stderr);
            }
        }

        char optval[32] = "-";
        char optimum[32] = "-";
        // A failed engine leaves no value: what its variable holds then is no tour length.
        if (o.ran && o.rc == 0) snprintf(optval, sizeof optval, "%.0f", o.optval);
        if (listed != optima.end()) snprintf(optimum, sizeof optimum, "%lld", listed->second);
        const std::string signal = o.signal != 0 ? SignalName(o.signal) : "";
        const bool proved = o.ran && o.rc == 0 && o.success == 1;
        // The engine prints its node total only after branching: a proof without one came at the
        // root, a single node. Otherwise the count is unknown.
        const std::string nodes = !o.nodes.empty() ? o.nodes : proved ? "1" : "-";
        std::string success = "error";
        if (o.capped) {
            success = "cap";
        } else if (o.signal != 0) {
            success = signal;
        } else if (o.ran) {
            success = proved ? "1" : "0";
        }
        printf("%-14s %7d %14s %7s %9s %10.2f %10.2f %12s\n", name.c_str(), inst.Count(), optval, success.c_str(),
               nodes.c_str(), o.seconds, o.cpu, optimum);
        fflush(stdout);
        if (!proved) ReportFailedSolve(path, o, cap, errors, logname);
        bool ok = proved && !log_lost;
        if (ok && listed != optima.end() && o.optval != static_cast<double>(listed->second)) ok = false;
        if (!ok) failures++;
    }
    return failures == 0 ? 0 : 1;
}
