/*
 * Builds the boot scroll group, with a text box on the left. On the right are the font size list,
 * a hidden slot list, a clear button and a save button. Saving passes the text with CR LF line
 * ends and the two lists' indexes to saveBootScroll; clearing only empties the box.
 */
#include "gui/text/bootscrollpanel.h"

#include "text/bootscroll.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace cdesk {

BootScrollPanel::BootScrollPanel(DeviceContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("编辑开机滚动信息"), parent)
    , m_ctx(ctx) {
    setObjectName(QStringLiteral("Frame14"));

    auto* inputLabel = new QLabel(QStringLiteral("输入开机滚动信息"), this);
    m_inputBox = new QPlainTextEdit(this);
    m_inputBox->setObjectName(QStringLiteral("RichTextBox5"));

    auto* fontLabel = new QLabel(QStringLiteral("字符尺寸"), this);
    m_fontList = new QComboBox(this);
    m_fontList->setObjectName(QStringLiteral("Combo18"));
    m_fontList->addItems({QStringLiteral("大号"), QStringLiteral("小号")});
    // The index, not the item text, goes into the save request.
    m_fontList->setCurrentIndex(0);

    // The slot only picks the line of the record file; the operator never sees it.
    m_slotLabel = new QLabel(QStringLiteral("组合滚动编号"), this);
    m_slotList = new QComboBox(this);
    m_slotList->setObjectName(QStringLiteral("Combo19"));
    // Items 1 to kBootSlots; the request gets the zero-based index, so item 1 is index 0.
    for (int slot = 1; slot <= kBootSlots; ++slot)
        m_slotList->addItem(QString::number(slot));
    m_slotList->setCurrentIndex(0);
    // Hidden, so the operator cannot change the slot. Save sends index 0 unless code changes the
    // list through slotList().
    m_slotLabel->hide();
    m_slotList->hide();

    m_clearButton = new QPushButton(QStringLiteral("清除输入"), this);
    m_clearButton->setObjectName(QStringLiteral("Command42"));
    m_saveButton = new QPushButton(QStringLiteral("保存为开机滚动"), this);
    m_saveButton->setObjectName(QStringLiteral("Command41"));

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(inputLabel, 0, 0, 1, 2);
    // The text box spans rows 1 to 5 of column 0, and column 0 alone stretches.
    layout->addWidget(m_inputBox, 1, 0, 5, 1);
    layout->addWidget(fontLabel, 1, 1);
    layout->addWidget(m_fontList, 2, 1);
    // Label and list share cell (3, 1); both are hidden, so the cell stays empty.
    layout->addWidget(m_slotLabel, 3, 1);
    layout->addWidget(m_slotList, 3, 1);
    layout->addWidget(m_clearButton, 4, 1);
    layout->addWidget(m_saveButton, 5, 1);
    layout->setColumnStretch(0, 1);

    connect(m_clearButton, &QPushButton::clicked, this, &BootScrollPanel::clearBootScrollInput);
    connect(m_saveButton, &QPushButton::clicked, this, &BootScrollPanel::save);
}

QString BootScrollPanel::inputText() const {
    QString text = m_inputBox->toPlainText();
    // QPlainTextEdit lines end in \n, and each becomes CR LF, e.g. "A\nB" → "A\r\nB".
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void BootScrollPanel::save() {
    // No status box and no confirmation; the input box keeps its text.
    saveBootScroll(m_ctx,
                   BootScrollRequest{inputText(), m_fontList->currentIndex(), m_slotList->currentIndex()});
}

void BootScrollPanel::clearBootScrollInput() {
    m_inputBox->clear();
}

} // namespace cdesk
