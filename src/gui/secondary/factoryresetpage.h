#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace cdesk {

struct DeviceContext;

// "⒌ 恢复出厂": delete the boot captions of every connected device and/or move them all to a new
// speed. "确定" runs the reset; "退出" and a reset that is done close the dialog.
class FactoryResetPage : public QWidget {
    Q_OBJECT
public:
    explicit FactoryResetPage(DeviceContext& ctx, QWidget* parent = nullptr);

    // The design state every opening starts from: nothing ticked, "4800" in the list.
    void reset();
    // "确定".
    void apply();

    QGroupBox* frame() const { return m_frame; }
    QCheckBox* deleteOption() const { return m_deleteOption; }
    QCheckBox* speedOption() const { return m_speedOption; }
    QComboBox* speedList() const { return m_speedList; }
    QLabel* speedLabel() const { return m_speedLabel; }
    QPushButton* leaveButton() const { return m_leaveButton; }
    QPushButton* applyButton() const { return m_applyButton; }

signals:
    // "退出", or the reset has run as far as the dialog closes.
    void closeRequested();

private:
    void showSpeedChoice(int index);

    DeviceContext& m_ctx;
    QGroupBox* m_frame = nullptr;
    QCheckBox* m_deleteOption = nullptr;
    QCheckBox* m_speedOption = nullptr;
    QComboBox* m_speedList = nullptr;
    QLabel* m_speedLabel = nullptr;
    QPushButton* m_leaveButton = nullptr;
    QPushButton* m_applyButton = nullptr;
};

} // namespace cdesk
