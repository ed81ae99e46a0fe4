// Every dialog of the windowed UI port through its real widgets: what the caller fills in is
// what the user sees, what the user types comes back, and Cancel hands back nothing.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/progress_dlg.h"
#include "app/qt_ui_port.h"
#include "platform/text/text_file.h"
#include "platform/ui/progress.h"
#include "tests/app/file_dialog_answer.h"
#include "tests/app/map_view_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs call on the GUI thread, as the port's own callers there do; act runs once on the modal
// dialog that the call opens (from a timer, since the dialog's loop is the one running).
void WithModal(const std::function<void()>& call, const std::function<void(QWidget*)>& act) {
    // Records whether act has run, so the timer acts only on the first modal it sees even if the
    // dialog is still up on later ticks, and so a call that opened no dialog can be reported
    // afterwards.
    bool acted = false;
    // The timer only fires while an event loop runs, which during call() is the modal dialog's own
    // loop; that is how act gets to run while call is blocked.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Before the dialog is shown there is no active modal widget, so the tick does nothing and
        // the next one, 5 ms later, tries again.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || acted) return;
        acted = true;
        act(modal);
    });
    // Started before call() because call() does not return until the dialog is closed.
    timer.start(5);
    // Blocks in the dialog's loop until act closes the dialog; if call() opens no dialog it
    // returns at once and acted stays false.
    call();
    // Stopped here so the timer does not fire in event loops run later by the same test.
    timer.stop();
    EXPECT_TRUE(acted) << "no dialog was shown";
}

// Looks up the named child as a label, then a line edit, then a plain text edit, and takes the
// first that exists; when none exists it records a failure and returns a null string, so the
// caller's comparison fails instead of dereferencing null.
QString Text(QWidget* dialog, const char* name) {
    if (auto* label = dialog->findChild<QLabel*>(name)) return label->text();
    if (auto* line = dialog->findChild<QLineEdit*>(name)) return line->text();
    if (auto* edit = dialog->findChild<QPlainTextEdit*>(name)) return edit->toPlainText();
    ADD_FAILURE() << "no field " << name;
    return {};
}

// The static_cast takes the modal to be a QDialog; accept() and reject() end its modal loop, so
// the blocked port call returns.
void Accept(QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); }
void Reject(QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }

// Each test gets its own QtUiPort, built with the fixture and destroyed after the test.
class QtUiPortDialogs : public ::testing::Test {
protected:
    QtUiPort port;
};

// Each MB_ type combines one button set with at most one icon; the table pairs it with the
// QMessageBox icon and standard buttons it must produce, and MB_OK alone gives no icon.
TEST_F(QtUiPortDialogs, MessageBoxShowsTextIconAndButtons) {
    struct Case {
        unsigned type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    const Case cases[] = {
        {MB_OK, QMessageBox::NoIcon, QMessageBox::Ok},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
        {MB_YESNOCANCEL | MB_ICONERROR, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {MB_OK | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The text carries a newline and an HTML tag; both must show as typed, which only holds
        // with the plain-text format checked below.
        WithModal([&] { port.ShowMessage("Tour found, 0.5 seconds.\n<b>Second</b> line", c.type); },
                  [&](QWidget* modal) {
                      auto* box = qobject_cast<QMessageBox*>(modal);
                      ASSERT_NE(box, nullptr);
                      EXPECT_EQ(box->text(), "Tour found, 0.5 seconds.\n<b>Second</b> line");
                      EXPECT_EQ(box->textFormat(), Qt::PlainText);
                      EXPECT_EQ(box->windowTitle(), "TSP");
                      EXPECT_EQ(box->icon(), c.icon);
                      EXPECT_EQ(box->standardButtons(), c.buttons);
                      box->accept();
                  });
    }
}

// Six labelled fields named label1..label6 and value1..value6; the caller's values are shown, and
// only an accepted dialog writes the edited values back.
TEST_F(QtUiPortDialogs, GenericDialogShowsTitleLabelsAndDefaultsAndReturnsTypedValues) {
    struct Case {
        const char* name;
        bool ok;
        std::vector<std::string> typed;  // values 1.. typed before the button
        std::vector<std::string> result;  // the caller's values afterwards
    };
    // Cancel types 99 into the first two fields yet the caller keeps 10 and 0.5; a plain OK hands
    // back the values unchanged; OK after typing hands back the typed ones, empty fields included.
    const Case cases[] = {
        {"ok as shown", true, {}, {"10", "0.5", "", "", "", ""}},
        {"ok typed", true, {"25", "x", "", "", "", "six"}, {"25", "x", "", "", "", "six"}},
        {"cancel", false, {"99", "99", "", "", "", ""}, {"10", "0.5", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GenericDlgData data;
        data.title = "Enter DFS parameters <b>now</b>";
        data.labels = {"Time bound", "Fraction <i>f</i>", "", "", "", "Last"};
        data.values = {"10", "0.5", "", "", "", ""};
        // Starts as the opposite of the expected result, so the check below proves the port set
        // it.
        bool ok = !c.ok;
        WithModal([&] { ok = port.ShowGenericDialog(data); },
                  [&](QWidget* modal) {
                      // The window title is fixed; the caller's title shows in the label named
                      // title instead, as plain text so the <b> markup stays literal.
                      EXPECT_EQ(modal->windowTitle(), "Enter Information");
                      EXPECT_EQ(Text(modal, "title"), "Enter DFS parameters <b>now</b>");
                      EXPECT_EQ(modal->findChild<QLabel*>("title")->textFormat(), Qt::PlainText);
                      EXPECT_EQ(modal->findChild<QLabel*>("label2")->textFormat(), Qt::PlainText);
                      for (int i = 0; i < 6; ++i) {
                          const std::string n = std::to_string(i + 1);
                          EXPECT_EQ(Text(modal, ("label" + n).c_str()).toStdString(), data.labels[i]);
                          EXPECT_EQ(Text(modal, ("value" + n).c_str()).toStdString(), data.values[i]);
                          // An empty typed list means the fields stay as shown; otherwise all six
                          // are overwritten in order.
                          if (!c.typed.empty())
                              modal->findChild<QLineEdit*>(("value" + n).c_str())->setText(
                                  QString::fromStdString(c.typed[i]));
                      }
                      c.ok ? Accept(modal) : Reject(modal);
                  });
        EXPECT_EQ(ok, c.ok);
        // The caller's values are compared as a vector of strings, so a field that should stay
        // empty must come back empty.
        EXPECT_EQ(std::vector<std::string>(data.values.begin(), data.values.end()), c.result);
    }
}

TEST_F(QtUiPortDialogs, SelectBoxShowsPromptAndRowsAndReturnsTheChosenRow) {
    struct Case {
        const char* name;
        bool ok;
        int pick;  // -1: none
        int selected;
    };
    // A pick of -1 selects no row, and accepting then yields -1; Cancel yields -1 even though a
    // row was picked.
    const Case cases[] = {
        {"second row", true, 1, 1},
        {"none", true, -1, -1},
        {"cancel", false, 2, -1},
    };
    // Each row is a length, a flag and a tour name.
    const std::vector<TourListRow> rows{{1234.56, true, "x"}, {5.0, false, "opt"}, {7.25, false, "last"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 99 so that -1 in the check below shows the port wrote it.
        int selected = 99;
        bool ok = !c.ok;
        WithModal([&] { ok = port.SelectTour("Select which tour to save:", rows, &selected); },
                  [&](QWidget* modal) {
                      EXPECT_EQ(Text(modal, "prompt"), "Select which tour to save:");
                      EXPECT_EQ(modal->findChild<QLabel*>("prompt")->textFormat(), Qt::PlainText);
                      auto* list = modal->findChild<QListWidget*>("list");
                      ASSERT_NE(list, nullptr);
                      ASSERT_EQ(list->count(), 3);
                      // A row is the length right-aligned with one decimal, then a star for a
                      // flagged row or blanks in its place, then the name: 1234.56 shows as "
                      // 1234.6  *  x", while 7.25 unflagged shows as "    7.2     last".
                      EXPECT_EQ(list->item(0)->text(), " 1234.6  *  x");
                      EXPECT_EQ(list->item(2)->text(), "    7.2     last");
                      if (c.pick >= 0) list->item(c.pick)->setSelected(true);
                      c.ok ? Accept(modal) : Reject(modal);
                  });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST_F(QtUiPortDialogs, InputTourShowsTheProposedTextAndNameAndReturnsTheEdits) {
    struct Case {
        const char* name;
        bool ok;
        // A null QString means the field is left as shown, which differs from an empty string that
        // would clear it.
        QString tour, tourName;  // typed; null: left as shown
        std::string resultTour, resultName;
    };
    // Only an accepted dialog writes back; Cancel after editing leaves the caller's "2 0" and name
    // untouched.
    const Case cases[] = {
        {"ok as shown", true, QString(), QString(), "2 0", "TSP1.optimal.tor"},
        {"ok edited", true, "2, 0 1", "mine.tor", "2, 0 1", "mine.tor"},
        {"cancel", false, "1 2", "other", "2 0", "TSP1.optimal.tor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tour = "2 0";
        std::string name = "TSP1.optimal.tor";
        bool ok = !c.ok;
        WithModal([&] { ok = port.InputTour(&tour, &name); },
                  [&](QWidget* modal) {
                      EXPECT_EQ(modal->windowTitle(), "Input Tour");
                      EXPECT_EQ(Text(modal, "tour"), "2 0");
                      EXPECT_EQ(Text(modal, "name"), "TSP1.optimal.tor");
                      // The tour is a multi-line QPlainTextEdit, the name a single QLineEdit.
                      if (!c.tour.isNull()) modal->findChild<QPlainTextEdit*>("tour")->setPlainText(c.tour);
                      if (!c.tourName.isNull()) modal->findChild<QLineEdit*>("name")->setText(c.tourName);
                      c.ok ? Accept(modal) : Reject(modal);
                  });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(tour, c.resultTour);
        EXPECT_EQ(name, c.resultName);
    }
}

TEST_F(QtUiPortDialogs, TextDialogsShowTheCallersTextReadOnly) {
    struct Case {
        const char* name;
        bool instructions;
        const char* button;  // pressed; null: accept
        bool expected;
    };
    // Only the instructions dialog has a result: its abort button returns false and accepting
    // returns true; the output dialog returns nothing, so the call sets result itself.
    const Case cases[] = {
        {"instructions ok", true, nullptr, true},
        {"instructions abort", true, "abort", false},
        {"output", false, nullptr, true},
    };
    // Mixes a CRLF ending, a bare LF and a tab to check how line ends are shown.
    const std::string text = "Visit every city once.\r\nReturn to the start.\n\tIndented line";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool result = !c.expected;
        WithModal(
            [&] {
                if (c.instructions) {
                    result = port.ShowInstructions(text);
                } else {
                    port.ShowOutput(text);
                    result = true;
                }
            },
            [&](QWidget* modal) {
                auto* edit = modal->findChild<QPlainTextEdit*>("text");
                ASSERT_NE(edit, nullptr);
                EXPECT_TRUE(edit->isReadOnly());
                // The CR of the CRLF is gone in the shown text, while the LF and the tab are kept.
                EXPECT_EQ(edit->toPlainText(), "Visit every city once.\nReturn to the start.\n\tIndented line");
                // The button is found by its object name, as the dialog's own abort button.
                if (c.button) modal->findChild<QPushButton*>(c.button)->click();
                else Accept(modal);
            });
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(QtUiPortDialogs, FileDialogShowsFilterNameAndModeAndReturnsTheChoice) {
    TempDir dir;
    const std::string existing = dir.File("square.tsp");
    ASSERT_TRUE(WriteFileAtomically(existing, "x"));
    // The test changes the process's current directory; it is restored at the end so later tests
    // run where they started.
    const std::filesystem::path before = std::filesystem::current_path();
    struct Case {
        const char* name;
        FileDialogSpec spec;
        bool choose;
        QStringList filters;
        QFileDialog::AcceptMode mode;
        QFileDialog::FileMode fileMode;
    };
    // A spec is open, several, overwrite prompt, default extension, proposed name and filter; the
    // filter is description|patterns pairs ending in ||, and each pair becomes one Qt name filter:
    // semicolons between patterns turn into spaces, and a description without patterns, as "TSP
    // Tour Files", gets them appended in parentheses.
    const Case cases[] = {
        {"open",
         {true, false, false, "tsp", "", "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||"},
         true,
         {"TSP Files (*.tsp)", "All Files (*.*)"},
         QFileDialog::AcceptOpen,
         QFileDialog::ExistingFile},
        {"open several",
         {true, true, false, "", "", "JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg||"},
         true,
         {"JPEG (*.jpg *.jpeg)"},
         QFileDialog::AcceptOpen,
         QFileDialog::ExistingFiles},
        {"save",
         {false, false, true, "tor", "TSP1.optimal.tor", "TSP Tour Files|*.tor||"},
         true,
         {"TSP Tour Files (*.tor)"},
         QFileDialog::AcceptSave,
         QFileDialog::AnyFile},
        {"cancel",
         {true, false, false, "tsp", "", "TSP Files (*.tsp)|*.tsp||"},
         false,
         {"TSP Files (*.tsp)"},
         QFileDialog::AcceptOpen,
         QFileDialog::ExistingFile},
    };
    // Each case starts from the saved directory and then enters the temp folder, so every dialog
    // opens in the same place however the previous case left the current directory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::current_path(before);
        std::filesystem::current_path(dir.Path());
        // Starts non-empty so the cancel case shows that the port clears the list.
        std::vector<std::string> paths{"stale"};
        bool ok = !c.choose;
        WithModal([&] { ok = port.ChooseFiles(c.spec, &paths); },
                  [&](QWidget* modal) {
                      auto* dlg = qobject_cast<QFileDialog*>(modal);
                      ASSERT_NE(dlg, nullptr);
                      EXPECT_EQ(dlg->nameFilters(), c.filters);
                      EXPECT_EQ(dlg->acceptMode(), c.mode);
                      EXPECT_EQ(dlg->fileMode(), c.fileMode);
                      // Overwrite confirmation is off exactly when the spec asks for no overwrite
                      // prompt.
                      EXPECT_EQ(dlg->testOption(QFileDialog::DontConfirmOverwrite), !c.spec.overwritePrompt);
                      // The dialog opens in the current directory; both sides are canonicalized so
                      // a temp folder reached through a symlink still compares equal.
                      EXPECT_EQ(QDir(dlg->directory()).canonicalPath(),
                                QDir(QString::fromStdString(dir.Path())).canonicalPath());
                      if (!c.spec.fileName.empty()) {
                          EXPECT_EQ(dlg->findChild<QLineEdit*>("fileNameEdit")->text(),
                                    QString::fromStdString(c.spec.fileName));
                      }
                      if (!c.choose) {
                          dlg->reject();
                          return;
                      }
                      // Open dialogs get an existing file's name typed and accepted; the save
                      // dialog accepts the proposed name already in its edit field.
                      if (c.spec.open)
                          TypeFileNameAndAccept(dlg, "square.tsp");
                      else
                          Accept(dlg);
                  });
        EXPECT_EQ(ok, c.choose);
        if (!c.choose) {
            // Cancel leaves an empty list, so the "stale" entry has been removed.
            EXPECT_TRUE(paths.empty());
            continue;
        }
        ASSERT_EQ(paths.size(), 1u);
        const std::string expected = c.spec.open ? existing : dir.File(c.spec.fileName);
        // weakly_canonical because the saved file is never created and need not exist.
        EXPECT_EQ(std::filesystem::weakly_canonical(paths[0]), std::filesystem::weakly_canonical(expected));
        // After a choice the current directory is the folder of the chosen file, here the temp
        // folder.
        EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()),
                  std::filesystem::canonical(dir.Path()));
    }
    std::filesystem::current_path(before);
}

// A name typed into a save dialog without an extension takes the chosen filter's first
// extension, and the default extension only where the filter names none.
TEST_F(QtUiPortDialogs, SaveDialogGivesATypedNameTheChosenFiltersExtension) {
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // Three image filters; JPEG has two patterns, of which the first decides the extension.
    constexpr const char* kImages = "GIF Files (*.gif)|*.gif|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG (*.png)|*.png||";
    constexpr const char* kText = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    struct Case {
        const char* name;
        const char* filter;
        const char* defaultExtension;
        const char* chosen;  // null: the first filter, as the dialog opens
        const char* typed;
        const char* file;
    };
    // Typing "map" gives map.gif as the dialog opens and map.png after choosing PNG; a typed .jpeg
    // is kept; "All Files (*.*)" names no extension, so the default .txt applies, and with no
    // default the name stays "notes".
    const Case cases[] = {
        {"the filter as it opens", kImages, ".gif", nullptr, "map", "map.gif"},
        {"another filter chosen", kImages, ".gif", "PNG (*.png)", "map", "map.png"},
        {"the first of a filter's two", kImages, ".gif", "JPEG (*.jpg *.jpeg)", "map", "map.jpg"},
        {"an extension typed", kImages, ".gif", "PNG (*.png)", "map.jpeg", "map.jpeg"},
        {"a filter without an extension", kText, ".txt", "All Files (*.*)", "notes", "notes.txt"},
        {"a filter without an extension and no default", kText, "", "All Files (*.*)", "notes", "notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on every case so each dialog opens in the temp folder.
        std::filesystem::current_path(dir.Path());
        FileDialogSpec spec;
        spec.open = false;
        spec.defaultExtension = c.defaultExtension;
        spec.filter = c.filter;
        std::vector<std::string> paths;
        WithModal([&] { port.ChooseFiles(spec, &paths); },
                  [&](QWidget* modal) {
                      auto* dlg = qobject_cast<QFileDialog*>(modal);
                      ASSERT_NE(dlg, nullptr);
                      if (c.chosen) {
                          dlg->selectNameFilter(c.chosen);
                          // selectNameFilter takes the Qt form, with patterns separated by spaces,
                          // not the semicolon form of the spec.
                          ASSERT_EQ(dlg->selectedNameFilter(), c.chosen);
                      }
                      TypeFileNameAndAccept(dlg, c.typed);
                  });
        ASSERT_EQ(paths.size(), 1u);
        // Only the file name is compared, since the folder is the temp one in every case.
        EXPECT_EQ(std::filesystem::path(paths[0]).filename(), c.file);
    }
    std::filesystem::current_path(before);
}

TEST_F(QtUiPortDialogs, ProgressDialogShowsTheTextAndFollowsItsBar) {
    // The progress dialog is not modal: it is visible as soon as it is created and the test drives
    // it directly, through the returned sink and the port's pointer to the dialog.
    ProgressSink* bar = port.CreateProgressDialog("Running pyramid algorithm.");
    ASSERT_NE(bar, nullptr);
    CProgressDlg* dlg = port.ProgressDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "Progress");
    EXPECT_EQ(Text(dlg, "text"), "Running pyramid algorithm.");
    bar->SetRange(0, 100);
    bar->SetPos(40);
    auto* widget = dlg->findChild<QProgressBar*>("bar");
    ASSERT_NE(widget, nullptr);
    QElapsedTimer clock;  // the dialog copies its bar on a timer
    clock.start();
    while (widget->value() != 40 && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(widget->maximum(), 100);
    EXPECT_EQ(widget->value(), 40);
    // After destruction the port hands back no dialog.
    port.DestroyProgressDialog();
    EXPECT_EQ(port.ProgressDialog(), nullptr);
}

// Long texts (a drawn tour's log, a wide table) would make the box larger than the screen and
// push OK off it: the whole text is still there, and the box with its OK button lies on screen.
TEST_F(MapViewTest, LongMessagesKeepTheBoxAndItsButtonOnScreen) {
    // Runs on the map view fixture because Tour Info comes from the view; the port is installed so
    // the view's messages open QMessageBoxes, and it is removed at the end because it is a local
    // that dies with the test.
    QtUiPort port;
    InstallUiPort(&port);
    doc.m_cities.clear();
    Tour drawn;
    drawn.Start();
    // A hundred cities at positions stepped by 37 and 53 modulo 198, so the drawn tour's log has a
    // long line per city.
    for (int i = 0; i < 100; ++i) {
        doc.m_cities.emplace_back(1 + (i * 37) % 198, 1 + (i * 53) % 198);
        drawn.AddPoint(doc.m_cities.back().GetPoint(), i);
    }
    // Closes the tour back at the first city before confirming it.
    drawn.AddPoint(doc.m_cities[0].GetPoint(), 0);
    drawn.Confirm();
    doc.m_tours = {drawn};
    view->m_nShownTour = 0;
    const std::string wide(2000, 'w');
    struct Case {
        const char* what;
        std::function<void()> show;
        std::string text;  // empty: not checked
    };
    // Tour Info gives a tall text, the 2000 'w' line a wide one, and 300 newlines a tall question
    // with two buttons.
    const Case cases[] = {
        {"Tour Info of a 100-city tour", [&] { view->OnTourInfo(); }, ""},
        {"a line wider than the screen", [&] { port.ShowMessage(wide, MB_OK | MB_ICONINFORMATION); }, wide},
        {"a long yes/no question", [&] { port.ShowMessage(std::string(300, '\n') + "Go on?", MB_YESNO); },
         std::string(300, '\n') + "Go on?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithModal(c.show, [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // The Tour Info text is built by the view, so only its placement is checked.
            if (!c.text.empty()) {
                EXPECT_EQ(box->text().toStdString(), c.text);
            }
            // The available geometry leaves out the parts of the screen taken by panels, so the
            // box must fit the area windows may use.
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().height();
            // The first button's rectangle in screen coordinates must lie on screen too, so it can
            // be clicked.
            QAbstractButton* button = box->buttons().first();
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(screen.contains(onScreen))
                << onScreen.y() << " below " << screen.bottom();
            box->accept();
        });
    }
    InstallUiPort(nullptr);
}

// Long labels (the pixel pyramid's Build dialog) must not squeeze the fields: a ten-digit seed
// shows in full, and the dialog stays on the screen.
TEST_F(QtUiPortDialogs, GenericDialogFieldsShowTheirWholeValueBesideLongLabels) {
    GenericDlgData data;
    data.title = "Build Pyramid";
    data.labels = {"Randomizer seed", "Use rule of least change in center? (blank for no)",
                   "Limit size of clusters on first layer to 1/5 of all pixels? (blank for no)", "", "", ""};
    // A ten-digit seed beside two long questions, which the labels must wrap rather than squeeze
    // the fields.
    data.values = {"4294967295", "yes", "yes", "", "", ""};
    WithModal([&] { port.ShowGenericDialog(data); },
              [&](QWidget* modal) {
                  auto* seed = modal->findChild<QLineEdit*>("value1");
                  ASSERT_NE(seed, nullptr);
                  // The room for text inside the edit: its contents width minus the left and right
                  // text margins.
                  const int textRoom = seed->contentsRect().width() - seed->textMargins().left() -
                                       seed->textMargins().right();
                  // The seed's full width plus 4 pixels must fit, so no digit is scrolled out of
                  // view.
                  EXPECT_GE(textRoom, seed->fontMetrics().horizontalAdvance(seed->text()) + 4) << textRoom;
                  for (int i = 1; i <= 3; ++i) {
                      auto* label = modal->findChild<QLabel*>(QString("label%1").arg(i));
                      // A wrapped label is at least as tall as its width needs, so no line of it
                      // is cut off.
                      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << i;  // not cut
                  }
                  EXPECT_TRUE(modal->screen()->availableGeometry().contains(modal->frameGeometry()));
                  Reject(modal);
              });
}

// The Select box is as wide as its rows, long tour names included, within the screen.
TEST_F(QtUiPortDialogs, SelectBoxShowsLongTourNamesWhole) {
    struct Case {
        const char* what;
        std::size_t nameLength;
        bool whole;  // else the row is wider than the screen and scrolls
    };
    // Names of 8 and 60 characters must show whole; one of 2000 is wider than any screen, and only
    // the dialog's placement on screen is checked for it.
    const Case cases[] = {{"short", 8, true}, {"long", 60, true}, {"wider than the screen", 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TourListRow> rows = {{1234.5, false, "optimal"},
                                               {99.0, true, std::string(c.nameLength, 'n')}};
        int selected = 0;
        WithModal([&] { port.SelectTour("Select tour to display", rows, &selected); },
                  [&](QWidget* modal) {
                      auto* list = modal->findChild<QListWidget*>("list");
                      ASSERT_NE(list, nullptr);
                      // The width the widest row needs, the long name included.
                      const int needed = list->sizeHintForColumn(0);
                      if (c.whole) {
                          // The viewport is at least that wide, and a scroll bar with no range
                          // means nothing is hidden sideways.
                          EXPECT_GE(list->viewport()->width(), needed);
                          EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
                      }
                      EXPECT_TRUE(modal->screen()->availableGeometry().contains(modal->frameGeometry()));
                      Reject(modal);
                  });
    }
}

// A short text must not make the box so narrow that the window manager cuts its title to "...":
// the box leaves room for the title in the application's font beside a title bar's icon and three
// buttons (each about a title bar's height wide) and its edges. Text, buttons and answer stay.
TEST_F(QtUiPortDialogs, ShortMessagesLeaveRoomForTheWholeTitle) {
    struct Case {
        const char* text;
        unsigned type;
        int answer;
    };
    // Three answers come from accepting the box, which gives IDOK; the question answers through
    // its No button, which must give IDNO.
    const Case cases[] = {
        {"DFS aborted.", MB_OK, IDOK},
        {"x", MB_OK, IDOK},
        {"Bad input", MB_OK | MB_ICONERROR, IDOK},
        {"Go on?", MB_YESNO | MB_ICONQUESTION, IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int result = 0;
        WithModal([&] { result = port.ShowMessage(c.text, c.type); },
                  [&](QWidget* modal) {
                      auto* box = qobject_cast<QMessageBox*>(modal);
                      ASSERT_NE(box, nullptr);
                      EXPECT_EQ(box->text(), c.text);
                      EXPECT_EQ(box->windowTitle(), "TSP");
                      // The style's title bar height, taken as the width of one title bar button.
                      const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
                      // Title width plus five bar widths, one each for the icon and three buttons
                      // and one for the edges; with a 20-pixel bar and a 25-pixel title the box
                      // must be at least 125 wide.
                      const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(box->windowTitle()) + 5 * bar;
                      EXPECT_GE(box->width(), needed);
                      // The text label inside QMessageBox is found by its object name.
                      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
                      ASSERT_NE(label, nullptr);
                      // The label is not narrower than its size hint, so widening the box has not
                      // cut its text.
                      EXPECT_GE(label->width(), label->sizeHint().width());
                      EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()));
                      if (c.answer == IDNO)
                          box->button(QMessageBox::No)->click();
                      else
                          box->accept();
                  });
        EXPECT_EQ(result, c.answer);
    }
}

// The detail view of the file dialogs shows every column of ordinary files whole: Name, Size, Type
// and Date Modified each as wide as their header and their texts, side by side without scrolling.
TEST_F(QtUiPortDialogs, FileDialogShowsEveryColumnWhole) {
    TempDir dir;
    // Files of 1500 bytes, 150000 bytes and, below, 15,000,000 bytes, so the Size column shows
    // several units and widths.
    ASSERT_TRUE(WriteFileAtomically(dir.File("square.tsp"), std::string(1500, 'x')));
    ASSERT_TRUE(WriteFileAtomically(dir.File("a_somewhat_longer_problem_name.tsp"), std::string(150000, 'x')));
    ASSERT_TRUE(WriteFileAtomically(dir.File("big.tsp"), "x"));
    std::filesystem::resize_file(dir.File("big.tsp"), 15'000'000);  // sparse: sizes in MiB
    // A folder makes the fourth row, checked as a count of 4 below.
    std::filesystem::create_directory(dir.File("tours"));
    const std::filesystem::path before = std::filesystem::current_path();
    // The dialogs open in the current directory, so it is set to the temp folder before they run.
    std::filesystem::current_path(dir.Path());
    struct Case {
        const char* name;
        FileDialogSpec spec;
    };
    const Case cases[] = {
        {"open", {true, false, false, "tsp", "", "TSP Files (*.tsp)|*.tsp|All Files (*.*)|*.*||"}},
        {"save", {false, false, true, "tsp", "TSP1.tsp", "TSP Files|*.tsp||"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        WithModal([&] { port.ChooseFiles(c.spec, &paths); },
                  [&](QWidget* modal) {
                      auto* dlg = qobject_cast<QFileDialog*>(modal);
                      ASSERT_NE(dlg, nullptr);
                      // The dialog's own detail view, found by its object name.
                      auto* tree = dlg->findChild<QTreeView*>("treeView");
                      ASSERT_NE(tree, nullptr);
                      EXPECT_TRUE(tree->isVisible());
                      QHeaderView* header = tree->header();
                      // sizeHintForColumn is called through QAbstractItemView, where it is public.
                      auto* view = static_cast<QAbstractItemView*>(tree);
                      // A column needs the larger of its header's width and its widest cell.
                      auto needed = [&](int i) { return std::max(header->sectionSizeHint(i), view->sizeHintForColumn(i)); };
                      auto whole = [&] {
                          // Fewer than 4 rows means the folder has not finished loading, so the
                          // columns are not judged yet.
                          if (tree->model()->rowCount(tree->rootIndex()) != 4) return false;
                          for (int i = 0; i < header->count(); ++i)
                              if (header->sectionSize(i) < needed(i)) return false;
                          // The columns together must fit the viewport, so none lies past a
                          // horizontal scroll.
                          return header->length() <= tree->viewport()->width();
                      };
                      // The folder loads, and the view lays out, in the background: the columns
                      // must fit once it has, and stay so a while later.
                      auto waitForWhole = [&] {
                          QElapsedTimer clock;
                          clock.start();
                          while (!whole() && clock.elapsed() < 5000)
                              QApplication::processEvents(QEventLoop::AllEvents, 10);
                      };
                      // Waits for the columns to fit, lets events run another 300 ms, then waits
                      // again, so a later relayout that narrows a column is caught.
                      waitForWhole();
                      QElapsedTimer settle;
                      settle.start();
                      while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 10);
                      waitForWhole();
                      // Asserted after the waits, so a folder that never loaded fails here rather
                      // than in the column checks.
                      ASSERT_EQ(tree->model()->rowCount(tree->rootIndex()), 4);
                      ASSERT_EQ(header->count(), 4);
                      for (int i = 0; i < header->count(); ++i) {
                          SCOPED_TRACE(tree->model()->headerData(i, Qt::Horizontal).toString().toStdString());
                          EXPECT_FALSE(header->isSectionHidden(i));
                          EXPECT_GE(header->sectionSize(i), needed(i));
                      }
                      EXPECT_LE(header->length(), tree->viewport()->width());
                      EXPECT_TRUE(dlg->screen()->availableGeometry().contains(dlg->frameGeometry()));
                      dlg->reject();
                  });
        // Rejecting the dialog hands back no paths.
        EXPECT_TRUE(paths.empty());
    }
    // Restores the directory the test started in.
    std::filesystem::current_path(before);
}

}  // namespace
