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
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

#include "model/errors.h"
#include "platform/ui/ui_port.h"

namespace {

// Nothing a command throws reaches the event loop: the user is told, as the framework did.
void RunGuarded(const CommandEntry* e) {
    try {
        if (e->IsEnabled()) e->run();
    } catch (const numbered_error& err) {
        Ui().ShowMessage(err.message.empty() ? std::string("The command failed.") : err.message, MB_OK | MB_ICONERROR);
    } catch (const std::exception& err) {
        Ui().ShowMessage(err.what(), MB_OK | MB_ICONERROR);
    } catch (...) {
        Ui().ShowMessage("The command failed.", MB_OK | MB_ICONERROR);
    }
}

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
    m_mdi = new QMdiArea(this);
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
    const FaceSpec faces[6] = {{"Quit", Qt::red},  {"", Qt::black}, {"Done", QColor(0, 160, 0)},
                               {"", Qt::black},    {"Undo", Qt::blue}, {"Start Over", Qt::black}};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) m_toolBar->addSeparator();
        QAction* a = m_toolBar->addAction(Face(faces[i].text, faces[i].colour), QString());
        a->setToolTip(QString());  // the buttons show prompts in the status bar, no tooltips
        a->setEnabled(false);
        m_toolButtons << a;
    }
    m_toolCommands = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

    auto* firstPane = new QLabel(this);
    firstPane->setFixedWidth(300);
    m_messagePane = new QLabel(this);
    m_messagePane->setObjectName("messagePane");
    statusBar()->addWidget(firstPane);
    statusBar()->addWidget(m_messagePane, 1);

    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CMainFrame::UpdateCommandUi);
    timer->start(100);
}

void CMainFrame::AddEntry(const CommandEntry& e) {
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
    if (!menu) return;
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
    a->setCheckable(static_cast<bool>(e.checked));
    // The item finds its entry when it fires: an unbound item does nothing.
    connect(a, &QAction::triggered, this, [this, a] {
        if (const CommandEntry* entry = BoundEntry(a)) RunCommand(entry);
    });
    m_bound << Bound{a, &e};
    m_byPath.insert(path + item, a);
}

void CMainFrame::RunCommand(const CommandEntry* e) {
    ++m_commandDepth;
    RunGuarded(e);
    if (--m_commandDepth == 0) emit commandsFinished();
}

const CommandEntry* CMainFrame::BoundEntry(const QAction* a) const {
    for (const Bound& b : m_bound)
        if (b.action == a) return b.entry;
    return nullptr;
}

void CMainFrame::UnbindCommands() {
    for (const Bound& b : m_bound) b.action->setEnabled(false);
    m_bound.clear();
    for (auto& c : m_toolCommands) c = nullptr;
    for (QAction* a : m_toolButtons) a->setEnabled(false);
}

void CMainFrame::SetCommandTables(const CommandTable* application, const CommandTable* document) {
    // A running command's menu and entry must outlive it: the caller rebuilds only once no
    // command runs.
    Q_ASSERT(!CommandRunning());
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
    m_windowMenu = FindMenu("&Window");
    if (m_windowMenu) connect(m_windowMenu, &QMenu::aboutToShow, this, &CMainFrame::FillWindowList);
    UpdateCommandUi();
}

void CMainFrame::FillWindowList() {
    if (!m_windowMenu) return;
    for (const QPointer<QAction>& a : m_windowList) {
        if (!a) continue;
        m_byPath.remove(m_byPath.key(a.data()));
        delete a.data();
    }
    m_windowList.clear();
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    if (windows.isEmpty()) return;
    m_windowList << m_windowMenu->addSeparator();
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        const QString text = QString(i < 9 ? "&%1 %2" : "%1 %2").arg(i + 1).arg(w->windowTitle().remove("[*]"));
        QAction* a = m_windowMenu->addAction(text);
        a->setCheckable(true);
        a->setChecked(w == m_mdi->currentSubWindow());
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target) m_mdi->setActiveSubWindow(target);
        });
        m_windowList << a;
        m_byPath.insert("&Window/" + text, a);
    }
}

QList<QMdiSubWindow*> CMainFrame::ArrangedWindows(QMdiArea::WindowOrder order) const {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : m_mdi->subWindowList(order))
        if (!w->isHidden() && !w->isMinimized()) windows << w;
    return windows;
}

QList<QMdiSubWindow*> CMainFrame::CascadeWindows() {
    QList<QMdiSubWindow*> windows = ArrangedWindows(QMdiArea::StackingOrder);
    if (windows.isEmpty()) return windows;
    for (QMdiSubWindow* w : windows)
        if (w->isMaximized() || w->isShaded()) w->showNormal();
    const QRect area = m_mdi->viewport()->rect();
    // One caption's height (frame included) down and right: each caption shows below the last.
    const QMdiSubWindow* front = windows.back();
    const int step = std::max(1, front->widget() ? front->widget()->y() : front->contentsRect().top());
    // So many windows a run that each keeps at least half the workspace; the next run starts
    // at the top left again.
    const int run = std::max<int>(
        1, std::min<qsizetype>({windows.size(), 1 + area.width() / 2 / step, 1 + area.height() / 2 / step}));
    const QSize size(area.width() - (run - 1) * step, area.height() - (run - 1) * step);
    for (int i = 0; i < windows.size(); ++i) {
        const int k = i % run;
        windows[i]->setGeometry(QRect(area.topLeft() + QPoint(k * step, k * step), size));
    }
    return windows;
}

QList<QMdiSubWindow*> CMainFrame::TileWindows() {
    m_mdi->tileSubWindows();
    return ArrangedWindows(QMdiArea::CreationOrder);
}

QMenu* CMainFrame::FindMenu(const QString& title) const {
    for (QMenu* m : menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (m->title() == title) return m;
    return nullptr;
}

void CMainFrame::SetToolbarCommands(const CommandEntry* quit, const CommandEntry* done, const CommandEntry* undo,
                                    const CommandEntry* startOver) {
    m_toolCommands = {quit, nullptr, done, nullptr, undo, startOver};
    for (int i = 0; i < 6; ++i) {
        QAction* a = m_toolButtons[i];
        a->disconnect();
        const CommandEntry* e = m_toolCommands[i];
        a->setStatusTip(e ? QString::fromStdString(e->prompt) : QString());
        if (e)
            connect(a, &QAction::triggered, this, [this, i] {
                if (const CommandEntry* bound = m_toolCommands[i]) RunCommand(bound);
            });
    }
    UpdateCommandUi();
}

void CMainFrame::UpdateCommandUi() {
    for (const Bound& b : m_bound) {
        b.action->setEnabled(b.entry->IsEnabled());
        if (b.entry->checked) b.action->setChecked(b.entry->checked());
    }
    for (int i = 0; i < 6; ++i) {
        const CommandEntry* e = m_toolCommands[i];
        m_toolButtons[i]->setEnabled(e && e->IsEnabled());
    }
}

QAction* CMainFrame::FindAction(const QString& menuPath) const { return m_byPath.value(menuPath, nullptr); }

void CMainFrame::closeEvent(QCloseEvent* event) {
    bool allow = true;
    emit closeRequested(&allow);
    if (allow)
        event->accept();
    else
        event->ignore();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    if (!files.isEmpty()) emit filesDropped(files);
    event->acceptProposedAction();
}
