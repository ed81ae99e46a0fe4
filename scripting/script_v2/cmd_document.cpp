// The statements on a document variable that need no pyramid build or solver: its size, cities
// (from an archive, a TSPLIB file or the generator), tours, archive, graph, and the recorded times
// of its quad pyramid and exact solve.

#include <exception>

#include "model/graph_commands.h"
#include "platform/archive/archive.h"
#include "platform/text/format.h"
#include "platform/text/text_file.h"
#include "scripting/script_v2/interpreter.h"

namespace TSPScript {

// Shared front check for every doc statement: first the count and first-name test, then the
// variable lookup, then the type test. Each failure passes its own number from c on to
// ReportScriptError. The && keeps p[0] and p[1] unread until the count matches. Every caller here
// passes a count of at least 1, and those that set secondIsVariable pass 2. With secondIsVariable
// set, p[1] must be a variable name; with secondExists also set, it must already exist. The
// pointer returned is the doc inside the variable, so each statement changes that variable in
// place.
CTSPDoc* ScriptInterpreter::CheckDoc(const std::vector<std::string>& p, const DocChecks& c) {
    bool countOk = p.size() == c.groups && IsVariableName(p[0]);
    if (countOk && c.secondIsVariable) countOk = IsVariableName(p[1]) && (!c.secondExists || VariableExists(p[1]));
    if (!countOk) {
        ReportScriptError("invalid parameters", m_nCurrentLine, kProgramFile, c.countLine);
        return nullptr;
    }
    Var* v = m_vars.FindVariable(p[0]);
    if (!v) {
        ReportScriptError("invalid parameter", m_nCurrentLine, kProgramFile, c.lookupLine);
        return nullptr;
    }
    if (v->m_type != kVarDoc) {
        ReportScriptError("first parameter must be of type doc", m_nCurrentLine, kProgramFile, c.typeLine);
        return nullptr;
    }
    return &static_cast<VarDoc*>(v)->m_doc;
}

bool ScriptInterpreter::CmdDocSetsize(const std::vector<std::string>& p) {
    // Three groups: the doc variable, the width and the height.
    CTSPDoc* doc = CheckDoc(p, {3, 903, 907, 909});
    if (!doc) return false;
    int width = 0, height = 0;
    // A map without area, or wider than the dialogs allow, has no place for a generated city.
    auto onScale = [](int side) { return side >= 1 && side <= kMaxMapSize; };
    if (!GetIntValue(p[1], width) || !onScale(width)) {
        ReportScriptError("invalid parameter", m_nCurrentLine, kProgramFile, 915);
        return false;
    }
    if (!GetIntValue(p[2], height) || !onScale(height)) {
        ReportScriptError("invalid parameter", m_nCurrentLine, kProgramFile, 917);
        return false;
    }
    // Both sides are checked before either is stored, so a bad height leaves the old width as it
    // was. Example: width 800 with height 0 fails at the height check, and the map keeps both of
    // its old sides.
    doc->m_nMapWidth = width;
    doc->m_nMapHeight = height;
    return true;
}

// Reads a TSPLIB file named by a string value into the doc. The name goes through
// ResolveScriptPath first, and the error names the resolved path, not the name as written.
bool ScriptInterpreter::CmdDocImportTsplib(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 958, 962, 964});
    if (!doc) return false;
    std::string name;
    if (!GetStringValue(p[1], name)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 970);
        return false;
    }
    const std::string path = ResolveScriptPath(name);
    // Any failure of ReadTSPLIB, whatever its cause, ends in this one message.
    if (!doc->ReadTSPLIB(path, true)) {
        ReportScriptError("Cannot import tsplib file: " + path, m_nCurrentLine, kProgramFile, 973);
        return false;
    }
    return true;
}

// Writes the doc in TSPLIB form to the path ResolveScriptPath gives for the string value.
bool ScriptInterpreter::CmdDocExportTsplib(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 981, 985, 987});
    if (!doc) return false;
    std::string name;
    if (!GetStringValue(p[1], name)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 993);
        return false;
    }
    const std::string path = ResolveScriptPath(name);
    // A file a variable holds open is not replaced under it.
    if (ScriptFile::IsHeldOpen(path) || !doc->ExportTSPLIB(path)) {
        // A held-open path and a failed export share this message. The held-open test comes first,
        // so ExportTSPLIB is never called for such a path.
        ReportScriptError("could not export document to TSPLIB format", m_nCurrentLine, kProgramFile, 996);
        return false;
    }
    return true;
}

// Adds generated cities to the doc. The three values are a count, a distance handed on as a
// double, and a number of tries, each read as an int.
bool ScriptInterpreter::CmdDocAddRandomCities(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {4, 1437, 1441, 1443});
    if (!doc) return false;
    int count = 0, distance = 0, tries = 0;
    // All three values are read before count is tested, so a bad distance or tries fails the
    // statement even when count is zero.
    if (!GetIntValue(p[1], count)) {
        ReportScriptError("could read parameter 2", m_nCurrentLine, kProgramFile, 1449);
        return false;
    }
    if (!GetIntValue(p[2], distance)) {
        ReportScriptError("could read parameter 3", m_nCurrentLine, kProgramFile, 1451);
        return false;
    }
    if (!GetIntValue(p[3], tries)) {
        ReportScriptError("could read parameter 4", m_nCurrentLine, kProgramFile, 1453);
        return false;
    }
    // No count places nothing; the generator would otherwise size the city list by it.
    if (count <= 0) return true;
    // Seed 0 leaves the generators as seed left them. A failed placement keeps the old cities
    // and the run goes on.
    doc->MakeRandomCities(count, static_cast<double>(distance), 0, tries);
    // The generator leaves the matrix alone, and a later save would write the stale one.
    doc->m_bDistancesValid = false;
    return true;
}

// Stores the number of cities in the second variable. CheckDoc asks only that it be a variable
// name, not that it exist; whether a missing one is accepted is left to SetIntValue.
bool ScriptInterpreter::CmdDocGetNumcities(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1004, 1008, 1010, true, false});
    if (!doc) return false;
    // The size is narrowed to int to fit the script's int values.
    if (!SetIntValue(p[1], static_cast<int>(doc->m_cities.size()))) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1015);
        return false;
    }
    return true;
}

// Moves the cities by dx and dy through ShiftCities. Both offsets are read first, so a bad dy
// leaves every city where it was.
bool ScriptInterpreter::CmdDocShift(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {3, 1100, 1104, 1106});
    if (!doc) return false;
    int dx = 0, dy = 0;
    if (!GetIntValue(p[1], dx)) {
        ReportScriptError("could not evaluate parameter 2", m_nCurrentLine, kProgramFile, 1113);
        return false;
    }
    if (!GetIntValue(p[2], dy)) {
        ReportScriptError("could not evaluate parameter 3", m_nCurrentLine, kProgramFile, 1115);
        return false;
    }
    doc->ShiftCities(dx, dy);
    return true;
}

// Takes one group only, the doc, and leaves the undoing to UnshiftCities.
bool ScriptInterpreter::CmdDocUnshift(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1140, 1144, 1146});
    if (!doc) return false;
    doc->UnshiftCities();
    return true;
}

// Empties the cities, obstacles and tours. The graph, the quad pyramid and the map size are not
// touched here, so the graph keeps its old vertices until it is rebuilt or cleared.
bool ScriptInterpreter::CmdDocClear(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1244, 1248, 1250});
    if (!doc) return false;
    doc->m_cities.clear();
    doc->m_obstacles.clear();
    doc->m_tours.clear();
    // The matrix was of the cities that are gone: a later save must not write it.
    doc->m_bDistancesValid = false;
    return true;
}

// Drops only the tours; the cities, the graph and the distance flag stay as they were.
bool ScriptInterpreter::CmdDocClearTours(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1264, 1268, 1270});
    if (!doc) return false;
    doc->m_tours.clear();
    return true;
}

// Loads a doc from a file read whole into memory. ScriptFilePaths splits the given name into
// shown, which is used in the message, and opened, which is the path actually read.
bool ScriptInterpreter::CmdDocOpenTsp(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1300, 1304, 1306});
    if (!doc) return false;
    std::string given, shown, opened;
    if (!GetStringValue(p[1], given)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 1312);
        return false;
    }
    ScriptFilePaths(given, &shown, &opened);
    std::vector<std::uint8_t> bytes;
    // A failed read skips the archive, and an exception thrown by Serialize clears ok as well;
    // both end in the same message naming the shown path.
    bool ok = ReadWholeFile(opened, &bytes);
    if (ok) {
        try {
            // The loader replaces the problem only when the whole of it was read.
            CArchive ar(std::move(bytes));
            doc->Serialize(ar);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    if (!ok) {
        ReportScriptError("Cannot open tsp file: " + shown, m_nCurrentLine, kProgramFile, 1323);
        return false;
    }
    return true;
}

// Serializes the doc into an in-memory archive and only then hands the bytes to
// WriteFileAtomically. An exception during Serialize therefore happens before any write.
bool ScriptInterpreter::CmdDocSaveTsp(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1332, 1336, 1338});
    if (!doc) return false;
    std::string given, shown, opened;
    if (!GetStringValue(p[1], given)) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 1344);
        return false;
    }
    ScriptFilePaths(given, &shown, &opened);
    // A path that a file variable holds open is refused before anything is serialized.
    bool ok = !ScriptFile::IsHeldOpen(opened);
    if (ok) {
        try {
            CArchive ar;
            doc->Serialize(ar);
            ok = WriteFileAtomically(opened, ar.Bytes());
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // A held-open path, a serialize exception and a failed write all report the same message.
    if (!ok) {
        ReportScriptError("Unable to create file for saving tsp document", m_nCurrentLine, kProgramFile, 1351);
        return false;
    }
    return true;
}

// Rebuilds the doc's graph from its cities through CopyCitiesToGraph, which receives only the
// graph and the city list.
bool ScriptInterpreter::CmdDocBuildGraph(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1362, 1366, 1368});
    if (!doc) return false;
    CopyCitiesToGraph(doc->m_graph, doc->m_cities);
    return true;
}

// Works on the graph as it now stands and does not copy the cities again, so cities added since
// the last graph build are not in the tree.
bool ScriptInterpreter::CmdDocGraphBuildMst(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1380, 1384, 1386});
    if (!doc) return false;
    // A graph without vertices has no tree: it stays as it is.
    if (doc->m_graph.GetVertexCount() > 0) doc->m_graph.BuildMinimumSpanningTree(false);
    return true;
}

// Clears the graph only; cities and tours stay.
bool ScriptInterpreter::CmdDocGraphClear(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1398, 1402, 1404});
    if (!doc) return false;
    doc->m_graph.Clear();
    return true;
}

// Stores GetTotalEdgeLength for the graph as it now stands, with no rebuild. p[1] must already
// exist.
bool ScriptInterpreter::CmdDocGraphGetLen(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1417, 1421, 1423, true, true});
    if (!doc) return false;
    if (!SetDoubleValue(p[1], doc->m_graph.GetTotalEdgeLength())) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1428);
        return false;
    }
    return true;
}

namespace {

// The listing in its pieces: the head, one per vertex, the middle, one per edge, the tail; lines
// end with eol.
template <class Sink>
void WriteGraphListing(const Graph& g, const char* eol, Sink&& sink) {
    // eol is copied to a std::string so that it can be joined with + to the literals.
    std::string e = eol;
    sink("<Graph>" + e + "<Vertices>" + e);
    // Vertices are numbered by their position. Example: with eol "\n", vertex 0 at x 3, y 4 gives
    // the piece "<Vertex>\n<I>0</I>\n<X>3</X>\n<Y>4</Y>\n</Vertex>\n".
    for (int i = 0; i < g.GetVertexCount(); ++i) {
        const GVertex& v = g.vertices[static_cast<std::size_t>(i)];
        sink("<Vertex>" + e + StrPrintf("<I>%d</I>", i) + e + StrPrintf("<X>%d</X>", v.x) + e +
             StrPrintf("<Y>%d</Y>", v.y) + e + "</Vertex>" + e);
    }
    sink("</Vertices>" + e + "<Edges>" + e);
    // Each edge gives its index j, its two vertex numbers as stored, and the length from
    // GetEdgeLength(j) printed with %lf.
    for (int j = 0; j < g.GetEdgeCount(); ++j) {
        const GEdge& ed = g.edges[static_cast<std::size_t>(j)];
        sink("<Edge>" + e + StrPrintf("<I>%d</I>", j) + e + StrPrintf("<V1>%d</V1>", ed.vertex1) + e +
             StrPrintf("<V2>%d</V2>", ed.vertex2) + e + StrPrintf("<Len>%lf</Len>", g.GetEdgeLength(j)) + e +
             "</Edge>" + e);
    }
    sink("</Edges>" + e + "</Graph>" + e);
}

}  // namespace

// Appends the graph listing to a string variable or writes it to an open file variable, whichever
// p[1] names. p[1] is looked up here rather than through CheckDoc, so the only requirement is that
// it exist. A string keeps the text it already held and receives "\n" line ends; a file receives
// "\r\n".
bool ScriptInterpreter::CmdDocGraphAsXml1(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1526, 1530, 1532});
    if (!doc) return false;
    Var* out = m_vars.FindVariable(p[1]);
    // A file variable with no open file has nowhere to write.
    if (!out || (out->m_type == kVarFile && !static_cast<VarFile*>(out)->m_file.IsOpen())) {
        ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 1538);
        return false;
    }
    if (out->m_type == kVarString) {
        std::string& text = static_cast<VarString*>(out)->m_value;
        WriteGraphListing(doc->m_graph, "\n", [&](const std::string& piece) { text += piece; });
        return true;
    }
    if (out->m_type == kVarFile) {
        ScriptFile& file = static_cast<VarFile*>(out)->m_file;
        bool ok = true;
        // Once a write fails, ok stays false and the && skips Write for every remaining piece, so
        // the file keeps only the pieces written before the failure.
        WriteGraphListing(doc->m_graph, "\r\n", [&](const std::string& piece) { ok = ok && file.Write(piece); });
        if (!ok) {
            ReportScriptError("invalid parameter 2", m_nCurrentLine, kProgramFile, 1538);
            return false;
        }
        return true;
    }
    // Any other variable type, such as int or doc, gets this message.
    ReportScriptError("second parameter must be of type `string` or `file`.", m_nCurrentLine, kProgramFile, 1622);
    return false;
}

// Copies the most recent tour, the back of m_tours, into an existing variable. With no tours the
// statement fails rather than storing an empty tour.
bool ScriptInterpreter::CmdDocGetLastTour(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1464, 1468, 1470, true, true});
    if (!doc) return false;
    if (doc->m_tours.empty()) {
        ReportScriptError("no tours exist", m_nCurrentLine, kProgramFile, 1475);
        return false;
    }
    if (!SetTourValue(p[1], doc->m_tours.back())) {
        ReportScriptError("could not store tour", m_nCurrentLine, kProgramFile, 1477);
        return false;
    }
    return true;
}

// Takes the length of the last tour in m_tours and divides it by m_dImportScale when that scale is
// positive. Example: length 2500 with scale 10 stores 250, while a scale of 0 or below stores 2500
// unchanged. Nothing here reads the quad pyramid itself.
bool ScriptInterpreter::CmdDocQpGetUnscaledTourlen(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1180, 1184, 1186, true, true});
    if (!doc) return false;
    if (doc->m_tours.empty()) {
        ReportScriptError("no tours exist", m_nCurrentLine, kProgramFile, 1192);
        return false;
    }
    double length = doc->m_tours.back().length;
    if (doc->m_dImportScale > 0) length /= doc->m_dImportScale;
    if (!SetDoubleValue(p[1], length)) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1197);
        return false;
    }
    return true;
}

// Stores m_solveSeconds as the pyramid holds it; nothing is timed or run here.
bool ScriptInterpreter::CmdDocQpGetSolvetime(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1205, 1209, 1211, true, true});
    if (!doc) return false;
    if (!SetDoubleValue(p[1], doc->m_quadPyramid.m_solveSeconds)) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1216);
        return false;
    }
    return true;
}

// Stores m_buildSeconds as the pyramid holds it; no build runs here.
bool ScriptInterpreter::CmdDocQpGetBuildtime(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1224, 1228, 1230, true, true});
    if (!doc) return false;
    if (!SetDoubleValue(p[1], doc->m_quadPyramid.m_buildSeconds)) {
        ReportScriptError("could not store value", m_nCurrentLine, kProgramFile, 1235);
        return false;
    }
    return true;
}

// Clears only the quad pyramid; cities, tours and graph stay.
bool ScriptInterpreter::CmdDocQpClear(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {1, 1282, 1286, 1288});
    if (!doc) return false;
    doc->m_quadPyramid.Clear();
    return true;
}

// Stores m_dExactSolveSeconds as recorded on the doc; no solve runs here.
bool ScriptInterpreter::CmdDocGetKestrinTime(const std::vector<std::string>& p) {
    CTSPDoc* doc = CheckDoc(p, {2, 1506, 1510, 1512, true, true});
    if (!doc) return false;
    if (!SetDoubleValue(p[1], doc->m_dExactSolveSeconds)) {
        ReportScriptError("could not store kestrin time", m_nCurrentLine, kProgramFile, 1517);
        return false;
    }
    return true;
}

}  // namespace TSPScript
