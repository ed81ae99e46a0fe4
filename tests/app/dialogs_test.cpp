/*
 * Worker threads call the dialog functions of a QtUiPort while the GUI thread pumps events in
 * PumpUntil, which acts once on each newly shown modal widget. The tests check the generic input
 * dialog, how message box buttons map to result codes, abort versus close on the progress dialog,
 * the row text and icon colours of SelectBox, and how file-dialog filters are converted. A dialog
 * answer is always deferred through a zero-delay singleShot, so it runs inside the dialog's own
 * event loop.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/dialogs/progress_dlg.h"
#include "app/dialogs/select_box.h"
#include "app/qt_ui_port.h"
#include "platform/ui/job_state.h"

namespace {

// Runs the GUI event loop until done, acting once on each modal dialog that appears. The check
// runs from a timer, since a dialog's own event loop is the one running while it is open.
void PumpUntil(const std::atomic<bool>& done, const std::function<void(QWidget*)>& onModal) {
    // Remembers the last modal seen, so the same dialog is not acted on again on later ticks.
    QWidget* last = nullptr;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != last) {
            last = modal;
            onModal(modal);
        }
    });
    timer.start(10);
    while (!done.load()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(QtUiPort, WorkerAsksTheGenericDialogOnTheGuiThread) {
    QtUiPort port;
    InstallUiPort(&port);
    std::atomic<bool> done{false};
    GenericDlgData data;
    data.title = "Remove Longer Than";
    data.labels[0] = "Length";
    data.values[0] = "100.0";
    bool ok = false;
    // The worker blocks in ShowGenericDialog until the dialog closes; done then lets PumpUntil
    // return.
    std::thread worker([&] {
        ok = Ui().ShowGenericDialog(data);
        done = true;
    });
    QString seenDefault;
    PumpUntil(done, [&](QWidget* modal) {
        auto* field = modal->findChild<QLineEdit*>("value1");
        ASSERT_NE(field, nullptr);
        seenDefault = field->text();
        field->setText("42.5");
        // Accepting is deferred until the handler returns, so it happens inside the dialog's
        // running event loop.
        QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->accept(); });
    });
    worker.join();
    InstallUiPort(nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(seenDefault, "100.0");
    EXPECT_EQ(data.values[0], "42.5");
}

TEST(QtUiPort, MessageBoxButtonsMapToResults) {
    QtUiPort port;
    struct Case {
        unsigned type;
        QMessageBox::StandardButton press;
        int expected;
    };
    // Each case pairs a message box style with the button pressed and the result code expected
    // from ShowMessage.
    const Case cases[] = {{MB_OK, QMessageBox::Ok, IDOK},
                          {MB_YESNO, QMessageBox::No, IDNO},
                          {MB_YESNOCANCEL, QMessageBox::Cancel, IDCANCEL},
                          {MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::Yes, IDYES}};
    for (const Case& c : cases) {
        std::atomic<bool> done{false};
        int result = 0;
        std::thread worker([&] {
            result = port.ShowMessage("Save changes to TSP1?", c.type);
            done = true;
        });
        PumpUntil(done, [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "Save changes to TSP1?");
            QAbstractButton* b = box->button(c.press);
            ASSERT_NE(b, nullptr);
            QTimer::singleShot(0, b, [b] { b->click(); });
        });
        worker.join();
        EXPECT_EQ(result, c.expected);
    }
}

TEST(ProgressDlg, AbortSetsBothFlagsAndHidesCloseOnlyHides) {
    g_bAbortRequested = false;
    CProgressDlg dlg("Running DFS.");
    dlg.show();
    dlg.m_progress.SetRange(0, 200);
    dlg.m_progress.SetPos(50);
    QApplication::processEvents();
    // The close box only hides the dialog; neither abort flag is set.
    dlg.reject();  // the close box
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(g_bAbortRequested.load());
    EXPECT_FALSE(dlg.m_bAborted.load());
    dlg.show();
    // The abort button hides the dialog and sets both the global flag and the dialog's own flag.
    dlg.findChild<QPushButton*>("abort")->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(g_bAbortRequested.load());
    EXPECT_TRUE(dlg.m_bAborted.load());
    // Resets the global flag, which outlives this test.
    g_bAbortRequested = false;
}

TEST(SelectBox, RowsCarryTextAndColoursAndNoSelectionGivesMinusOne) {
    // The value is right-aligned to one decimal in 7 characters, then "  *  " when the flag is set
    // or five spaces when it is not, then the name.
    EXPECT_EQ(SelectBox::RowText({1234.56, true, "x"}), " 1234.6  *  x");
    EXPECT_EQ(SelectBox::RowText({5.0, false, "opt"}), "    5.0     opt");

    std::vector<TourListRow> rows(7);
    SelectBox box;
    box.m_pTours = &rows;
    box.m_strPrompt = "Select which tour to save:";
    // The colours repeat after five rows, so rows 5 and 6 get green and blue again.
    const QColor expected[7] = {Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::green, Qt::blue};
    // Runs once DoModal has started its loop: checks the centre pixel of each 16 by 16 row icon,
    // then accepts.
    QTimer::singleShot(0, &box, [&] {
        auto* list = box.findChild<QListWidget*>("list");
        ASSERT_EQ(list->count(), 7);
        for (int i = 0; i < 7; ++i) {
            QImage img = list->item(i)->icon().pixmap(16, 16).toImage();
            EXPECT_EQ(img.pixelColor(8, 8), expected[i]) << i;
        }
        EXPECT_TRUE(list->selectedItems().isEmpty());
        box.accept();
    });
    EXPECT_EQ(box.DoModal(), QDialog::Accepted);
    // Accepting with no row selected leaves m_nSelected at -1.
    EXPECT_EQ(box.m_nSelected, -1);
}

TEST(QtUiPort, FileDialogFiltersConvert) {
    // Pipe-separated description and pattern pairs, ended by "||", become entries joined by ";;",
    // with semicolons in patterns turned into spaces. A pattern is appended in parentheses unless
    // the description already ends with it; "Bitmaps (*.bmp)" gets "(*.bmp *.dib)".
    EXPECT_EQ(QtUiPort::ConvertFilter("TSP Tour Files (*.tor)|*.tor|All Files (*.*)|*.*||"),
              "TSP Tour Files (*.tor);;All Files (*.*)");
    EXPECT_EQ(QtUiPort::ConvertFilter("JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg||"), "JPEG (*.jpg *.jpeg)");
    EXPECT_EQ(QtUiPort::ConvertFilter("Tours|*.tor|Bitmaps (*.bmp)|*.bmp;*.dib||"),
              "Tours (*.tor);;Bitmaps (*.bmp) (*.bmp *.dib)");
}

}  // namespace
