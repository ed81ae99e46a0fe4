#pragma once
// The list from which the user picks one tour; rows carry the tours' colours.

#include <QDialog>
#include <QString>
#include <vector>

#include "platform/ui/ui_port.h"

class QListWidget;

class SelectBox : public QDialog {
    Q_OBJECT
public:
    explicit SelectBox(QWidget* parent = nullptr);

    // Fills the list and runs modally; after OK, m_nSelected is the selected row or -1.
    int DoModal();

    QString m_strPrompt;
    const std::vector<TourListRow>* m_pTours = nullptr;
    int m_nSelected = -1;

    // "%7.1f  %c  %s" of a row.
    static QString RowText(const TourListRow& row);

private:
    void FitListToRows();

    QListWidget* m_list;
    class QLabel* m_prompt;
};
