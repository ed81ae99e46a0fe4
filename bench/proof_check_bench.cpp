// Exact solves with the proof checker on: every coordinate instance of a TSPLIB folder of up to
// --max-n cities that has a listed optimum (checked against an optimal tour where one is known:
// <name>.opt.tour in the TSPLIB folder or in the tour folder), then random instances of 200 to
// 1000 cities, uniform and clustered on fixed seeds, each solved as written and renumbered; the
// renumbered solve is checked against the tour the first one found, and both values must agree.
// Each solve runs in a child process in a fresh working folder, on one core.
//
//   proof_check_bench [-t seconds] [--max-n n] [--random count] [--part k/m] [--skip-tsplib]
//                     <tsplib folder> [<tour folder>] [instance ...]
//
// Instances named on the command line select TSPLIB files by name and random problems by their
// name or its "randNNN" start; the others are skipped.
// Prints per solve: value, listed optimum (or the other solve's value), nodes, seconds and the
// checker's verdict; the last line counts disagreements and checker failures.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "solver/base/util/allocator.h"
#include "solver/base/util/random_state.h"
#include "solver/lp/proof_check.h"
#include "solver/search/solve_dat.h"
#include "solver/tsplib/tsplib_reader.h"

namespace fs = std::filesystem;

namespace {

// Every solve's random state starts from this seed, so a written solve and its renumbered twin
// differ only in numbering.
constexpr int kSeed = 1812555;
// Base of each random instance's generator (plus its index) and of its shuffle (times 7 plus the
// index).
constexpr int kRandomSeed = 20261213;
// Prefix matched in the child's solve.log; the rest of that line becomes Result::nodes.
const char kNodesLine[] = "Total number of nodes in search tree: ";


// Filled by Solve from the child's three-line report; ran becomes true only once all of it has
// parsed.
struct Result {
    bool ran = false;       // the child reported
    bool capped = false;    // killed at the cap
    int rc = -1;
    double optval = 0.0;
    int success = 0;
    int foundtour = 0;
    int checked = 0;        // the checker was on
    int proof_failed = 0;   // and reported a failure
    std::string message;    // its message
    std::string nodes = "-";
    double seconds = 0.0;
    std::vector<int> tour;  // the best tour, in the instance's numbering
};

// Collects the child's report until end of file or until the cap passes. The one-second poll
// timeout lets the cap be checked at least once a second even when the child writes nothing.
// Returns true on end of file or a read error, false only when the cap passed, after setting
// capped. start is taken just before the fork, so the cap covers the whole solve.
bool ReadAll(int fd, std::string* out, double cap, std::chrono::steady_clock::time_point start, bool* capped) {
    char buf[65536];
    for (;;) {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > cap) {
            *capped = true;
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 1000);
        // A timeout or interrupted poll goes back to the cap check.
        if (r <= 0) continue;
        ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) return true;
        out->append(buf, static_cast<size_t>(got));
    }
}

// Runs in the forked process and never returns. It moves into the fresh folder so the solver's
// files land there, sends stdout and stderr to solve.log, and writes three lines to the pipe: rc,
// value, success, foundtour, checked and the checker's failure flag; the checker's message; and n
// tour entries, each -1 when no tour was found. Set-up failures exit with status 2, which leaves
// an incomplete report and so ran false in the parent.
[[noreturn]] void Child(const TsplibInstance& inst, const std::vector<int>* proof, const std::string& dir, int fd) {
    if (chdir(dir.c_str()) != 0) _exit(2);
    int logfd = open("solve.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (logfd < 0) _exit(2);
    dup2(logfd, 1);
    dup2(logfd, 2);
    close(logfd);
    datagroup dat;
    KSutil_datagroup_setup(&dat);
    if (TsplibToDatagroup(inst, &dat) != 0) _exit(2);
    int n = inst.Count();
    std::vector<int> tour(n, 0);
    int checked = 0;
    if (proof != nullptr) {
        // The given tour reaches the checker before the solve starts.
        if (KStsp_proof_begin(n, proof->data(), &dat)) _exit(2);
        checked = 1;
    }
    random_state rs;
    KSutil_rand_seed(kSeed, &rs);
    double optval = 0.0, bound = 1e7;
    int success = 0, foundtour = 0, hit = 0;
    int rc = KStsp_solve_dat(n, &dat, nullptr, tour.data(), nullptr, &optval, &success, &foundtour, nullptr, &bound,
                             &hit, 0, &rs);
    // _exit does not flush stdio buffers, so the solver's buffered output is pushed to solve.log
    // here.
    fflush(stdout);
    std::string out;
    char line[256];
    snprintf(line, sizeof line, "%d %.17g %d %d %d %d\n", rc, optval, success, foundtour, checked,
             KStsp_proof_failed());
    out = line;
    std::string msg = KStsp_proof_message();
    // Newlines in the message would break the three-line report that Solve splits on its first two
    // newlines.
    for (char& c : msg)
        if (c == '\n') c = ' ';
    out += msg + "\n";
    for (int i = 0; i < n; i++) out += std::to_string(foundtour ? tour[i] : -1) + (i + 1 < n ? " " : "\n");
    size_t at = 0;
    // Loops over partial writes; the parent reads concurrently, so a full pipe drains.
    while (at < out.size()) {
        ssize_t w = write(fd, out.data() + at, out.size() - at);
        if (w <= 0) _exit(2);
        at += static_cast<size_t>(w);
    }
    _exit(0);
}

// Makes a temporary folder and a pipe, forks the child, reads its report under the cap, kills it
// if the cap passes, reaps it, reads the node count from its log, removes the folder and parses
// the report. A capped or unparsable result keeps ran false; only seconds, nodes and capped are
// then set.
Result Solve(const TsplibInstance& inst, const std::vector<int>* proof, double cap) {
    Result r;
    char tmpl[] = "/tmp/proof_check_bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return r;
    const std::string dir = tmpl;
    int pipefd[2];
    if (pipe(pipefd) != 0) {
        fs::remove_all(dir);
        return r;
    }
    // The child's stdout becomes solve.log and is flushed there, so rows still buffered here would
    // otherwise be copied into the child's log.
    fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    // If fork fails, pid is negative: nothing is read or awaited and the result stays unran.
    if (pid == 0) {
        close(pipefd[0]);
        Child(inst, proof, dir, pipefd[1]);
    }
    // The parent closes its write end so that read sees end of file once the child exits.
    close(pipefd[1]);
    std::string out;
    // ReadAll returns false only at the cap, so the kill happens only then.
    if (pid > 0 && !ReadAll(pipefd[0], &out, cap, start, &r.capped) && r.capped) kill(pid, SIGKILL);
    close(pipefd[0]);
    // Reaps the child in every case, including after the kill.
    if (pid > 0) waitpid(pid, nullptr, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream log(dir + "/solve.log");
    for (std::string line; std::getline(log, line);)
        if (line.rfind(kNodesLine, 0) == 0) r.nodes = line.substr(sizeof kNodesLine - 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (r.capped) return r;
    size_t nl1 = out.find('\n');
    size_t nl2 = nl1 == std::string::npos ? nl1 : out.find('\n', nl1 + 1);
    // The report needs at least two newlines: numbers line, message line, then the tour.
    if (nl2 == std::string::npos) return r;
    if (sscanf(out.c_str(), "%d %lf %d %d %d %d", &r.rc, &r.optval, &r.success, &r.foundtour, &r.checked,
               &r.proof_failed) != 6)
        return r;
    r.message = out.substr(nl1 + 1, nl2 - nl1 - 1);
    const char* p = out.c_str() + nl2 + 1;
    // Exactly Count integers must follow; a short tour line leaves ran false.
    for (int i = 0; i < inst.Count(); i++) {
        char* end = nullptr;
        long v = strtol(p, &end, 10);
        if (end == p) return r;
        r.tour.push_back(static_cast<int>(v));
        p = end;
    }
    // With no tour every entry was -1, so an empty tour means none was found.
    if (!r.foundtour) r.tour.clear();
    r.ran = true;
    return r;
}

// The cap is tested before ran, since a capped result also has ran false.
std::string Verdict(const Result& r) {
    if (r.capped) return "cap";
    if (!r.ran) return "error";
    if (!r.checked) return "-";
    if (r.proof_failed) return "FAILED: " + r.message;
    return "ok";
}

void PrintRow(const std::string& name, int n, const Result& r, const std::string& reference) {
    char value[32] = "-";
    // A value is shown only for a finished run with rc 0 and success.
    if (r.ran && r.rc == 0 && r.success) snprintf(value, sizeof value, "%.0f", r.optval);
    printf("%-22s %6d %12s %12s %8s %9.2f  %s\n", name.c_str(), n, value, reference.c_str(), r.nodes.c_str(),
           r.seconds, Verdict(r).c_str());
    fflush(stdout);
}

// Uniform points on a 10^6 square, or points around a few centres (Gaussian, by Box-Muller on the
// generator's raw words, so that the instances are the same with every standard library).
TsplibInstance RandomInstance(int index, int* n_out, std::string* kind) {
    // Each index has its own generator, so an instance is the same whatever --part or name filter
    // is given.
    std::mt19937 rng(static_cast<std::uint32_t>(kRandomSeed + index));
    // Strictly inside (0, 1): the smallest value is 0.5 / 2^32, so log(unit()) below stays finite.
    auto unit = [&rng]() { return (static_cast<double>(rng()) + 0.5) / 4294967296.0; };
    // n from 200 to 1000.
    int n = 200 + static_cast<int>(rng() % 801);
    TsplibInstance inst;
    inst.norm = TsplibNormCode("EUC_2D");
    // Odd indices are clustered, even ones uniform.
    bool clustered = index % 2 == 1;
    *kind = clustered ? "clustered" : "uniform";
    std::vector<double> cx, cy;
    // Three to ten centres, drawn for uniform instances too.
    int centres = 3 + static_cast<int>(rng() % 8);
    for (int c = 0; c < centres; c++) {
        cx.push_back(1e6 * unit());
        cy.push_back(1e6 * unit());
    }
    for (int i = 0; i < n; i++) {
        if (clustered) {
            int c = static_cast<int>(rng() % static_cast<std::uint32_t>(centres));
            // Box-Muller radius, giving a spread of 4e4 per axis around the centre; rounded points
            // may leave the square or coincide.
            double r = std::sqrt(-2.0 * std::log(unit())) * 4e4, a = 2.0 * M_PI * unit();
            inst.x.push_back(std::round(cx[c] + r * std::cos(a)));
            inst.y.push_back(std::round(cy[c] + r * std::sin(a)));
        } else {
            inst.x.push_back(std::floor(1e6 * unit()));
            inst.y.push_back(std::floor(1e6 * unit()));
        }
    }
    *n_out = n;
    return inst;
}

}  // namespace

int main(int argc, char** argv) {
    KSutil_alloc_keep_freed_memory();
    double cap = 3600.0;
    int max_n = 1500;
    int random_count = 200;
    int part = 0, parts = 1;
    bool skip_tsplib = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-t" && i + 1 < argc) {
            cap = atof(argv[++i]);
        } else if (a == "--max-n" && i + 1 < argc) {
            max_n = atoi(argv[++i]);
        } else if (a == "--random" && i + 1 < argc) {
            random_count = atoi(argv[++i]);
        } else if (a == "--part" && i + 1 < argc) {
            // k is read 1-based and stored 0-based; for example --part 2/3 takes jobs 1, 4, 7 and
            // so on.
            if (sscanf(argv[++i], "%d/%d", &part, &parts) != 2 || parts < 1 || part < 1 || part > parts) {
                fprintf(stderr, "--part wants k/m with 1 <= k <= m\n");
                return 2;
            }
            part--;
        } else if (a == "--skip-tsplib") {
            skip_tsplib = true;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) {
        fprintf(stderr,
                "usage: %s [-t seconds] [--max-n n] [--random count] [--part k/m] [--skip-tsplib] <tsplib folder> "
                "[<tour folder>] [instance ...]\n",
                argv[0]);
        return 2;
    }
    const fs::path dir = positional[0];
    fs::path tourdir;
    std::set<std::string> only;
    for (size_t i = 1; i < positional.size(); i++) {
        // Only the second positional may be a tour folder, and only if it is a directory;
        // otherwise it is an instance name.
        if (i == 1 && fs::is_directory(positional[i])) {
            tourdir = positional[i];
        } else {
            only.insert(positional[i]);
        }
    }

    int job = 0;
    // Jobs are counted in a fixed order, TSPLIB files sorted by name and then random indices, so
    // every part sees the same numbering.
    auto mine = [&]() { return job++ % parts == part; };
    int solves = 0, disagreements = 0, failures = 0, unfinished = 0;
    printf("%-22s %6s %12s %12s %8s %9s  %s\n", "instance", "n", "value", "reference", "nodes", "seconds", "checker");

    if (!skip_tsplib) {
        // Only instances with a listed optimum are solved.
        const std::map<std::string, long long> best = ReadTsplibOptimaInDoubles(dir.string());
        std::map<std::string, fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".tsp") files[entry.path().stem().string()] = entry.path();
        for (const auto& [name, path] : files) {
            if (!only.empty() && !only.count(name)) continue;
            auto listed = best.find(name);
            if (listed == best.end()) continue;
            TsplibInstance inst;
            std::string error;
            // Unreadable files, and those above max_n or below 5 cities, are skipped before a job
            // number is taken.
            if (!ReadTsplibInstance(path.string(), &inst, &error) || inst.Count() > max_n || inst.Count() < 5) continue;
            if (!mine()) continue;
            std::vector<int> tour;
            bool have_tour = false;
            // The TSPLIB folder is tried first; the first readable tour of the right size wins,
            // and an empty tour folder is skipped.
            for (const fs::path& folder : {dir, tourdir}) {
                if (have_tour || folder.empty()) continue;
                fs::path tp = folder / (name + ".opt.tour");
                if (fs::exists(tp) && ReadTsplibTour(tp.string(), &tour, &error) &&
                    static_cast<int>(tour.size()) == inst.Count())
                    have_tour = true;
            }
            Result r = Solve(inst, have_tour ? &tour : nullptr, cap);
            solves++;
            // The value must equal the listed optimum exactly.
            bool agree = r.ran && r.rc == 0 && r.success && r.optval == static_cast<double>(listed->second);
            if (!r.ran || r.capped) unfinished++;
            if (r.ran && !agree) disagreements++;
            if (r.proof_failed) failures++;
            PrintRow(name, inst.Count(), r, std::to_string(listed->second) + (agree || !r.ran ? "" : " !"));
        }
    }

    for (int i = 0; i < random_count; i++) {
        int n = 0;
        std::string kind;
        TsplibInstance inst = RandomInstance(i, &n, &kind);
        // Here the job number is taken before the name filter, so filtering does not shift the
        // split of random instances.
        if (!mine()) continue;
        char name[64];
        snprintf(name, sizeof name, "rand%03d-%s", i, kind.c_str());
        // Named instances select random ones too, by their full name or by "randNNN".
        if (!only.empty() && !only.count(name) && !only.count(std::string(name, 7))) continue;
        Result a = Solve(inst, nullptr, cap);
        solves++;
        PrintRow(name, n, a, "-");
        // The same cities in a shuffled order, checked against the first solve's tour.
        std::mt19937 rng(static_cast<std::uint32_t>(kRandomSeed * 7 + i));
        std::vector<int> perm(n);
        for (int k = 0; k < n; k++) perm[k] = k;
        for (int k = n - 1; k > 0; k--) std::swap(perm[k], perm[rng() % static_cast<std::uint32_t>(k + 1)]);
        TsplibInstance shuffled = inst;
        std::vector<int> inv(n);
        // New city k is old city perm[k]; inv maps an old index to its new one.
        for (int k = 0; k < n; k++) {
            shuffled.x[k] = inst.x[perm[k]];
            shuffled.y[k] = inst.y[perm[k]];
            inv[perm[k]] = k;
        }
        std::vector<int> proof;
        // The first solve's tour, renamed into the new numbering, becomes the checker's tour for
        // the renumbered solve.
        if (a.ran && !a.tour.empty())
            for (int v : a.tour) proof.push_back(inv[v]);
        Result b = Solve(shuffled, proof.empty() ? nullptr : &proof, cap);
        solves++;
        // Both solves must finish with rc 0 and success and give equal values.
        bool agree = a.ran && b.ran && a.rc == 0 && b.rc == 0 && a.success && b.success && a.optval == b.optval;
        if (!a.ran || !b.ran) unfinished++;
        if (a.ran && b.ran && !agree) disagreements++;
        // Only the renumbered solve runs the checker, so only its failures are counted.
        if (b.proof_failed) failures++;
        char ref[32] = "-";
        if (a.ran) snprintf(ref, sizeof ref, "%.0f%s", a.optval, agree || !b.ran ? "" : " !");
        PrintRow(std::string(name) + "-renumbered", n, b, ref);
    }
    printf("%d solves, %d disagreements, %d checker failures, %d unfinished\n", solves, disagreements, failures,
           unfinished);
    return 0;
}
