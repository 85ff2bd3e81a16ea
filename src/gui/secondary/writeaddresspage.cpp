/*
 * Builds the address row, with an optional channel note above it, and runs the write. The box text
 * goes to writeBaseAddress, the box is set from that text after the call, and then the page hides
 * and emits written. The box is checked against the base address field rule on every change.
 */
#include "gui/secondary/writeaddresspage.h"

#include "edges/devicecontext.h"
#include "fields/numberfield.h"
#include "gui/text/numberbox.h"
#include "maintenance/baseaddress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cdesk {

namespace {

// reset(true) shows this note for the write address dialog, and reset(false) hides it.
const QString kChannelNote = QStringLiteral("注意: 这个操作将自动分配4路地址码，分别为：\r\n\r\n"
                                            "   （输入框的数值 X 4）+ 通道号（0~3）");

} // namespace

WriteAddressPage::WriteAddressPage(DeviceContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_channelNote = new QLabel(kChannelNote, this);
    m_channelNote->setObjectName(QStringLiteral("Label4"));
    layout->addWidget(m_channelNote);

    auto* addressRow = new QHBoxLayout;
    m_prompt = new QLabel(QStringLiteral("输入十进制0-62地址码："), this);
    m_prompt->setObjectName(QStringLiteral("Label3"));
    // Starts at "0", the same text that reset puts back.
    m_addressBox = new QLineEdit(QStringLiteral("0"), this);
    m_addressBox->setObjectName(QStringLiteral("Text1"));
    m_addressBox->setAlignment(Qt::AlignCenter);
    m_writeButton = new QPushButton(QStringLiteral("写入地址"), this);
    m_writeButton->setObjectName(QStringLiteral("Command1"));
    addressRow->addWidget(m_prompt);
    addressRow->addWidget(m_addressBox);
    addressRow->addWidget(m_writeButton);
    layout->addLayout(addressRow);

    // Each text change goes through the base address rule with the operator; see checkEveryChange.
    checkEveryChange(m_addressBox, FieldId::BaseAddress, ctx.op);
    connect(m_writeButton, &QPushButton::clicked, this, &WriteAddressPage::write);
    // The write button is the window's default button.
    connect(m_addressBox, &QLineEdit::returnPressed, this, &WriteAddressPage::write);
}

void WriteAddressPage::reset(bool channelNote) {
    m_addressBox->setText(QStringLiteral("0"));
    m_channelNote->setVisible(channelNote);
}

void WriteAddressPage::write() {
    // Both the button and Enter in the box call write. While the box is not visible (the page is
    // hidden), nothing is written.
    if (!m_addressBox->isVisible())
        return;
    QString text = m_addressBox->text();
    writeBaseAddress(m_ctx, text);
    // Set from text as it stands after writeBaseAddress has run.
    m_addressBox->setText(text);
    // Hidden before written is emitted, so the page is already gone when the window closes.
    hide();
    emit written();
}

} // namespace cdesk
