#pragma once
// The document type as the shell creates it: new documents are titled "TSP1", "TSP2", ... in
// the order they were made; an opened document is titled by its file name.

#include <string>

class CTSPDoc;

class DocumentTemplate {
public:
    // File New on a document the shell has just made (its view may already be attached, as a
    // session needs it): the next default title, then CTSPDoc::OnNewDocument. A number is used
    // up only by a document that was made; false means the shell discards it.
    bool InitialiseNewDocument(CTSPDoc& doc);
    // File Open into a document the shell has just made; false means the shell discards it.
    bool OpenDocumentFile(CTSPDoc& doc, const std::string& path);

private:
    int m_nUntitledCount = 0;
};
