#pragma once
// The map view of a document: a scrolling view over the map's extent. It follows the document
// through DocumentView and takes the worker jobs' hand-back on the interface thread.

#include <QAbstractScrollArea>

#include "document/document_view.h"
#include "platform/ui/worker_job.h"

class CTSPDoc;

class CTSPView : public QAbstractScrollArea, public DocumentView, public WorkerHandBack {
    Q_OBJECT
public:
    explicit CTSPView(CTSPDoc& doc, QWidget* parent = nullptr);
    ~CTSPView() override;

    CTSPDoc& GetDocument() const { return m_doc; }

    // DocumentView.
    void OnDocumentUpdate(CTSPDoc& doc) override;
    void OnModifiedChanged(CTSPDoc& doc, bool modified) override;
    void OnTitleChanged(CTSPDoc& doc) override;

    // WorkerHandBack: queued onto the interface thread.
    void PostWorkerDone(int jobId) override;
    // The hand-back: ends the job, updates every view of the document and repaints at once.
    void OnWorkerDone(int jobId);

    // The back buffer must be repainted at the next paint.
    bool m_bFullRedraw = true;

signals:
    // The document's title or modified flag changed; the window shell updates its caption.
    void captionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollSizes();

    CTSPDoc& m_doc;
};
