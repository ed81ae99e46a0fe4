// Sessions killed at random moments: whatever the moment, the participant's files and log stay
// whole. A child process serves participants in a loop until the test kills it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs only in the forked child. Each loop is one participant with initials k on the list
// k.testlist; every tour is drawn and confirmed until the session ends, and then the next session
// starts. A failed start calls _exit(3), which the parent sees as a plain exit rather than a kill.
[[noreturn]] void ServeParticipantsForever() {
    ScriptedUi ui;
    CTSPDoc doc;
    for (;;) {
        g_bSessionActive = true;
        g_nSessionKind = 0;
        ui.QueueFiles({"k.testlist"});
        ui.QueueDialogAnswer(IDOK, {{"Your initials:", "k"}});
        ui.QueueInstructions(true);
        if (!doc.OnNewDocument()) _exit(3);
        while (g_bSessionActive.load() && doc.m_bDrawingTour) {
            const int n = static_cast<int>(doc.m_cities.size());
            // Visits cities 1..n-1, then closes the tour at city 0. If none of these were
            // accepted, the tour still has no start, so 0 is added first and then again to close.
            for (int c = 1; c < n; ++c) doc.AddCityToDrawnTour(c);
            if (doc.m_tours.back().ids.empty()) doc.AddCityToDrawnTour(0);
            doc.AddCityToDrawnTour(0);
            doc.OnConfirmTour();  // after the last problem the initials go unanswered: the session ends
        }
    }
}

// True only if the file reads, deserializes without throwing and holds at least one point; a torn
// archive fails one of these.
bool LoadsAsTour(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    try {
        Tour t;
        CArchive ar(std::move(bytes));
        t.Serialize(ar);
        return t.GetPointCount() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadsAsReport(const std::string& path) {
    std::string text;
    // A whole report starts with "Tour for " and contains a "Confirmed\t" line.
    return ReadWholeFile(path, &text) && text.rfind("Tour for ", 0) == 0 && text.find("Confirmed\t") != std::string::npos;
}

TEST(SessionKill, FilesAndLogStayWholeWhereverTheProcessDies) {
    TempDir dir;
    const fs::path old = fs::current_path();
    // The child writes the log and problem paths relative to the working directory, so the
    // temporary directory is made current; the old one is restored at the end.
    fs::current_path(dir.Path());
    for (const char* name : {"a.tsp", "b.tsp"}) {
        CTSPDoc problem;
        // Twelve cities in three rows of four, e.g. i=5 gives (40, 55); the +i keeps every y
        // distinct.
        for (int i = 0; i < 12; ++i) problem.m_cities.emplace_back(10 + 30 * (i % 4), 10 + 40 * (i / 4) + i);
        ASSERT_TRUE(problem.OnSaveDocument(name));
    }
    // The empty directory line leaves problem names relative to the working directory.
    ASSERT_TRUE(WriteFileAtomically("k.testlist", std::string("# k\r\n\r\na.tsp\r\n0\r\nb.tsp\r\n0\r\n")));

    // A fixed seed makes the kill delays, 1 to 30 ms, the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(1, 30);
    for (int round = 0; round < 24; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child never returns from this call.
        if (child == 0) ServeParticipantsForever();
        if (round == 23) {
            // On a loaded machine the random moments may all fall before the first tour is
            // written; the last round waits for one, so the written files are checked too.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            std::string sofar;
            while (std::chrono::steady_clock::now() < until &&
                   !(ReadWholeFile("tsp.k.log", &sofar) && sofar.find("\tTour written to ") != std::string::npos))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        // SIGKILL allows no cleanup, so whatever write was in progress stays exactly as it was cut
        // off.
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that exited on its own means the serving loop broke out.
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " ended by itself: " << status;
    }

    std::string log;
    ASSERT_TRUE(ReadWholeFile("tsp.k.log", &log));
    ASSERT_FALSE(log.empty());
    // The final two bytes are CR LF, so the kill never left a partial line.
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "the log ends with a whole line";
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines("tsp.k.log", &lines));
    // Each such line names the archive and its report; both must load.
    const std::regex written("\tTour written to (.*) and (.*)");
    int writtenLines = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find('\r'), std::string::npos);
        std::smatch m;
        if (!std::regex_match(line, m, written)) continue;
        ++writtenLines;
        // m[1] is the archive path and m[2] the report path captured from the log line.
        EXPECT_TRUE(LoadsAsTour(m[1])) << m[1];
        EXPECT_TRUE(LoadsAsReport(m[2])) << m[2];
    }
    EXPECT_GT(writtenLines, 0);
    // Files that never reached the log must also be whole: no partial file may sit under a final
    // .tor or .tor.txt name.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tor") == 0) {
            EXPECT_TRUE(LoadsAsTour(name)) << name;
        } else if (name.size() > 8 && name.compare(name.size() - 8, 8, ".tor.txt") == 0) {
            EXPECT_TRUE(LoadsAsReport(name)) << name;
        }
    }
    fs::current_path(old);
}

}  // namespace
