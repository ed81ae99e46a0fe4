/*
 * Drives the document, graph, tour, file and XML statements of the script interpreter through the
 * ScriptTest fixture. The fixture runs a script, keeps its interpreter and variables for RunMore,
 * records user messages in ui and places files in a scratch dir. Error tables run each failing
 * statement after the shared declarations. Each compares the first of the two resulting messages
 * with what Report builds from the text, the script line and the case's programLine. Other tests
 * edit the CTSPDoc behind a doc variable between runs and check what each statement reads, writes
 * or leaves alone. The path tests move the process's current folder to show that names resolve
 * against the run folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/archive/archive.h"
#include "platform/text/text_file.h"
#include "tests/scripting/script_fixture.h"

using namespace TSPScript;

namespace {

// Declares one variable of each kind the cases use; its six lines fix the script line of every
// case's statement, so kDeclLines must change with it.
const char* const kDecls =
    "dim $d as doc\ndim $i as int\ndim $x as double\ndim $s as string\ndim $t as tour\ndim $f as file\n";
// Must equal the newlines in kDecls; each case's failing statement sits at kDeclLines plus one
// plus the newlines in its own script.
constexpr int kDeclLines = 6;

// One refused statement: the text appended to kDecls, the message it must report and the
// interpreter's programLine that the report names.
struct ErrorCase {
    std::string script;
    std::string message;
    int programLine;
};

// A never-declared $q gives the plain invalid-parameter report, a declared variable of the wrong
// kind gives the type report, and a target that cannot hold the value gives the storing report.
TEST_F(ScriptTest, EveryErrorSiteOfTheDocumentStatements) {
    const ErrorCase cases[] = {
        {"doc_setsize $q 1 2", "invalid parameter", 907},
        {"doc_setsize $i 1 2", "first parameter must be of type doc", 909},
        {"doc_setsize $d $s 2", "invalid parameter", 915},
        {"doc_setsize $d 1 \"2\"", "invalid parameter", 917},
        // A map without area, or wider than the generator dialogs allow.
        {"doc_setsize $d 0 2", "invalid parameter", 915},
        {"doc_setsize $d -5 2", "invalid parameter", 915},
        {"doc_setsize $d 1000001 2", "invalid parameter", 915},
        {"doc_setsize $d 2147483648 10", "invalid parameter", 915},  // reads as INT_MIN
        {"doc_setsize $d 2 0", "invalid parameter", 917},
        {"doc_setsize $d 2 1000001", "invalid parameter", 917},
        {"doc_get_numcities $q $i", "invalid parameter", 1008},
        {"doc_get_numcities $s $i", "first parameter must be of type doc", 1010},
        {"doc_get_numcities $d $q", "could not store value", 1015},
        {"doc_get_numcities $d $t", "could not store value", 1015},
        {"doc_shift $q 1 1", "invalid parameter", 1104},
        {"doc_shift $t 1 1", "first parameter must be of type doc", 1106},
        {"doc_shift $d $s 1", "could not evaluate parameter 2", 1113},
        {"doc_shift $d 1 $q", "could not evaluate parameter 3", 1115},
        {"doc_unshift $q", "invalid parameter", 1144},
        {"doc_unshift $f", "first parameter must be of type doc", 1146},
        {"doc_clear $q", "invalid parameter", 1248},
        {"doc_clear $i", "first parameter must be of type doc", 1250},
        {"doc_clear_tours $q", "invalid parameter", 1268},
        {"doc_clear_tours $i", "first parameter must be of type doc", 1270},
        {"doc_open_tsp $q \"a.tsp\"", "invalid parameter", 1304},
        {"doc_open_tsp $i \"a.tsp\"", "first parameter must be of type doc", 1306},
        {"doc_open_tsp $d $q", "invalid parameter 2", 1312},
        {"doc_open_tsp $d \"none.tsp\"", "Cannot open tsp file: none.tsp", 1323},
        {"doc_save_tsp $q \"a.tsp\"", "invalid parameter", 1336},
        {"doc_save_tsp $i \"a.tsp\"", "first parameter must be of type doc", 1338},
        {"doc_save_tsp $d $q", "invalid parameter 2", 1344},
        {"doc_save_tsp $d \"no/such/folder/a.tsp\"", "Unable to create file for saving tsp document", 1351},
        // A file a variable holds open is not replaced under it.
        {"file_open $f \"held.tsp\"\ndoc_save_tsp $d \"held.tsp\"", "Unable to create file for saving tsp document", 1351},
        {"doc_build_graph $q", "invalid parameter", 1366},
        {"doc_build_graph $i", "first parameter must be of type doc", 1368},
        {"doc_graph_build_mst $q", "invalid parameter", 1384},
        {"doc_graph_build_mst $i", "first parameter must be of type doc", 1386},
        {"doc_graph_clear $q", "invalid parameter", 1402},
        {"doc_graph_clear $i", "first parameter must be of type doc", 1404},
        {"doc_graph_get_len $d $q", "invalid parameters", 1417},
        {"doc_graph_get_len $q $x", "invalid parameter", 1421},
        {"doc_graph_get_len $i $x", "first parameter must be of type doc", 1423},
        {"doc_graph_get_len $d $t", "could not store value", 1428},
        {"doc_graph_as_xml_1 $q $s", "invalid parameter", 1530},
        {"doc_graph_as_xml_1 $i $s", "first parameter must be of type doc", 1532},
        {"doc_graph_as_xml_1 $d $q", "invalid parameter 2", 1538},
        {"doc_graph_as_xml_1 $d $f", "invalid parameter 2", 1538},  // a file variable not open
        {"doc_graph_as_xml_1 $d $i", "second parameter must be of type `string` or `file`.", 1622},
        {"doc_get_last_tour $d $q", "invalid parameters", 1464},
        {"doc_get_last_tour $q $t", "invalid parameter", 1468},
        {"doc_get_last_tour $t $t", "first parameter must be of type doc", 1470},
        {"doc_get_last_tour $d $t", "no tours exist", 1475},
        {"doc_qp_get_unscaled_tourlen $d $q", "invalid parameters", 1180},
        {"doc_qp_get_unscaled_tourlen $q $x", "invalid parameter", 1184},
        {"doc_qp_get_unscaled_tourlen $i $x", "first parameter must be of type doc", 1186},
        {"doc_qp_get_unscaled_tourlen $d $x", "no tours exist", 1192},
        {"doc_qp_get_solvetime $d $q", "invalid parameters", 1205},
        {"doc_qp_get_solvetime $q $x", "invalid parameter", 1209},
        {"doc_qp_get_solvetime $i $x", "first parameter must be of type doc", 1211},
        {"doc_qp_get_solvetime $d $t", "could not store value", 1216},
        {"doc_qp_get_buildtime $d $q", "invalid parameters", 1224},
        {"doc_qp_get_buildtime $q $x", "invalid parameter", 1228},
        {"doc_qp_get_buildtime $i $x", "first parameter must be of type doc", 1230},
        {"doc_qp_get_buildtime $d $f", "could not store value", 1235},
        {"doc_qp_clear $q", "invalid parameter", 1286},
        {"doc_qp_clear $i", "first parameter must be of type doc", 1288},
        {"doc_get_kestrin_time $d $q", "invalid parameters", 1506},
        {"doc_get_kestrin_time $q $x", "invalid parameter", 1510},
        {"doc_get_kestrin_time $i $x", "first parameter must be of type doc", 1512},
        {"doc_get_kestrin_time $d $d", "could not store kestrin time", 1517},
    };
    // ui is cleared per case so the counted messages belong to this run alone.
    for (const ErrorCase& c : cases) {
        ui.Clear();
        EXPECT_FALSE(Run(std::string(kDecls) + c.script + "\n")) << c.script;
        std::vector<std::string> msgs = ui.MessageTexts();
        // A refusal yields exactly two messages; only the first, the report, is compared.
        ASSERT_EQ(msgs.size(), 2u) << c.script;
        int line = kDeclLines + 1 + static_cast<int>(std::count(c.script.begin(), c.script.end(), '\n'));
        EXPECT_EQ(msgs[0], Report(c.message, line, c.programLine)) << c.script;
    }
}

// Calls each handler directly through a member pointer with groups no fingerprint would produce,
// reaching group-count checks that parsed lines never hit.
TEST_F(ScriptTest, HandlersRefuseWrongGroupCountsOfDocumentStatements) {
    using H = bool (ScriptInterpreter::*)(const std::vector<std::string>&);
    struct Case {
        H handler;
        int programLine;
    } cases[] = {
        {&ScriptInterpreter::CmdDocSetsize, 903},       {&ScriptInterpreter::CmdDocGetNumcities, 1004},
        {&ScriptInterpreter::CmdDocShift, 1100},        {&ScriptInterpreter::CmdDocUnshift, 1140},
        {&ScriptInterpreter::CmdDocClear, 1244},        {&ScriptInterpreter::CmdDocClearTours, 1264},
        {&ScriptInterpreter::CmdDocOpenTsp, 1300},      {&ScriptInterpreter::CmdDocSaveTsp, 1332},
        {&ScriptInterpreter::CmdDocBuildGraph, 1362},   {&ScriptInterpreter::CmdDocGraphBuildMst, 1380},
        {&ScriptInterpreter::CmdDocGraphClear, 1398},   {&ScriptInterpreter::CmdDocGraphGetLen, 1417},
        {&ScriptInterpreter::CmdDocGraphAsXml1, 1526},  {&ScriptInterpreter::CmdDocGetLastTour, 1464},
        {&ScriptInterpreter::CmdDocQpGetUnscaledTourlen, 1180}, {&ScriptInterpreter::CmdDocQpGetSolvetime, 1205},
        {&ScriptInterpreter::CmdDocQpGetBuildtime, 1224}, {&ScriptInterpreter::CmdDocQpClear, 1282},
        {&ScriptInterpreter::CmdDocGetKestrinTime, 1506}, {&ScriptInterpreter::CmdTourGetLength, 1926},
        {&ScriptInterpreter::CmdFileOpen, 1946},        {&ScriptInterpreter::CmdFileClose, 1985},
        {&ScriptInterpreter::CmdXmlOpen, 2002},         {&ScriptInterpreter::CmdXmlClose, 2023},
        {&ScriptInterpreter::CmdXmlWrite, 2044},        {&ScriptInterpreter::CmdXmlSpecifier, 2068},
    };
    // The declarations run first so that $d exists when the handlers are called.
    ASSERT_TRUE(Run(kDecls));
    for (const Case& c : cases) {
        ui.Clear();
        interp->m_nCurrentLine = 0;
        // Four groups fit none of them; a first group without "$" fails the same check.
        EXPECT_FALSE((interp.get()->*c.handler)({"$d", "1", "2", "3"})) << c.programLine;
        EXPECT_FALSE((interp.get()->*c.handler)({"d"})) << c.programLine;
        // Each refused call adds two messages, so the second call's report sits at index 2.
        ASSERT_EQ(ui.MessageTexts().size(), 4u) << c.programLine;
        EXPECT_EQ(ui.MessageTexts()[0], Report("invalid parameters", 1, c.programLine));
        EXPECT_EQ(ui.MessageTexts()[2], Report("invalid parameters", 1, c.programLine));
    }
}

// Editing statements on the CTSPDoc of $d, with cities, obstacles and tours added through the
// document itself between runs.
TEST_F(ScriptTest, DocumentEditing) {
    // doc_get_numcities on a fresh doc stores 0, and 1 by 1000000 lies inside both size bounds.
    ASSERT_TRUE(Run(std::string(kDecls) + "doc_get_numcities $d $i\ndoc_setsize $d 1 1000000\n"));
    EXPECT_EQ(Var<VarInt>("$i")->m_value, 0);
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    EXPECT_EQ(doc.m_nMapWidth, 1);
    EXPECT_EQ(doc.m_nMapHeight, 1000000);
    ASSERT_TRUE(RunMore("doc_setsize $d 1000 800"));
    EXPECT_EQ(doc.m_nMapWidth, 1000);
    EXPECT_EQ(doc.m_nMapHeight, 800);
    doc.AddCity(10, 20);
    doc.AddCity(30, 40);
    doc.AddObstacle(1, 1, 5, 5);
    // Tours and the distances flag are set by hand so the clearing statements below have something
    // to undo.
    doc.m_tours.resize(2);
    doc.m_bDistancesValid = true;
    // numcities into a string variable stores the count as text.
    ASSERT_TRUE(RunMore("doc_get_numcities $d $s\ndoc_shift $d 5 7"));
    EXPECT_EQ(Var<VarString>("$s")->m_value, "2");
    // On the doubled map: half the map, then the shift.
    EXPECT_EQ(doc.m_cities[0].x, 10 + 500 + 5);
    EXPECT_EQ(doc.m_cities[0].y, 20 + 400 + 7);
    // Worked: width 1000 becomes 2000; x moves by half the old width, 500, then by 5, giving 515,
    // and y moves by half of 800, 400, then by 7, giving 427.
    EXPECT_EQ(doc.m_nMapWidth, 2000);
    // doc_unshift undoes the shift and brings the first city back to x 10.
    ASSERT_TRUE(RunMore("doc_unshift $d"));
    EXPECT_EQ(doc.m_cities[0].x, 10);
    // Building the graph here puts two vertices in it, which doc_clear below leaves in place;
    // doc_clear_tours drops the tours and keeps the cities.
    ASSERT_TRUE(RunMore("doc_build_graph $d\ndoc_clear_tours $d"));
    EXPECT_TRUE(doc.m_tours.empty());
    EXPECT_EQ(doc.m_cities.size(), 2u);
    doc.m_tours.resize(1);
    doc.m_quadPyramid.m_buildSeconds = 1.5;
    // doc_clear empties cities, obstacles and tours and drops the distances flag, but keeps the
    // map size and the quad pyramid's recorded build time.
    ASSERT_TRUE(RunMore("doc_clear $d"));
    EXPECT_TRUE(doc.m_cities.empty());
    EXPECT_TRUE(doc.m_obstacles.empty());
    EXPECT_TRUE(doc.m_tours.empty());
    EXPECT_FALSE(doc.m_bDistancesValid);
    EXPECT_EQ(doc.m_graph.GetVertexCount(), 2);  // the graph stays
    EXPECT_EQ(doc.m_nMapWidth, 1000);
    EXPECT_EQ(doc.m_quadPyramid.m_buildSeconds, 1.5);
}

// Three cities at (0,0), (3,0), (3,4): a tree of lengths 3 and 4.
const char* const kListing =
    "<Graph>\n<Vertices>\n"
    "<Vertex>\n<I>0</I>\n<X>0</X>\n<Y>0</Y>\n</Vertex>\n"
    "<Vertex>\n<I>1</I>\n<X>3</X>\n<Y>0</Y>\n</Vertex>\n"
    "<Vertex>\n<I>2</I>\n<X>3</X>\n<Y>4</Y>\n</Vertex>\n"
    "</Vertices>\n<Edges>\n"
    "<Edge>\n<I>0</I>\n<V1>0</V1>\n<V2>1</V2>\n<Len>3.000000</Len>\n</Edge>\n"
    "<Edge>\n<I>1</I>\n<V1>1</V1>\n<V2>2</V2>\n<Len>4.000000</Len>\n</Edge>\n"
    "</Edges>\n</Graph>\n";

// Graph statements first on an empty doc, then on a 3-4-5 triangle whose minimum spanning tree
// leaves out the 5 edge and totals 3 + 4 = 7.
TEST_F(ScriptTest, GraphStatementsAndListing) {
    // Building a spanning tree before any graph exists, and building either on a doc without
    // cities, both succeed.
    ASSERT_TRUE(Run(std::string(kDecls) + "doc_graph_build_mst $d\ndoc_build_graph $d\ndoc_graph_build_mst $d\n"));
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    EXPECT_EQ(doc.m_graph.GetVertexCount(), 0);  // no cities: nothing to span, and no failure
    doc.AddCity(0, 0);
    doc.AddCity(3, 0);
    doc.AddCity(3, 4);
    // $s starts as "before" to show that doc_graph_as_xml_1 appends to a string variable; to an
    // open file it writes after the element already there.
    ASSERT_TRUE(RunMore("set $s = \"before\"\ndoc_build_graph $d\ndoc_graph_build_mst $d\ndoc_graph_get_len $d $x\n"
                        "doc_graph_as_xml_1 $d $s\nfile_open $f \"g.xml\"\nxml_write $f \"a\" 1\n"
                        "doc_graph_as_xml_1 $d $f\nfile_close $f"));
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 7.0);
    EXPECT_EQ(Var<VarString>("$s")->m_value, std::string("before") + kListing);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(dir.File("g.xml"), &bytes));
    // The file is compared after ToTextMode, so the listing's newlines reach disk in the
    // platform's text form.
    EXPECT_EQ(bytes, ToTextMode(std::string("<a>1</a>\n") + kListing));
    // The tree stays after the cities go, until the graph is cleared.
    ASSERT_TRUE(RunMore("doc_clear $d\ndoc_graph_get_len $d $x"));
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 7.0);
    // doc_graph_clear is what drops the tree; its length then reads 0.
    ASSERT_TRUE(RunMore("doc_graph_clear $d\ndoc_graph_get_len $d $x"));
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 0.0);
}

// Tour and timing getters read values planted in the doc: the last tour, import-scale unscaling,
// the quad pyramid's build and solve times, and the exact-solve time.
TEST_F(ScriptTest, ToursAndRecordedTimes) {
    ASSERT_TRUE(Run(std::string(kDecls) + "dim $y as double\n"));
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    Tour a, b;
    a.length = 10;
    a.name = "first";
    b.length = 100;  // stored, not recomputed: the tour has no points
    b.name = "last";
    doc.m_tours = {a, b};
    doc.m_quadPyramid.m_buildSeconds = 0.25;
    doc.m_quadPyramid.m_solveSeconds = 0.5;
    // Targets of different kinds show the conversions: build time 0.25 into a string becomes
    // "0.250000", and solve time 0.5 into an int becomes 0.
    ASSERT_TRUE(RunMore("doc_get_last_tour $d $t\ntour_get_length $t $x\ndoc_qp_get_unscaled_tourlen $d $y\n"
                        "doc_qp_get_buildtime $d $s\ndoc_qp_get_solvetime $d $i\ndoc_get_kestrin_time $d $x"));
    EXPECT_EQ(Var<VarTour>("$t")->m_tour.name, "last");
    EXPECT_EQ(Var<VarDouble>("$y")->m_value, 100.0);  // import scale 0: unchanged
    EXPECT_EQ(Var<VarString>("$s")->m_value, "0.250000");
    EXPECT_EQ(Var<VarInt>("$i")->m_value, 0);
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 0.0);  // never solved
    doc.m_dImportScale = 0.25;
    doc.m_dExactSolveSeconds = 2.5;
    ASSERT_TRUE(RunMore("doc_qp_get_unscaled_tourlen $d $y\ndoc_get_kestrin_time $d $x\ntour_get_length $t $s"));
    // Worked: with import scale 0.25 the stored length 100 reads as 100 / 0.25 = 400.
    EXPECT_EQ(Var<VarDouble>("$y")->m_value, 400.0);
    EXPECT_EQ(Var<VarDouble>("$x")->m_value, 2.5);
    EXPECT_EQ(Var<VarString>("$s")->m_value, "100.000000");
    // Two layers are planted so that doc_qp_clear has layers to remove; it keeps the recorded
    // build time.
    doc.m_quadPyramid.m_layers.resize(2);
    ASSERT_TRUE(RunMore("doc_qp_clear $d"));
    EXPECT_EQ(doc.m_quadPyramid.GetLayerCount(), 0);
    EXPECT_EQ(doc.m_quadPyramid.m_buildSeconds, 0.25);
    // The copy is the variable's own.
    doc.m_tours.back().name = "changed";
    EXPECT_EQ(Var<VarTour>("$t")->m_tour.name, "last");
}

// Round trip through doc_save_tsp and doc_open_tsp between two doc variables.
TEST_F(ScriptTest, ArchiveSavedAndOpened) {
    ASSERT_TRUE(Run(std::string(kDecls) + "dim $e as doc\n"));
    CTSPDoc& doc = Var<VarDoc>("$d")->m_doc;
    doc.AddCity(5, 6);
    doc.AddCity(70, 80);
    doc.AddObstacle(1, 2, 3, 4);
    doc.m_nMapWidth = 300;
    CTSPDoc& other = Var<VarDoc>("$e")->m_doc;
    // A tour on the receiving doc shows that opening replaces the problem but keeps the tours.
    other.m_tours.resize(1);
    ASSERT_TRUE(RunMore("doc_save_tsp $d \"p.tsp\"\ndoc_open_tsp $e \"p.tsp\""));
    EXPECT_EQ(other.m_cities.size(), 2u);
    EXPECT_EQ(other.m_cities[1].x, 70);
    EXPECT_EQ(other.m_obstacles.size(), 1u);
    EXPECT_EQ(other.m_nMapWidth, 300);
    EXPECT_EQ(other.m_tours.size(), 1u);  // tours stay
    // The same bytes as the document's own save.
    CArchive ar;
    doc.Serialize(ar);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(dir.File("p.tsp"), &bytes));
    EXPECT_EQ(bytes, ar.Bytes());
    // A bad file leaves the problem as it was.
    std::ofstream(dir.File("bad.tsp"), std::ios::binary) << "\x03\x00\x00\x00garbage";
    ui.Clear();
    EXPECT_FALSE(RunMore("doc_open_tsp $e \"bad.tsp\""));
    EXPECT_EQ(other.m_cities.size(), 2u);
    EXPECT_EQ(ui.MessageTexts()[0], Report("Cannot open tsp file: bad.tsp", 1, 1323));
}

// XML output through a file variable, followed by the open modes.
TEST_F(ScriptTest, XmlFilesAndModes) {
    // Each value kind is written: numbers, a string whose angle brackets go out as is, a doc and a
    // tour as their descriptions, and the file as its name. A second file_close on an already
    // closed file still succeeds.
    ASSERT_TRUE(Run(std::string(kDecls) +
                    "dim $a as string\nset $a = \"run\"\ndim $b as string\nset $b = \"n\"\nset $x = 2\n"
                    "file_open $f \"out.xml\"\nxml_specifier $f\nxml_open $f $a\nxml_write $f $b 5\n"
                    "xml_write $f \"d\" $x\nxml_write $f \"s\" \"a <b>\"\nxml_write $f \"i\" $i\n"
                    "xml_write $f \"doc\" $d\nxml_write $f \"t\" $t\nxml_write $f \"f\" $f\nxml_close $f $a\nfile_close $f\n"
                    "file_close $f\n"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(dir.File("out.xml"), &bytes));
    EXPECT_EQ(bytes,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<run>\r\n<n>5</n>\r\n<d>2.000000</d>\r\n<s>a <b></s>\r\n"
              "<i>0</i>\r\n<doc>CTSPDoc (cities=0)</doc>\r\n<t>Tour (length=0.000000)</t>\r\n<f>File (out.xml)</f>\r\n"
              "</run>\r\n");
    // The first line break follows the 38 characters of the declaration from xml_specifier, and
    // every line ends in CR LF.
    EXPECT_EQ(bytes.find("\r\n"), 38u);
    // Each open truncates; append adds at the end; a mode in other letters touches nothing.
    ASSERT_TRUE(RunMore("file_open $f \"out.xml\"\nxml_write $f \"a\" 1\nfile_close $f\nfile_open $f \"out.xml\" \"append\"\n"
                        "xml_write $f \"b\" 2\nfile_close $f"));
    ASSERT_TRUE(ReadWholeFile(dir.File("out.xml"), &bytes));
    EXPECT_EQ(bytes, "<a>1</a>\r\n<b>2</b>\r\n");
    ui.Clear();
    // Modes are matched by exact case, so "Overwrite" and "Append" fail with the unrecognized-mode
    // report.
    EXPECT_FALSE(RunMore("file_open $f \"out.xml\" \"Overwrite\""));
    EXPECT_EQ(ui.MessageTexts()[0], Report("unrecognized filemode", 1, 1977));
    EXPECT_FALSE(RunMore("file_open $f \"new.xml\" \"Append\""));
    // The refused mode creates no file and leaves out.xml as it was.
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.xml")));
    ASSERT_TRUE(ReadWholeFile(dir.File("out.xml"), &bytes));
    EXPECT_EQ(bytes, "<a>1</a>\r\n<b>2</b>\r\n");
    // Opening again closes the earlier file first.
    ASSERT_TRUE(RunMore("file_open $f \"one.xml\"\nfile_open $f \"two.xml\"\nxml_write $f \"x\" 1\nfile_close $f"));
    ASSERT_TRUE(ReadWholeFile(dir.File("one.xml"), &bytes));
    EXPECT_EQ(bytes, "");
    ASSERT_TRUE(ReadWholeFile(dir.File("two.xml"), &bytes));
    EXPECT_EQ(bytes, "<x>1</x>\r\n");
}

// Refusals of the tour-length, file and XML statements, built and compared like the document
// table.
TEST_F(ScriptTest, EveryErrorSiteOfTheTourAndFileStatements) {
    // The XML statements refuse a file that was never opened or is already closed as invalid
    // parameter 1; a missing folder fails the open in either mode.
    const ErrorCase cases[] = {
        {"tour_get_length $t $q", "invalid parameters", 1926},
        {"tour_get_length $q $x", "invalid parameter", 1930},
        {"tour_get_length $d $x", "first parameter must be of type tour", 1932},
        {"tour_get_length $t $d", "could not store value", 1937},
        {"file_open $q \"a\"", "invalid parameter 1", 1950},
        {"file_open $s \"a\"", "invalid parameter 1", 1950},
        {"file_open $f $q", "invalid parameter 2", 1957},
        {"file_open $f \"a\" $q", "invalid parameter 3", 1963},
        {"file_open $f \"no/such/a.xml\"", "cannot open file for writing: no/such/a.xml", 1968},
        {"file_open $f \"no/such/a.xml\" \"append\"", "cannot open file for writing and appending: no/such/a.xml", 1973},
        {"file_open $f \"a\" \"\"", "unrecognized filemode", 1977},
        // A second variable on a file another one writes.
        {"dim $g as file\nfile_open $f \"same.xml\"\nfile_open $g \"same.xml\"", "cannot open file for writing: same.xml",
         1968},
        {"dim $g as file\nfile_open $f \"same.xml\"\nfile_open $g \"same.xml\" \"append\"",
         "cannot open file for writing and appending: same.xml", 1973},
        {"file_close $q", "invalid parameter 1", 1989},
        {"file_close $i", "invalid parameter 1", 1989},
        {"xml_open $q \"a\"", "invalid parameter 1", 2006},
        {"xml_open $f \"a\"", "invalid parameter 1", 2006},  // never opened
        {"file_open $f \"x.xml\"\nxml_open $f $q", "invalid parameter 2", 2012},
        {"xml_close $i \"a\"", "invalid parameter 1", 2027},
        {"file_open $f \"x.xml\"\nfile_close $f\nxml_close $f \"a\"", "invalid parameter 1", 2027},
        {"file_open $f \"x.xml\"\nxml_close $f $q", "invalid parameter 2", 2033},
        {"xml_write $f \"a\" 1", "invalid parameter 1", 2048},
        {"file_open $f \"x.xml\"\nxml_write $f $q 1", "invalid parameter 2", 2055},
        {"file_open $f \"x.xml\"\nxml_write $f \"a\" $q", "invalid parameter 3", 2057},
        {"xml_specifier $f", "invalid parameter 1", 2072},
        {"xml_specifier $q", "invalid parameter 1", 2072},
    };
    for (const ErrorCase& c : cases) {
        ui.Clear();
        EXPECT_FALSE(Run(std::string(kDecls) + c.script + "\n")) << c.script;
        // Dropping the interpreter closes the case's files before a later case reuses names such
        // as same.xml and x.xml.
        interp.reset();  // closes the files of this case
        std::vector<std::string> msgs = ui.MessageTexts();
        ASSERT_EQ(msgs.size(), 2u) << c.script;
        int line = kDeclLines + 1 + static_cast<int>(std::count(c.script.begin(), c.script.end(), '\n'));
        EXPECT_EQ(msgs[0], Report(c.message, line, c.programLine)) << c.script;
    }
}

// Relative names are the run's folder's, whatever moves the current folder meanwhile; absolute
// ones are shown relative to the script's file.
TEST_F(ScriptTest, PathsAgainstTheRunFolder) {
    // The script lives in scripts, data takes the ../ and absolute names, and elsewhere becomes
    // the current folder, which must stay empty.
    std::filesystem::create_directories(dir.Path() / "scripts");
    std::filesystem::create_directories(dir.Path() / "data");
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    std::string abs = (dir.Path() / "data" / "abs.xml").string();
    std::string same = (dir.Path() / "scripts" / "same.xml").string();
    // $s keeps the text of $h while it holds the absolute file, before $h is reopened on a file
    // inside the script's folder.
    std::string script = "dim $f as file\ndim $g as file\ndim $h as file\ndim $s as string\nfile_open $f \"rel.xml\"\n"
                         "file_open $g \"../data/up.xml\"\nfile_open $h \"" + abs + "\"\nset $s = $h\n" +
                         "file_close $h\nfile_open $h \"" + same + "\"\nmsgbox $h\nmsgbox $s\n";
    std::string path = Write("scripts/main.tsps", script);
    std::filesystem::path old = std::filesystem::current_path();
    // Moving the current folder away from the run folder shows that opens use the run folder, not
    // the process folder.
    std::filesystem::current_path(dir.Path() / "elsewhere");
    // A separate interpreter lets the run folder be set before the script is loaded.
    ScriptInterpreter in(nullptr, nullptr);
    in.SetRunFolder((dir.Path() / "scripts").string());
    ASSERT_TRUE(in.LoadScriptFile(path));
    bool ok = in.RunLines(nullptr);
    // The folder is restored before any assertion so that a failure cannot leave the process in
    // elsewhere.
    std::filesystem::current_path(old);
    ASSERT_TRUE(ok);
    // Displayed names are relative to the script's folder: a file in it gets ./, and one in the
    // sibling data folder gets ../data/.
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Script: File (./same.xml)", "Script: File (../data/abs.xml)"}));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "scripts" / "rel.xml"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "data" / "up.xml"));
    EXPECT_TRUE(std::filesystem::exists(abs));
    EXPECT_TRUE(std::filesystem::exists(same));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "elsewhere"));
}

// A nested call opens its relative names against the same run folder.
TEST_F(ScriptTest, CalledScriptsOpenAgainstTheRunFolder) {
    std::filesystem::create_directories(dir.Path() / "elsewhere");
    // sub.tsps writes through an extern file variable, which the caller binds with param and
    // closes after the call.
    Write("sub.tsps", "extern $f\nfile_open $f \"from_sub.xml\"\nxml_write $f \"a\" 1\n");
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path() / "elsewhere");
    bool ok = Run("dim $out as file\ncall \"sub.tsps\"\nparam $f is $out\nendcall\nfile_close $out\n");
    // Restored before the assertion, as in the previous path test.
    std::filesystem::current_path(old);
    ASSERT_TRUE(ok);
    std::string bytes;
    // The file is found in the fixture's folder, not in elsewhere.
    ASSERT_TRUE(ReadWholeFile(dir.File("from_sub.xml"), &bytes));
    EXPECT_EQ(bytes, "<a>1</a>\r\n");
}

}  // namespace
