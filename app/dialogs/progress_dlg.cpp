/*
 * Shows a non-modal progress window whose bar is polled every 50 ms from a ProgressSink, by
 * default the dialog's own m_progress. Abort either runs a caller's m_onAbort or raises the shared
 * abort flag and hides the dialog. The close box or Escape only marks the dialog dismissed, and
 * BringBackDismissed later re-shows every such dialog in the application.
 */
#include "app/dialogs/progress_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/job_state.h"

CProgressDlg::CProgressDlg(const QString& text, QWidget* parent) : QDialog(parent), m_strText(text) {
    setWindowTitle("Progress");
    setObjectName("CProgressDlg");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(m_strText, this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setObjectName("text");
    m_text->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("bar");
    m_bar->setTextVisible(false);
    auto* abort = new QPushButton("Abort", this);
    abort->setObjectName("abort");
    // Not a default button, so Enter pressed in the dialog does not abort the job.
    abort->setAutoDefault(false);
    connect(abort, &QPushButton::clicked, this, &CProgressDlg::OnAbort);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addWidget(abort, 0, Qt::AlignCenter);
    resize(420, 140);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CProgressDlg::Refresh);
    m_timer->start(50);
    // Fills the bar at once rather than only at the first timer tick.
    Refresh();
}

void CProgressDlg::OnAbort() {
    // A caller's handler replaces the built-in steps entirely: neither abort flag is set and the
    // dialog stays shown.
    if (m_onAbort) {
        m_onAbort();
        return;
    }
    g_bAbortRequested = true;
    m_bAborted = true;
    // Conceal clears the dismissed mark, so BringBackDismissed will not show an aborted job's
    // dialog again.
    Conceal();
}

void CProgressDlg::reject() {
    m_bDismissed = true;
    hide();
}

void CProgressDlg::Conceal() {
    m_bDismissed = false;
    hide();
}

void CProgressDlg::BringBackDismissed() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dlg = qobject_cast<CProgressDlg*>(w);
        if (!dlg || !dlg->m_bDismissed) continue;
        dlg->m_bDismissed = false;
        dlg->show();
        dlg->raise();
        dlg->activateWindow();
    }
}

void CProgressDlg::Refresh() {
    // Range and position are both re-read on each tick, so a sink whose bounds change is followed.
    m_bar->setRange(m_pSink->GetLower(), m_pSink->GetUpper());
    m_bar->setValue(m_pSink->GetPos());
}

void CProgressDlg::ShowNow() {
    m_text->setText(m_strText);
    Refresh();
    // repaint paints synchronously, so the text and bar appear even while the calling thread keeps
    // the event loop from running.
    repaint();
}
