#pragma once
// The modeless progress dialog of long computations. Workers advance its ProgressSink; a timer
// on the interface thread copies the sink into the bar.

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>

#include "platform/ui/progress.h"

class QLabel;
class QProgressBar;
class QTimer;

class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(const QString& text, QWidget* parent = nullptr);

    ProgressSink m_progress;
    std::atomic<bool> m_bAborted{false};
    QString m_strText;

    // The close box and Escape hide the dialog only: the job goes on, and the dialog comes back
    // when the user is refused a way out for the job's sake (BringBackDismissed).
    void reject() override;
    // Hides the dialog for the program's own reasons: nothing brings it back.
    void Conceal();
    // Shows again, in front, every progress dialog the user has hidden: while a job runs, its
    // Abort is the only way out of the program that keeps the user's work.
    static void BringBackDismissed();

    // The bar shows this sink (the dialog's own unless a caller's is set).
    ProgressSink* m_pSink = &m_progress;
    // When set, Abort calls it instead of its own steps.
    std::function<void()> m_onAbort;
    // Shows m_strText and the bar now.
    void ShowNow();

public slots:
    void OnAbort();

private:
    void Refresh();

    QLabel* m_text;
    QProgressBar* m_bar;
    QTimer* m_timer;
    bool m_bDismissed = false;
};
