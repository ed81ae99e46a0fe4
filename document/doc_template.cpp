/*
 * Titles each new document TSP<n>, advancing the counter only after OnNewDocument succeeds; File
 * Open only forwards.
 */
#include "document/doc_template.h"

#include "document/tsp_doc.h"
#include "platform/text/format.h"

bool DocumentTemplate::InitialiseNewDocument(CTSPDoc& doc) {
    doc.SetTitle(StrPrintf("TSP%d", m_nUntitledCount + 1));
    if (!doc.OnNewDocument()) return false;
    ++m_nUntitledCount;
    return true;
}

bool DocumentTemplate::OpenDocumentFile(CTSPDoc& doc, const std::string& path) { return doc.OnOpenDocument(path); }
