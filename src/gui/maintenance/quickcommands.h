#pragma once

#include <QObject>
#include <QPoint>

class QComboBox;
class QMenu;
class QPushButton;
class QWidget;

namespace cdesk {

struct DeviceContext;

// The quick buttons beside "选择串口": Command11_1 "关闭字幕", Command11_2 "恢复字幕",
// Command11_3 "视频选择"; the lists they and the maintenance menu open (the display items Combo20
// and the video sources Combo30, hidden combo boxes keeping the index, their drop-downs menus);
// and the service button Command9 with the outline list Combo28. The widgets are children of the
// parent given; the window places them.
class QuickCommands : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartDisplayItem = 7; // "全部打开（保存）"
    static constexpr int kPauseMs = 50;         // after each quick button

    QuickCommands(DeviceContext& ctx, QWidget* parent);

    QPushButton* captionsOffButton() const { return m_captionsOff; }
    QPushButton* captionsOnButton() const { return m_captionsOn; }
    QPushButton* videoButton() const { return m_video; }
    QComboBox* displayItemList() const { return m_displayItems; }
    QMenu* displayItemMenu() const { return m_displayItemMenu; }
    QComboBox* videoList() const { return m_videoList; }
    QMenu* videoMenu() const { return m_videoMenu; }
    QPushButton* outlineButton() const { return m_outlineButton; }
    QComboBox* outlineList() const { return m_outlineList; }

public slots:
    // Menu entry "⒍": the display-items drop-down at globalPos.
    void showDisplayItemMenu(QPoint globalPos);
    void chooseDisplayItem(int index);
    void chooseVideo(int index);

private:
    void captions(bool on);
    void showVideoMenu();
    void sendOutline();

    DeviceContext& m_ctx;
    QWidget* m_parent = nullptr;
    QPushButton* m_captionsOff = nullptr;
    QPushButton* m_captionsOn = nullptr;
    QPushButton* m_video = nullptr;
    QComboBox* m_displayItems = nullptr;
    QMenu* m_displayItemMenu = nullptr;
    QComboBox* m_videoList = nullptr;
    QMenu* m_videoMenu = nullptr;
    QPushButton* m_outlineButton = nullptr;
    QComboBox* m_outlineList = nullptr;
};

} // namespace cdesk
