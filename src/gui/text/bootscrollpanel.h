#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace cdesk {

struct DeviceContext;

// Frame14 "编辑开机滚动信息": the boot scrolling message, its font size and the save button.
class BootScrollPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit BootScrollPanel(DeviceContext& ctx, QWidget* parent = nullptr);

    // "保存为开机滚动" (saveBootScroll).
    void save();
    // "清除输入".
    void clearBootScrollInput();
    // The input box text with CR LF line ends.
    QString inputText() const;

    QPlainTextEdit* inputBox() const { return m_inputBox; }
    QComboBox* fontList() const { return m_fontList; }
    QComboBox* slotList() const { return m_slotList; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* saveButton() const { return m_saveButton; }

private:
    DeviceContext& m_ctx;
    QPlainTextEdit* m_inputBox = nullptr;
    QComboBox* m_fontList = nullptr;
    QLabel* m_slotLabel = nullptr;
    QComboBox* m_slotList = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace cdesk
