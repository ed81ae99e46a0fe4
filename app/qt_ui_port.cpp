#include "app/qt_ui_port.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

#include "app/dialogs/generic_dlg.h"
#include "app/dialogs/progress_dlg.h"
#include "app/dialogs/select_box.h"
#include "app/dialogs/text_dialogs.h"
#include "app/queued_call.h"
#include "platform/archive/archive.h"
#include "platform/ui/own_progress.h"

namespace {

// Archive and file texts are in the 8-bit code page; widgets take Unicode.
QString ToQt(const std::string& s) { return QString::fromStdString(Cp1252ToUtf8(s)); }
std::string FromQt(const QString& s) { return Utf8ToCp1252(s.toStdString()); }

// A window just shown is drawn only once the display has mapped it, and a batch step computes on
// this thread right after opening its dialog: the dialog waits for the display here, taking no
// input meanwhile, so that its text and bar show for the whole step.
void ShowMapped(QWidget* w) {
    w->show();
    QElapsedTimer clock;
    clock.start();
    while (w->windowHandle() && !w->windowHandle()->isExposed() && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
}

// A command's own progress dialog: every change from the worker is on screen before the call
// returns; the handle goes, and the dialog with it, on the GUI thread.
class QtOwnProgressDialog : public OwnProgressDialog {
public:
    QtOwnProgressDialog(QtUiPort* port, const std::string& text, QWidget* owner) : m_port(port) {
        m_dlg = new CProgressDlg(ToQt(text), owner);
        m_dlg->setObjectName("OwnProgressDlg");
        m_dlg->m_pSink = &Progress();
        m_dlg->m_onAbort = [this] { Abort(); };
        SetStatusText(text);
        ShowMapped(m_dlg);
        m_dlg->ShowNow();
    }
    ~QtOwnProgressDialog() override { delete m_dlg; }

protected:
    void OnStatusTextChanged() override {
        QString t = ToQt(StatusText());
        m_port->OnGuiThread([&] {
            if (!m_dlg) return;
            m_dlg->m_strText = t;
            m_dlg->ShowNow();
        });
    }
    void OnProgressChanged() override {
        m_port->OnGuiThread([&] {
            if (m_dlg) m_dlg->ShowNow();
        });
    }
    void OnHide() override {
        m_port->OnGuiThread([&] {
            if (m_dlg) m_dlg->Conceal();
        });
    }

private:
    QtUiPort* m_port;
    // The main window deletes the dialog when it goes before the handle.
    QPointer<CProgressDlg> m_dlg;
};

// A message box grows with its text, and a long report (a tour's log, a pyramid's layers)
// would push the buttons off the screen: such a text scrolls inside a part of the box sized to
// the screen, so the buttons stay in reach. Short texts keep the plain box.
void ScrollLongText(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    QScreen* screen = box.screen();
    if (!label || !grid || !screen) return;
    const QRect available = screen->availableGeometry();
    const int maxWidth = available.width() * 8 / 10;
    const int maxHeight = available.height() * 6 / 10;
    label->setWordWrap(false);
    const QSize natural = label->sizeHint();
    if (natural.width() <= maxWidth && natural.height() <= maxHeight) return;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName("scrolledText");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(label);
    const int bar = box.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * scroll->frameWidth() + 2;
    scroll->setMinimumSize(std::min(natural.width() + bar, maxWidth), std::min(natural.height() + bar, maxHeight));
    grid->addWidget(scroll, row, column, rowSpan, columnSpan);
}

// A box as narrow as a short text ("DFS aborted.") leaves the window manager no room for the title
// beside the title bar's icon and buttons, and the title shows as "...": the box is at least as
// wide as its title in a bold title font, an icon and three buttons of a title bar's height, and
// as much again for the gaps and edges.
void LeaveRoomForTitle(QMessageBox& box) {
    auto* buttons = box.findChild<QDialogButtonBox*>("qt_msgbox_buttonbox");
    QLayout* layout = box.layout();
    if (!buttons || !layout) return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 6 * bar;
    if (QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() * 8 / 10);
    // The box takes its width from its layout's minimum; the button row spans the whole layout.
    const QMargins margins = layout->contentsMargins();
    buttons->setMinimumWidth(std::max(buttons->minimumWidth(), width - margins.left() - margins.right()));
}

// Qt's file dialog gives its detail columns room for shorter texts than it shows (a size in KiB, a
// date with its time, a type's full description): Size, Type and Date Modified follow their
// contents, Name takes the rest, and the dialog grows, within the screen, until the names fit
// beside them whenever what it shows changes. It never shrinks by itself.
void FitFileDialogColumns(QFileDialog& dlg) {
    auto* tree = dlg.findChild<QTreeView*>("treeView");
    if (!tree || !tree->model()) return;
    QHeaderView* header = tree->header();
    if (header->count() < 2) return;
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int i = 1; i < header->count(); ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    auto grow = [&dlg, tree, header] {
        if (dlg.viewMode() != QFileDialog::Detail || !dlg.isVisible()) return;
        // A name of some forty characters fits even before the folder's names are known.
        int needed = std::max(tree->fontMetrics().averageCharWidth() * 40,
                              static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0));
        for (int i = 1; i < header->count(); ++i)
            if (!header->isSectionHidden(i)) needed += header->sectionSize(i);
        const int missing = needed - tree->viewport()->width();
        if (missing <= 0) return;
        // Both sizes are from the same moment, so a second call before the window has taken its
        // new size asks for the same size again.
        int width = dlg.width() + missing;
        QScreen* screen = dlg.screen();
        if (!screen) return;
        const QRect available = screen->availableGeometry();
        const int frame = dlg.frameGeometry().width() - dlg.width();
        width = std::min(width, available.width() - frame);
        if (width <= dlg.width()) return;
        dlg.resize(width, dlg.height());
        const int overhang = dlg.x() + width + frame - (available.x() + available.width());
        if (overhang > 0) dlg.move(std::max(available.x(), dlg.x() - overhang), dlg.y());
    };
    // Name follows the dialog's width: the user may narrow the dialog again.
    QObject::connect(
        header, &QHeaderView::sectionResized, &dlg, [grow](int section, int, int) {
            if (section > 0) grow();
        },
        Qt::QueuedConnection);
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, &dlg, grow, Qt::QueuedConnection);
    QObject::connect(tree->model(), &QAbstractItemModel::layoutChanged, &dlg, grow, Qt::QueuedConnection);
    QTimer::singleShot(0, &dlg, grow);  // once shown and laid out
}

// A box belongs to the window the user works in; never to a progress dialog, which stays usable
// beside it (ProgressAboveBox).
QWidget* BoxOwner(QWidget* mainWindow) {
    QWidget* owner = QApplication::activeWindow();
    for (QWidget* w = owner; w; w = w->parentWidget())
        if (qobject_cast<CProgressDlg*>(w)) return mainWindow;
    return owner;
}

// A box blocks the windows behind it but not the progress dialogs: a batch command computes
// between its boxes without taking input, so the time a box is open is the time its dialogs'
// Abort can be pressed. For the toolkit's input blocking, each progress dialog hangs from the box
// while it is open; the window manager still stacks it by the owner it was shown with.
class ProgressAboveBox {
public:
    explicit ProgressAboveBox(QMessageBox& box) {
        QTimer::singleShot(0, &box, [this, &box] {
            QWindow* boxWindow = box.windowHandle();
            if (!boxWindow) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<CProgressDlg*>(w);
                if (!dlg || !dlg->isVisible() || !dlg->windowHandle() || dlg->isAncestorOf(&box)) continue;
                m_dialogs << Hung{dlg, dlg->windowHandle()->transientParent()};
                dlg->windowHandle()->setTransientParent(boxWindow);
            }
        });
    }
    ~ProgressAboveBox() {
        // Back to what each hung from before: a box opened from another box gives its dialogs back.
        for (const Hung& h : m_dialogs)
            if (h.dlg && h.dlg->windowHandle()) h.dlg->windowHandle()->setTransientParent(h.before);
    }
    ProgressAboveBox(const ProgressAboveBox&) = delete;
    ProgressAboveBox& operator=(const ProgressAboveBox&) = delete;

private:
    struct Hung {
        QPointer<CProgressDlg> dlg;
        QPointer<QWindow> before;
    };
    QList<Hung> m_dialogs;
};

}  // namespace

std::unique_ptr<OwnProgressDialog> QtUiPort::OpenOwnProgressDialog(const std::string& text) {
    return std::make_unique<QtOwnProgressDialog>(this, text, m_mainWindow);
}

QtUiPort::QtUiPort(QObject* parent) : QObject(parent) {}

QtUiPort::~QtUiPort() = default;

CProgressDlg* QtUiPort::ProgressDialog() const { return m_progress; }

void QtUiPort::OnGuiThread(const std::function<void()>& f) { CallOnThreadOf(this, f); }

void QtUiPort::OnGuiThreadLater(std::function<void()> f) { PostToThreadOf(this, std::move(f)); }

int QtUiPort::ShowMessage(const std::string& text, unsigned type) {
    int result = IDOK;
    OnGuiThread([&] {
        QMessageBox box(BoxOwner(m_mainWindow));
        box.setWindowTitle("TSP");
        box.setTextFormat(Qt::PlainText);  // a text with "<" in it is not markup
        box.setText(ToQt(text));
        switch (type & MB_ICONMASK) {
            case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
            case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
            case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
            case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
            default: break;
        }
        switch (type & MB_TYPEMASK) {
            case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
            case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
            case MB_YESNOCANCEL:
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
            default: box.setStandardButtons(QMessageBox::Ok); break;
        }
        ScrollLongText(box);
        LeaveRoomForTitle(box);
        ProgressAboveBox progressUsable(box);
        switch (box.exec()) {
            case QMessageBox::Yes: result = IDYES; break;
            case QMessageBox::No: result = IDNO; break;
            case QMessageBox::Cancel: result = IDCANCEL; break;
            default: result = IDOK; break;
        }
    });
    return result;
}

void QtUiPort::SetStatusText(const std::string& text) {
    // The status text is fire-and-forget: a worker need not wait for the repaint.
    QString t = ToQt(text);
    OnGuiThreadLater([this, t] {
        if (m_status) m_status->setText(t);
    });
}

bool QtUiPort::ShowGenericDialog(GenericDlgData& data) {
    bool ok = false;
    OnGuiThread([&] {
        CGenericDlg dlg;
        dlg.m_strTitle = ToQt(data.title);
        for (int i = 0; i < 6; ++i) {
            dlg.m_strLabel[i] = ToQt(data.labels[i]);
            dlg.m_strValue[i] = ToQt(data.values[i]);
        }
        ok = dlg.DoModal() == QDialog::Accepted;
        if (ok)
            for (int i = 0; i < 6; ++i) data.values[i] = FromQt(dlg.m_strValue[i]);
    });
    return ok;
}

bool QtUiPort::SelectTour(const std::string& prompt, const std::vector<TourListRow>& rows, int* selected) {
    bool ok = false;
    *selected = -1;
    OnGuiThread([&] {
        SelectBox box;
        box.m_strPrompt = ToQt(prompt);
        box.m_pTours = &rows;
        ok = box.DoModal() == QDialog::Accepted;
        if (ok) *selected = box.m_nSelected;
    });
    return ok;
}

bool QtUiPort::InputTour(std::string* tourText, std::string* name) {
    bool ok = false;
    OnGuiThread([&] {
        InputTourDlg dlg;
        dlg.m_strTour = ToQt(*tourText);
        dlg.m_strName = ToQt(*name);
        ok = dlg.DoModal() == QDialog::Accepted;
        if (ok) {
            *tourText = FromQt(dlg.m_strTour);
            *name = FromQt(dlg.m_strName);
        }
    });
    return ok;
}

bool QtUiPort::ShowInstructions(const std::string& text) {
    bool ok = false;
    OnGuiThread([&] {
        CInstructionsDlg dlg;
        dlg.m_strText = ToQt(text);
        ok = dlg.DoModal() == QDialog::Accepted;
    });
    return ok;
}

void QtUiPort::ShowOutput(const std::string& text) {
    OnGuiThread([&] {
        OutputDlg dlg;
        dlg.m_strText = ToQt(text);
        dlg.DoModal();
    });
}

QString QtUiPort::ConvertFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString name = parts[i];
        const QString patterns = parts[i + 1];
        QString spaced = patterns;
        spaced.replace(';', ' ');
        // Qt takes the patterns from the name's last parentheses, separated by blanks: a name that
        // already lists them there keeps its text, without the patterns a second time.
        const QString listed = "(" + patterns + ")";
        if (name.endsWith(listed)) name.chop(listed.size());
        else name += ' ';
        out << QString("%1(%2)").arg(name, spaced);
    }
    return out.join(";;");
}

namespace {

// The extension a name takes from a filter of the dialog's, "Name (*.ext ...)": its first
// pattern's, when that is a plain "*.ext"; else none.
QString FilterExtension(const QString& nameFilter) {
    static const QRegularExpression patterns(R"(\(([^()]*)\)\s*$)");
    static const QRegularExpression plain(R"(^\*\.([^*?\[\]]+)$)");
    const QRegularExpressionMatch listed = patterns.match(nameFilter);
    if (!listed.hasMatch()) return {};
    const QRegularExpressionMatch first = plain.match(listed.captured(1).split(' ', Qt::SkipEmptyParts).value(0));
    return first.hasMatch() ? first.captured(1) : QString();
}

// The file dialog of the port. Saving, a name typed without an extension takes the chosen
// filter's first one, as save dialogs commonly do; the default extension only where the filter
// names none ("*.*").
class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget* parent, const QString& defaultExtension) : QFileDialog(parent), m_default(defaultExtension) {
        setDefaultSuffix(m_default);
    }

    void accept() override {
        if (acceptMode() == AcceptSave) {
            // Asked on every OK: the user may choose another filter after an overwrite prompt.
            const QString chosen = FilterExtension(selectedNameFilter());
            setDefaultSuffix(chosen.isEmpty() ? m_default : chosen);
        }
        QFileDialog::accept();
    }

private:
    QString m_default;
};

}  // namespace

bool QtUiPort::ChooseFiles(const FileDialogSpec& spec, std::vector<std::string>* paths) {
    paths->clear();
    OnGuiThread([&] {
        QString ext = QString::fromStdString(spec.defaultExtension);
        if (ext.startsWith('.')) ext.remove(0, 1);
        if (ext.contains('*')) ext.clear();
        FileDialog dlg(QApplication::activeWindow(), ext);
        dlg.setNameFilter(ConvertFilter(spec.filter));
        dlg.setAcceptMode(spec.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        if (spec.open) dlg.setFileMode(spec.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!spec.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
        dlg.setDirectory(QDir::currentPath());
        // Paths stay in the file system's own encoding.
        if (!spec.fileName.empty()) dlg.selectFile(QString::fromStdString(spec.fileName));
        FitFileDialogColumns(dlg);
        if (dlg.exec() != QDialog::Accepted) return;
        for (const QString& f : dlg.selectedFiles()) paths->push_back(QDir::toNativeSeparators(f).toStdString());
    });
    if (paths->empty()) return false;
    ChangeToFolderOf(paths->front());
    return true;
}

ProgressSink* QtUiPort::CreateProgressDialog(const std::string& text) {
    DestroyProgressDialog();
    // A child of the main window stays in front of it, so its Abort stays in reach whatever the
    // user clicks there; it is still a window of its own and leaves the main window usable.
    m_progress = new CProgressDlg(ToQt(text), m_mainWindow);
    m_progress->show();
    return &m_progress->m_progress;
}

void QtUiPort::HideProgressDialog() {
    OnGuiThread([this] {
        if (m_progress) m_progress->Conceal();
    });
}

void QtUiPort::DestroyProgressDialog() {
    delete m_progress;
    m_progress = nullptr;
}

// A worker need not wait for the cursor; its Begin and End reach the interface thread in the
// order they were made.
void QtUiPort::BeginWaitCursor() {
    OnGuiThreadLater([] { QApplication::setOverrideCursor(Qt::WaitCursor); });
}

void QtUiPort::EndWaitCursor() {
    OnGuiThreadLater([] { QApplication::restoreOverrideCursor(); });
}

void QtUiPort::RepaintWithoutInput() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
