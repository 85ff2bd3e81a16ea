/*
 * A group box of three radio options, which map by index to AddressingMode, with the address box
 * after the second option. A click goes to Addressing::chooseMode, and the model's modeChanged
 * then drives showMode, so the checks always follow the model. Edits to the address box are
 * checked, corrected if needed and passed to the model. The model's addressBoxChanged is written
 * back only when the text differs, which keeps the two from feeding each other in a loop.
 */
#include "gui/link/addressingframe.h"

#include "addressbook/addressing.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

namespace cdesk {

AddressingFrame::AddressingFrame(Addressing& addressing, Operator& op, QWidget* parent)
    : QGroupBox(parent)
    , m_addressing(addressing)
    , m_operator(op) {
    setObjectName(QStringLiteral("Frame2"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    const QString captions[3] = {QStringLiteral("按广播"), QStringLiteral("按指定地址"),
                                 QStringLiteral("按地址队列")};
    // Option i is cast to AddressingMode i, so the caption order must follow the enum order.
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(captions[i], this);
        m_options[i]->setObjectName(QStringLiteral("Option2_%1").arg(i));
        layout->addWidget(m_options[i]);
        if (i == 1) {
            m_addressBox = new QLineEdit(QStringLiteral("0"), this);
            m_addressBox->setObjectName(QStringLiteral("Text1"));
            m_addressBox->setAlignment(Qt::AlignCenter);
            m_addressBox->setMaximumWidth(50);
            layout->addWidget(m_addressBox);
        }
        connect(m_options[i], &QRadioButton::clicked, this,
                [this, i] { m_addressing.chooseMode(static_cast<AddressingMode>(i)); });
    }
    layout->addStretch();
    connect(m_addressBox, &QLineEdit::textChanged, this, &AddressingFrame::onAddressEdited);
    connect(&m_addressing, &Addressing::modeChanged, this, &AddressingFrame::showMode);
    // Comparing first keeps a change that came from this box from running onAddressEdited a second
    // time.
    connect(&m_addressing, &Addressing::addressBoxChanged, this, [this](const QString& text) {
        if (m_addressBox->text() != text)
            m_addressBox->setText(text);
    });
    showMode();
}

void AddressingFrame::showMode() {
    const int index = static_cast<int>(m_addressing.mode());
    for (int i = 0; i < 3; ++i) {
        // The blocker keeps setChecked from emitting toggled while the checks are synced to the
        // model.
        const QSignalBlocker blocker(m_options[i]);
        m_options[i]->setChecked(i == index);
    }
}

// showMode is called directly, so the options match the restored mode whether or not the restore
// emits modeChanged.
void AddressingFrame::restoreMode() {
    for (auto* option : m_options)
        option->setEnabled(false);
    m_addressing.restoreMode();
    showMode();
    for (auto* option : m_options)
        option->setEnabled(true);
}

// setText emits textChanged, so the "0" goes through onAddressEdited and reaches the model.
void AddressingFrame::resetAddressBox() {
    m_addressBox->setText(QStringLiteral("0"));
}

void AddressingFrame::onAddressEdited(const QString& text) {
    const QString corrected = validateAddressBox(text, m_operator);
    if (corrected != text)
        m_addressBox->setText(corrected); // runs the check again, and "0" passes
    // The box is read again after any correction, so the model gets the corrected text. When a
    // correction was made, the nested call has already passed it on once.
    m_addressing.setAddressBox(m_addressBox->text());
}

} // namespace cdesk
