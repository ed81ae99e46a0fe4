#pragma once
// A window of a document in the MDI area: it shows the document in its own map view. The
// application owns the document; a document may have several windows (Window/New Window) and
// closes with its last one.

#include <QMdiSubWindow>

class QAction;
class CTSPDoc;
class CTSPView;

class DocWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit DocWindow(CTSPDoc& doc, QWidget* parent = nullptr);
    ~DocWindow() override;

    CTSPDoc& Document() const { return m_doc; }
    CTSPView* View() const { return m_view; }
    // The caption from the document's title, its ":n" when the document has several windows,
    // and the modified mark.
    void UpdateCaption();
    // Which of its document's windows this is, 1 up; 0 while it is the only one.
    void SetWindowNumber(int number);
    int WindowNumber() const { return m_nWindow; }
    // Asks what the document needs before this window closes. Only the last window of a
    // document asks: refused while a job runs, then the save prompt. True when it may close.
    bool CanClose();
    // Closes the window without asking, its document having been asked already.
    void CloseWithoutAsking();

signals:
    // The document and its view are about to go: whatever reads them lets go now.
    void documentClosing();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window the user had active before this one becomes active, as this one closes.
    void HandOverActivation();
    CTSPDoc& m_doc;
    CTSPView* m_view;
    int m_nWindow = 0;
    bool m_bAsked = false;
    QAction* m_closeItem = nullptr;
};

// The document may close: no job runs (a worker may be working on it), and its save prompt
// lets it go. Shows why when not.
bool CanCloseDocument(CTSPDoc& doc);
// Tells the user that nothing may close while a computation runs, and brings back the progress
// dialogs they hid, whose Abort is the way out.
void RefuseWhileComputing();
