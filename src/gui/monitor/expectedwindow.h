#pragma once

#include "link/linetap.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace cdesk {

class ExpectedDisplay;
struct DeviceContext;

// "预计显示": the 720 × 576 picture the device at a chosen address should show now, worked out
// from everything this program has sent (the expected display model), labelled as expected, not
// observed. The address box takes 0..254; the channel box "第1路".."第4路" always shows the
// channel of that address, and choosing a channel moves to that sibling of the same box
// (address div 4 × 4 + channel). The picture follows every send that changes it. "设备状态" reads
// the device's status report and shows it beside the expected one, the differing lines marked.
class ExpectedWindow : public QWidget, public LineListener {
    Q_OBJECT
public:
    static constexpr int kLastAddress = 254;

    // model may be null (a program without the device model): the window says the picture is
    // not available. The window listens on ctx.link's tap while it lives.
    ExpectedWindow(DeviceContext& ctx, ExpectedDisplay* model, QWidget* parent = nullptr);
    ~ExpectedWindow() override;

    int address() const;
    void setAddress(int address);
    // The picture as last drawn (unscaled); null when there is none.
    QImage picture() const { return m_picture; }
    QString notice() const;

    QSpinBox* addressBox() const { return m_address; }
    QComboBox* channelBox() const { return m_channel; }
    QPushButton* checkButton() const { return m_checkButton; }
    // The read-back beside the expected report, once "设备状态" has run.
    QTableWidget* checkTable() const { return m_checkTable; }
    QWidget* checkWindow() const { return m_checkWindow; }

    void lineRecord(const LineRecord& record) override;

public slots:
    // Draws the picture again when the shown address, the port or the model changed (while the
    // window is shown; a hidden window draws when it is shown again).
    void refresh();
    // "设备状态".
    void checkDevice();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void addressChanged(int address);
    void channelChosen(int channel);
    void draw(bool always);

    DeviceContext& m_ctx;
    ExpectedDisplay* m_model = nullptr;
    QSpinBox* m_address = nullptr;
    QComboBox* m_channel = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_source = nullptr;
    QWidget* m_view = nullptr;
    QPushButton* m_checkButton = nullptr;
    QWidget* m_checkWindow = nullptr;
    QLabel* m_checkSummary = nullptr;
    QTableWidget* m_checkTable = nullptr;
    QTimer* m_timer = nullptr;

    QImage m_picture;
    int m_shownAddress = -1;
    QString m_shownTarget;
    quint64 m_shownRevision = 0;
    bool m_refreshQueued = false;
};

} // namespace cdesk
