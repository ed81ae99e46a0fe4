/*
 * Runs the main window: an MDI workspace, a menu bar built from command tables, a six-slot face
 * toolbar and a status bar. Menu items and toolbar buttons are bound to CommandEntry pointers, a
 * 100 ms timer asks each entry for its enabled and checked state, and commands run through
 * RunCommand, which counts nesting and emits commandsFinished when the outermost ends. Cascade and
 * tile arrangements are recorded with each window's geometry and redone on workspace resize while
 * no window has changed since. Closing and file drops go out as signals for the application to
 * decide.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "model/errors.h"
#include "platform/ui/ui_port.h"

namespace {

// Nothing a command throws reaches the event loop: the user is told, as the framework did.
void RunGuarded(const CommandEntry* e) {
    try {
        // Enabled is asked again at the moment of running, since the state may have changed after
        // the poll that enabled the item.
        if (e->IsEnabled()) e->run();
    } catch (const numbered_error& err) {
        // A numbered error without text still gets a message, so the box is never empty.
        Ui().ShowMessage(err.message.empty() ? std::string("The command failed.") : err.message, MB_OK | MB_ICONERROR);
    } catch (const std::exception& err) {
        Ui().ShowMessage(err.what(), MB_OK | MB_ICONERROR);
    } catch (...) {
        Ui().ShowMessage("The command failed.", MB_OK | MB_ICONERROR);
    }
}

// The MDI area, which tells the frame when it has been resized, after its own handling (which
// lines the minimised windows up again).
class Workspace : public QMdiArea {
public:
    Workspace(std::function<void()> resized, QWidget* parent) : QMdiArea(parent), m_resized(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QMdiArea::resizeEvent(event);
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

// Builds a 60×60 grey toolbar face with centred bold text; text with spaces is split onto lines at
// a smaller size, so "Start Over" shows as two 14 px lines and "Quit" as one 18 px line, while
// empty text gives a blank face.
QIcon Face(const QString& text, const QColor& colour) {
    QPixmap pm(60, 60);
    pm.fill(QColor(192, 192, 192));
    if (!text.isEmpty()) {
        QPainter p(&pm);
        QFont f("Liberation Sans");
        f.setBold(true);
        f.setPixelSize(text.contains(' ') ? 14 : 18);
        p.setFont(f);
        p.setPen(colour);
        QString shown = text;
        shown.replace(' ', '\n');
        p.drawText(pm.rect(), Qt::AlignCenter, shown);
    }
    return QIcon(pm);
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setObjectName("CMainFrame");
    setWindowTitle("TSP");
    setAcceptDrops(true);
    m_mdi = new Workspace([this] { OnWorkspaceResized(); }, this);
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdi);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName("toolbar");
    m_toolBar->setIconSize(QSize(60, 60));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    struct FaceSpec {
        const char* text;
        QColor colour;
    };
    // Slots 1 and 3 are blank and never get a command; they keep the other buttons apart.
    const FaceSpec faces[6] = {{"Quit", Qt::red},  {"", Qt::black}, {"Done", QColor(0, 160, 0)},
                               {"", Qt::black},    {"Undo", Qt::blue}, {"Start Over", Qt::black}};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) m_toolBar->addSeparator();
        QAction* a = m_toolBar->addAction(Face(faces[i].text, faces[i].colour), QString());
        a->setToolTip(QString());  // the buttons show prompts in the status bar, no tooltips
        // Every button stays disabled until SetToolbarCommands binds a command and the poll finds
        // it enabled.
        a->setEnabled(false);
        m_toolButtons << a;
    }
    m_toolCommands = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

    // An empty fixed-width first pane, so status prompts start 300 pixels in.
    auto* firstPane = new QLabel(this);
    firstPane->setFixedWidth(300);
    m_messagePane = new QLabel(this);
    m_messagePane->setObjectName("messagePane");
    statusBar()->addWidget(firstPane);
    statusBar()->addWidget(m_messagePane, 1);

    // Polling takes the place of per-command update notifications: within 100 ms each item's state
    // follows its entry.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUi);
    timer->start(100);
}

// Splits the menu path on slashes: for "&File/&Open\tCtrl+O" the popup "&File" is found or made
// among the bar's direct menus, and "&Open" is added with Ctrl+O as its key. The key stored in
// m_byPath is the full path text, shortcut part included.
void CMainFrame::AddEntry(const CommandEntry& e) {
    // Entries without a menu path are not put in any menu.
    if (e.menuPath.empty()) return;
    QStringList parts = QString::fromStdString(e.menuPath).split('/');
    QString item = parts.takeLast();
    QMenu* menu = nullptr;
    QString path;
    for (const QString& popup : parts) {
        path += popup + "/";
        QList<QMenu*> candidates = menu ? menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)
                                        : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QMenu* found = nullptr;
        for (QMenu* m : candidates)
            if (m->title() == popup) found = m;
        if (!found) found = menu ? menu->addMenu(popup) : menuBar()->addMenu(popup);
        menu = found;
    }
    // A path with no popup part adds nothing, so no item sits directly on the bar.
    if (!menu) return;
    // Separators are neither bound nor recorded by path.
    if (item == "-") {
        menu->addSeparator();
        return;
    }
    QAction* a = menu->addAction(item.section('\t', 0, 0));
    QString shortcut = item.section('\t', 1);
    QList<QKeySequence> keys;
    if (!shortcut.isEmpty()) keys << QKeySequence(shortcut);
    for (const std::string& more : e.moreShortcuts) keys << QKeySequence(QString::fromStdString(more));
    if (!keys.isEmpty()) a->setShortcuts(keys);
    if (!e.prompt.empty()) a->setStatusTip(QString::fromStdString(e.prompt));
    // Only entries with a checked function get a check mark.
    a->setCheckable(static_cast<bool>(e.checked));
    // The item finds its entry when it fires: an unbound item does nothing.
    connect(a, &QAction::triggered, this, [this, a] {
        if (const CommandEntry* entry = BoundEntry(a)) RunCommand(entry);
    });
    // The action keeps a pointer into the caller's table, which must stay alive while the binding
    // lasts.
    m_bound << Bound{a, &e};
    m_byPath.insert(path + item, a);
}

void CMainFrame::RunCommand(const CommandEntry* e) {
    // Commands nest when one runs an event loop, such as a modal dialog, in which another fires;
    // depth goes 0, 1, 2, 1, 0 and only the last step to 0 emits commandsFinished.
    ++m_commandDepth;
    RunGuarded(e);
    if (--m_commandDepth == 0) emit commandsFinished();
}

// A linear search; after UnbindCommands it returns null, so a stale action does nothing.
const CommandEntry* CMainFrame::BoundEntry(const QAction* a) const {
    for (const Bound& b : m_bound)
        if (b.action == a) return b.entry;
    return nullptr;
}

void CMainFrame::UnbindCommands() {
    // Menus and buttons stay in place but are disabled and forget their entries, so nothing fires
    // into a table about to go.
    for (const Bound& b : m_bound) b.action->setEnabled(false);
    m_bound.clear();
    for (auto& c : m_toolCommands) c = nullptr;
    for (QAction* a : m_toolButtons) a->setEnabled(false);
}

void CMainFrame::SetCommandTables(const CommandTable* application, const CommandTable* document) {
    // A running command's menu and entry must outlive it: the caller rebuilds only once no
    // command runs.
    Q_ASSERT(!CommandRunning());
    // clear removes the bar's actions but leaves the menus as children of the bar.
    menuBar()->clear();
    // Old menus go out of the bar's children at once, so the new menus never reuse them.
    for (QMenu* m : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        m->setParent(nullptr);
        m->deleteLater();
    }
    m_bound.clear();
    m_byPath.clear();
    // The toolbar's commands lived in the table being replaced; the caller sets them again.
    for (auto& c : m_toolCommands) c = nullptr;
    // The active document's menu replaces the application's, as the two menu resources did.
    const CommandTable* shown = document ? document : application;
    if (shown)
        for (const CommandEntry& e : *shown) AddEntry(e);
    m_windowList.clear();  // they went with the old menus
    // The title must match exactly, ampersand included.
    m_windowMenu = FindMenu("&Window");
    // Window entries are rebuilt each time the menu opens, so they follow the windows open at that
    // moment.
    if (m_windowMenu) connect(m_windowMenu, &QMenu::aboutToShow, this, &CMainFrame::FillWindowList);
    // The new items get their state at once rather than at the next tick.
    UpdateCommandUi();
}

void CMainFrame::FillWindowList() {
    if (!m_windowMenu) return;
    // Entries from the last opening are removed from the path map and deleted; QPointer skips any
    // already destroyed with a menu.
    for (const QPointer<QAction>& a : m_windowList) {
        if (!a) continue;
        m_byPath.remove(m_byPath.key(a.data()));
        delete a.data();
    }
    m_windowList.clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    // With no windows not even the separator is added.
    if (windows.isEmpty()) return;
    m_windowList << m_windowMenu->addSeparator();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        // The first nine get mnemonics 1 to 9 and the tenth reads "10 name"; the "[*]" modified
        // placeholder is removed from the title.
        const QString text = QString(i < 9 ? "&%1 %2" : "%1 %2").arg(i + 1).arg(w->windowTitle().remove("[*]"));
        QAction* a = m_windowMenu->addAction(text);
        a->setCheckable(true);
        a->setChecked(w == m_mdi->currentSubWindow());
        // The menu item may outlive its window; once the window is gone the item does nothing.
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) m_mdi->setActiveSubWindow(target);
        });
        m_windowList << a;
        m_byPath.insert("&Window/" + text, a);
    }
}

// Windows the arrangements act on: shown and not minimised, in the given order.
QList<QMdiSubWindow*> CMainFrame::ArrangedWindows(QMdiArea::WindowOrder order) const {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : m_mdi->subWindowList(order))
        if (!w->isHidden() && !w->isMinimized()) windows << w;
    return windows;
}

// Places minimised windows in rows from the bottom left and returns the part of the viewport above
// them; for example, 160 px wide icons in an 800 px viewport give 5 columns, and 7 icons take 2
// rows.
QRect CMainFrame::LineUpMinimisedWindows() {
    const QRect area = m_mdi->viewport()->rect();
    QList<QMdiSubWindow*> icons;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden() && w->isMinimized() && !w->isShaded()) icons << w;
    if (icons.isEmpty()) return area;
    // Each as wide as the first, from the bottom left, as the workspace lines them up itself
    // when it is resized or a window is minimised: the two never disagree.
    const QSize size(std::max(1, icons.front()->width()), icons.front()->height());
    // The max(1, ...) on the icon width keeps this division from being by zero.
    const int columns = std::max(1, area.width() / size.width());
    const int rows = (static_cast<int>(icons.size()) + columns - 1) / columns;
    for (int i = 0; i < icons.size(); ++i) {
        // In that example icon 6 goes to column 1 of the second row from the bottom.
        const QPoint at(area.left() + i % columns * size.width(), area.bottom() + 1 - (i / columns + 1) * size.height());
        icons[i]->setGeometry(QRect(at, size));
    }
    QRect above = area;
    above.setBottom(area.bottom() - rows * size.height());
    // A workspace too low for anything above the row: the windows go over it rather than nowhere.
    return above.height() > 0 ? above : area;
}

// Sets the windows down in runs, each one step lower and to the right of the last, all the same
// size.
void CMainFrame::Cascade(const QList<QMdiSubWindow*>& windows, const QRect& area) {
    // One caption's height (frame included) down and right: each caption shows below the last.
    const QMdiSubWindow* front = windows.back();
    // The widget's y inside its frame is the caption height; the contents rectangle stands in when
    // there is no widget.
    const int step = std::max(1, front->widget() ? front->widget()->y() : front->contentsRect().top());
    // So many windows a run that each keeps at least half the workspace; the next run starts
    // at the top left again.
    const int run = std::max<int>(
        1, std::min<qsizetype>({windows.size(), 1 + area.width() / 2 / step, 1 + area.height() / 2 / step}));
    // For example, an 800×600 area with a 25 px step and 10 windows gives run = min(10, 17, 13) =
    // 10 and windows of 575×375.
    const QSize size(area.width() - (run - 1) * step, area.height() - (run - 1) * step);
    for (int i = 0; i < windows.size(); ++i) {
        // Window i takes step i % run, so window number run starts again at the top left.
        const int k = i % run;
        windows[i]->setGeometry(QRect(area.topLeft() + QPoint(k * step, k * step), size));
    }
}

void CMainFrame::Tile(const QList<QMdiSubWindow*>& windows, const QRect& area) {
    // About as many columns as rows; where the last row is short, the windows of the first
    // columns take two rows' height. The bounds are spread evenly, so nothing is left over.
    const int n = static_cast<int>(windows.size());
    // For example 7 windows give 3 columns and 3 rows with 2 doubled: row 0 holds two tall windows
    // and one normal one, row 1 only the third column, and row 2 a full row, 7 in all.
    const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n)))));
    const int rows = (n + columns - 1) / columns;
    const int doubled = n % columns ? columns - n % columns : 0;
    // Edges come from integer division of the full size, so neighbouring windows meet exactly and
    // the last edge is the area's own.
    const auto x = [&](int c) { return area.left() + c * area.width() / columns; };
    const auto y = [&](int r) { return area.top() + r * area.height() / rows; };
    int i = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (r == 1 && c < doubled) continue;
            const int below = r == 0 && c < doubled ? 2 : r + 1;
            // The bottom-right corner is one pixel inside the next edge, so windows don't overlap.
            windows[i++]->setGeometry(QRect(QPoint(x(c), y(r)), QPoint(x(c + 1) - 1, y(below) - 1)));
        }
    }
}

// The geometry each window has just been given is what ArrangementHolds later compares against.
void CMainFrame::KeepArrangement(Arrangement kind, const QList<QMdiSubWindow*>& windows) {
    m_arrangement = kind;
    m_arranged.clear();
    for (QMdiSubWindow* w : windows) m_arranged.append({QPointer<QMdiSubWindow>(w), w->geometry()});
}

// Holds while every shown, non-minimised window was arranged and still has its recorded geometry;
// a closed window doesn't matter, a new or moved one ends it.
bool CMainFrame::ArrangementHolds() const {
    if (m_arrangement == Arrangement::none) return false;
    const QList<QMdiSubWindow*> windows = ArrangedWindows(QMdiArea::CreationOrder);
    if (windows.isEmpty()) return false;
    for (QMdiSubWindow* w : windows) {
        const auto it = std::find_if(m_arranged.begin(), m_arranged.end(), [w](const auto& a) { return a.first == w; });
        if (it == m_arranged.end() || it->second != w->geometry()) return false;
    }
    return true;
}

void CMainFrame::OnWorkspaceResized() {
    // A window the user has moved, resized, restored or opened since ends the arrangement.
    if (!ArrangementHolds()) {
        m_arrangement = Arrangement::none;
        m_arranged.clear();
        return;
    }
    // Tiling is simply redone to the new size.
    if (m_arrangement == Arrangement::tile) {
        TileWindows();
        return;
    }
    // A cascade is kept while every window still fits above the minimised rows and redone as soon
    // as one doesn't.
    const QRect area = LineUpMinimisedWindows();
    for (QMdiSubWindow* w : ArrangedWindows(QMdiArea::CreationOrder)) {
        if (!area.contains(w->geometry())) {
            CascadeWindows();
            return;
        }
    }
}

QList<QMdiSubWindow*> CMainFrame::WindowsToArrange(QMdiArea::WindowOrder order, QRect* area) {
    const QList<QMdiSubWindow*> windows = ArrangedWindows(order);
    // Maximised and shaded windows are restored first, so the geometry set next applies to a
    // normal window.
    for (QMdiSubWindow* w : windows)
        if (w->isMaximized() || w->isShaded()) w->showNormal();
    *area = LineUpMinimisedWindows();
    return windows;
}

QList<QMdiSubWindow*> CMainFrame::CascadeWindows() {
    QRect area;
    // Stacking order puts the topmost window last, so it lands at the bottom right of its run with
    // the captions of those behind it showing above.
    const QList<QMdiSubWindow*> windows = WindowsToArrange(QMdiArea::StackingOrder, &area);
    if (windows.isEmpty()) return windows;
    Cascade(windows, area);
    KeepArrangement(Arrangement::cascade, windows);
    return windows;
}

QList<QMdiSubWindow*> CMainFrame::TileWindows() {
    QRect area;
    const QList<QMdiSubWindow*> windows = WindowsToArrange(QMdiArea::CreationOrder, &area);
    if (windows.isEmpty()) return windows;
    // The last created top left.
    Tile(QList<QMdiSubWindow*>(windows.rbegin(), windows.rend()), area);
    KeepArrangement(Arrangement::tile, windows);
    return windows;
}

QMenu* CMainFrame::FindMenu(const QString& title) const {
    for (QMenu* m : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (m->title() == title) return m;
    return nullptr;
}

void CMainFrame::SetToolbarCommands(const CommandEntry* quit, const CommandEntry* done, const CommandEntry* undo,
                                    const CommandEntry* startOver) {
    // Slots 1 and 3 stay null; a button is connected only where its slot has an entry.
    m_toolCommands = {quit, nullptr, done, nullptr, undo, startOver};
    for (int i = 0; i < 6; ++i) {
        QAction* a = m_toolButtons[i];
        // Drops every earlier connection of the action, so a rebinding never runs an old command
        // as well.
        a->disconnect();
        const CommandEntry* e = m_toolCommands[i];
        a->setStatusTip(e ? QString::fromStdString(e->prompt) : QString());
        if (e)
            connect(a, &QAction::triggered, this, [this, i] {
                // The entry is read at trigger time, so after UnbindCommands the button does
                // nothing.
                if (const CommandEntry* bound = m_toolCommands[i]) RunCommand(bound);
            });
    }
    UpdateCommandUi();
}

void CMainFrame::UpdateCommandUi() {
    for (const Bound& b : m_bound) {
        b.action->setEnabled(b.entry->IsEnabled());
        // Only entries with a checked function drive the mark.
        if (b.entry->checked) b.action->setChecked(b.entry->checked());
    }
    for (int i = 0; i < 6; ++i) {
        const CommandEntry* e = m_toolCommands[i];
        m_toolButtons[i]->setEnabled(e && e->IsEnabled());
    }
}

// The key is the entry's full menu path, or "&Window/" plus a window item's text; unknown paths
// give null.
QAction* CMainFrame::FindAction(const QString& menuPath) const { return m_byPath.value(menuPath, nullptr); }

void CMainFrame::closeEvent(QCloseEvent* event) {
    bool allow = true;
    // A receiver vetoes by setting allow to false; with no receiver the window closes.
    emit closeRequested(&allow);
    if (allow)
        event->accept();
    else
        event->ignore();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (!files.isEmpty()) emit filesDropped(files);
    event->acceptProposedAction();
}
