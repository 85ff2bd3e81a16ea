/*
 * Builds the factory reset page: a delete option for boot captions and a speed option with its
 * list and label, inside one frame with 退出 and 确定. The speed list is enabled only while its option
 * is ticked, and the label beside it echoes the chosen entry. 确定 turns the ticks into a
 * FactoryResetRequest for applyFactoryReset, and the result decides whether the page asks to
 * close.
 */
#include "gui/secondary/factoryresetpage.h"

#include "edges/devicecontext.h"
#include "link/portchoice.h"
#include "maintenance/factoryreset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cdesk {

namespace {

constexpr int kOpeningSpeedIndex = 2; // "4800"

// An entry 9600 becomes " 9600BPS", with the leading space.
QString speedLabelText(const QString& speed) {
    return QStringLiteral(" ") + speed + QStringLiteral("BPS");
}

} // namespace

FactoryResetPage::FactoryResetPage(DeviceContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new QGroupBox(QStringLiteral("请选择恢复出厂选项"), this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    layout->addWidget(m_frame);

    auto* frameLayout = new QGridLayout(m_frame);
    m_deleteOption = new QCheckBox(QStringLiteral("删除所有连接设备的开机字幕"), m_frame);
    m_deleteOption->setObjectName(QStringLiteral("Check1_0"));
    m_speedOption = new QCheckBox(QStringLiteral("修改所有连接设备的通信波特率为："), m_frame);
    m_speedOption->setObjectName(QStringLiteral("Check1_1"));
    m_speedList = new QComboBox(m_frame);
    m_speedList->setObjectName(QStringLiteral("Combo1"));
    // The entries come from PortChoice, so kOpeningSpeedIndex indexes that list.
    m_speedList->addItems(PortChoice::speedEntries());
    m_speedList->setEditable(false);
    // Disabled until the speed option is ticked; the toggled connection below keeps the two in
    // step.
    m_speedList->setEnabled(false);
    // Shows 115200BPS until reset or a change in the list rewrites it.
    m_speedLabel = new QLabel(QStringLiteral("115200BPS"), m_frame);
    m_speedLabel->setObjectName(QStringLiteral("Label5"));
    m_leaveButton = new QPushButton(QStringLiteral("退出"), m_frame);
    m_leaveButton->setObjectName(QStringLiteral("Command2_0"));
    m_applyButton = new QPushButton(QStringLiteral("确定"), m_frame);
    m_applyButton->setObjectName(QStringLiteral("Command2_1"));
    frameLayout->addWidget(m_deleteOption, 0, 0, 1, 3);
    frameLayout->addWidget(m_speedOption, 1, 0);
    frameLayout->addWidget(m_speedList, 1, 1);
    frameLayout->addWidget(m_speedLabel, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_leaveButton);
    buttons->addWidget(m_applyButton);
    frameLayout->addLayout(buttons, 2, 0, 1, 3);

    connect(m_speedOption, &QCheckBox::toggled, m_speedList, &QWidget::setEnabled);
    connect(m_speedList, &QComboBox::currentIndexChanged, this, &FactoryResetPage::showSpeedChoice);
    connect(m_leaveButton, &QPushButton::clicked, this, &FactoryResetPage::closeRequested);
    connect(m_applyButton, &QPushButton::clicked, this, &FactoryResetPage::apply);
}

void FactoryResetPage::reset() {
    m_deleteOption->setChecked(false);
    m_speedOption->setChecked(false);
    m_speedList->setCurrentIndex(kOpeningSpeedIndex);
    // Called directly because setCurrentIndex emits nothing when the index is already 2, and the
    // label must still match the list.
    showSpeedChoice(kOpeningSpeedIndex);
}

void FactoryResetPage::apply() {
    FactoryResetRequest request;
    request.deleteBootCaptions = m_deleteOption->isChecked();
    // Without the speed tick, newSpeedIndex is left as the request was built.
    if (m_speedOption->isChecked())
        request.newSpeedIndex = m_speedList->currentIndex();
    // The page closes only when the result says so; otherwise it stays open with the choices as
    // they are.
    if (applyFactoryReset(m_ctx, request).closeDialog)
        emit closeRequested();
}

void FactoryResetPage::showSpeedChoice(int index) {
    // Index -1, from an emptied or unselected list, leaves the label unchanged.
    if (index >= 0)
        m_speedLabel->setText(speedLabelText(m_speedList->itemText(index)));
}

} // namespace cdesk
