#pragma once
// The parameter dialog of the whole program: a title line and six labelled text fields that the
// caller fills and parses.

#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QLineEdit;

class CGenericDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGenericDlg(QWidget* parent = nullptr);

    // Shows the fields, runs modally and reads them back; QDialog::Accepted on OK.
    int DoModal();

    QString m_strTitle;
    std::array<QString, 6> m_strValue;
    std::array<QString, 6> m_strLabel;

private:
    QLabel* m_title;
    std::array<QLabel*, 6> m_labels;
    std::array<QLineEdit*, 6> m_values;
};
