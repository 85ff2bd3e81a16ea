#include "gui/mainwindow.h"

#include "addressbook/addressbook.h"
#include "gui/addressbook/addressbookpanel.h"
#include "gui/link/addressingframe.h"
#include "gui/secondarywindow.h"
#include "link/addressing.h"
#include "link/portresolver.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

namespace cdesk {

const QString MainWindow::kDefaultCaption = QStringLiteral("VTX3140-4视频字幕机信息发布程序RM-V1.54");

MainWindow::MainWindow(SerialPort& port, Clock& clock, Operator& op, SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_operator(op)
    , m_link(std::make_unique<SerialLink>(port, clock, op, store))
    , m_book(std::make_unique<AddressBook>(store, op))
    , m_addressing(std::make_unique<Addressing>(store, m_book.get()))
    , m_context(std::make_unique<DeviceContext>(DeviceContext{*m_link, *m_addressing, store, op, clock})) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kDefaultCaption);
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    buildQuickButtons();
    auto* topRow = new QHBoxLayout;
    topRow->addWidget(m_portButton);
    topRow->addStretch();
    layout->addLayout(topRow);

    m_addressingFrame = new AddressingFrame(*m_addressing, op, this);
    buildPortStatus();
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_addressingFrame, 1);
    addressRow->addWidget(m_portFrame);
    layout->addLayout(addressRow);

    m_sendPanel = new QGroupBox(QStringLiteral("当前发送模式 → 滚动—大号字"), this);
    m_sendPanel->setObjectName(QStringLiteral("Frame4"));
    layout->addWidget(m_sendPanel, 3);

    m_bookPanel = new AddressBookPanel(*m_book, op, this);
    layout->addWidget(m_bookPanel, 2);

    // The yellow progress box lies over the send panel and is hidden at rest.
    m_statusBox = new QTextEdit(m_sendPanel);
    m_statusBox->setObjectName(QStringLiteral("Text11"));
    m_statusBox->setReadOnly(true);
    m_statusBox->setFocusPolicy(Qt::NoFocus);
    m_statusBox->setStyleSheet(QStringLiteral("QTextEdit { background: yellow; color: red; }"));
    QFont statusFont = m_statusBox->font();
    statusFont.setPointSize(12);
    statusFont.setBold(true);
    m_statusBox->setFont(statusFont);
    m_statusBox->hide();
    m_sendPanel->installEventFilter(this);

    m_secondary = new SecondaryWindow(this);

    connect(m_link.get(), &SerialLink::portLabelChanged, m_portLabel, &QLabel::setText);
    connect(m_link.get(), &SerialLink::portIndexChanged, this, [this](int index) {
        const QSignalBlocker blocker(m_portList);
        m_portList->setCurrentIndex(index);
    });
    connect(m_link.get(), &SerialLink::speedIndexChanged, this, [this](int index) {
        const QSignalBlocker blocker(m_speedList);
        m_speedList->setCurrentIndex(index);
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::buildQuickButtons() {
    m_portButton = new QPushButton(QStringLiteral("选择串口"), this);
    m_portButton->setObjectName(QStringLiteral("Command11_0"));
    m_portButton->setToolTip(QStringLiteral("选择或关闭串口"));

    // The lists stay hidden: only their drop-down shows, under the button that presents them.
    m_portList = new QComboBox(this);
    m_portList->setObjectName(QStringLiteral("Combo1"));
    m_portList->addItems(SerialLink::portEntries());
    m_portList->setToolTip(QStringLiteral("选择或关闭串口"));
    m_portList->setCurrentIndex(SerialLink::kDefaultPortIndex);
    m_portList->hide();
    m_portList->setEnabled(false);
    connect(m_portList, &QComboBox::activated, this, &MainWindow::choosePort);

    m_speedList = new QComboBox(this);
    m_speedList->setObjectName(QStringLiteral("Combo2"));
    m_speedList->addItems(SerialLink::speedEntries());
    m_speedList->setCurrentIndex(SerialLink::kDefaultSpeedIndex);
    m_speedList->hide();
    m_speedList->setEnabled(false);

    m_portMenu = new QMenu(this);
    m_portMenu->setObjectName(QStringLiteral("Combo1Popup"));
    m_portMenu->setToolTipsVisible(true);
    for (int i = 0; i < SerialLink::portEntries().size(); ++i) {
        QAction* action = m_portMenu->addAction(SerialLink::portEntries().at(i));
        connect(action, &QAction::triggered, this, [this, i] { choosePort(i); });
    }
    connect(m_portButton, &QPushButton::clicked, this, &MainWindow::showPortMenu);
}

void MainWindow::buildPortStatus() {
    m_portFrame = new QGroupBox(this);
    m_portFrame->setObjectName(QStringLiteral("Frame9"));
    auto* layout = new QVBoxLayout(m_portFrame);
    layout->setContentsMargins(6, 2, 6, 2);
    m_portLabel = new QLabel(m_link->portLabel(), m_portFrame);
    m_portLabel->setObjectName(QStringLiteral("Label25"));
    layout->addWidget(m_portLabel);
}

void MainWindow::refreshPortToolTips() {
    const QList<QAction*> actions = m_portMenu->actions();
    for (int i = 1; i < actions.size(); ++i)
        actions[i]->setToolTip(describePortTarget(i, m_store));
    m_portLabel->setToolTip(m_link->portTarget());
}

void MainWindow::showPortMenu() {
    m_portList->setEnabled(true);
    refreshPortToolTips();
    m_portMenu->popup(m_portButton->mapToGlobal(QPoint(0, m_portButton->height())));
}

void MainWindow::choosePort(int index) {
    m_portMenu->hide();
    {
        const QSignalBlocker blocker(m_portList);
        m_portList->setCurrentIndex(index);
    }
    m_link->selectPort(index);
    m_portList->setEnabled(false);
    refreshPortToolTips();
}

void MainWindow::startUp() {
    m_loaded = false;
    m_secondary->showSplash();
    m_link->setSecondaryWindowVisible(true);
    QApplication::processEvents();

    if (const auto caption =
            m_store.readFirstLine(QStringLiteral("SoFtwareName.TXT"), SettingsStore::Folder::Program))
        setWindowTitle(*caption);
    m_addressingFrame->resetAddressBox();
    m_store.ensureSaveFolder();
    m_book->load();
    m_link->startupConfigure();
    m_addressingFrame->resetAddressBox();

    show();
    m_secondary->hide();
    m_link->setSecondaryWindowVisible(false);
    keepWindowSize();
    refreshPortToolTips();
    m_loaded = true;
    m_link->startupTestOpen();
}

void MainWindow::keepWindowSize() {
    if (!isMinimized() && !isMaximized() && size() != QSize(kWidth, kHeight))
        resize(kWidth, kHeight);
    m_addressingFrame->restoreMode();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    keepWindowSize();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepWindowSize();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sendPanel && event->type() == QEvent::Resize) {
        // The status box covers the middle of the send panel.
        const QRect area = m_sendPanel->contentsRect();
        m_statusBox->setGeometry(
            area.adjusted(area.width() / 6, area.height() / 4, -area.width() / 6, -area.height() / 4));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cdesk
