#include "gui/secondarywindow.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "gui/text/numberbox.h"
#include "help/helptext.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "maintenance/baseaddress.h"
#include "maintenance/factoryreset.h"
#include "maintenance/statusreport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace cdesk {

namespace {

constexpr int kTwipsPerPixel = 15;
constexpr int kOpeningSpeedIndex = 2; // "4800"

const QString kChannelNote = QStringLiteral("注意: 这个操作将自动分配4路地址码，分别为：\r\n\r\n"
                                            "   （输入框的数值 X 4）+ 通道号（0~3）");

QSize pixels(ViewerArea area) {
    return {area.widthTwips / kTwipsPerPixel, area.heightTwips / kTwipsPerPixel};
}

QString speedLabelText(const QString& speed) {
    return QStringLiteral(" ") + speed + QStringLiteral("BPS");
}

} // namespace

const QString SecondaryWindow::kDesignTitle = QStringLiteral("多功能字幕机");
const QString SecondaryWindow::kScanReportTitle = QStringLiteral("扫描连接的设备 - 结果");

SecondaryWindow::SecondaryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    build();
}

SecondaryWindow::SecondaryWindow(DeviceContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(&ctx) {
    build();
    checkEveryChange(m_addressBox, FieldId::BaseAddress, ctx.op);
}

void SecondaryWindow::build() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kDesignTitle);
    auto* layout = new QVBoxLayout(this);

    m_welcome = new QLabel(QStringLiteral("欢迎使用多功能字幕机"), this);
    m_welcome->setObjectName(QStringLiteral("Label2"));
    m_welcome->setAlignment(Qt::AlignCenter);
    QFont big = m_welcome->font();
    big.setPointSize(18);
    big.setBold(true);
    m_welcome->setFont(big);
    m_loading = new QLabel(QStringLiteral("正在加载设置，请稍候。。。"), this);
    m_loading->setObjectName(QStringLiteral("Label1"));
    m_loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_welcome);
    layout->addWidget(m_loading);

    m_resetFrame = new QGroupBox(QStringLiteral("请选择恢复出厂选项"), this);
    m_resetFrame->setObjectName(QStringLiteral("Frame1"));
    auto* frameLayout = new QGridLayout(m_resetFrame);
    m_deleteOption = new QCheckBox(QStringLiteral("删除所有连接设备的开机字幕"), m_resetFrame);
    m_deleteOption->setObjectName(QStringLiteral("Check1_0"));
    m_speedOption = new QCheckBox(QStringLiteral("修改所有连接设备的通信波特率为："), m_resetFrame);
    m_speedOption->setObjectName(QStringLiteral("Check1_1"));
    m_speedList = new QComboBox(m_resetFrame);
    m_speedList->setObjectName(QStringLiteral("Combo1"));
    m_speedList->addItems(PortChoice::speedEntries());
    m_speedList->setEditable(false);
    m_speedList->setEnabled(false);
    m_speedLabel = new QLabel(QStringLiteral("115200BPS"), m_resetFrame);
    m_speedLabel->setObjectName(QStringLiteral("Label5"));
    m_leaveButton = new QPushButton(QStringLiteral("退出"), m_resetFrame);
    m_leaveButton->setObjectName(QStringLiteral("Command2_0"));
    m_applyButton = new QPushButton(QStringLiteral("确定"), m_resetFrame);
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
    layout->addWidget(m_resetFrame);

    m_channelNote = new QLabel(this);
    m_channelNote->setObjectName(QStringLiteral("Label4"));
    layout->addWidget(m_channelNote);

    auto* addressRow = new QHBoxLayout;
    m_addressPrompt = new QLabel(QStringLiteral("输入十进制0-62地址码："), this);
    m_addressPrompt->setObjectName(QStringLiteral("Label3"));
    m_addressBox = new QLineEdit(QStringLiteral("0"), this);
    m_addressBox->setObjectName(QStringLiteral("Text1"));
    m_addressBox->setAlignment(Qt::AlignCenter);
    m_writeButton = new QPushButton(QStringLiteral("写入地址"), this);
    m_writeButton->setObjectName(QStringLiteral("Command1"));
    addressRow->addWidget(m_addressPrompt);
    addressRow->addWidget(m_addressBox);
    addressRow->addWidget(m_writeButton);
    layout->addLayout(addressRow);

    m_textArea = new QPlainTextEdit(this);
    m_textArea->setObjectName(QStringLiteral("RichTextBox1"));
    m_textArea->setReadOnly(true);
    layout->addWidget(m_textArea);

    m_reportOkButton = new QPushButton(QStringLiteral("确定"), this);
    m_reportOkButton->setObjectName(QStringLiteral("ReportOkButton"));
    m_reportOkButton->setDefault(true);
    layout->addWidget(m_reportOkButton, 0, Qt::AlignRight);

    hideAll();
    m_welcome->show();
    m_loading->show();
    resize(420, 180);

    connect(m_speedOption, &QCheckBox::toggled, m_speedList, &QWidget::setEnabled);
    connect(m_speedList, &QComboBox::currentIndexChanged, this, &SecondaryWindow::showSpeedChoice);
    connect(m_leaveButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_reportOkButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_applyButton, &QPushButton::clicked, this, &SecondaryWindow::applyFactoryReset);
    connect(m_writeButton, &QPushButton::clicked, this, &SecondaryWindow::writeAddress);
    // The write button is the window's default button.
    connect(m_addressBox, &QLineEdit::returnPressed, this, &SecondaryWindow::writeAddress);
}

void SecondaryWindow::hideAll() {
    for (QWidget* widget : {static_cast<QWidget*>(m_welcome), static_cast<QWidget*>(m_loading),
                            static_cast<QWidget*>(m_resetFrame), static_cast<QWidget*>(m_channelNote),
                            static_cast<QWidget*>(m_addressPrompt), static_cast<QWidget*>(m_addressBox),
                            static_cast<QWidget*>(m_writeButton), static_cast<QWidget*>(m_textArea),
                            static_cast<QWidget*>(m_reportOkButton)})
        widget->hide();
    m_showsReport = false;
}

void SecondaryWindow::showSplash() {
    m_welcome->show();
    m_loading->show();
    show();
    raise();
}

void SecondaryWindow::showText(const QString& title, const QString& text, ViewerArea area) {
    hideAll();
    setWindowTitle(title);
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_textArea->setPlainText(plain);
    m_textArea->show();
    const QMargins margins = layout()->contentsMargins();
    resize(pixels(area).grownBy(margins));
    show();
    // In front even when it was minimised or behind the main window.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void SecondaryWindow::showHelp(const QString& file, const QString& topic, const QString& folder) {
    const QString path = QDir(folder.isEmpty() ? helpFolder() : folder).filePath(file);
    showText(QString::fromUtf8(kHelpTitlePrefix) + topic, helpFileText(path), kHelpArea);
}

void SecondaryWindow::showStatusReport(const StatusReport& report) {
    if (!report.lines.isEmpty())
        showText(kStatusReportTitle, reportText(report.lines), kStatusReportArea);
    else if (report.address >= 0)
        hide(); // the device was asked and did not answer
}

void SecondaryWindow::showStaticCaption(const QString& text) {
    showText(kStaticCaptionTitle, text, kStaticCaptionArea);
}

void SecondaryWindow::showReport(const QString& text) {
    if (const QWidget* main = parentWidget()) {
        const QRect frame = main->frameGeometry();
        move(frame.left() + frame.width() / 3, frame.top() + frame.height() / 2);
    }
    showText(kScanReportTitle, text, kScanReportArea);
    m_showsReport = true;
    m_reportOkButton->show();
    // The text area keeps its size; the window grows by the button's row.
    resize(width(), height() + m_reportOkButton->sizeHint().height() + layout()->spacing());
    m_reportOkButton->setFocus();
    if (m_ctx)
        m_ctx->op.moment(Operator::Moment::InputHeld);
}

void SecondaryWindow::showDialogCommon() {
    m_textArea->hide();
    m_welcome->hide();
    m_loading->hide();
    m_addressPrompt->show();
    m_addressBox->show();
    m_writeButton->show();
    show();
    adjustSize();
    raise();
    activateWindow();
}

void SecondaryWindow::openFactoryReset() {
    hideAll();
    setWindowTitle(kDesignTitle);
    m_addressBox->setText(QStringLiteral("0"));
    m_deleteOption->setChecked(false);
    m_speedOption->setChecked(false);
    m_speedList->setCurrentIndex(kOpeningSpeedIndex);
    showSpeedChoice(kOpeningSpeedIndex);
    m_resetFrame->show();
    showDialogCommon();
}

void SecondaryWindow::openWriteAddress() {
    hideAll();
    setWindowTitle(kDesignTitle);
    m_addressBox->setText(QStringLiteral("0"));
    m_channelNote->setText(kChannelNote);
    m_channelNote->show();
    showDialogCommon();
    m_addressBox->setFocus();
}

void SecondaryWindow::showSpeedChoice(int index) {
    if (index >= 0)
        m_speedLabel->setText(speedLabelText(m_speedList->itemText(index)));
}

void SecondaryWindow::applyFactoryReset() {
    if (!m_ctx)
        return;
    FactoryResetRequest request;
    request.deleteBootCaptions = m_deleteOption->isChecked();
    if (m_speedOption->isChecked())
        request.newSpeedIndex = m_speedList->currentIndex();
    const FactoryResetResult result = cdesk::applyFactoryReset(*m_ctx, request);
    if (result.closeDialog)
        close();
}

void SecondaryWindow::writeAddress() {
    if (!m_ctx || !m_addressBox->isVisible())
        return;
    QString text = m_addressBox->text();
    writeBaseAddress(*m_ctx, text);
    m_addressBox->setText(text);
    m_addressPrompt->hide();
    m_addressBox->hide();
    m_writeButton->hide();
    close();
}

void SecondaryWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A window of its own: disabling the main window leaves it usable (the scan report is read
    // and closed while the main window waits).
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled))
        setEnabled(true);
}

void SecondaryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_ctx && !event->spontaneous())
        m_ctx->link.choice().setRestoring(true);
}

void SecondaryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_ctx && !event->spontaneous())
        m_ctx->link.choice().setRestoring(false);
}

void SecondaryWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_textArea->show();
    const bool report = std::exchange(m_showsReport, false);
    m_reportOkButton->hide();
    if (m_ctx)
        m_ctx->op.moment(Operator::Moment::InputReleased);
    // The operator goes on where the scan was started.
    if (report) {
        if (QWidget* main = parentWidget()) {
            main->raise();
            main->activateWindow();
        }
    }
    emit closed();
}

void SecondaryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_showsReport) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SecondaryWindow::hideTextViewer() {
    if (isVisible() && m_textArea->isVisible())
        hide();
}

} // namespace cdesk
