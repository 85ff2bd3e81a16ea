/*
 * Creates the quick buttons, the display-item, video and outline lists, and their menus as
 * children of the given parent, and wires them to the maintenance commands. The display-item and
 * video lists are hidden combo boxes that only remember the chosen index. The menus, built from
 * the same entry lists, act as their drop-downs, and each menu action passes its position to
 * chooseDisplayItem or chooseVideo. Those slots close the menu, store the index without emitting
 * signals and send the command. The caption buttons and the video button pause for kPauseMs after
 * their work.
 */
#include "gui/maintenance/quickcommands.h"

#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "maintenance/displaycontrol.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWidget>

namespace cdesk {

namespace {

// The video list shows 210 twips below the top of its button.
constexpr int kVideoListDrop = 14;

QPushButton* makeButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// A hidden list keeping the index, and the menu that stands in for its drop-down.
QMenu* makeMenu(const QStringList& entries, const QString& name, QWidget* parent) {
    // Actions are added in entry order, so action i matches combo index i; the connect loops in
    // the constructor rely on this.
    auto* menu = new QMenu(parent);
    menu->setObjectName(name);
    for (const QString& entry : entries)
        menu->addAction(entry);
    return menu;
}

void keepIndex(QComboBox* list, int index) {
    // The blocker stops setCurrentIndex from emitting currentIndexChanged to any listener while
    // the stored index changes.
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(index);
}

} // namespace

QuickCommands::QuickCommands(DeviceContext& ctx, QWidget* parent)
    : QObject(parent)
    , m_ctx(ctx)
    , m_parent(parent) {
    m_captionsOff = makeButton(QStringLiteral("关闭字幕"), QStringLiteral("Command11_1"), parent);
    m_captionsOn = makeButton(QStringLiteral("恢复字幕"), QStringLiteral("Command11_2"), parent);
    m_video = makeButton(QStringLiteral("视频选择"), QStringLiteral("Command11_3"), parent);

    m_displayItems = new QComboBox(parent);
    m_displayItems->setObjectName(QStringLiteral("Combo20"));
    m_displayItems->addItems(displayItemEntries());
    m_displayItems->setCurrentIndex(kStartDisplayItem);
    m_displayItems->hide();
    m_displayItemMenu = makeMenu(displayItemEntries(), QStringLiteral("Combo20Popup"), parent);

    m_videoList = new QComboBox(parent);
    m_videoList->setObjectName(QStringLiteral("Combo30"));
    m_videoList->addItems(videoSourceEntries());
    m_videoList->setCurrentIndex(0);
    // The list stays disabled and hidden until showVideoMenu places and enables it.
    m_videoList->setEnabled(false);
    m_videoList->hide();
    m_videoMenu = makeMenu(videoSourceEntries(), QStringLiteral("Combo30Popup"), parent);

    m_outlineList = new QComboBox(parent);
    m_outlineList->setObjectName(QStringLiteral("Combo28"));
    m_outlineList->setEditable(false);
    m_outlineList->addItems(videoOutlineEntries());
    m_outlineList->setCurrentIndex(0);
    m_outlineButton = makeButton(QStringLiteral("视频描边"), QStringLiteral("Command9"), parent);

    for (int i = 0; i < m_displayItemMenu->actions().size(); ++i)
        connect(m_displayItemMenu->actions().at(i), &QAction::triggered, this,
                [this, i] { chooseDisplayItem(i); });
    for (int i = 0; i < m_videoMenu->actions().size(); ++i)
        connect(m_videoMenu->actions().at(i), &QAction::triggered, this, [this, i] { chooseVideo(i); });
    // Once shown, the video list can also be used as it stands.
    connect(m_videoList, &QComboBox::activated, this, &QuickCommands::chooseVideo);

    connect(m_captionsOff, &QPushButton::clicked, this, [this] { captions(false); });
    connect(m_captionsOn, &QPushButton::clicked, this, [this] { captions(true); });
    connect(m_video, &QPushButton::clicked, this, &QuickCommands::showVideoMenu);
    connect(m_outlineButton, &QPushButton::clicked, this, &QuickCommands::sendOutline);
}

void QuickCommands::captions(bool on) {
    // "操作完成" shows from inside, once the frame has gone out.
    switchCaptions(m_ctx, on);
    m_ctx.clock.sleepMs(kPauseMs);
}

void QuickCommands::showVideoMenu() {
    // The list shows over the lower part of its button, the button's width, and stays.
    const QPoint at = m_video->mapTo(m_parent, QPoint(0, kVideoListDrop));
    // The geometry is in m_parent's coordinates. For example, a button at (100, 40) in the parent
    // puts the list at (100, 54), as wide as the button. The menu itself pops up just below the
    // button's bottom edge.
    m_videoList->setGeometry(at.x(), at.y(), m_video->width(), m_videoList->sizeHint().height());
    m_videoList->setEnabled(true);
    m_videoList->show();
    m_videoList->raise();
    m_videoMenu->popup(m_video->mapToGlobal(QPoint(0, m_video->height())));
    m_ctx.clock.sleepMs(kPauseMs);
}

void QuickCommands::showDisplayItemMenu(QPoint globalPos) {
    // The list is enabled but stays hidden; only the menu appears.
    m_displayItems->setEnabled(true);
    m_displayItemMenu->popup(globalPos);
}

void QuickCommands::chooseDisplayItem(int index) {
    m_displayItemMenu->hide();
    keepIndex(m_displayItems, index);
    chooseDisplayItems(m_ctx, index);
}

void QuickCommands::chooseVideo(int index) {
    m_videoMenu->hide();
    keepIndex(m_videoList, index);
    chooseVideoSource(m_ctx, index);
}

void QuickCommands::sendOutline() {
    // The outline list is a visible list chosen directly, so its current index is read when the
    // button is clicked.
    sendVideoOutline(m_ctx, m_outlineList->currentIndex());
}

} // namespace cdesk
