#pragma once

#include "maintenance/scrollparameters.h"

#include <QGroupBox>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cdesk {

struct DeviceContext;

// Frame15 "滚动参数设置": how the devices scroll their subtitle line and which video they show.
// Nine lists, the position and pause boxes and "保存"; "设置" sends them all as one command and
// "返回" hands the place back to the send panel.
class ScrollParameterPanel : public QGroupBox {
    Q_OBJECT
public:
    // Where the window puts the panel, in logical pixels: this far below the top of the message
    // box, at its left edge, this high, as wide as the static text row.
    static constexpr int kTopOffset = 60; // 900 twips
    static constexpr int kHeight = 162;   // 2430 twips

    explicit ScrollParameterPanel(DeviceContext& ctx, QWidget* parent = nullptr);

    // The panel's part of opening it: the row captions, then the lists and the position from
    // "GDCS.txt" (the lists from their defaults without it); the pause and "保存" stay as they are.
    void open();
    // "设置": sends the fields to the selected devices; a box the send refused shows its reset
    // text afterwards. The panel stays open.
    SendOutcome send();
    // "返回": hides the panel, lets the window repaint, then asks for the send panel.
    void goBack();

    // What the panel shows.
    ScrollParameterFields fields() const;
    void setFields(const ScrollParameterFields& fields);

    // Combo7(0..8), in the order of scrollparams::List.
    QComboBox* list(scrollparams::List which) const { return m_lists[static_cast<int>(which)]; }
    QLineEdit* positionBox() const { return m_position; }
    QLineEdit* pauseBox() const { return m_pause; }
    QCheckBox* saveBox() const { return m_save; }
    // Label12(0..10), top to bottom.
    QLabel* rowLabel(int row) const { return m_labels[row]; }
    QPushButton* setButton() const { return m_setButton; }
    QPushButton* backButton() const { return m_backButton; }

signals:
    // "返回" was pressed and the panel hid itself: the window shows the send panel of the
    // current send mode again.
    void backRequested();

private:
    static constexpr int kRows = 11;
    static constexpr int kLists = 9;

    DeviceContext& m_ctx;
    std::array<QLabel*, kRows> m_labels{};
    std::array<QComboBox*, kLists> m_lists{};
    QLineEdit* m_position = nullptr;
    QLineEdit* m_pause = nullptr;
    QCheckBox* m_save = nullptr;
    QPushButton* m_setButton = nullptr;
    QPushButton* m_backButton = nullptr;
};

} // namespace cdesk
