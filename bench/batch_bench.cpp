// Batch commands over growing problem sets, headless through the scripted port: seconds in
// total and per problem for generating a set, checking, dumping and solving it, running the
// quad pyramid over it and analysing subjects' tours. The
// per-problem figures stay flat when nothing is kept from one problem to the next.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "scripting/batch/batch_commands.h"
#include "scripting/batch/batch_frame.h"

namespace fs = std::filesystem;

namespace {

// Times one call of f on the steady clock, so changes to the system clock cannot skew it; the time
// includes whatever f queues before it runs its command.
double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Queues the two answers that the list-based commands take before their work, in this order: a
// yes, then the list file's path.
void ChooseList(ScriptedUi& ui, const std::string& list) {
    ui.QueueAnswer(IDYES);
    ui.QueueFiles({list});
}

}  // namespace

int main() {
    // The process id in the folder name keeps two runs at once from sharing a folder; the whole
    // tree is removed at the end.
    const fs::path root = fs::temp_directory_path() / ("ovix-batch-bench-" + std::to_string(::getpid()));
    std::printf("%-6s %-12s %10s %14s   %s\n", "N", "command", "seconds", "ms/problem", "last message");
    // Each size gets a fresh ScriptedUi and its own folder, so nothing is carried from one size to
    // the next; ms/problem is 1000 * seconds / n, e.g. 2.0 s at n = 200 gives 10 ms.
    for (int n : {100, 200, 400}) {
        ScriptedUi ui;
        const fs::path folder = root / std::to_string(n);
        fs::create_directories(folder);
        // Anything a command writes by a relative path lands in this size's folder.
        fs::current_path(folder);
        const std::string list = (folder / "b.testlist").string();
        // The command's last message shows that it ran to its end.
        auto row = [n, &ui](const char* name, double seconds) {
            std::printf("%-6d %-12s %10.3f %14.3f   %s\n", n, name, seconds, 1000.0 * seconds / n,
                        ui.MessageTexts().back().c_str());
        };
        // Answers are queued in the order the command asks for them: the first dialog gets the
        // prefix, a seed, the count n and two 512s; the second gets 10 (the city count) and 15;
        // then yes, the list path and no.
        row("make", Seconds([&] {
                ui.QueueGenericOk({"b", "1234", std::to_string(n), "512", "512"});
                ui.QueueGenericOk({"10", "15"});
                ui.QueueAnswer(IDYES);
                ui.QueueFiles({list});
                ui.QueueAnswer(IDNO);
                batch::OnMakeManyTests();
            }));
        row("check", Seconds([&] {
                ChooseList(ui, list);
                batch::OnCheckValidityMany();
            }));
        row("matrix", Seconds([&] {
                ChooseList(ui, list);
                batch::OnOutputDistanceMatrixMany();
            }));
        // Solving takes one more yes after the list has been chosen.
        row("dfs", Seconds([&] {
                ChooseList(ui, list);
                ui.QueueAnswer(IDYES);
                batch::OnDfsSolveMany();
            }));
    }

    // The quad pyramid over lists of 50-city problems.
    g_bQuadPyramid = true;
    // These globals select the quad pyramid over the pixel one for OnPyramidSolveMany.
    g_bPixelPyramid = false;
    for (int n : {100, 200}) {
        ScriptedUi ui;
        const fs::path folder = root / ("quad" + std::to_string(n));
        fs::create_directories(folder);
        fs::current_path(folder);
        const std::string list = (folder / "q.testlist").string();
        ui.QueueGenericOk({"q", "99", std::to_string(n), "512", "512"});
        ui.QueueGenericOk({"50", "15"});
        ui.QueueAnswer(IDYES);
        ui.QueueFiles({list});
        ui.QueueAnswer(IDNO);
        batch::OnMakeManyTests();
        // Only the pyramid solve is timed; making the set above is not.
        const double seconds = Seconds([&] {
            // The dialog answers OK before the list is chosen and Cancel after it; the yes/no
            // answers and the file answer go to their own queues.
            ui.QueueDialogAnswer(IDOK);
            ChooseList(ui, list);
            ui.QueueAnswer(IDYES);
            ui.QueueDialogAnswer(IDCANCEL);
            batch::OnPyramidSolveMany();
        });
        std::printf("%-6d %-12s %10.3f %14.3f   %s\n", n, "quad", seconds, 1000.0 * seconds / n,
                    ui.MessageTexts().back().c_str());
    }

    // Analysis of 200 problems of 12 cities with three subjects, whose tours are the optima.
    {
        const int n = 200;
        ScriptedUi ui;
        const fs::path folder = root / "analysis";
        fs::create_directories(folder);
        fs::current_path(folder);
        const std::string list = (folder / "a.testlist").string();
        ui.QueueGenericOk({"a", "7", std::to_string(n), "512", "512"});
        ui.QueueGenericOk({"12", "15"});
        ui.QueueAnswer(IDYES);
        ui.QueueFiles({list});
        ui.QueueAnswer(IDNO);
        batch::OnMakeManyTests();
        ChooseList(ui, list);
        ui.QueueAnswer(IDYES);
        batch::OnDfsSolveMany();
        // Each problem gets 200 * 3 = 600 copies of its optimal tour, one per subject. The
        // .optimal.tor files come from the DFS solve just above, so that solve must run first.
        for (int i = 1; i <= n; ++i)
            for (const char* who : {"AB", "CD", "EF"}) {
                const std::string base = (folder / ("a-" + std::to_string(i) + ".tsp")).string();
                fs::copy_file(base + ".optimal.tor", base + "." + who + ".1.tor");
            }
        // Runs the analysis twice, answering no and then yes to the distortion question.
        for (bool distortion : {false, true}) {
            const double seconds = Seconds([&] {
                ui.QueueFiles({list});
                ui.QueueAnswer(distortion ? IDYES : IDNO);
                batch::OnAnalyzeSubjectTours();
            });
            std::printf("%-6d %-12s %10.3f %14.3f   %s\n", n, distortion ? "analyze+dist" : "analyze", seconds,
                        1000.0 * seconds / n, ui.MessageTexts().back().c_str());
        }
    }

    // Leave the root tree before removing it, since the working folder is inside it.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
    return 0;
}
