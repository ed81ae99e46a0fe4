#pragma once
// Answers a file dialog as a user does: the name typed into its name field, then OK. The
// dialog's own selection call leaves a focused name field alone, and the field takes the focus
// as soon as the dialog becomes the active window; an answer given that way after the activation
// never takes, and the dialog waits for ever.

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>

inline void TypeFileNameAndAccept(QFileDialog* dlg, const QString& name) {
    dlg->findChild<QLineEdit*>("fileNameEdit")->setText(name);
    static_cast<QDialog*>(dlg)->accept();
}
