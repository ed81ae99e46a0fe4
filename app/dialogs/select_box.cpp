/*
 * Lists tours as coloured rows and returns the one the user picks. The caller points m_pTours at
 * its rows and sets m_strPrompt; DoModal rebuilds the list from them, sizes the dialog to fit,
 * runs modally and leaves the picked row index in m_nSelected.
 */
#include "app/dialogs/select_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "app/tour_colours.h"
#include "platform/text/format.h"

SelectBox::SelectBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Select");
    setObjectName("SelectBox");
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(this);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setObjectName("prompt");
    m_list = new QListWidget(this);
    m_list->setObjectName("list");
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_prompt);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(300, 300);
}

QString SelectBox::RowText(const TourListRow& row) {
    // For example, an unsaved row of length 1234.56 named a gives " 1234.6  *  a": the length is
    // right-aligned in seven characters and the star marks unsaved tours.
    return QString::fromStdString(
        StrPrintf("%7.1f  %c  %s", row.length, row.unsaved ? '*' : ' ', row.name.c_str()));
}

void SelectBox::FitListToRows() {
    // As wide and as high as the rows, so long tour names show whole, within the screen.
    const QScreen* screen = this->screen();
    // With no screen or no rows the dialog keeps its current size.
    if (!screen || m_list->count() == 0) return;
    const QRect available = screen->availableGeometry();
    const int frame = 2 * m_list->frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The extra width reserves room for a vertical scroll bar, so the rows still fit when the list
    // scrolls.
    const int rowsWide = m_list->sizeHintForColumn(0) + frame + bar + 4;
    const int rowsHigh = m_list->sizeHintForRow(0) * m_list->count() + frame + 4;
    // Whatever the dialog holds around the list, such as the prompt, the buttons and the margins.
    const QSize chrome = sizeHint() - m_list->sizeHint();
    // Never smaller than now and never above nine tenths of the screen; on an available width of
    // 1920 the cap is 1728.
    const int width = std::min(std::max(this->width(), rowsWide + chrome.width()), available.width() * 9 / 10);
    const int height = std::min(std::max(this->height(), rowsHigh + chrome.height()), available.height() * 9 / 10);
    resize(width, height);
}

int SelectBox::DoModal() {
    m_prompt->setText(m_strPrompt);
    m_list->clear();
    if (m_pTours) {
        for (std::size_t i = 0; i < m_pTours->size(); ++i) {
            QPixmap square(16, 16);
            // Row i takes tour i's colour, so the list matches the map.
            square.fill(TourColour(static_cast<int>(i)));
            m_list->addItem(new QListWidgetItem(QIcon(square), RowText((*m_pTours)[i])));
        }
    }
    m_list->clearSelection();
    // Nothing starts selected, so OK without a click yields -1.
    m_list->setCurrentRow(-1);
    FitListToRows();
    int result = exec();
    if (result == QDialog::Accepted) {
        // m_nSelected changes only on OK; after Cancel it keeps its earlier value.
        m_nSelected = -1;
        for (int i = 0; i < m_list->count(); ++i)
            if (m_list->item(i)->isSelected()) {
                m_nSelected = i;
                break;
            }
    }
    return result;
}
