/*
 * Builds the send group and feeds its contents to sendMessageText: the model's mode, the CR LF
 * message text, the boot box, the seconds text, the static parameters and a callback that starts
 * the countdown. The two show methods set up the panel for a scroll or a static text mode and fill
 * the message box from the model's memory; the static one also loads the row's parameters. After a
 * send, the seconds and vertical position boxes take the result's texts. A text that the result
 * says to remember is marked as sent in the model.
 */
#include "gui/text/sendpanel.h"

#include "edges/devicecontext.h"
#include "gui/text/autoclosecountdown.h"
#include "gui/text/numberbox.h"
#include "gui/text/staticparamsrow.h"
#include "link/seriallink.h"
#include "text/messagesend.h"
#include "text/scrolltext.h"
#include "text/sendmode.h"
#include "text/statictextparams.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cdesk {

namespace {

// showSendButtons restores this caption each time it shows the buttons.
const QString kAppendCaption = QStringLiteral("追加发送");
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

SendPanel::SendPanel(DeviceContext& ctx, QWidget* parent)
    : QGroupBox(sendmode::panelCaption(sendmode::kScrollLarge), parent)
    , m_ctx(ctx) {
    setObjectName(QStringLiteral("Frame4"));

    m_messageBox = new QPlainTextEdit(this);
    m_messageBox->setObjectName(QStringLiteral("RichTextBox1_0"));

    m_refreshButton = new QPushButton(sendmode::refreshButtonCaption(false), this);
    m_refreshButton->setObjectName(QStringLiteral("Command25_0"));
    m_appendButton = new QPushButton(kAppendCaption, this);
    m_appendButton->setObjectName(QStringLiteral("Command25_1"));

    m_bootBox = new QCheckBox(QStringLiteral("并保存为开机信息"), this);
    m_bootBox->setObjectName(QStringLiteral("Check5"));

    m_autoCloseBox = new QLineEdit(QStringLiteral("0"), this);
    m_autoCloseBox->setObjectName(QStringLiteral("Text18"));
    m_autoCloseBox->setMaximumWidth(56);
    m_autoCloseBox->setAlignment(Qt::AlignCenter);
    m_autoCloseLabel = new QLabel(QStringLiteral("秒后自动关闭"), this);

    m_staticRow = new StaticParamsRow(ctx.op, this);
    // Hidden until a static text mode shows it.
    m_staticRow->hide();
    // Counts in the seconds box by default, and this panel's sends start it there.
    m_countdown = new AutoCloseCountdown(m_autoCloseBox, this);

    // The append button stands above the refresh button.
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_appendButton);
    buttons->addWidget(m_refreshButton);
    buttons->addStretch();
    buttons->addWidget(m_bootBox);
    auto* seconds = new QHBoxLayout;
    seconds->addWidget(m_autoCloseBox);
    seconds->addWidget(m_autoCloseLabel);
    buttons->addLayout(seconds);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(m_messageBox, 0, 0);
    layout->addLayout(buttons, 0, 1);
    layout->addWidget(m_staticRow, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);

    // Index 0 is the refresh button and 1 the append button, passed on as the request's
    // buttonIndex.
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { send(0); });
    connect(m_appendButton, &QPushButton::clicked, this, [this] { send(1); });
    // Ticking the boot box changes only the refresh button's caption.
    connect(m_bootBox, &QCheckBox::toggled, this, &SendPanel::onBootBoxToggled);
    checkEveryChange(m_autoCloseBox, FieldId::AutoCloseSeconds, ctx.op);
    // Each edit reports the CR LF form of the text to the model.
    connect(m_messageBox, &QPlainTextEdit::textChanged, this,
            [this] { m_model.messageTextChanged(messageText()); });
}

QString SendPanel::messageText() const {
    QString text = m_messageBox->toPlainText();
    text.replace(u'\n', kCrLf);
    return text;
}

void SendPanel::setMessageText(const QString& text) {
    QString plain = text;
    // Back to \n for the box: "A\r\nB" shows as two lines, and messageText turns it back into
    // "A\r\nB".
    plain.replace(kCrLf, QStringLiteral("\n"));
    m_messageBox->setPlainText(plain);
}

void SendPanel::showSendButtons(bool append) {
    m_refreshButton->setText(sendmode::refreshButtonCaption(false));
    m_refreshButton->show();
    m_appendButton->setText(kAppendCaption);
    m_appendButton->setVisible(append);
}

void SendPanel::fillMessageBox() {
    const int mode = m_model.mode();
    // The model makes a text it found in a file or a default the mode's remembered text.
    if (const auto text = m_model.messageTextFor(mode, m_ctx.store)) {
        // Compared first, because setting an equal text would still fire textChanged and report to
        // the model.
        if (*text != messageText())
            setMessageText(*text);
    }
    setTitle(sendmode::panelCaption(mode));
}

void SendPanel::showScrollPanel() {
    // The buttons and the boot box are reset before the mode check, so even outside a scroll mode
    // this shows both buttons and unticks the box.
    m_refreshButton->show();
    m_appendButton->show();
    m_bootBox->setChecked(false);
    if (!sendmode::isScroll(m_model.mode()))
        return;
    m_staticRow->hide();
    m_ctx.link.hideStatus();
    m_messageBox->setEnabled(true);
    m_messageBox->setVisible(true);
    m_messageBox->setReadOnly(false);
    showSendButtons(true);
    fillMessageBox();
}

void SendPanel::showStaticTextPanel() {
    const int mode = m_model.mode();
    if (!sendmode::isStaticText(mode))
        return;
    m_bootBox->setChecked(false);
    m_ctx.link.hideStatus();
    show();
    showSendButtons(false);
    m_messageBox->setEnabled(true);
    m_messageBox->setVisible(true);
    m_messageBox->setReadOnly(false);
    m_staticRow->show();
    // Hidden after the row is shown, so the row appears without its bold box.
    m_staticRow->boldBox()->hide();
    fillMessageBox();
    // The mode's parameter file, then the shared character parameters over it.
    StaticTextParams params = m_staticRow->params();
    // params starts from the row's current values and goes to loadStaticRow, which fills it for
    // the mode.
    loadStaticRow(m_ctx.store, mode, params);
    m_staticRow->setParams(params);
}

void SendPanel::onBootBoxToggled(bool ticked) {
    m_refreshButton->setText(sendmode::refreshButtonCaption(ticked));
}

void SendPanel::send(int buttonIndex) {
    // A countdown in the seconds box writes into the very box the send reads: end it first. One in
    // the picture panel's display-time box runs on until this send starts a countdown of its own.
    if (m_countdown->box() == m_autoCloseBox)
        m_countdown->end();

    MessageSendRequest request;
    request.sendMode = m_model.mode();
    request.buttonIndex = buttonIndex;
    request.text = messageText();
    request.bootBox = m_bootBox->isChecked();
    request.autoCloseSeconds = m_autoCloseBox->text();
    request.staticParams = m_staticRow->params();
    // sendMessageText decides whether to call this and with how many seconds. start without a box
    // counts in the auto-close box.
    request.startCountdown = [this](int seconds) { m_countdown->start(seconds); };

    const MessageSendResult result = sendMessageText(m_ctx, request);
    // Set only when different, since each setText reruns the seconds box's checker.
    if (result.autoCloseSecondsText != m_autoCloseBox->text())
        m_autoCloseBox->setText(result.autoCloseSecondsText);
    if (result.verticalPositionText)
        m_staticRow->verticalPositionBox()->setText(*result.verticalPositionText);
    if (result.remember)
        m_model.markSent(request.sendMode, request.text);
}

} // namespace cdesk
