#include "app/doc_window.h"

#include <QCloseEvent>

#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/archive/archive.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"

DocWindow::DocWindow(std::unique_ptr<CTSPDoc> doc, QWidget* parent) : QMdiSubWindow(parent), m_doc(std::move(doc)) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_view = new CTSPView(*m_doc, this);
    setWidget(m_view);
    connect(m_view, &CTSPView::captionChanged, this, &DocWindow::UpdateCaption);
    UpdateCaption();
    resize(640, 640);
}

DocWindow::~DocWindow() {
    emit documentClosing();
    // A collection ends with its document: the other windows' idle commands come back.
    if (m_doc->m_bDrawingTour || m_doc->m_bDrawingTree) g_bIdle = true;
    // The view goes first: it unregisters from the document it points to.
    delete m_view;
    m_view = nullptr;
}

void DocWindow::UpdateCaption() {
    setWindowTitle(QString::fromStdString(Cp1252ToUtf8(m_doc->GetTitle())) + "[*]");
    setWindowModified(m_doc->IsModified());
}

bool DocWindow::CanClose() {
    // A worker may be working on this document: it is never destroyed under a running job.
    if (CurrentWorkerJob() != 0 || g_bBusy.load()) {
        Ui().ShowMessage("Please wait until the running computation has finished or has been aborted.", MB_OK);
        return false;
    }
    return m_doc->SaveModified();
}

void DocWindow::closeEvent(QCloseEvent* event) {
    if (CanClose())
        event->accept();
    else
        event->ignore();
}
