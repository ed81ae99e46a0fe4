// Problems exchanged with other programs: TSPLIB files and plain coordinate lists in, TSPLIB
// files out.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "document/tsp_doc.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "platform/ui/ui_port.h"

namespace {

// Longest token read at once; a longer run without white space reads as several tokens.
constexpr std::size_t kMaxToken = 100;

// Reads a text the way a formatted scan reads a file: tokens, integers and reals, each after
// white space.
class TokenScanner {
public:
    // The scanner keeps its own copy of the text, and m_pos indexes into it. Int and Real take
    // c_str() pointers into that copy, so m_text must not change while scanning.
    explicit TokenScanner(std::string text) : m_text(std::move(text)) {}

    // Skips white space, then takes up to kMaxToken non-space characters. It returns false only
    // when nothing but white space is left. For example, a 250-character run reads as tokens of
    // 100, 100 and 50 characters.
    bool Token(std::string* token) {
        SkipSpace();
        if (m_pos >= m_text.size()) return false;
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_pos - start < kMaxToken && !IsSpace(m_text[m_pos])) ++m_pos;
        token->assign(m_text, start, m_pos - start);
        return true;
    }

    // Integers beyond int saturate.
    bool Int(int* value) {
        // strtoll skips leading white space itself. When end equals start, no number was read, and
        // m_pos stays where it was.
        const char* start = m_text.c_str() + m_pos;
        char* end = nullptr;
        // A value beyond long long range comes back as LLONG_MAX or LLONG_MIN, and the clamp below
        // then gives INT_MAX or INT_MIN. For example, "3000000000" reads as INT_MAX.
        const long long v = std::strtoll(start, &end, 10);
        if (end == start) return false;
        m_pos += static_cast<std::size_t>(end - start);
        *value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
        return true;
    }

    bool Real(double* value) {
        const char* start = m_text.c_str() + m_pos;
        char* end = nullptr;
        // strtod also accepts forms such as "1e3", "inf" and "nan". Values that are not finite get
        // through here and are refused later by SetCitiesFromPoints.
        const double v = std::strtod(start, &end);
        if (end == start) return false;
        m_pos += static_cast<std::size_t>(end - start);
        *value = v;
        return true;
    }

private:
    static bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    void SkipSpace() {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
    }

    std::string m_text;
    std::size_t m_pos = 0;
};

bool FitsInt32(double v) { return v >= static_cast<double>(INT_MIN) && v < static_cast<double>(INT_MAX) + 1.0; }

}  // namespace

// The matrix, the modified flag and the views are left alone here. ImportFailed or ImportPoints
// settles them afterwards.
void CTSPDoc::EmptyForImport() {
    m_cities.clear();
    m_quadPyramid.Clear();
    m_obstacles.clear();
    m_tours.clear();
}

// Leaves the modified flag as it was, so the emptied document does not ask to be saved.
bool CTSPDoc::ImportFailed() {
    // The cities are gone: a matrix kept for them would be saved against the empty problem.
    m_distances.Clear();
    m_bDistancesValid = false;
    UpdateAllViews();
    return false;
}

bool CTSPDoc::ImportPoints(const std::vector<PointD>& points, bool rescale) {
    if (!SetCitiesFromPoints(points, rescale)) return ImportFailed();
    SetModifiedFlag(true);
    InvalidateDistances();
    UpdateAllViews();
    return true;
}

// Tokens before the dimension keyword are skipped. With "DIMENSION" written apart, the next token
// (the colon) is dropped. With "DIMENSION:" the count follows directly.
bool CTSPDoc::ReadTSPLIB(const std::string& path, bool rescale) {
    EmptyForImport();
    std::string text;
    if (!ReadWholeFile(path, &text)) return ImportFailed();
    TokenScanner scan(std::move(text));
    std::string token;
    // The count line reads "DIMENSION : n"; a colon attached to the keyword is read as if
    // apart, since many files are written that way.
    for (;;) {
        if (!scan.Token(&token)) return ImportFailed();
        if (token == "DIMENSION") {
            if (!scan.Token(&token)) return ImportFailed();
            break;
        }
        if (token == "DIMENSION:") break;
    }
    int n = 0;
    if (!scan.Int(&n) || n <= 0) return ImportFailed();
    // Every token up to the section keyword is skipped, including other header lines and any junk
    // after the count.
    do {
        if (!scan.Token(&token)) return ImportFailed();
    } while (token != "NODE_COORD_SECTION");
    // No room is set aside for the count: a file may claim far more records than it holds.
    std::vector<PointD> points;
    // Each record is "node x y". The node number is read and discarded, so cities take the file's
    // order, not its numbering. A short or malformed record fails the whole import.
    for (int i = 0; i < n; ++i) {
        int node = 0;
        PointD p;
        if (!scan.Int(&node) || !scan.Real(&p.x) || !scan.Real(&p.y)) return ImportFailed();
        points.push_back(p);
    }
    return ImportPoints(points, rescale);
}

bool CTSPDoc::ReadCoordinatesList(const std::string& path, bool rescale) {
    EmptyForImport();
    std::string text;
    if (!ReadWholeFile(path, &text)) return ImportFailed();
    std::istringstream in(text);
    std::vector<PointD> points;
    PointD p;
    while (in >> p.x >> p.y) points.push_back(p);
    return ImportPoints(points, rescale);
}

// Every point is checked and converted before m_cities is replaced, so any refusal leaves the
// cities as they were.
bool CTSPDoc::SetCitiesFromPoints(const std::vector<PointD>& points, bool rescale) {
    for (const PointD& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    if (!rescale) {
        std::vector<City> cities;
        cities.reserve(points.size());
        for (const PointD& p : points) {
            const double x = std::trunc(p.x), y = std::trunc(p.y);
            if (!FitsInt32(x) || !FitsInt32(y)) return false;
            cities.emplace_back(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        }
        m_cities = std::move(cities);
        return true;
    }
    if (points.empty()) return false;
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (const PointD& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double rangeX = maxX - minX, rangeY = maxY - minY;
    // The ranges can overflow to infinity even when every coordinate is finite, for example -1e308
    // and 1e308.
    if (!std::isfinite(rangeX) || !std::isfinite(rangeY)) return false;
    if (rangeX == 0.0 && rangeY == 0.0) return false;
    // One factor serves both axes, so the shape is kept. For example, x in 0..99, y in 0..49 and
    // width 512 give s = 512/100 = 5.12; x = 99 maps to 506.88, truncated to 506. The +1 keeps the
    // largest coordinate below the width.
    const double s = m_nMapWidth / (std::max(rangeX, rangeY) + 1.0);
    std::vector<City> cities;
    cities.reserve(points.size());
    for (const PointD& p : points) {
        const double x = std::trunc((p.x - minX) * s), y = std::trunc((p.y - minY) * s);
        if (!FitsInt32(x) || !FitsInt32(y)) return false;
        cities.emplace_back(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
    m_cities = std::move(cities);
    // These record the transform so that city = trunc((point + shift) * scale). OnImportTsplib
    // reports them.
    m_dImportScale = s;
    m_dImportShiftX = -minX;
    m_dImportShiftY = -minY;
    return true;
}

bool CTSPDoc::ExportTSPLIB(const std::string& path) {
    // The header gives the city count as DIMENSION. Nodes are numbered from 1, and coordinates are
    // written as integers.
    std::string text = "NAME : " + m_strTitle + "\n";
    text += "TYPE : TSP\n";
    text += StrPrintf("DIMENSION : %d\n", static_cast<int>(m_cities.size()));
    text += "EDGE_WEIGHT_TYPE : EUC_2D\n";
    text += "NODE_COORD_SECTION\n";
    for (std::size_t i = 0; i < m_cities.size(); ++i)
        text += StrPrintf("%d %d %d\n", static_cast<int>(i + 1), m_cities[i].x, m_cities[i].y);
    text += "EOF\n";
    if (WriteFileAtomically(path, ToTextMode(text))) return true;
    Ui().ShowMessage(StrPrintf("Cannot write the file %s.", path.c_str()), MB_OK | MB_ICONERROR);
    return false;
}

void CTSPDoc::OnImportTsplib() {
    FileDialogSpec dialog;
    dialog.open = true;
    dialog.defaultExtension = ".tsp";
    dialog.filter = "TSPLIB (*.tsp)|*.tsp|All Files (*.*)|*.*||";
    std::vector<std::string> chosen;
    // Only the first chosen file is read.
    if (!Ui().ChooseFiles(dialog, &chosen) || chosen.empty()) return;
    const bool rescale =
        Ui().ShowMessage("Apply shifting and rescaling to imported cities such that they span the whole map?",
                         MB_YESNO) == IDYES;
    // On failure the document is left empty, and the matrix cleared.
    if (!ReadTSPLIB(chosen.front(), rescale)) {
        Ui().ShowMessage("Error oppening/reading tsplib file.", MB_OK);
        return;
    }
    if (rescale)
        Ui().ShowMessage(StrPrintf("Each point set has been shifted by (%lf, %lf) and then scaled by a factor of %lf.",
                                   m_dImportShiftX, m_dImportShiftY, m_dImportScale),
                         MB_OK);
}
