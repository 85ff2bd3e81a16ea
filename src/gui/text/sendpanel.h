#pragma once

#include "text/sendmodemodel.h"

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cdesk {

class AutoCloseCountdown;
class StaticParamsRow;
struct DeviceContext;

// Frame4: the message box, the two send buttons, the boot box, the auto-close seconds with their
// countdown, and the static parameter row of the static text modes. It holds the send modes'
// memory (SendModeModel); the window decides which mode is in force.
class SendPanel : public QGroupBox {
    Q_OBJECT
public:
    SendPanel(DeviceContext& ctx, QWidget* parent = nullptr);

    SendModeModel& model() { return m_model; }
    const SendModeModel& model() const { return m_model; }

    // The scroll panel and the static text panel for the model's mode; each does nothing in a
    // mode that is not its own.
    void showScrollPanel();
    void showStaticTextPanel();
    // A click on Command25(buttonIndex): sendMessageText with what the panel holds.
    void send(int buttonIndex);

    // The message box text with CR LF line ends, and its setter.
    QString messageText() const;
    void setMessageText(const QString& text);

    QPlainTextEdit* messageBox() const { return m_messageBox; }
    QPushButton* refreshButton() const { return m_refreshButton; }
    QPushButton* appendButton() const { return m_appendButton; }
    QCheckBox* bootBox() const { return m_bootBox; }
    QLineEdit* autoCloseBox() const { return m_autoCloseBox; }
    StaticParamsRow* staticRow() const { return m_staticRow; }
    AutoCloseCountdown& countdown() const { return *m_countdown; }

private:
    void showSendButtons(bool append);
    void fillMessageBox();
    void onBootBoxToggled(bool ticked);

    DeviceContext& m_ctx;
    SendModeModel m_model;
    QPlainTextEdit* m_messageBox = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_appendButton = nullptr;
    QCheckBox* m_bootBox = nullptr;
    QLabel* m_autoCloseLabel = nullptr;
    QLineEdit* m_autoCloseBox = nullptr;
    StaticParamsRow* m_staticRow = nullptr;
    AutoCloseCountdown* m_countdown = nullptr;
};

} // namespace cdesk
