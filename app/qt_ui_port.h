#pragma once
// The windowed UI port. Any thread may call it: a call from another thread runs on the GUI
// thread while the caller waits; a call on the GUI thread runs directly.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/ui/ui_port.h"

class CProgressDlg;
class QStatusBar;
class QLabel;

class QtUiPort : public QObject, public UiPort {
    Q_OBJECT
public:
    explicit QtUiPort(QObject* parent = nullptr);
    ~QtUiPort() override;

    // The label of the status bar's message pane; null while there is none.
    void SetStatusLabel(QLabel* label) { m_status = label; }
    // The main window, which the progress dialogs stay in front of; null while there is none.
    void SetMainWindow(QWidget* window) { m_mainWindow = window; }

    int ShowMessage(const std::string& text, unsigned type) override;
    void SetStatusText(const std::string& text) override;
    bool ShowGenericDialog(GenericDlgData& data) override;
    bool SelectTour(const std::string& prompt, const std::vector<TourListRow>& rows, int* selected) override;
    bool InputTour(std::string* tourText, std::string* name) override;
    bool ShowInstructions(const std::string& text) override;
    void ShowOutput(const std::string& text) override;
    bool ChooseFiles(const FileDialogSpec& spec, std::vector<std::string>* paths) override;
    ProgressSink* CreateProgressDialog(const std::string& text) override;
    std::unique_ptr<OwnProgressDialog> OpenOwnProgressDialog(const std::string& text) override;
    void DestroyProgressDialog() override;
    void HideProgressDialog() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void RepaintWithoutInput() override;
    // The jobs' progress dialog, or null.
    CProgressDlg* ProgressDialog() const;

    // "Name|*.a;*.b|Name|*.c||" in the form Qt's file dialog takes.
    static QString ConvertFilter(const std::string& filter);

    // Runs f on the GUI thread; the caller waits for it.
    void OnGuiThread(const std::function<void()>& f);

private:
    // Runs f on the GUI thread; a caller on another thread does not wait.
    void OnGuiThreadLater(std::function<void()> f);
    QLabel* m_status = nullptr;
    QPointer<QWidget> m_mainWindow;
    // The main window deletes the dialog when it goes first.
    QPointer<CProgressDlg> m_progress;
};
