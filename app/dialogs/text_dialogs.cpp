/*
 * Builds four simple dialogs on QDialog: a tour typed as text with a name, read-only instructions
 * with OK and Abort, a wide output text, and the about box. Each DoModal copies the public string
 * into its widget just before exec. Only InputTourDlg copies edits back, and only on OK.
 */
#include "app/dialogs/text_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared OK/Cancel row: OK accepts and Cancel rejects the given dialog, which owns the buttons.
QDialogButtonBox* OkCancel(QDialog* d) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

}  // namespace

InputTourDlg::InputTourDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Input Tour");
    setObjectName("InputTourDlg");
    auto* layout = new QVBoxLayout(this);
    m_tour = new QPlainTextEdit(this);
    m_tour->setObjectName("tour");
    m_name = new QLineEdit(this);
    m_name->setObjectName("name");
    layout->addWidget(m_tour);
    layout->addWidget(m_name);
    layout->addWidget(OkCancel(this));
    resize(300, 220);
}

int InputTourDlg::DoModal() {
    m_tour->setPlainText(m_strTour);
    m_name->setText(m_strName);
    // Edits are read back only on OK, so Cancel leaves m_strTour and m_strName as the caller set
    // them.
    int r = exec();
    if (r == QDialog::Accepted) {
        m_strTour = m_tour->toPlainText();
        m_strName = m_name->text();
    }
    return r;
}

CInstructionsDlg::CInstructionsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Instructions");
    setObjectName("CInstructionsDlg");
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("text");
    m_text->setReadOnly(true);
    // With both scroll bars off the text has to fit the box; what does not fit cannot be reached
    // by scroll bar.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_text);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* abort = new QPushButton("Abort", this);
    abort->setObjectName("abort");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Escape also rejects a QDialog, so the caller sees it the same as Abort.
    connect(abort, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(ok);
    row->addStretch();
    row->addWidget(abort);
    layout->addLayout(row);
    resize(560, 420);
}

int CInstructionsDlg::DoModal() {
    m_text->setPlainText(m_strText);
    return exec();
}

// No frame or title bar: the OK button or Escape is the way out.
OutputDlg::OutputDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("OutputDlg");
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("text");
    m_text->setReadOnly(true);
    // Lines stay unbroken and the font is monospaced, so columns in the text stay aligned and long
    // lines scroll sideways.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono("Liberation Mono");
    m_text->setFont(mono);
    layout->addWidget(m_text);
    auto* ok = new QPushButton("OK", this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    resize(880, 520);
}

int OutputDlg::DoModal() {
    m_text->setPlainText(m_strText);
    return exec();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About TSP");
    setObjectName("CAboutDlg");
    auto* layout = new QVBoxLayout(this);
    // Plain labels with fixed text; the only button accepts.
    layout->addWidget(new QLabel("Ovix Version 1.95", this));
    layout->addWidget(new QLabel("Experiments on the travelling salesman problem with people and algorithms.", this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
