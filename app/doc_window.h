#pragma once
// A document's window in the MDI area: it owns the document and shows it in its map view.

#include <QMdiSubWindow>
#include <memory>

class CTSPDoc;
class CTSPView;

class DocWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit DocWindow(std::unique_ptr<CTSPDoc> doc, QWidget* parent = nullptr);
    ~DocWindow() override;

    CTSPDoc& Document() const { return *m_doc; }
    CTSPView* View() const { return m_view; }
    // The caption from the document's title, with the modified mark.
    void UpdateCaption();
    // Asks what the document needs before it closes: refused while a job runs, then the save
    // prompt. True when the window may close.
    bool CanClose();

signals:
    // The document and its view are about to go: whatever reads them lets go now.
    void documentClosing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<CTSPDoc> m_doc;
    CTSPView* m_view;
};
