/*
 * Asks the build and solve parameters of the tree pyramids in generic dialogs, each prefilled from
 * the pyramid's fields. Each function loops. Cancel returns false. An OK parses the entries into
 * the pyramid and returns true when all are valid; otherwise it shows one shared message and
 * reopens the dialog with the text as typed.
 */
#include "pyramids/tree/parameter_dialogs.h"

#include <cstdint>
#include <string>

#include "platform/text/format.h"
#include "platform/text/scan.h"
#include "platform/ui/ui_port.h"
#include "pyramids/tree/bisection_pyramid.h"
#include "pyramids/tree/cut_pyramid.h"
#include "pyramids/tree/tree_pyramid.h"

namespace pyramids {
namespace {

// The single message shown for every rejected entry; it does not say which field failed.
constexpr const char* kNotValid = "An entry was not valid.";

}  // namespace

bool AskCutParameters(CutPyramid& pyramid) {
    GenericDlgData dlg;
    dlg.title = "Build Pyramid";
    dlg.labels[0] = "x translation";
    dlg.labels[1] = "y translation";
    dlg.labels[2] = "Overlap [0, 1.0)";
    dlg.values[0] = StrPrintf("%d", pyramid.m_translationX);
    dlg.values[1] = StrPrintf("%d", pyramid.m_translationY);
    dlg.values[2] = StrPrintf("%f", pyramid.m_overlap);
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return false;
        int x = pyramid.m_translationX;
        int y = pyramid.m_translationY;
        auto overlap = static_cast<float>(pyramid.m_overlap);
        // Bitwise & rather than && means all three entries are scanned even after one fails. The
        // fields are then written back whether or not every scan succeeded.
        const bool read = ScanInt(dlg.values[0], &x) & ScanInt(dlg.values[1], &y) & ScanFloat(dlg.values[2], &overlap);
        pyramid.m_translationX = x;
        pyramid.m_translationY = y;
        pyramid.m_overlap = overlap;
        // The overlap range is half-open: 0.0 is accepted, 1.0 is rejected.
        if (read && overlap >= 0.0f && overlap < 1.0f) return true;
        Ui().ShowMessage(kNotValid, MB_OK);
    }
}

bool AskBisectionParameters(BisectionPyramid& pyramid) {
    GenericDlgData dlg;
    dlg.title = "Build Bisection Pyramid";
    dlg.labels[0] = "max kernel grid size";
    dlg.values[0] = StrPrintf("%d", pyramid.m_maxKernelGridSize);
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return false;
        int size = pyramid.m_maxKernelGridSize;
        if (ScanInt(dlg.values[0], &size)) {
            // Stored before the check, so a rejected size stays in the pyramid while the dialog
            // reopens. The int64 widening below keeps size + 6 from overflowing; -6 gives 0 and is
            // rejected, -5 gives 1 and is accepted.
            pyramid.m_maxKernelGridSize = size;
            // A size of -6 or less leaves the density grid no cell size.
            if (static_cast<std::int64_t>(size) + 6 > 0) return true;
        }
        Ui().ShowMessage(kNotValid, MB_OK);
    }
}

bool AskSolveSettings(TreePyramid& pyramid) {
    GenericDlgData dlg;
    dlg.title = "Solve Pyramid";
    dlg.labels = {"Forward-search", "Backwards-search", "Start city", "Insert method [dfs, simple, linear, bilinear]",
                  "Balance tree? [blank for no]", "Compact tree? [blank for no]"};
    dlg.values[0] = StrPrintf("%d", pyramid.m_forwardSearch);
    dlg.values[1] = StrPrintf("%d", pyramid.m_backwardSearch);
    dlg.values[2] = StrPrintf("%d", pyramid.m_startCity);
    // A stored method number outside the name table is shown as the bilinear name, so the field
    // always starts with a name the parse below accepts.
    const int code = pyramid.m_insertMethod;
    dlg.values[3] = std::string(code >= 0 && code < static_cast<int>(kInsertMethodNames.size())
                                    ? kInsertMethodNames[static_cast<std::size_t>(code)]
                                    : kInsertMethodNames[kInsertBilinear]);
    dlg.values[4] = pyramid.m_bBalanceTree ? "yes" : "";
    dlg.values[5] = pyramid.m_bCompactTree ? "yes" : "";
    for (;;) {
        if (!Ui().ShowGenericDialog(dlg)) return false;
        unsigned forward = 0;
        unsigned backward = 0;
        int start = 0;
        const bool forwardRead = ScanUnsigned(dlg.values[0], &forward);
        const bool backwardRead = ScanUnsigned(dlg.values[1], &backward);
        const bool startRead = ScanInt(dlg.values[2], &start);
        if (forwardRead) pyramid.m_forwardSearch = static_cast<std::int32_t>(forward);
        if (backwardRead) pyramid.m_backwardSearch = static_cast<std::int32_t>(backward);
        if (startRead) pyramid.m_startCity = start;
        bool known = false;
        // An exact, case-sensitive comparison against every name; the loop does not break, so the
        // index of the last matching name is kept.
        for (std::size_t i = 0; i < kInsertMethodNames.size(); ++i) {
            if (dlg.values[3] == kInsertMethodNames[i]) {
                pyramid.m_insertMethod = static_cast<std::int32_t>(i);
                known = true;
            }
        }
        // Any non-blank text, including "no", turns the flag on, so these two fields can never
        // make the entry invalid.
        pyramid.m_bBalanceTree = !dlg.values[4].empty();
        pyramid.m_bCompactTree = !dlg.values[5].empty();
        if (forwardRead && backwardRead && startRead && known) return true;
        Ui().ShowMessage(kNotValid, MB_OK);
    }
}

}  // namespace pyramids
