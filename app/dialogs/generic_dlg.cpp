/*
 * Builds a fixed form of a title and six label-and-field rows, and moves text between it and the
 * public string members. Callers set m_strTitle, m_strLabel and m_strValue, call DoModal, and on
 * QDialog::Accepted read m_strValue back; the widgets are only filled and read inside DoModal.
 */
#include "app/dialogs/generic_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CGenericDlg::CGenericDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Enter Information");
    setObjectName("CGenericDlg");
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    // Callers' texts are shown as written, never taken for markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setObjectName("title");
    layout->addWidget(m_title);
    auto* grid = new QGridLayout;
    // Each row gets numbered object names, label1 to label6 and value1 to value6, so a row can be
    // found by name.
    for (int i = 0; i < 6; ++i) {
        m_labels[i] = new QLabel(this);
        m_labels[i]->setTextFormat(Qt::PlainText);
        m_labels[i]->setObjectName(QString("label%1").arg(i + 1));
        // A long question wraps rather than squeezing the field beside it.
        m_labels[i]->setWordWrap(true);
        m_values[i] = new QLineEdit(this);
        m_values[i]->setObjectName(QString("value%1").arg(i + 1));
        // Room for a full 32-bit seed and more.
        m_values[i]->setMinimumWidth(m_values[i]->fontMetrics().horizontalAdvance(QString(16, QLatin1Char('0'))) + 16);
        grid->addWidget(m_labels[i], i, 0);
        grid->addWidget(m_values[i], i, 1);
    }
    // Spare width is shared three to two, so the question column grows faster than the field
    // column.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 360);
}

int CGenericDlg::DoModal() {
    // Rows whose strings stay empty still show, as blank labels beside empty fields.
    m_title->setText(m_strTitle);
    for (int i = 0; i < 6; ++i) {
        m_labels[i]->setText(m_strLabel[i]);
        m_values[i]->setText(m_strValue[i]);
    }
    m_values[0]->setFocus();
    int result = exec();
    // Only OK copies the fields back; Cancel leaves m_strValue exactly as the caller set it.
    if (result == QDialog::Accepted)
        for (int i = 0; i < 6; ++i) m_strValue[i] = m_values[i]->text();
    return result;
}
