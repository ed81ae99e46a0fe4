// Participant sessions: a test list shown problem by problem to one participant after another,
// each drawing a tour or a spanning tree that is stored beside the problem with a text report
// and a line in the participant's log. No participant data may be lost: every file goes through
// a temporary name, and a log line that names files comes only once both are in place.

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "document/archive_file.h"
#include "document/document_view.h"
#include "document/test_list.h"
#include "document/tsp_doc.h"
#include "model/errors.h"
#include "model/graph_commands.h"
#include "model/helpers.h"
#include "model/random.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

constexpr const char* kTestListFilter = "Test List Files (*.testlist)|*.testlist|All Files (*.*)|*.*||";
// A g_nSessionKind equal to this value means a tour session; any other value means a spanning-tree
// session.
constexpr int kTourSession = 0;

std::string Now() {
    std::string text;
    // A failed format yields an empty time in the log text rather than a partial one.
    if (!FormatLocalTime(std::time(nullptr), "%H:%M:%S, %a %d %b %Y", &text)) text.clear();
    return text;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // An error while checking counts as the file not existing.
    return std::filesystem::exists(path, ec);
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    // A failure to remove is ignored.
    std::filesystem::remove(path, ec);
}

// Initials become part of file names: nothing that ends or leaves a name.
bool InitialsUsable(const std::string& initials) {
    if (initials.empty()) return false;
    for (unsigned char c : initials)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

const char* DirectionWord(bool clockwise) { return clockwise ? "clockwise" : "counter clockwise"; }

}  // namespace

// ---- Names and files ----

std::string CTSPDoc::SessionProblemPath(int k) const {
    // k indexes the shuffled list, so problem k is the k-th one shown, not the k-th in the list
    // file.
    return JoinTestPath(m_strTestDir, m_testFiles[static_cast<std::size_t>(k)]);
}

std::string CTSPDoc::SessionFile(int k, int n, const char* extension) const {
    // For example, initials jd, n = 2 and extension .tor give the problem path followed by
    // .jd.2.tor.
    return StrPrintf("%s.%s.%d%s", SessionProblemPath(k).c_str(), m_strInitials.c_str(), n, extension);
}

int CTSPDoc::FirstFreeSessionNumber(int k, const char* extension) const {
    // Counts up from 1 to the first number that has no file; with files 1 and 2 present it returns
    // 3, so earlier files are never overwritten.
    int n = 1;
    while (FileExists(SessionFile(k, n, extension))) ++n;
    return n;
}

void CTSPDoc::AppendToParticipantLog(const std::string& text) const {
    // There is one log per set of initials, shared across sessions and test lists.
    AppendToLogFile(text, StrPrintf("tsp.%s.log", m_strInitials.c_str()));
}

void CTSPDoc::RequestCloseDocument() {
    if (DocumentView* view = GetTSPView()) view->RequestClose();
}

// ---- The list ----

bool CTSPDoc::ChooseSessionTestList() {
    // Cleared first so that a cancel leaves no old list path behind.
    m_strTestListPath.clear();
    FileDialogSpec spec;
    spec.open = true;
    spec.defaultExtension = "testlist";
    spec.filter = kTestListFilter;
    std::vector<std::string> paths;
    // A cancel also resets the session kind; the read failures below leave g_nSessionKind as it
    // is.
    if (!Ui().ChooseFiles(spec, &paths) || paths.empty()) {
        g_bSessionActive = false;
        g_nSessionKind = 0;
        g_bIdle = true;
        return false;
    }
    // The previous list is cleared before parsing, so a failed read never leaves the old entries
    // in place.
    m_testFiles.clear();
    m_optimalLengths.clear();
    m_strTestDir.clear();
    m_strTestListPath = paths.front();
    if (!ReadSessionTestList(m_strTestListPath) || m_testFiles.empty()) {
        Ui().ShowMessage("Error reading test list file " + m_strTestListPath, MB_OK);
        g_bSessionActive = false;
        g_bIdle = true;
        return false;
    }
    for (const std::string& name : m_testFiles) {
        // Every entry is checked before any participant starts, so a missing problem stops the
        // session here rather than partway through.
        if (!FileExists(JoinTestPath(m_strTestDir, name))) {
            Ui().ShowMessage("Test list file entry does not exist:" + name, MB_OK);
            g_bSessionActive = false;
            g_bIdle = true;
            return false;
        }
    }
    // The list is shuffled once, here, so every participant of this session sees the same order.
    ShuffleTestList(m_testFiles);
    m_bScrambled = true;
    m_bShowTourLength = false;
    return StartParticipantSession();
}

bool CTSPDoc::ReadSessionTestList(const std::string& path) {
    std::vector<std::string> lines;
    if (!ReadTextLines(path, &lines)) {
        Ui().ShowMessage("Problem reading from test file list", MB_OK);
        return false;
    }
    // Fills m_strTestDir, m_testFiles and m_optimalLengths from the lines.
    return ParseTestList(lines, &m_strTestDir, &m_testFiles, &m_optimalLengths);
}

void CTSPDoc::ShuffleTestList(std::vector<std::string>& names) {
    const std::size_t n = names.size();
    if (n == 0) return;
    // Scales a draw to an index from 0 to n-1; a draw equal to the maximum would give n, so with n
    // = 5 it gives 5 and is returned as 4.
    auto index = [n] {
        const RandomValue r = RandomDraw();
        auto i = static_cast<std::size_t>(static_cast<double>(r.value) / r.maximum * static_cast<double>(n));
        return i >= n ? n - 1 : i;
    };
    // Makes 4n swaps of random pairs, and a pair may name the same slot twice; 10 names get 40
    // swaps.
    for (std::size_t swaps = 0; swaps < 4 * n; ++swaps) {
        const std::size_t a = index();
        const std::size_t b = index();
        std::swap(names[a], names[b]);
    }
}

// ---- One participant ----

bool CTSPDoc::ShowInstructions() {
    const char* file = g_nSessionKind.load() == kTourSession ? "tsp.instructions.txt" : "mst.instructions.txt";
    std::vector<std::string> lines;
    std::string text;
    if (ReadTextLines(file, &lines)) {
        // The lines are joined again with CRLF for the instructions box.
        for (const std::string& line : lines) text += line + "\r\n";
    } else {
        text = StrPrintf("TODO: Instructions go here or in %s.", file);
    }
    return Ui().ShowInstructions(text);
}

bool CTSPDoc::StartParticipantSession() {
    // Loops back to the initials prompt when the instructions are declined, emptying the board
    // each time.
    for (;;) {
        // The problem is emptied so that nothing from the previous participant shows while the
        // next one types initials.
        m_cities.clear();
        m_obstacles.clear();
        m_tours.clear();
        m_bDrawingTour = false;
        m_bDrawingTree = false;
        m_bProblemReady = false;
        UpdateAllViews();

        GenericDlgData dlg;
        dlg.labels[0] = "Your initials:";
        for (;;) {
            // Cancelling at the initials ends the whole session, not just this participant.
            if (!Ui().ShowGenericDialog(dlg)) {
                g_bSessionActive = false;
                g_nSessionKind = 0;
                g_bIdle = true;
                return false;
            }
            // Unusable initials just show the dialog again, with no message.
            if (InitialsUsable(dlg.values[0])) break;
        }
        // Lowered so that initials typed in either case name the same files and the same log.
        m_strInitials = AsciiLower(dlg.values[0]);
        m_nTestIndex = 0;
        if (ShowInstructions()) break;
    }

    const int count = static_cast<int>(m_testFiles.size());
    bool everyProblemHasATour = true;
    // A retest is offered only when every problem already has a tour file numbered 1 for these
    // initials.
    for (int k = 0; k < count && everyProblemHasATour; ++k) everyProblemHasATour = FileExists(SessionFile(k, 1, ".tor"));
    // Because of &&, the question is asked only when that holds.
    m_bRetest = everyProblemHasATour &&
                Ui().ShowMessage("Start at same city as previous session?", MB_YESNO | MB_ICONQUESTION) == IDYES;

    if (!LoadSessionProblem(0)) return false;
    int startCity = -1;
    // For a retest, the start city and direction come from the participant's latest tour of
    // problem 0.
    if (m_bRetest && !RetestStart(0, &startCity)) return false;
    Ui().ShowMessage("Click OK when you are ready to start.", MB_OK | MB_ICONINFORMATION);
    if (m_bRetest)
        Ui().ShowMessage(StrPrintf("You must complete the tour in a %s direction.", DirectionWord(m_bClockwise)),
                         MB_OK | MB_ICONINFORMATION);
    // The log is written only after the problem has loaded and the start city is known, so a
    // failed start leaves no start line.
    const std::string now = Now();
    AppendToParticipantLog(StrPrintf("Participant %s start TSP session at %s\nStart on TSP problem 1, %s\n",
                                     m_strInitials.c_str(), now.c_str(), m_testFiles[0].c_str()) +
                           StrPrintf("Using test list file %s. %s\n", m_strTestListPath.c_str(),
                                     m_bScrambled ? "Scrambled" : "Not Scrambled"));
    BeginSessionProblem(startCity);
    return true;
}

void CTSPDoc::BeginSessionProblem(int startCity) {
    // A tour session starts an empty tour for the mouse to fill; a tree session starts an empty
    // spanning tree sized to the cities.
    if (g_nSessionKind.load() == kTourSession) {
        m_bDrawingTour = true;
        if (DocumentView* view = GetTSPView()) view->SetMouseDownAction(MouseDownAction::TourPoint);
        m_tours.clear();
        m_tours.emplace_back();
        m_tours.back().Start();
    } else {
        m_bDrawingTree = true;
        if (DocumentView* view = GetTSPView()) view->SetMouseDownAction(MouseDownAction::TreeEdge);
        m_spanningTree = SpanningTree(static_cast<int>(m_cities.size()));
        m_nTreeFirstCity = -1;
        m_spanningTree.Start();
    }
    g_bIdle = false;
    // The x of -1 is reset here and again when the participant finishes; a retest start city sets
    // a real point below.
    m_lastPoint.x = -1;
    // Only a tour retest gets a fixed first city, which is added as the tour's first point.
    if (g_nSessionKind.load() == kTourSession && m_bRetest && startCity >= 0) {
        const Point at = m_cities[static_cast<std::size_t>(startCity)].GetPoint();
        m_tours.back().AddPoint(at, startCity);
        m_lastPoint = at;
    }
    // Set only after the tour or tree is ready, then the views repaint.
    m_bProblemReady = true;
    UpdateAllViews();
    Ui().SetStatusText(StrPrintf("Starting problem %d of %d", m_nTestIndex + 1, static_cast<int>(m_testFiles.size())));
}

void CTSPDoc::EndSessionOnError(int k) {
    g_bSessionActive = false;
    g_bIdle = true;
    m_bDrawingTour = false;
    m_bDrawingTree = false;
    // At the first problem nothing is closed; from the second problem on, the views repaint and
    // the document is asked to close.
    if (k > 0) {
        UpdateAllViews();
        RequestCloseDocument();
    }
}

bool CTSPDoc::LoadSessionProblem(int k) {
    const std::string path = SessionProblemPath(k);
    std::vector<std::uint8_t> bytes;
    bool loaded = ReadWholeFile(path, &bytes);
    if (loaded) {
        // Cleared before loading, so a half-loaded problem is never marked ready.
        m_bProblemReady = false;
        // A file that opens but does not load is as good as missing: the participant cannot
        // draw on it.
        try {
            CArchive ar(std::move(bytes));
            Serialize(ar);
        } catch (const std::exception&) {
            loaded = false;
        }
    }
    if (!loaded) {
        Ui().ShowMessage("Test file not found: " + path, MB_OK);
        // The failure is logged as well as shown, so the participant's log records where the
        // session stopped.
        AppendToParticipantLog(StrPrintf("Error: could not open file %s. Time is %s\n", path.c_str(), Now().c_str()));
        EndSessionOnError(k);
        return false;
    }
    return true;
}

bool CTSPDoc::RetestStart(int k, int* startCity) {
    // last is the highest-numbered tour file of this problem, so files 1 to 3 give 3; 0 means
    // there is none.
    const int last = FirstFreeSessionNumber(k, ".tor") - 1;
    if (last < 1) {
        Ui().ShowMessage("Error: old tour not found for retest", MB_OK);
        AppendToParticipantLog(
            StrPrintf(k == 0 ? "Error: could not open previous tour file to get start city. Time is %s\n"
                             : "Error: could not open previous tour file for finding start city. Time is %s\n",
                      Now().c_str()));
        EndSessionOnError(k);
        return false;
    }
    const std::string file = SessionFile(k, last, ".tor");
    Tour old;
    bool valid = false;
    std::vector<std::uint8_t> bytes;
    if (ReadWholeFile(file, &bytes)) {
        try {
            CArchive ar(std::move(bytes));
            old.Serialize(ar);
            // The start must be a city of this problem, or the participant cannot begin there.
            valid = !old.points.empty() && !old.ids.empty() && old.ids.front() >= 0 &&
                    old.ids.front() < static_cast<std::int32_t>(m_cities.size());
        } catch (const std::exception&) {
            valid = false;
        }
    }
    if (!valid) {
        Ui().ShowMessage("Error: old tour not valid for retest", MB_OK);
        AppendToParticipantLog(StrPrintf(k == 0 ? "Error: Previous tour file invalid: %s. Time is %s\n"
                                                : "Error: Previous tour file not valid: %s. Time is %s\n",
                                         file.c_str(), Now().c_str()));
        EndSessionOnError(k);
        return false;
    }
    *startCity = old.ids.front();
    // The new tour must run in the same direction as the old one, and this is checked on Done.
    m_bClockwise = PolygonIsClockwise(old);
    return true;
}

// ---- Done and Quit in a session ----

void CTSPDoc::FinishParticipant(const char* logFormat) {
    m_lastPoint.x = -1;
    m_bDrawingTour = false;
    m_bDrawingTree = false;
    if (DocumentView* view = GetTSPView()) view->SetMouseDownAction(MouseDownAction::Select);
    // logFormat takes the initials first, then the time.
    AppendToParticipantLog(StrPrintf(logFormat, m_strInitials.c_str(), Now().c_str()));
    Ui().SetStatusText("Session completed");
    Ui().ShowMessage("You have completed this session. Thank you.", MB_OK);
    // The next participant starts on the same shuffled list; if their initials are cancelled, the
    // document is asked to close.
    if (!StartParticipantSession()) RequestCloseDocument();
}

void CTSPDoc::ConfirmSessionTour() {
    Tour& tour = m_tours.back();
    // A tour in the wrong direction is rejected before anything is saved, and the drawing is left
    // as it is.
    if (m_bRetest && PolygonIsClockwise(tour) != m_bClockwise) {
        Ui().ShowMessage(
            StrPrintf("You must complete the tour in a %s direction. Please start over.", DirectionWord(m_bClockwise)),
            MB_OK | MB_ICONINFORMATION);
        return;
    }
    WaitCursorScope wait;
    tour.Confirm();
    const int k = m_nTestIndex;
    // The number is chosen only now; after a failed write the archive is removed, so a retry finds
    // the same number again.
    const int n = FirstFreeSessionNumber(k, ".tor");
    const std::string tourFile = SessionFile(k, n, ".tor");
    const std::string reportFile = tourFile + ".txt";
    // Both files or neither: a tour without its report, or a log line naming a file that is not
    // there, would cost the participant's data. The participant stays on the problem.
    bool written = WriteTourArchive(tourFile, tour);
    std::string failed = tourFile;
    if (written) {
        tour.name = tourFile;
        written = WriteTourInfo(0, reportFile);
        if (!written) {
            // Removing the archive keeps both files or neither, and unsaved marks the tour as not
            // on disk.
            RemoveFile(tourFile);
            tour.unsaved = true;
            failed = reportFile;
            Ui().ShowMessage(StrPrintf("Cannot write the file %s.", reportFile.c_str()), MB_OK | MB_ICONERROR);
        }
    }
    if (!written) {
        AppendToParticipantLog(StrPrintf("Error: could not write file %s. Time is %s\n", failed.c_str(), Now().c_str()));
        return;
    }
    AppendToParticipantLog(StrPrintf("\tFinished TSP problem %d at %s.\n\tTour written to %s and %s\n", k + 1,
                                     Now().c_str(), tourFile.c_str(), reportFile.c_str()));
    const int count = static_cast<int>(m_testFiles.size());
    // There is no pause after the last problem; the finish message follows instead.
    if (k + 1 < count) Ui().ShowMessage("Press OK when you are ready to go on.", MB_OK | MB_ICONINFORMATION);
    m_nTestIndex = k + 1;
    if (m_nTestIndex >= count) {
        FinishParticipant("Participant %s finished TSP session at %s\n");
        return;
    }
    if (!LoadSessionProblem(m_nTestIndex)) return;
    // Tours stored with the next problem are dropped before the participant starts it.
    m_tours.clear();
    int startCity = -1;
    // In a retest, each problem takes its start city and direction from its own latest tour.
    if (m_bRetest && !RetestStart(m_nTestIndex, &startCity)) return;
    AppendToParticipantLog(StrPrintf("Start on TSP problem %d, %s\n", m_nTestIndex + 1,
                                     m_testFiles[static_cast<std::size_t>(m_nTestIndex)].c_str()));
    if (m_bRetest)
        Ui().ShowMessage(StrPrintf("You must complete the tour in a %s direction.", DirectionWord(m_bClockwise)),
                         MB_OK | MB_ICONINFORMATION);
    BeginSessionProblem(startCity);
}

void CTSPDoc::ConfirmSessionTree() {
    try {
        m_spanningTree.Confirm();
    } catch (const recorder_order_error&) {
        return;  // Done is offered only for a complete tree
    }
    const int k = m_nTestIndex;
    const int n = FirstFreeSessionNumber(k, ".ust");
    const std::string treeFile = SessionFile(k, n, ".ust");
    const std::string reportFile = treeFile + ".txt";
    // The minimum spanning tree is rebuilt into m_graph, and the drawn tree is measured against
    // it.
    BuildMstCommand(m_graph, m_cities);
    const double minimum = m_graph.GetTotalEdgeLength();
    // As for tours: both files or neither, and the participant stays on the problem.
    bool written = m_spanningTree.StoreFile(treeFile);
    std::string failed = treeFile;
    // The report carries the error against the minimum.
    if (written && !WriteFileAtomically(reportFile, m_spanningTree.GetReportWithError(minimum))) {
        RemoveFile(treeFile);
        failed = reportFile;
        written = false;
    }
    if (!written) {
        Ui().ShowMessage("Error saving spanning tree.", MB_OK);
        AppendToParticipantLog(StrPrintf("Error: could not write file %s. Time is %s\n", failed.c_str(), Now().c_str()));
        return;
    }
    AppendToParticipantLog(StrPrintf("\tFinished TSP-MST problem %d at %s.\n\tSpanning tree written to %s and %s\n",
                                     k + 1, Now().c_str(), treeFile.c_str(), reportFile.c_str()));
    const int cities = static_cast<int>(m_cities.size());
    const double drawn = m_spanningTree.length;
    const double seconds = m_spanningTree.GetConfirmTime();
    // One city has a tree of length 0: no error to divide out.
    const double error = minimum != 0.0 ? (drawn - minimum) / minimum * 100.0 : 0.0;
    // There is one performance file per test list and set of initials, next to the test list.
    const std::string performanceFile = StrPrintf("%s.%s.performance.txt", m_strTestListPath.c_str(), m_strInitials.c_str());
    const std::string line =
        StrPrintf("%s\t%d\t%f\t%f\t%f\t%f\t%f\r\n", m_testFiles[static_cast<std::size_t>(k)].c_str(), cities, minimum,
                  drawn, seconds, error, cities > 0 ? seconds / cities : 0.0);
    // A failed performance line is only shown, not logged, and the session goes on because the
    // tree and its report are already stored.
    if (!AppendToFile(performanceFile, line)) Ui().ShowMessage(StrPrintf("Could not open %s", performanceFile.c_str()), MB_OK);

    m_nTestIndex = k + 1;
    if (m_nTestIndex >= static_cast<int>(m_testFiles.size())) {
        FinishParticipant("Participant %s finished TSP-MST session at %s\n");
        return;
    }
    // Unlike for tours, the pause comes before loading, and only when a problem is left.
    Ui().ShowMessage("Press OK when you are ready to go on.", MB_OK | MB_ICONINFORMATION);
    if (!LoadSessionProblem(m_nTestIndex)) return;
    AppendToParticipantLog(StrPrintf("Start on TSP problem %d, %s\n", m_nTestIndex + 1,
                                     m_testFiles[static_cast<std::size_t>(m_nTestIndex)].c_str()));
    // Trees have no start city.
    BeginSessionProblem(-1);
}
