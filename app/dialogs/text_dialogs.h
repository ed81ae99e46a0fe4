#pragma once
// The small text dialogs: a tour typed as text, the participant's instructions, a long output
// text, and the about box.

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QLineEdit;

class InputTourDlg : public QDialog {
    Q_OBJECT
public:
    explicit InputTourDlg(QWidget* parent = nullptr);
    int DoModal();
    QString m_strTour;
    QString m_strName;

private:
    QPlainTextEdit* m_tour;
    QLineEdit* m_name;
};

class CInstructionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CInstructionsDlg(QWidget* parent = nullptr);
    // Accepted on OK, rejected on Abort.
    int DoModal();
    QString m_strText;

private:
    QPlainTextEdit* m_text;
};

class OutputDlg : public QDialog {
    Q_OBJECT
public:
    explicit OutputDlg(QWidget* parent = nullptr);
    int DoModal();
    QString m_strText;

private:
    QPlainTextEdit* m_text;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
