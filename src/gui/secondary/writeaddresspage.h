#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace cdesk {

struct DeviceContext;

// "⒈ 修改设备地址": the base address box, checked on every change, and "写入地址" (also Enter in
// the box). The factory reset dialog shows the same row under its options, without the note on
// the four channel addresses.
class WriteAddressPage : public QWidget {
    Q_OBJECT
public:
    explicit WriteAddressPage(DeviceContext& ctx, QWidget* parent = nullptr);

    // The state every opening starts from: "0" in the box; the channel note as asked.
    void reset(bool channelNote);
    // "写入地址".
    void write();

    QLabel* channelNote() const { return m_channelNote; }
    QLabel* prompt() const { return m_prompt; }
    QLineEdit* addressBox() const { return m_addressBox; }
    QPushButton* writeButton() const { return m_writeButton; }

signals:
    // The write ran, whatever the answer to its question: the dialog closes.
    void written();

private:
    DeviceContext& m_ctx;
    QLabel* m_channelNote = nullptr;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_addressBox = nullptr;
    QPushButton* m_writeButton = nullptr;
};

} // namespace cdesk
