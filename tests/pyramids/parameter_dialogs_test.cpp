/*
 * Tests the build and solve parameter dialogs of tree pyramids through `ScriptedUi`. It queues
 * dialog answers, OK with values typed by label or cancel, and records each generic dialog shown
 * with its title, six labels and six values, plus each message. Cut-type pyramids ask for x and y
 * translation and an overlap. The bisection pyramid asks for a maximum kernel grid size, and
 * quad-type pyramids ask nothing. A rejected entry shows "An entry was not valid." and reopens the
 * dialog with the typed values, so invalid cases queue a cancel, which makes the ask methods
 * return false. `SetSolveSettings` and `SetCutParameters` store values with no dialog.
 */
#include "pyramids/tree/parameter_dialogs.h"

#include <gtest/gtest.h>

#include "platform/ui/scripted_ui.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/quad_pyramid.h"

namespace pyramids {
namespace {

// Answers are matched to fields by label, so these strings must equal the dialog's labels exactly.
const std::string kOverlap = "Overlap [0, 1.0)";
const std::string kMethod = "Insert method [dfs, simple, linear, bilinear]";
const std::string kBalance = "Balance tree? [blank for no]";
const std::string kCompact = "Compact tree? [blank for no]";

TEST(CutParameters, DialogShowsAndStoresTheThreeValues) {
    ScriptedUi ui;
    BinaryPyramid p;
    // OK with nothing typed accepts the values as shown.
    ui.QueueDialogAnswer(IDOK);
    ASSERT_TRUE(p.AskBuildParameters());
    const auto shown = ui.GenericDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Build Pyramid");
    EXPECT_EQ(shown[0].labels, (std::array<std::string, 6>{"x translation", "y translation", kOverlap, "", "", ""}));
    EXPECT_EQ(shown[0].values, (std::array<std::string, 6>{"0", "0", "0.150000", "", "", ""}));
    // Overlap is read as a float: 0.15f widened to double is 0.15000000596046448.
    EXPECT_EQ(p.m_overlap, 0.15000000596046448);  // read back in single precision
    EXPECT_TRUE(ui.MessageTexts().empty());
}

TEST(CutParameters, Validation) {
    const struct {
        std::string x, y, overlap;
        bool valid;
        std::int32_t storedX, storedY;
        double storedOverlap;
    } cases[] = {
        {"12", "-40", "0", true, 12, -40, 0.0},
        {"12", "-40", "0.5", true, 12, -40, 0.5},
        {"3", "4", "1", false, 3, 4, 1.0},
        {"3", "4", "-0.1", false, 3, 4, static_cast<double>(-0.1f)},
        {"3", "4", "0.99999999", false, 3, 4, 1.0},  // 1 in single precision
        {"x", "4", "0.25", false, 0, 4, 0.25},        // an unread field keeps its value
        {"7", "8", "wide", false, 7, 8, static_cast<double>(0.15f)},
    };
    // Overlap must lie in [0, 1). Fields that read are stored even when another field is rejected.
    // A field that fails to read keeps its old value: 0 for x, 0.15f for overlap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x + " " + c.y + " " + c.overlap);
        ScriptedUi ui;
        UQuadPyramid p;
        ui.QueueDialogAnswer(IDOK, {{"x translation", c.x}, {"y translation", c.y}, {kOverlap, c.overlap}});
        // For invalid entries the dialog reopens and this cancel ends it; valid cases leave it
        // unused.
        ui.QueueGenericCancel();
        EXPECT_EQ(p.AskBuildParameters(), c.valid);
        EXPECT_EQ(p.m_translationX, c.storedX);
        EXPECT_EQ(p.m_translationY, c.storedY);
        EXPECT_EQ(p.m_overlap, c.storedOverlap);
        if (c.valid) {
            EXPECT_TRUE(ui.MessageTexts().empty());
        } else {
            EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"An entry was not valid."});
            // Opened again with the typed values.
            ASSERT_EQ(ui.GenericDialogs().size(), 2u);
            // The reopened dialog shows the overlap exactly as typed.
            EXPECT_EQ(ui.GenericDialogs()[1].values[2], c.overlap);
        }
    }
}

TEST(BisectionParameters, GridSizeMustLeaveACellSize) {
    ScriptedUi ui;
    BisectionPyramid p;
    ui.QueueDialogAnswer(IDOK, {{"max kernel grid size", "-6"}});
    ui.QueueDialogAnswer(IDOK, {{"max kernel grid size", "many"}});
    ui.QueueDialogAnswer(IDOK, {{"max kernel grid size", "-5"}});
    ASSERT_TRUE(p.AskBuildParameters());
    // -6 and "many" are each rejected with a message, -5 is accepted on the third dialog. The
    // default shown is 21.
    EXPECT_EQ(p.m_maxKernelGridSize, -5);
    const auto shown = ui.GenericDialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].title, "Build Bisection Pyramid");
    EXPECT_EQ(shown[0].labels[0], "max kernel grid size");
    EXPECT_EQ(shown[0].values[0], "21");
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"An entry was not valid.", "An entry was not valid."}));

    ui.QueueGenericCancel();
    // Cancelling returns false.
    EXPECT_FALSE(p.AskBuildParameters());
}

TEST(QuadParameters, NoDialog) {
    ScriptedUi ui;
    QuadPyramid quad;
    PickedTranslationPyramid picked;
    // Neither pyramid shows a build dialog; both return true.
    EXPECT_TRUE(quad.AskBuildParameters());
    EXPECT_TRUE(picked.AskBuildParameters());
    EXPECT_TRUE(ui.GenericDialogs().empty());
}

TEST(SolveSettings, DialogShowsTheSettings) {
    ScriptedUi ui;
    QuadPyramid p;
    ui.QueueDialogAnswer(IDOK);
    ASSERT_TRUE(p.AskSolveParameters());
    const auto shown = ui.GenericDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Solve Pyramid");
    EXPECT_EQ(shown[0].labels, (std::array<std::string, 6>{"Forward-search", "Backwards-search", "Start city", kMethod,
                                                            kBalance, kCompact}));
    // "simple" is method code 1, as the "as shown" case below reads back. A blank compact field
    // means no.
    EXPECT_EQ(shown[0].values, (std::array<std::string, 6>{"2", "2", "-1", "simple", "yes", ""}));

    const struct {
        std::int32_t code;
        const char* shownAs;
    } methods[] = {{0, "dfs"}, {5, "massb"}, {7, "2d"}, {8, "bilinear"}, {-1, "bilinear"}};
    for (const auto& m : methods) {
        ScriptedUi again;
        p.m_insertMethod = m.code;
        again.QueueGenericCancel();
        EXPECT_FALSE(p.AskSolveParameters());
        EXPECT_EQ(again.GenericDialogs().at(0).values[3], m.shownAs) << m.code;
        EXPECT_EQ(p.m_insertMethod, m.code);
    }
}

TEST(SolveSettings, ReadingAndValidation) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> typed;
        bool valid;
        std::int32_t forward, backward, start, method;
        bool balance, compact;
    } cases[] = {
        {"as shown", {}, true, 2, 2, -1, 1, true, false},
        {"2d, flags", {{kMethod, "2d"}, {kBalance, ""}, {kCompact, "no"}}, true, 2, 2, -1, 7, false, true},
        {"numbers", {{"Forward-search", "7"}, {"Backwards-search", "0"}, {"Start city", "12"}}, true, 7, 0, 12, 1, true, false},
        // "%u" takes a sign and wraps: -1 is 4294967295, the int -1.
        {"unsigned wrap", {{"Forward-search", "-1"}}, true, -1, 2, -1, 1, true, false},
        {"capital letter", {{kMethod, "Linear"}, {kBalance, ""}}, false, 2, 2, -1, 1, false, false},
        {"unknown method keeps the code but stores the rest",
         {{kMethod, "fast"}, {"Start city", "3"}, {kCompact, "y"}}, false, 2, 2, 3, 1, true, true},
        {"a number that does not read", {{"Backwards-search", "back"}, {kMethod, "mass"}}, false, 2, 2, -1, 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUi ui;
        UQuadPyramid p;
        ui.QueueDialogAnswer(IDOK, c.typed);
        ui.QueueGenericCancel();
        EXPECT_EQ(p.AskSolveParameters(), c.valid);
        EXPECT_EQ(p.m_forwardSearch, c.forward);
        EXPECT_EQ(p.m_backwardSearch, c.backward);
        EXPECT_EQ(p.m_startCity, c.start);
        EXPECT_EQ(p.m_insertMethod, c.method);
        EXPECT_EQ(p.m_bBalanceTree, c.balance);
        EXPECT_EQ(p.m_bCompactTree, c.compact);
        // An invalid case shows exactly one message, since the queued cancel closes the reopened
        // dialog.
        EXPECT_EQ(ui.MessageTexts().size(), c.valid ? 0u : 1u);
    }
}

TEST(ScriptSettings, SetSolveSettingsAndCutParameters) {
    ShiftPyramid p;
    p.m_bCompactTree = true;
    // The last argument sets both tree flags, so compact, set true beforehand, ends false.
    p.SetSolveSettings(5, 6, 7, kInsertOrdered, false);
    EXPECT_EQ(p.m_forwardSearch, 5);
    EXPECT_EQ(p.m_backwardSearch, 6);
    EXPECT_EQ(p.m_startCity, 7);
    EXPECT_EQ(p.m_insertMethod, kInsertOrdered);
    EXPECT_FALSE(p.m_bBalanceTree);
    EXPECT_FALSE(p.m_bCompactTree);
    p.SetCutParameters(-3, 9, 0.4);
    EXPECT_EQ(p.m_translationX, -3);
    EXPECT_EQ(p.m_translationY, 9);
    // The overlap is stored as the exact double 0.4, with no single-precision rounding as in the
    // dialog.
    EXPECT_EQ(p.m_overlap, 0.4);
}

}  // namespace
}  // namespace pyramids
