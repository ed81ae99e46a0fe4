/*
 * Writes the problem, a chosen tour or the drawn spanning tree to text files, and shows the
 * spanning tree report in a message. Each dump command asks for a path with AskTextFile and
 * returns at once when it is empty. It then builds the text in memory and writes it with
 * WriteFileAtomically, showing the shared kFileOutputError text on failure. The problem dump joins
 * the title, map size, city and obstacle tables, and a distance table computed fresh for the dump.
 */
#include <cmath>

#include "document/tsp_doc.h"
#include "model/distance_matrix.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

namespace {

// Pairs of a shown name and a pattern, separated by '|' and ended by '||'.
constexpr const char* kTextFileFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr const char* kFileOutputError = "Error during file output.";

// The save dialog of the three dump commands; empty when cancelled.
std::string AskTextFile(const std::string& fileName) {
    FileDialogSpec spec;
    spec.open = false;
    spec.overwritePrompt = true;
    spec.defaultExtension = ".txt";
    spec.fileName = fileName;
    spec.filter = kTextFileFilter;
    std::vector<std::string> paths;
    // A cancelled dialog and an empty choice both give the empty string, which every caller treats
    // as cancel.
    if (!Ui().ChooseFiles(spec, &paths) || paths.empty()) return {};
    return paths.front();
}

}  // namespace

std::string CTSPDoc::FormatCityInfo() const {
    std::string text = "City Information:\n#\tX\tY\n";
    for (std::size_t i = 0; i < m_cities.size(); ++i)
        text += StrPrintf("%d\t%d\t%d\n", static_cast<int>(i), m_cities[i].x, m_cities[i].y);
    text += StrPrintf("\nTotal: %d", static_cast<int>(m_cities.size()));
    return text;
}

std::string CTSPDoc::FormatObstacleInfo() const {
    std::string text = "Obstacle Information:\n#\tStart X\tY\tEnd X\tY\tLength\n";
    for (std::size_t i = 0; i < m_obstacles.size(); ++i) {
        const Obstacle& o = m_obstacles[i];
        // The coordinates are widened to double before subtracting, so large int coordinates
        // cannot overflow. Example: (0,0) to (3,4) gives 5.0.
        const double dx = static_cast<double>(o.x1) - o.x2;
        const double dy = static_cast<double>(o.y1) - o.y2;
        text += StrPrintf("%d\t%d\t%d\t%d\t%d\t%.1f\n", static_cast<int>(i), o.x1, o.y1, o.x2, o.y2,
                          std::sqrt(dx * dx + dy * dy));
    }
    text += StrPrintf("\nTotal: %d", static_cast<int>(m_obstacles.size()));
    return text;
}

void CTSPDoc::WriteProblemDump(const std::string& path) {
    std::string text = GetTitle();
    text += StrPrintf("\nSize: %d, %d", m_nMapWidth, m_nMapHeight);
    text += "\n\n" + FormatCityInfo() + "\n\n" + FormatObstacleInfo();
    const std::vector<Point> points = ProblemPoints(m_cities, m_obstacles);
    // A matrix of its own: straight-line visibility only, whatever state m_distances is in.
    DistanceMatrix matrix(static_cast<int>(points.size()));
    const bool filled = matrix.ComputeVisibility(points, static_cast<int>(m_cities.size()));
    // Without a filled matrix the table is left out of the text, but the rest is still written.
    if (filled) {
        std::string table;
        matrix.FormatPointTable(table);
        text += "\n\nDistance Matrix: (blank=unreachable)\n" + table;
    }
    if (!WriteFileAtomically(path, ToTextMode(text))) {
        Ui().ShowMessage(kFileOutputError, MB_OK);
        return;
    }
    // Shown only after a successful write, so a write error never brings both messages.
    if (!filled) Ui().ShowMessage("Distance matrix creation failed", MB_OK);
}

bool CTSPDoc::WriteTourInfo(std::int32_t index, const std::string& path) {
    // An index out of range writes nothing and reports failure, as a write error would.
    if (index < 0 || index >= static_cast<std::int32_t>(m_tours.size())) return false;
    Tour& tour = m_tours[static_cast<std::size_t>(index)];
    std::string text = StrPrintf("Tour for %s\nTour name: %s\n", GetTitle().c_str(), tour.name.c_str());
    // The length is recomputed before printing, so the report matches the tour's current points.
    tour.ComputeLength();
    // Both counts are printed one below what the tour returns, as FormatProblemSummary also does
    // for the vertex count.
    text += StrPrintf(
        "Tour information:\nNumber of cities: %d\nTotal number of vertices (including boundry endpoints): %d\n"
        "Euclidian length: %f\n",
        tour.GetCityCount() - 1, tour.GetPointCount() - 1, tour.length);
    text += tour.GetLog();
    // A report that could not be written in full is no report: a session must not log it.
    return WriteFileAtomically(path, ToTextMode(text));
}

void CTSPDoc::OnDumpProblemToText() {
    const std::string path = AskTextFile(GetTitle() + ".txt");
    if (path.empty()) return;
    WriteProblemDump(path);
}

void CTSPDoc::OnDumpTourToText() {
    const int index = SelectTour("Select which tour to dump to text:");
    if (index < 0) return;
    // The suggested name is the tour's name plus .txt, for example a.unnamed.1.tor.txt.
    const std::string path = AskTextFile(m_tours[static_cast<std::size_t>(index)].name + ".txt");
    if (path.empty()) return;
    if (!WriteTourInfo(index, path)) Ui().ShowMessage(kFileOutputError, MB_OK);
}

void CTSPDoc::OnDumpUstToText() {
    const std::string path = AskTextFile("user spanning tree.txt");
    if (path.empty()) return;
    // The report is written as returned, without the ToTextMode step the other two dumps apply.
    if (!WriteFileAtomically(path, m_spanningTree.GetReport())) Ui().ShowMessage(kFileOutputError, MB_OK);
}

void CTSPDoc::OnUserSpanningTreeInfo() {
    // When the graph has edges, the report also carries an error against their total length.
    // Otherwise the plain report is shown.
    const std::string report = m_graph.GetEdgeCount() > 0 ? m_spanningTree.GetReportWithError(m_graph.GetTotalEdgeLength())
                                                          : m_spanningTree.GetReport();
    Ui().ShowMessage(report, MB_OK);
}
