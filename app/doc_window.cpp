#include "app/doc_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>

#include "app/dialogs/progress_dlg.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/archive/archive.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"
#include "platform/ui/worker_job.h"

void RefuseWhileComputing() {
    Ui().ShowMessage("Please wait until the running computation has finished or has been aborted.", MB_OK);
    CProgressDlg::BringBackDismissed();
}

bool CanCloseDocument(CTSPDoc& doc) {
    // A worker may be working on this document: it is never destroyed under a running job.
    if (CurrentWorkerJob() != 0 || g_bBusy.load()) {
        RefuseWhileComputing();
        return false;
    }
    return doc.SaveModified();
}

DocWindow::DocWindow(CTSPDoc& doc, QWidget* parent) : QMdiSubWindow(parent), m_doc(doc) {
    setAttribute(Qt::WA_DeleteOnClose);
    m_view = new CTSPView(m_doc, this);
    setWidget(m_view);
    connect(m_view, &CTSPView::captionChanged, this, &DocWindow::UpdateCaption);
    UpdateCaption();
    resize(640, 640);

    // Ctrl+F4 closes the window wherever the focus is inside it (the map view has it usually),
    // on every platform: the platform's own close keys leave it out on some (X11). The system
    // menu's Close item takes it, so that the menu shows it.
    QAction* closeItem = nullptr;
    if (QMenu* menu = systemMenu()) {
        for (QAction* a : menu->actions())
            if (a->text() == QMdiSubWindow::tr("&Close")) closeItem = a;
    }
    if (!closeItem) {
        closeItem = new QAction(QMdiSubWindow::tr("&Close"), this);
        connect(closeItem, &QAction::triggered, this, &QWidget::close);
    }
    QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_F4)};
    for (const QKeySequence& k : QKeySequence::keyBindings(QKeySequence::Close))
        if (!keys.contains(k)) keys << k;
    closeItem->setShortcuts(keys);
    closeItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(closeItem);
    // The focus stays in the window while a menu is open, but the keys are the menu's then.
    m_closeItem = closeItem;
    closeItem->installEventFilter(this);
}

bool DocWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_closeItem && event->type() == QEvent::Shortcut && QApplication::activePopupWidget())
        return true;
    return QMdiSubWindow::eventFilter(watched, event);
}

DocWindow::~DocWindow() {
    emit documentClosing();
    // The view goes first: it unregisters from the document, which may outlive this window.
    delete m_view;
    m_view = nullptr;
}

void DocWindow::UpdateCaption() {
    QString title = QString::fromStdString(Cp1252ToUtf8(m_doc.GetTitle()));
    if (m_nWindow > 0) title += QString(":%1").arg(m_nWindow);
    setWindowTitle(title + "[*]");
    setWindowModified(m_doc.IsModified());
}

void DocWindow::SetWindowNumber(int number) {
    m_nWindow = number;
    UpdateCaption();
}

bool DocWindow::CanClose() {
    // Another window still shows the document: it stays open and nothing is asked.
    if (m_doc.Views().size() > 1) return true;
    return CanCloseDocument(m_doc);
}

void DocWindow::CloseWithoutAsking() {
    m_bAsked = true;
    close();
}

void DocWindow::closeEvent(QCloseEvent* event) {
    if (m_bAsked || CanClose()) {
        HandOverActivation();
        event->accept();
    } else {
        event->ignore();
    }
    m_bAsked = false;
}

void DocWindow::HandOverActivation() {
    // Left to the workspace, the focus would pass on along the chain of windows, and the
    // workspace would take the next window created.
    QMdiArea* area = mdiArea();
    if (!area || area->currentSubWindow() != this) return;
    const QList<QMdiSubWindow*> used = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = used.rbegin(); it != used.rend(); ++it) {
        if (*it != this && !(*it)->isHidden()) {
            area->setActiveSubWindow(*it);
            return;
        }
    }
}
