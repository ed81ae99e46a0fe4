#pragma once
// The multiple-document frame: menus built from command tables, the participants' toolbar and
// the status bar whose second pane is the program's message line.

#include <QMainWindow>
#include <QMap>
#include <QMdiArea>
#include <QPointer>

#include "platform/ui/command_table.h"

class QLabel;
class QMdiSubWindow;
class QToolBar;
class QAction;
class QMenu;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    QMdiArea* MdiArea() const { return m_mdi; }
    QLabel* MessagePane() const { return m_messagePane; }

    // Rebuilds the menu bar from the tables: the application's commands, and those of the
    // active document when there is one (its entries come first in the routing).
    void SetCommandTables(const CommandTable* application, const CommandTable* document);
    // The toolbar's six buttons; the four live ones run the given commands.
    void SetToolbarCommands(const CommandEntry* quit, const CommandEntry* done, const CommandEntry* undo,
                            const CommandEntry* startOver);
    // The update pass: enable and check every item and button by its rules.
    void UpdateCommandUi();
    // Forgets the tables' entries before what their rules read goes away: the items stay in
    // their menus, disabled and inert, until the next SetCommandTables.
    void UnbindCommands();
    // True while a command runs from an item, a button or a shortcut (its menu is on the stack).
    bool CommandRunning() const { return m_commandDepth > 0; }

    // Window Cascade: the windows that are not minimised, back to front, each a step down and
    // right of the one behind it so that every caption shows, all as large as the workspace
    // allows with the front one still inside it. The minimised windows keep a row along the
    // bottom of the workspace to themselves. Returns the windows placed.
    QList<QMdiSubWindow*> CascadeWindows();
    // Window Tile: the windows that are not minimised side by side, together filling the
    // workspace above the minimised windows' row. Returns the windows placed.
    QList<QMdiSubWindow*> TileWindows();

    QToolBar* ToolBar() const { return m_toolBar; }
    // The menu action with this path, for tests; null when none.
    QAction* FindAction(const QString& menuPath) const;
    // The top-level popup with this title, or null.
    QMenu* FindMenu(const QString& title) const;

signals:
    void closeRequested(bool* allow);
    // The outermost running command has returned: menus may be rebuilt again.
    void commandsFinished();
    void filesDropped(const QStringList& files);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Arrangement { none, cascade, tile };
    struct Bound {
        QAction* action;
        const CommandEntry* entry;
    };
    void AddEntry(const CommandEntry& e);
    // The open windows, numbered, at the end of the "&Window" popup as it opens; the active
    // one checked. Choosing one brings it to the front.
    void FillWindowList();
    void RunCommand(const CommandEntry* e);
    const CommandEntry* BoundEntry(const QAction* a) const;
    // The windows Cascade and Tile place: shown and not minimised, in the given order.
    QList<QMdiSubWindow*> ArrangedWindows(QMdiArea::WindowOrder order) const;
    // Lines the minimised windows up along the bottom of the workspace, left to right, in rows
    // as the workspace does when one is minimised. Returns the workspace above them.
    QRect LineUpMinimisedWindows();
    // The windows an arrangement places, restored to their normal state, and the workspace left
    // to them once the minimised windows are lined up.
    QList<QMdiSubWindow*> WindowsToArrange(QMdiArea::WindowOrder order, QRect* area);
    void Cascade(const QList<QMdiSubWindow*>& windows, const QRect& area);
    void Tile(const QList<QMdiSubWindow*>& windows, const QRect& area);
    // Remembers where an arrangement put the windows.
    void KeepArrangement(Arrangement kind, const QList<QMdiSubWindow*>& windows);
    // True while every window the arrangement would place is still where it put it.
    bool ArrangementHolds() const;
    // A resized workspace: a tile is made again; a cascade, when a window no longer fits.
    void OnWorkspaceResized();
    QMdiArea* m_mdi;
    QToolBar* m_toolBar;
    QLabel* m_messagePane;
    QList<Bound> m_bound;
    QMap<QString, QAction*> m_byPath;
    QList<QAction*> m_toolButtons;
    QList<const CommandEntry*> m_toolCommands;
    QPointer<QMenu> m_windowMenu;
    QList<QPointer<QAction>> m_windowList;
    int m_commandDepth = 0;
    Arrangement m_arrangement = Arrangement::none;
    QList<QPair<QPointer<QMdiSubWindow>, QRect>> m_arranged;
};
