/*
 * Returns the document's own hand-back, only while its view offers one.
 */
#include "document/document_view.h"

#include "document/tsp_doc.h"

WorkerHandBack* FindHandBackView(const CTSPDoc& doc) {
    DocumentView* view = doc.GetTSPView();
    return view && view->GetHandBack() ? &doc.HandBack() : nullptr;
}
