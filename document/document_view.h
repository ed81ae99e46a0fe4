#pragma once
// What the document needs from a window that shows it. The map view implements it; the
// document never knows more about its windows than this.

class CTSPDoc;
class WorkerHandBack;

// What a press of the left button does in the map view.
enum class MouseDownAction { Select, Create, TourPoint, TreeEdge };

class DocumentView {
public:
    virtual ~DocumentView() = default;
    // Redraw from the document: an update of all views without a hint. Called on the interface
    // thread.
    virtual void OnDocumentUpdate(CTSPDoc& doc) = 0;
    // The modified flag changed. A worker may set the flag (a distance matrix computed on its
    // thread), so this may come from any thread; the view hands it over to its own.
    virtual void OnModifiedChanged(CTSPDoc& /*doc*/, bool /*modified*/) {}
    // The title changed (a save under a new name).
    virtual void OnTitleChanged(CTSPDoc& /*doc*/) {}
    // A reset of the document's state puts the mouse-down action back to selection.
    virtual void ResetMouseDownAction() {}
    // The session ends its own document from inside a command: the window closes it once the
    // running command has returned.
    virtual void RequestClose() {}
    // Collections and sessions switch the press between selecting and drawing.
    virtual void SetMouseDownAction(MouseDownAction /*action*/) {}
    // Shows only the tour at index (-1: every tour); an index past the tour list shows the
    // last tour. Interface thread.
    virtual void ShowTour(int /*index*/) {}
    // Where the worker jobs of the document hand back, or null for a view that takes no
    // hand-back. Called from a worker.
    virtual WorkerHandBack* GetHandBack() { return nullptr; }
};

// The hand-back of every job on doc, or null when its first view takes none (the job then ends
// as having no view). The job hands back to whichever view is first when it ends. Use it as the
// job's findView; the document must outlive the job.
WorkerHandBack* FindHandBackView(const CTSPDoc& doc);
