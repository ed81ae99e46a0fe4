/*
 * Drives hand collection of one tour or one spanning tree. A collect command sets a drawing flag,
 * switches the first view's mouse action to placing tour points or tree edges, and clears g_bIdle.
 * Confirm finishes whichever drawing is on, and abort drops it. EndDrawing is the shared way back:
 * it resets m_lastPoint and the mouse action and sets g_bIdle again. While g_bSessionActive is
 * set, confirm hands over to the session's own confirm methods, and abort asks the participant,
 * logs the quit and starts a new participant session.
 */
#include "document/document_view.h"
#include "document/tsp_doc.h"
#include <ctime>

#include "model/errors.h"
#include "model/helpers.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

void CTSPDoc::EndDrawing() {
    // An x of -1 is the no-last-point mark that ResetState and each collect command also set, so a
    // later collection starts without a carried-over point.
    m_lastPoint.x = -1;
    if (DocumentView* view = GetTSPView()) view->SetMouseDownAction(MouseDownAction::Select);
    g_bIdle = true;
}

void CTSPDoc::OnCollectSingleTour() {
    m_bDrawingTour = true;
    if (DocumentView* view = GetTSPView()) view->SetMouseDownAction(MouseDownAction::TourPoint);
    g_bIdle = false;
    m_bShowTourLength = true;
    m_lastPoint.x = -1;
    // A new empty tour is appended and started. Confirm and abort later act on m_tours.back(), so
    // this tour must stay last while it is drawn.
    m_tours.emplace_back();
    m_tours.back().Start();
    UpdateAllViews();
}

void CTSPDoc::OnCollectSpanningTree() {
    m_bDrawingTree = true;
    if (DocumentView* view = GetTSPView()) view->SetMouseDownAction(MouseDownAction::TreeEdge);
    g_bIdle = false;
    m_bShowTourLength = true;
    m_lastPoint.x = -1;
    m_nTreeFirstCity = -1;
    // The tree is rebuilt for the current city count, so edges from an earlier collection are
    // discarded.
    m_spanningTree = SpanningTree(static_cast<int>(m_cities.size()));
    try {
        // If Start throws, the drawing flag and mouse action are undone at once, so the view does
        // not stay in tree-edge mode with no tree to collect.
        m_spanningTree.Start();
    } catch (const std::exception&) {
        m_bDrawingTree = false;
        EndDrawing();
        Ui().ShowMessage("Could not collect spanning tree.", MB_OK);
    }
    UpdateAllViews();
}

void CTSPDoc::OnConfirmTour() {
    // In a session, confirmation belongs to the session methods, and the status text and view
    // update below are skipped.
    if (g_bSessionActive.load()) {
        if (m_bDrawingTour && !m_tours.empty())
            ConfirmSessionTour();
        else if (m_bDrawingTree)
            ConfirmSessionTree();
        return;
    }
    if (m_bDrawingTour && !m_tours.empty()) {
        Tour& tour = m_tours.back();
        tour.Confirm();
        m_bDrawingTour = false;
        EndDrawing();
        // The counter only grows until ResetState returns it to 0. With title a, the first two
        // confirmed tours become a.unnamed.1.tor and a.unnamed.2.tor.
        ++m_nUnnamedTourCount;
        tour.name = StrPrintf("%s.unnamed.%d.tor", GetTitle().c_str(), m_nUnnamedTourCount);
    } else if (m_bDrawingTree) {
        // A recorder_order_error leaves tree drawing on, so the user can add the missing edges.
        // Other exceptions are not caught here.
        try {
            m_spanningTree.Confirm();
        } catch (const recorder_order_error&) {
            Ui().ShowMessage("Spanning tree incomplete.", MB_OK);
            return;
        }
        m_nTreeFirstCity = -1;
        m_bDrawingTree = false;
        EndDrawing();
        Ui().ShowMessage(m_spanningTree.GetReport(), MB_OK);
    }
    Ui().SetStatusText("Collection done");
    UpdateAllViews();
}

void CTSPDoc::OnAbortSession() {
    if (g_bSessionActive.load()) {
        // Any answer but Yes leaves the session untouched.
        if (Ui().ShowMessage("You have the right to quit at any time. Quitting means we cannot use any of your data. "
                             "Really quit?",
                             MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        m_lastPoint.x = -1;
        m_bDrawingTour = false;
        m_bDrawingTree = false;
        if (DocumentView* view = GetTSPView()) view->SetMouseDownAction(MouseDownAction::Select);
        UpdateAllViews();
        std::string now;
        FormatLocalTime(std::time(nullptr), "%H:%M:%S, %a %d %b %Y", &now);
        AppendToLogFile(StrPrintf("Participant %s aborted TSP session at %s\n", m_strInitials.c_str(), now.c_str()),
                        StrPrintf("tsp.%s.log", m_strInitials.c_str()));
        Ui().ShowMessage("OK, aborting the experiment. Thank you for your time.", MB_OK | MB_ICONINFORMATION);
        Ui().SetStatusText("Participant aborted");
        // If no new participant session starts, the document asks to be closed.
        if (!StartParticipantSession()) RequestCloseDocument();
        return;
    }
    // Outside a session, abort removes the tour being drawn. A tree under way stays in
    // m_spanningTree as drawn so far.
    if (m_bDrawingTour && !m_tours.empty()) m_tours.pop_back();
    m_bDrawingTour = false;
    m_bDrawingTree = false;
    EndDrawing();
    Ui().SetStatusText("Collect one session aborted");
    UpdateAllViews();
}
