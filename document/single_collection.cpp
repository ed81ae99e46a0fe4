#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "model/errors.h"
#include "platform/text/format.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

void CTSPDoc::EndDrawing() {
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
    m_spanningTree = SpanningTree(static_cast<int>(m_cities.size()));
    try {
        m_spanningTree.Start();
    } catch (const std::exception&) {
        m_bDrawingTree = false;
        EndDrawing();
        Ui().ShowMessage("Could not collect spanning tree.", MB_OK);
    }
    UpdateAllViews();
}

void CTSPDoc::OnConfirmTour() {
    if (m_bDrawingTour && !m_tours.empty()) {
        Tour& tour = m_tours.back();
        tour.Confirm();
        m_bDrawingTour = false;
        EndDrawing();
        ++m_nUnnamedTourCount;
        tour.name = StrPrintf("%s.unnamed.%d.tor", GetTitle().c_str(), m_nUnnamedTourCount);
    } else if (m_bDrawingTree) {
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
    if (m_bDrawingTour && !m_tours.empty()) m_tours.pop_back();
    m_bDrawingTour = false;
    m_bDrawingTree = false;
    EndDrawing();
    Ui().SetStatusText("Collect one session aborted");
    UpdateAllViews();
}
