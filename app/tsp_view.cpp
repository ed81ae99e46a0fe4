#include "app/tsp_view.h"

#include <QPainter>
#include <QScrollBar>

#include "document/tsp_doc.h"

CTSPView::CTSPView(CTSPDoc& doc, QWidget* parent) : QAbstractScrollArea(parent), m_doc(doc) {
    setObjectName("CTSPView");
    viewport()->setAutoFillBackground(false);
    m_doc.AddView(this);
    UpdateScrollSizes();
}

CTSPView::~CTSPView() { m_doc.RemoveView(this); }

void CTSPView::OnDocumentUpdate(CTSPDoc&) {
    m_bFullRedraw = true;
    viewport()->update();
}

void CTSPView::OnModifiedChanged(CTSPDoc&, bool) {
    // May come from a worker: the caption changes on this view's thread.
    QMetaObject::invokeMethod(this, [this] { emit captionChanged(); }, Qt::QueuedConnection);
}

void CTSPView::OnTitleChanged(CTSPDoc&) { emit captionChanged(); }

void CTSPView::PostWorkerDone(int jobId) {
    QMetaObject::invokeMethod(this, [this, jobId] { OnWorkerDone(jobId); }, Qt::QueuedConnection);
}

void CTSPView::OnWorkerDone(int jobId) {
    FinishWorkerJob(jobId);
    m_doc.UpdateAllViews();
    m_bFullRedraw = true;
    viewport()->repaint();
}

void CTSPView::UpdateScrollSizes() {
    Size extent = m_doc.GetViewExtent();
    QSize page = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, extent.cx - page.width()));
    verticalScrollBar()->setRange(0, std::max(0, extent.cy - page.height()));
    horizontalScrollBar()->setPageStep(page.width());
    verticalScrollBar()->setPageStep(page.height());
}

void CTSPView::paintEvent(QPaintEvent*) {
    UpdateScrollSizes();
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    m_bFullRedraw = false;
}

void CTSPView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollSizes();
}

void CTSPView::scrollContentsBy(int, int) { viewport()->update(); }
