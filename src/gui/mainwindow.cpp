/*
 * Builds the program's fixed-size main window and wires the objects it takes from the Station
 * reference (store, operator, link, ports, address book, addressing, shared context) into the
 * panels it creates. Several editor panels share one grid cell in a panel area, and showPanel
 * brings one to the front through the table from buildPanelTable. The port, speed and send-mode
 * indices live in hidden combo boxes, while pop-up menus are what the operator sees;
 * QSignalBlocker keeps programmatic index changes from firing their handlers again. startUp must
 * run after construction to apply the stored choices. closeEvent saves once through shutDown, and
 * it postpones the close while an address book scan is still running.
 */
#include "gui/mainwindow.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "edges/clock.h"
#include "edges/operator.h"
#include "expected/expecteddisplay.h"
#include "graphics/textraster.h"
#include "gui/addressbook/addressbookpanel.h"
#include "gui/graphics/messagepanel.h"
#include "gui/graphics/picturepanel.h"
#include "gui/graphics/previewwindow.h"
#include "gui/link/addressingframe.h"
#include "gui/link/portlabel.h"
#include "gui/maintenance/fontlibrarypanel.h"
#include "gui/maintenance/otherpanel.h"
#include "gui/maintenance/quickcommands.h"
#include "gui/maintenance/scrollparameterpanel.h"
#include "gui/monitor/expectedwindow.h"
#include "gui/monitor/linemonitorwindow.h"
#include "gui/secondarywindow.h"
#include "gui/text/autoclosecountdown.h"
#include "gui/text/bootscrollpanel.h"
#include "gui/text/sendpanel.h"
#include "gui/text/staticparamsrow.h"
#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/portresolver.h"
#include "link/portselection.h"
#include "link/seriallink.h"
#include "maintenance/channelprobe.h"
#include "maintenance/statusreport.h"
#include "records/trafficlog.h"
#include "settings/productmodel.h"
#include "settings/settingsstore.h"
#include "station/station.h"
#include "text/sendmode.h"
#include "text/sendmodemodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace cdesk {

namespace {
// Shown in the send panel by restoreScrollText when no text was saved for the large scroll mode.
const QString kWelcomeText = QStringLiteral("欢迎使用多功能彩色滚动字幕机。");
// Read from the program folder at start-up; its first line, when present, replaces kDefaultCaption
// as the window title.
const QString kCaptionFile = QStringLiteral("SoFtwareName.TXT");
// Used in startUp to turn the screen's logical DPI into twips per pixel, e.g. 1440 / 96 dpi = 15.
constexpr double kTwipsPerInch = 1440;
} // namespace

// Title set in the constructor and set again in startUp before the caption file gets its chance to
// override it.
const QString MainWindow::kDefaultCaption = QStringLiteral("VTX3140-4视频字幕机信息发布程序RM-V1.54");

// The build calls below depend on their order: each one uses widgets made by an earlier one. The
// lambdas that capture this may read members created later, such as m_secondary, because they only
// run once their signals fire.
MainWindow::MainWindow(Station& station, QWidget* parent)
    : QWidget(parent)
    , m_station(station)
    , m_store(station.store())
    , m_operator(station.op())
    , m_trafficLog(&station.trafficLog())
    , m_expected(station.expectedDisplay())
    , m_ports(&station.ports())
    , m_link(&station.link())
    , m_book(&station.book())
    , m_addressing(&station.addressing())
    , m_context(&station.context()) {
    // Local alias only; the addressing frame takes the operator by reference.
    auto& op = m_operator;
    setObjectName(QStringLiteral("Form1"));
    setMouseTracking(true); // the "其它" panel's highlight clears over the window's background
    setWindowTitle(kDefaultCaption);
    // Fixed size; keepWindowSize also resizes back to kWidth x kHeight after show and resize
    // events.
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    // These create the buttons that buildTopRow and buildEditorRow only place, so they must come
    // first.
    buildQuickButtons();
    buildSendModeList();
    // Must exist before buildTopRow takes its buttons and buildServiceArea reparents its outline
    // list and button.
    m_quickCommands = new QuickCommands(*m_context, this);
    layout->addLayout(buildTopRow());
    // The editors' buttons, and "维护" at the right end, which opens the service controls.
    buildServiceArea();
    // Adds m_serviceButton, so buildServiceArea has to run before it.
    layout->addLayout(buildEditorRow());

    m_addressingFrame = new AddressingFrame(*m_addressing, op, this);
    buildPortStatus();
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(m_addressingFrame, 1);
    addressRow->addWidget(m_portFrame);
    layout->addLayout(addressRow);

    // Creates m_sendPanel, m_messagePanel and the rest, which the status box, connectOtherPanel
    // and startUp all use.
    buildPanelArea();
    // Stretch factors give the editor panels 3 parts and the address book (or the "其它" panel) 2
    // parts of the spare height.
    layout->addWidget(m_panelArea, 3);

    m_bookPanel = new AddressBookPanel(*m_context, this);
    layout->addWidget(m_bookPanel, 2);
    // While a close waits on a scan, the scan's report is dropped, so no report window opens just
    // before the program exits.
    connect(m_bookPanel, &AddressBookPanel::reportReady, this, [this](const QString& report) {
        if (!m_closeAfterScan)
            m_secondary->showReport(report);
    });
    // Completes the close that closeEvent put off while the scan was running; the second
    // closeEvent finds no scan and closes normally.
    connect(m_bookPanel, &AddressBookPanel::scanEnded, this, [this] {
        if (m_closeAfterScan)
            close();
    });

    // The "其它" panel takes the address book's place while it is open.
    m_otherPanel = new OtherPanel(*m_context, this);
    m_otherPanel->hide();
    layout->addWidget(m_otherPanel, 2);
    m_otherToggle = new OtherPanelToggle(*m_otherPanel, this);
    // The toggle hides these two widgets while the "其它" panel is shown in their place.
    m_otherToggle->setReplacedWidgets({m_bookPanel, m_portFrame});
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(m_otherToggle);
    bottomRow->addStretch();
    layout->addLayout(bottomRow);

    // Needs m_panelArea, which buildPanelArea made; the status box is its child and is placed by
    // eventFilter.
    buildStatusBox();

    m_secondary = new SecondaryWindow(*m_context, this);
    // Needs m_link for the tap, and must run before startUp sends anything so the traffic log's
    // enabled state and failure handler are set.
    buildLineMonitor();
    connectOtherPanel();
    // Creates m_productModels, which restoreProductModel and productModel() read later.
    buildProductModel();

    // Any change of port or speed rewrites the port label from the current choice.
    connect(m_ports, &PortChoice::changed, this, [this] { m_portLabel->setText(portLabelText(*m_ports)); });
    connect(m_ports, &PortChoice::portIndexChanged, this, [this](int index) {
        {
            // Blocks the hidden list's signals while it follows PortChoice, so its handlers do not
            // react to a change that came from PortChoice in the first place.
            const QSignalBlocker blocker(m_portList);
            m_portList->setCurrentIndex(index);
        }
        // Moves the check mark in the port menu and updates the frame title for the new port.
        refreshPortToolTips();
    });
    connect(m_ports, &PortChoice::speedIndexChanged, this, [this](int index) {
        // Same idea for the speed list: it only mirrors PortChoice here.
        const QSignalBlocker blocker(m_speedList);
        m_speedList->setCurrentIndex(index);
    });
}

MainWindow::~MainWindow() {
    // The windows on the link's tap leave it before the link goes.
    delete m_lineMonitor;
    // Deleting a null pointer does nothing, so this is fine when the expected-display window was
    // never opened.
    delete m_expectedWindow;
}

// Widgets are laid out left to right in the order added; the stretch keeps them packed to the
// left.
QHBoxLayout* MainWindow::buildTopRow() {
    auto* topRow = new QHBoxLayout;
    topRow->addWidget(m_portButton);
    topRow->addWidget(m_quickCommands->captionsOffButton());
    topRow->addWidget(m_quickCommands->captionsOnButton());
    topRow->addWidget(m_quickCommands->videoButton());
    topRow->addWidget(m_sendModeButton);
    topRow->addWidget(m_scrollParameterButton);
    topRow->addStretch();
    return topRow;
}

// Editor buttons go on the left and the service button on the far right, after the stretch.
QHBoxLayout* MainWindow::buildEditorRow() {
    auto* editorRow = new QHBoxLayout;
    editorRow->addWidget(m_bootScrollButton);
    editorRow->addWidget(m_staticPanelButton);
    editorRow->addWidget(m_messageButton);
    m_sendPanelButton = new QPushButton(QStringLiteral("字幕发送界面"), this);
    m_sendPanelButton->setObjectName(QStringLiteral("Command32"));
    connect(m_sendPanelButton, &QPushButton::clicked, this, &MainWindow::showSendPanel);
    editorRow->addWidget(m_sendPanelButton);
    m_helpButton = new QPushButton(QStringLiteral("帮助"), this);
    m_helpButton->setObjectName(QStringLiteral("Command4"));
    connect(m_helpButton, &QPushButton::clicked, this, [this] {
        // Help depends on both the panel in front and the current send mode; for picture modes
        // m_panelCode is still Send (see selectSendMode).
        showHelp(helpForPanel(static_cast<int>(m_panelCode), m_sendModeList->currentIndex()));
    });
    editorRow->addWidget(m_helpButton);
    editorRow->addStretch();
    editorRow->addWidget(m_serviceButton);
    return editorRow;
}

// All editor panels go into cell (0,0) of one grid, so they overlap and showPanel decides which
// one is visible. Only the send panel starts visible.
void MainWindow::buildPanelArea() {
    // The editor panels share one place; one of them is in front at a time.
    m_panelArea = new QWidget(this);
    m_panelArea->setObjectName(QStringLiteral("PanelArea"));
    auto* panels = new QGridLayout(m_panelArea);
    panels->setContentsMargins(0, 0, 0, 0);
    m_sendPanel = new SendPanel(*m_context, m_panelArea);
    panels->addWidget(m_sendPanel, 0, 0);
    // Top-level preview shared by the picture and message panels, so it is parented to the window,
    // not the panel area.
    m_previewWindow = new PreviewWindow(this);
    // Takes the send panel's countdown, so it must be created after m_sendPanel.
    m_picturePanel = new PicturePanel(*m_context, m_sendPanel->countdown(), *m_previewWindow, m_panelArea);
    m_picturePanel->hide();
    panels->addWidget(m_picturePanel, 0, 0);
    m_messagePanel = new MessagePanel(*m_context, *m_previewWindow, m_panelArea);
    m_messagePanel->hide();
    panels->addWidget(m_messagePanel, 0, 0);
    // A recorded message slot may fill the send panel's text; see showSlotList for when.
    connect(m_messagePanel, &MessagePanel::slotRecorded, this, &MainWindow::showSlotList);
    m_bootScrollPanel = new BootScrollPanel(*m_context, m_panelArea);
    m_bootScrollPanel->hide();
    panels->addWidget(m_bootScrollPanel, 0, 0);
    m_scrollParameterPanel = new ScrollParameterPanel(*m_context, m_panelArea);
    m_scrollParameterPanel->hide();
    panels->addWidget(m_scrollParameterPanel, 0, 0);
    // Leaving the scroll parameters returns to the panel of the current send mode, not a fixed
    // one.
    connect(m_scrollParameterPanel, &ScrollParameterPanel::backRequested, this,
            [this] { selectSendMode(m_sendModeList->currentIndex()); });
    // Every widget and editor button in the table exists by now; the buttons were created earlier
    // in buildSendModeList.
    buildPanelTable();
}

// Read-only and without focus, so it never takes keyboard input away from the panel behind it.
void MainWindow::buildStatusBox() {
    // The yellow progress box lies over the panel in front and is hidden at rest.
    m_statusBox = new QTextEdit(m_panelArea);
    m_statusBox->setObjectName(QStringLiteral("Text11"));
    m_statusBox->setReadOnly(true);
    m_statusBox->setFocusPolicy(Qt::NoFocus);
    m_statusBox->setStyleSheet(QStringLiteral("QTextEdit { background: yellow; color: red; }"));
    QFont statusFont = m_statusBox->font();
    statusFont.setPointSize(12);
    statusFont.setBold(true);
    m_statusBox->setFont(statusFont);
    m_statusBox->hide();
    // The window filters the panel area's events to resize and raise the status box whenever the
    // area resizes.
    m_panelArea->installEventFilter(this);
}

// Creates the port button with its hidden port and speed lists, plus the menus that stand in for
// those lists.
void MainWindow::buildQuickButtons() {
    m_portButton = new QPushButton(QStringLiteral("选择串口"), this);
    m_portButton->setObjectName(QStringLiteral("Command11_0"));
    m_portButton->setToolTip(QStringLiteral("选择或关闭串口"));

    // The lists stay hidden: only their drop-down shows, under the button that presents them.
    m_portList = new QComboBox(this);
    m_portList->setObjectName(QStringLiteral("Combo1"));
    m_portList->addItems(PortChoice::portEntries());
    m_portList->setToolTip(QStringLiteral("选择或关闭串口"));
    // Starts on PortChoice's default; the PortChoice signals in the constructor keep it in step
    // afterwards.
    m_portList->setCurrentIndex(PortChoice::kDefaultPortIndex);
    m_portList->hide();
    // Enabled only between showPortMenu and choosePort.
    m_portList->setEnabled(false);
    // activated is emitted only for a user pick, not for setCurrentIndex, so programmatic updates
    // never reach choosePort.
    connect(m_portList, &QComboBox::activated, this, &MainWindow::choosePort);

    m_speedList = new QComboBox(this);
    m_speedList->setObjectName(QStringLiteral("Combo2"));
    m_speedList->addItems(PortChoice::speedEntries());
    m_speedList->setCurrentIndex(PortChoice::kDefaultSpeedIndex);
    m_speedList->hide();
    m_speedList->setEnabled(false);

    // The speed list opens as a menu where the "其它" panel's speed entry asks for it.
    m_speedMenu = new QMenu(this);
    m_speedMenu->setObjectName(QStringLiteral("Combo2Popup"));
    for (int i = 0; i < PortChoice::speedEntries().size(); ++i) {
        QAction* action = m_speedMenu->addAction(PortChoice::speedEntries().at(i));
        // Each action captures its own index i; the hidden speed list follows through
        // PortChoice::speedIndexChanged, not here.
        connect(action, &QAction::triggered, this, [this, i] { changeLinkSpeed(*m_link, i); });
    }

    m_portMenu = new QMenu(this);
    m_portMenu->setObjectName(QStringLiteral("Combo1Popup"));
    m_portMenu->setToolTipsVisible(true);
    // Action i matches list entry i, so refreshPortToolTips can check and describe actions by
    // index.
    for (int i = 0; i < PortChoice::portEntries().size(); ++i) {
        QAction* action = m_portMenu->addAction(PortChoice::portEntries().at(i));
        action->setCheckable(true); // the port in use carries the mark
        connect(action, &QAction::triggered, this, [this, i] { choosePort(i); });
    }
    connect(m_portButton, &QPushButton::clicked, this, &MainWindow::showPortMenu);
}

void MainWindow::showHelp(const HelpEntry& help) {
    m_secondary->showHelp(help.file, help.topic);
}

// Going through selectSendMode means a picture mode opens the picture panel, not the plain send
// panel.
void MainWindow::showSendPanel() {
    selectSendMode(m_sendModeList->currentIndex());
}

// These events arrive with no button pressed because the constructor turns on mouse tracking.
void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // Over the window's own background the "其它" panel's highlighted entry goes back to normal.
    m_otherPanel->clearMenuHighlight();
    QWidget::mouseMoveEvent(event);
}

// Routes the "其它" panel's requests to the secondary window, the quick commands and the addressing;
// also the book panel's help and the font library's message text.
void MainWindow::connectOtherPanel() {
    connect(m_otherPanel, &OtherPanel::helpRequested, this,
            [this](const QString& file, const QString& topic) { m_secondary->showHelp(file, topic); });
    // Any open port or speed menu closes once the pointer reaches the "其它" panel's background.
    connect(m_otherPanel, &OtherPanel::backgroundHovered, this, [this] {
        m_portMenu->hide();
        m_speedMenu->hide();
    });
    connect(m_bookPanel, &AddressBookPanel::helpRequested, this, [this] { showHelp(addressBookHelp()); });
    // The font library's file path shows in the message field, as the operator picked it.
    connect(m_fontLibraryPanel, &FontLibraryPanel::messageFieldChanged, m_sendPanel,
            &SendPanel::setMessageText);
    connect(m_otherPanel, &OtherPanel::writeAddressRequested, m_secondary,
            &SecondaryWindow::openWriteAddress);
    connect(m_otherPanel, &OtherPanel::factoryResetRequested, m_secondary,
            &SecondaryWindow::openFactoryReset);
    connect(m_otherPanel, &OtherPanel::staticCaptionRequested, this, [this] {
        // Nothing is shown when no caption comes back for the address box.
        if (const auto text = staticCaptionOfAddressBox(*m_context))
            m_secondary->showStaticCaption(*text);
    });
    connect(m_otherPanel, &OtherPanel::statusReportRequested, this,
            [this] { m_secondary->showStatusReport(scrollStatusReport(*m_context)); });
    connect(m_otherPanel, &OtherPanel::readChannelParametersRequested, this, [this] {
        const ChannelReadout readout = readChannelParameters(*m_context);
        // The address box read back is applied even when the send did not count as Sent; the text
        // is shown only for a Sent outcome.
        if (readout.addressBox)
            m_addressing->setAddressBox(*readout.addressBox);
        if (readout.outcome == SendOutcome::Sent)
            m_operator.message(readout.text, QString(), Operator::Icon::None);
    });
    connect(m_otherPanel, &OtherPanel::displayItemListRequested, m_quickCommands,
            &QuickCommands::showDisplayItemMenu);
    // The speed menu opens at the point the panel passes, not below the port button.
    connect(m_otherPanel, &OtherPanel::speedListRequested, this,
            [this](QPoint at) { m_speedMenu->popup(at); });
    connect(m_otherToggle, &OtherPanelToggle::arranging, this, [this] {
        m_portMenu->hide();
        m_speedMenu->hide();
    });
}

// The group box's title is set by refreshPortToolTips; the label starts with the current port's
// text.
void MainWindow::buildPortStatus() {
    m_portFrame = new QGroupBox(this);
    m_portFrame->setObjectName(QStringLiteral("Frame9"));
    auto* layout = new QVBoxLayout(m_portFrame);
    layout->setContentsMargins(6, 2, 6, 2);
    m_portLabel = new QLabel(portLabelText(*m_ports), m_portFrame);
    m_portLabel->setObjectName(QStringLiteral("Label25"));
    layout->addWidget(m_portLabel);
}

// Checks only the action whose index equals the chosen port, e.g. index 2 checks the third action
// and clears the others. Entry 0 gets no tooltip; every later entry is described from the store.
void MainWindow::refreshPortToolTips() {
    const QList<QAction*> actions = m_portMenu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        actions[i]->setChecked(i == m_ports->portIndex());
        if (i > 0)
            actions[i]->setToolTip(describePortTarget(i, m_store));
    }
    // The port frame says so when the chosen port is the built-in virtual line.
    const QString target = m_ports->portTarget();
    m_portLabel->setToolTip(target);
    // The title is cleared for any target that does not start with "sim:".
    m_portFrame->setTitle(target.startsWith(QStringLiteral("sim:")) ? QStringLiteral("虚拟线路") : QString());
}

// Enables the hidden list for as long as the menu choice is pending, and drops the menu from the
// button's lower-left corner.
void MainWindow::showPortMenu() {
    m_portList->setEnabled(true);
    refreshPortToolTips();
    m_portMenu->popup(m_portButton->mapToGlobal(QPoint(0, m_portButton->height())));
}

// Reached from a menu action or from the list's activated signal. The list is set under a blocker
// first, then the link opens the port, then the list is disabled again.
void MainWindow::choosePort(int index) {
    m_portMenu->hide();
    {
        const QSignalBlocker blocker(m_portList);
        m_portList->setCurrentIndex(index);
    }
    selectPort(*m_link, index);
    m_portList->setEnabled(false);
    refreshPortToolTips();
}

// Clamped to at least 1: 96 dpi gives 15, while a very high DPI that rounds to 0 still gives 1.
void MainWindow::startUp() {
    m_twipsPerPixel = std::max(1, qRound(kTwipsPerInch / screen()->logicalDotsPerInchX()));
    m_loaded = false;
    m_shutDownDone = false;
    m_closeAfterScan = false;
    // The splash stays up while the stored choices are applied: port and speed choices open and
    // send nothing meanwhile.
    m_secondary->showSplash();
    // Held opens stop port and speed choices from opening the line while stored settings are
    // applied; released after show().
    m_ports->setOpensHeld(true);
    m_portList->setEnabled(false);
    // Lets the splash paint before the slower restore work blocks the event loop.
    QApplication::processEvents();

    // Starts from the large scroll mode; restoreSendMode may switch to the stored mode at the end.
    selectSendMode(sendmode::kScrollLarge);
    // Restates that the send panel is in front.
    m_panelCode = PanelCode::Send;
    // The panels' own start state: no countdown, the message editor and the service area closed.
    m_sendPanel->countdown().end();
    m_messagePanel->hide();
    m_serviceButton->setChecked(false);
    m_addressingFrame->resetAddressBox();
    fillFontLists();

    setWindowTitle(kDefaultCaption);
    m_portList->hide();
    // A missing or empty-first-line caption file leaves kDefaultCaption as the title.
    if (const auto caption = m_store.readFirstLine(kCaptionFile, SettingsStore::Folder::Program))
        setWindowTitle(*caption);
    // Puts the saved or welcome text in before layoutMainWindow sets the send panel title for the
    // current mode.
    restoreScrollText();
    layoutMainWindow(0);

    m_addressingFrame->resetAddressBox();
    m_store.ensureSaveFolder();
    // The window clears the log's old days at every start, even one that sends nothing.
    removeOldLineLogs(m_store.programFolder(), m_context->clock.wallMs());
    // The station's stored state is restored before the product model and send mode, which depend
    // on the store being read.
    m_station.restore();
    m_addressingFrame->resetAddressBox();
    restoreProductModel();

    show();
    // Hides the splash once the main window is on screen.
    m_secondary->hide();
    m_ports->setOpensHeld(false);
    layoutMainWindow(0);
    refreshPortToolTips();
    // Runs while m_loaded is still false, so a stored picture mode reloads the saved picture
    // fields in selectSendMode.
    restoreSendMode();
    m_loaded = true;
    // Only now, with opens no longer held, is the chosen port tried.
    testOpenChosenPort(*m_link);
}

// Mode 0 also enforces the fixed size; any mode shows the panel of the current send mode again.
void MainWindow::layoutMainWindow(int mode) {
    if (mode == 0)
        keepWindowSize(); // the layout places the panels; the window keeps its one size
    selectSendMode(m_sendModeList->currentIndex());
}

// Minimized or maximized windows keep their state; any other size is snapped back to kWidth x
// kHeight.
void MainWindow::keepWindowSize() {
    if (!isMinimized() && !isMaximized() && size() != QSize(kWidth, kHeight))
        resize(kWidth, kHeight);
    m_addressingFrame->restoreMode();
    // Leaves the send panel untouched while m_sendPanel is still null.
    if (!m_sendPanel)
        return;
    m_sendPanel->setTitle(sendmode::panelCaption(m_sendModeList->currentIndex()));
    m_sendPanel->messageBox()->setVisible(true);
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    keepWindowSize();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepWindowSize();
}

// Installed on the panel area from buildStatusBox, and on the whole application only while the
// service area is open. It always returns the base result, so no event is consumed.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Unchecking the button closes the area through toggled → toggleServiceArea(false).
    if (event->type() == QEvent::MouseButtonPress && m_serviceArea->isVisible() &&
        isOutsideServiceArea(watched, *static_cast<QMouseEvent*>(event))) {
        // The press still goes where it was aimed.
        m_serviceButton->setChecked(false);
    }
    if (watched == m_panelArea && event->type() == QEvent::Resize) {
        // The status box covers the middle of the panel area.
        const QRect area = m_panelArea->contentsRect();
        m_statusBox->setGeometry(
            area.adjusted(area.width() / 6, area.height() / 4, -area.width() / 6, -area.height() / 4));
        m_statusBox->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// Also creates the editor buttons that buildPanelTable and buildEditorRow use.
void MainWindow::buildSendModeList() {
    m_sendModeButton = new QPushButton(QStringLiteral("发送模式选择"), this);
    m_sendModeButton->setObjectName(QStringLiteral("Command8"));

    // Like the port list, the mode list is never shown itself: only its drop-down.
    m_sendModeList = new QComboBox(this);
    m_sendModeList->setObjectName(QStringLiteral("Combo8"));
    m_sendModeList->addItems(sendmode::entries());
    m_sendModeList->hide();
    // Keeps the user's pick in the hidden list in step with selectSendMode; programmatic changes
    // are blocked there.
    connect(m_sendModeList, &QComboBox::activated, this, &MainWindow::selectSendMode);

    m_sendModeMenu = new QMenu(this);
    m_sendModeMenu->setObjectName(QStringLiteral("Combo8Popup"));
    for (int mode = 0; mode < sendmode::kCount; ++mode) {
        QAction* action = m_sendModeMenu->addAction(sendmode::entries().at(mode));
        action->setCheckable(true);
        // Each action captures its mode index; selectSendMode ignores anything out of range.
        connect(action, &QAction::triggered, this, [this, mode] { selectSendMode(mode); });
    }
    connect(m_sendModeButton, &QPushButton::clicked, this, &MainWindow::openSendModeList);

    m_bootScrollButton = new QPushButton(QStringLiteral("编辑开机滚动信息"), this);
    m_bootScrollButton->setObjectName(QStringLiteral("Command43"));
    connect(m_bootScrollButton, &QPushButton::clicked, this, &MainWindow::openBootScrollEditor);

    m_staticPanelButton = new QPushButton(QStringLiteral("编辑开机静止信息"), this);
    m_staticPanelButton->setObjectName(QStringLiteral("Command26"));
    connect(m_staticPanelButton, &QPushButton::clicked, this, &MainWindow::openStaticPanel);
    m_messageButton = new QPushButton(QStringLiteral("编辑滚动图文短信"), this);
    m_messageButton->setObjectName(QStringLiteral("Command15"));
    connect(m_messageButton, &QPushButton::clicked, this, &MainWindow::openMessageEditor);

    m_scrollParameterButton = new QPushButton(QStringLiteral("滚动参数及视频设置"), this);
    m_scrollParameterButton->setObjectName(QStringLiteral("Command5"));
    connect(m_scrollParameterButton, &QPushButton::clicked, this, &MainWindow::openScrollParameters);
}

void MainWindow::fillFontLists() {
    // Walking the installed fonts takes a while: once per run, not on every open of a panel.
    static const graphics::FontLists kFonts = graphics::installedFontLists();
    // The picture panel and the message panel get different lists from the same walk.
    m_picturePanel->setFontList(kFonts.threePass);
    m_messagePanel->setFontList(kFonts.sorted);
}

void MainWindow::openSendModeList() {
    // The current entry is marked; the list drops down from the button's lower edge.
    const QList<QAction*> actions = m_sendModeMenu->actions();
    // Action index equals mode index, so the check lands on the current mode.
    for (int mode = 0; mode < actions.size(); ++mode)
        actions[mode]->setChecked(mode == m_sendModeList->currentIndex());
    m_sendModeMenu->popup(m_sendModeButton->mapToGlobal(QPoint(0, m_sendModeButton->height())));
}

// Out-of-range modes, e.g. -1 from a list with no current item, return before anything changes.
void MainWindow::selectSendMode(int mode) {
    if (mode < 0 || mode >= sendmode::kCount)
        return;
    {
        const QSignalBlocker blocker(m_sendModeList);
        m_sendModeList->setCurrentIndex(mode);
    }
    // The model and picture panel learn the mode before showPanel runs, because the Send entry's
    // opened callback reads model().mode().
    m_sendPanel->model().setMode(mode);
    m_picturePanel->setSendMode(mode);
    if (sendmode::isPicture(mode)) {
        // The picture modes are edited in the static picture panel, under the send panel's code.
        m_sendPanel->bootBox()->hide();
        showPanel(PanelCode::StaticPicture);
        // showPanel set StaticPicture; setting Send back makes help and later checks treat picture
        // modes as send-panel modes.
        m_panelCode = PanelCode::Send;
        // Only start-up brings the stored picture fields back; later switches keep the fields.
        if (!m_loaded)
            m_picturePanel->loadSaved(m_store);
    } else {
        showPanel(PanelCode::Send);
    }
    m_picturePanel->setTitle(sendmode::panelCaption(mode));
    // The warning shows on each selection of this mode, including the one restoreSendMode makes at
    // start-up.
    if (mode == sendmode::kStaticLogoPicture)
        m_operator.message(sendmode::logoModeWarning(), QString(), Operator::Icon::None);
}

// Each entry holds a code, the panel widget, the editor button that is disabled while that panel
// is in front (null for Send and ScrollParameters), and an optional callback run after the panel
// is shown.
void MainWindow::buildPanelTable() {
    m_panels = {
        {PanelCode::Send, m_sendPanel, nullptr,
         [this] {
             m_sendPanel->bootBox()->show();
             // Scroll modes show the scroll controls; every other mode that reaches Send shows the
             // static text controls.
             if (sendmode::isScroll(m_sendPanel->model().mode()))
                 m_sendPanel->showScrollPanel();
             else
                 m_sendPanel->showStaticTextPanel();
         }},
        {PanelCode::ScrollParameters, m_scrollParameterPanel, nullptr,
         [this] { m_scrollParameterPanel->open(); }},
        {PanelCode::StaticPicture, m_picturePanel, m_staticPanelButton,
         [this] { m_picturePanel->panelOpened(); }},
        {PanelCode::BootScroll, m_bootScrollPanel, m_bootScrollButton, nullptr},
        {PanelCode::GraphicMessage, m_messagePanel, m_messageButton, [this] { m_messagePanel->open(); }},
    };
}

// Hides every panel but the front one, enables each editor button except the front panel's own,
// then shows the front panel and runs its callback. Opening GraphicMessage, for example, disables
// m_messageButton and enables m_staticPanelButton and m_bootScrollButton.
void MainWindow::showPanel(PanelCode code) {
    const auto front = std::find_if(m_panels.cbegin(), m_panels.cend(),
                                    [code](const EditorPanel& panel) { return panel.code == code; });
    // Asserts in debug builds only; the code must be in the table built by buildPanelTable.
    Q_ASSERT(front != m_panels.cend());
    m_panelCode = code;
    // The send panel sets the status box and its send buttons itself, by its mode.
    if (code != PanelCode::Send) {
        m_link->hideStatus();
        m_sendPanel->refreshButton()->hide();
        m_sendPanel->appendButton()->hide();
    }
    for (const EditorPanel& panel : std::as_const(m_panels)) {
        // Compared by widget, so entries sharing the front widget would stay visible.
        if (panel.widget != front->widget)
            panel.widget->hide();
        if (panel.button)
            panel.button->setEnabled(panel.button != front->button);
    }
    front->widget->show();
    if (front->opened)
        front->opened();
}

void MainWindow::openBootScrollEditor() {
    showPanel(PanelCode::BootScroll);
}

void MainWindow::openScrollParameters() {
    showPanel(PanelCode::ScrollParameters);
}

void MainWindow::openStaticPanel() {
    showPanel(PanelCode::StaticPicture);
}

void MainWindow::openMessageEditor() {
    showPanel(PanelCode::GraphicMessage);
}

// Connected to MessagePanel::slotRecorded. With small true the list shows only in kStaticSmall;
// with small false, only in kStaticLarge; in any other mode it is ignored.
void MainWindow::showSlotList(bool small, const QString& list) {
    // The static text mode of the same cell size shows what its slots hold.
    const int mode = m_sendModeList->currentIndex();
    if ((mode == sendmode::kStaticLarge && !small) || (mode == sendmode::kStaticSmall && small))
        m_sendPanel->setMessageText(list);
}

// An empty saved text, or a missing one, falls back to kWelcomeText. The same text is recorded in
// the model as the large scroll mode's remembered text.
void MainWindow::restoreScrollText() {
    QString text = m_store.readSavedText(sendmode::savedTextName(sendmode::kScrollLarge));
    if (text.isEmpty())
        text = kWelcomeText;
    m_sendPanel->setMessageText(text);
    m_sendPanel->model().setRememberedText(sendmode::kScrollLarge, text);
}

void MainWindow::restoreProductModel() {
    // Only a stored model is applied: without the file "KR-B" stays selected, the lists stay
    // enabled and nothing is written.
    if (const auto model = productmodel::stored(m_store))
        selectProductModel(*model);
}

// Button ids are the model indices, so checkedId() and button(model) map straight to the model
// number.
void MainWindow::buildProductModel() {
    // Never shown: the model is chosen by the stored file only.
    m_productFrame = new QGroupBox(QStringLiteral("产品型号"), this);
    m_productFrame->setObjectName(QStringLiteral("ProductModelFrame"));
    m_productFrame->hide();
    m_productModels = new QButtonGroup(this);
    auto* layout = new QHBoxLayout(m_productFrame);
    for (int model = 0; model < productmodel::kCount; ++model) {
        auto* option = new QRadioButton(productmodel::entries().at(model), m_productFrame);
        option->setObjectName(QStringLiteral("Option4_%1").arg(model));
        // The default model starts checked, so productModel() returns it until a stored model is
        // selected.
        option->setChecked(model == productmodel::kDefault);
        m_productModels->addButton(option, model);
        layout->addWidget(option);
    }
}

// QButtonGroup returns -1 when no button is checked.
int MainWindow::productModel() const {
    return m_productModels->checkedId();
}

void MainWindow::selectProductModel(int model) {
    // Expects an index below productmodel::kCount, the range buildProductModel gave ids for.
    m_productModels->button(model)->setChecked(true);
    // The shift and zoom of graphic messages and the description of an address exist on the
    // first model only.
    const bool first = productmodel::hasShiftAndZoom(model);
    m_messagePanel->setShiftAndZoomEnabled(first);
    // Looked up by object name inside the book panel; nothing happens if no such label exists.
    if (auto* label = m_bookPanel->findChild<QLabel*>(QStringLiteral("Label10")))
        label->setEnabled(first);
    // Writes the choice back, so each selection is stored as it is made.
    productmodel::store(m_store, model);
}

// The area is a child of the window, outside every layout, so toggleServiceArea positions it by
// hand and raises it above the panels.
void MainWindow::buildServiceArea() {
    m_serviceButton = new QPushButton(QStringLiteral("维护"), this);
    m_serviceButton->setObjectName(QStringLiteral("ServiceButton"));
    m_serviceButton->setCheckable(true);
    m_serviceButton->setToolTip(QStringLiteral("显示或收起维护用的按钮"));

    // Lies over the panels below the button while it is open.
    m_serviceArea = new QFrame(this);
    m_serviceArea->setObjectName(QStringLiteral("ServiceArea"));
    m_serviceArea->setFrameShape(QFrame::StyledPanel);
    m_serviceArea->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_serviceArea);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* title = new QLabel(QStringLiteral("维护"), m_serviceArea);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* outlineRow = new QHBoxLayout;
    // The outline list and button belong to QuickCommands; reparenting puts them inside the area
    // so they hide and show with it.
    m_quickCommands->outlineList()->setParent(m_serviceArea);
    m_quickCommands->outlineButton()->setParent(m_serviceArea);
    outlineRow->addWidget(m_quickCommands->outlineList());
    outlineRow->addWidget(m_quickCommands->outlineButton());
    layout->addLayout(outlineRow);
    m_lineMonitorButton = new QPushButton(QStringLiteral("线路监视"), m_serviceArea);
    m_lineMonitorButton->setObjectName(QStringLiteral("LineMonitorButton"));
    m_lineMonitorButton->setToolTip(QStringLiteral("逐条显示串口线路上发出和收到的内容"));
    connect(m_lineMonitorButton, &QPushButton::clicked, this, &MainWindow::showLineMonitor);
    layout->addWidget(m_lineMonitorButton);
    m_expectedButton = new QPushButton(QStringLiteral("预计显示"), m_serviceArea);
    m_expectedButton->setObjectName(QStringLiteral("ExpectedButton"));
    m_expectedButton->setToolTip(QStringLiteral("按本程序发出的命令推算每台设备此刻应显示的画面"));
    connect(m_expectedButton, &QPushButton::clicked, this, &MainWindow::showExpectedWindow);
    layout->addWidget(m_expectedButton);
    m_fontLibrarySlot = new QVBoxLayout;
    m_fontLibrarySlot->setObjectName(QStringLiteral("FontLibrarySlot"));
    layout->addLayout(m_fontLibrarySlot);
    m_fontLibraryPanel = new FontLibraryPanel(*m_context, m_serviceArea);
    m_fontLibrarySlot->addWidget(m_fontLibraryPanel);
    m_serviceArea->hide();
    connect(m_serviceButton, &QPushButton::toggled, this, &MainWindow::toggleServiceArea);
    // Each of its buttons closes the area once it has run, so it never stays over the send
    // buttons below it.
    const QList<QAbstractButton*> buttons = m_serviceArea->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        connect(button, &QAbstractButton::clicked, this, [this] { m_serviceButton->setChecked(false); });
}

// A press in a pop-up (such as a list's drop-down) never counts as outside; a press in another
// top-level window always does; inside this window the press position decides.
bool MainWindow::isOutsideServiceArea(QObject* watched, const QMouseEvent& press) const {
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget)
        return false;
    // The drop-down of a list inside the area is a window of its own.
    if (widget->window()->windowType() == Qt::Popup)
        return false;
    if (widget->window() != this)
        return true;
    // By the place, not the widget: a press the area ignores goes on to the window behind it.
    const QPoint global = press.globalPosition().toPoint();
    // Maps the global press point into the widget's own coordinates and tests it against the
    // widget's rect.
    const auto under = [&global](const QWidget* w) { return w->rect().contains(w->mapFromGlobal(global)); };
    // The button toggles the area itself.
    return !under(m_serviceArea) && !under(m_serviceButton);
}

// The log's on/off state comes from the store and goes to both the traffic log and the monitor's
// check box; each later toggle is written back to the store.
void MainWindow::buildLineMonitor() {
    m_lineMonitor = new LineMonitorWindow(m_link->tap(), this);
    const bool logOn = lineLogEnabled(m_store);
    m_trafficLog->setEnabled(logOn);
    m_lineMonitor->setLogChecked(logOn);
    connect(m_lineMonitor, &LineMonitorWindow::logToggled, this, [this](bool on) {
        m_trafficLog->setEnabled(on);
        storeLineLogEnabled(m_store, on);
    });
    // Told from inside a send: the notice and a box that does not wait for an answer, so the
    // transfer goes on.
    m_trafficLog->setFailureHandler([this](const QString& text) {
        m_lineMonitor->showNotice(text);
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("警告！"), text, QMessageBox::Ok, this);
        // Each failure creates its own box, which deletes itself once closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
}

void MainWindow::showLineMonitor() {
    m_lineMonitor->show();
    m_lineMonitor->raise();
    m_lineMonitor->activateWindow();
}

// Created on first use and reused after; the destructor deletes it.
void MainWindow::showExpectedWindow() {
    if (!m_expectedWindow)
        m_expectedWindow = new ExpectedWindow(*m_context, m_expected, this);
    m_expectedWindow->show();
    m_expectedWindow->raise();
    m_expectedWindow->activateWindow();
}

// The application-wide filter stays installed only while the area is shown, so eventFilter sees
// presses in every widget only then.
void MainWindow::toggleServiceArea(bool shown) {
    if (!shown) {
        qApp->removeEventFilter(this);
        m_serviceArea->hide();
        return;
    }
    // A press anywhere else closes it (eventFilter).
    qApp->installEventFilter(this);
    // The area's width must be final before the left edge is computed from it.
    m_serviceArea->adjustSize();
    const QRect button(m_serviceButton->mapTo(this, QPoint(0, 0)), m_serviceButton->size());
    // Aligns the area's right side with the button's right side, clamped into the window: button
    // right 700, area width 250, window 800 gives min(450, 550) = 450; an area wider than that
    // space clamps to 0.
    const int left =
        std::max(0, std::min(button.right() - m_serviceArea->width(), width() - m_serviceArea->width()));
    m_serviceArea->move(left, button.bottom() + 2);
    m_serviceArea->show();
    m_serviceArea->raise();
}

// Without a stored mode the mode chosen earlier in startUp stays.
void MainWindow::restoreSendMode() {
    if (const auto mode = SendModeModel::modeAtStart(m_store))
        selectSendMode(*mode);
}

// Saves the picture panel, the send model with the static row's parameters, and then the station.
void MainWindow::shutDown() {
    // The window closes once; a logout that already stored everything closes it again.
    if (m_shutDownDone)
        return;
    m_shutDownDone = true;
    m_picturePanel->saveAtExit(m_store);
    m_sendPanel->model().saveAtExit(m_store, m_sendPanel->staticRow()->params());
    m_station.save();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close is ignored for now and finished from the scanEnded handler set up in the
    // constructor.
    if (m_bookPanel->scanning()) {
        // The devices are left between two polls, then the window closes as usual.
        m_closeAfterScan = true;
        m_bookPanel->cancelScan();
        event->ignore();
        return;
    }
    // Saves before any window closes, so the panels still hold their contents when they are saved.
    shutDown();
    // Every other window of the program goes with the main window.
    m_secondary->close();
    m_previewWindow->close();
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window != this && window->isVisible())
            window->close();
    }
    // The base handler accepts the event, so the main window closes.
    QWidget::closeEvent(event);
}

} // namespace cdesk
