/*
 * Hosts the splash, the text viewer and, with a device context, the factory reset and write
 * address pages in one vertical layout. hidePages hides them all before each use shows the pages
 * it needs. showText is the shared path for help, status, static caption and scan report texts: it
 * sets the title and text, then sizes the window from a ViewerArea in twips. The scan report adds
 * the OK button and m_showsReport, which Esc and closeEvent read. Show and hide events set the
 * port choice's hold, and every close tells the operator that input is released.
 */
#include "gui/secondarywindow.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "gui/secondary/factoryresetpage.h"
#include "gui/secondary/splashpage.h"
#include "gui/secondary/textviewerpage.h"
#include "gui/secondary/writeaddresspage.h"
#include "help/helptext.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "maintenance/statusreport.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

namespace cdesk {

namespace {

// ViewerArea values are twips, and 15 twips make one pixel. Integer division gives 5600 × 3600
// twips → 373 × 240 pixels.
constexpr int kTwipsPerPixel = 15;

QSize pixels(ViewerArea area) {
    return {area.widthTwips / kTwipsPerPixel, area.heightTwips / kTwipsPerPixel};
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
}

void SecondaryWindow::build() {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kDesignTitle);
    auto* layout = new QVBoxLayout(this);

    m_splash = new SplashPage(this);
    layout->addWidget(m_splash);
    // Without a context the two dialog pages are never built, and their pointers stay null.
    if (m_ctx) {
        m_factoryReset = new FactoryResetPage(*m_ctx, this);
        layout->addWidget(m_factoryReset);
        m_writeAddress = new WriteAddressPage(*m_ctx, this);
        layout->addWidget(m_writeAddress);
        // Both dialogs end by closing the whole window, which runs closeEvent.
        connect(m_factoryReset, &FactoryResetPage::closeRequested, this, &QWidget::close);
        connect(m_writeAddress, &WriteAddressPage::written, this, &QWidget::close);
    }
    m_viewer = new TextViewerPage(this);
    layout->addWidget(m_viewer);
    // The OK button under a scan report closes the window too.
    connect(m_viewer, &TextViewerPage::okClicked, this, &QWidget::close);

    // The window starts with only the splash visible, at 420 × 180 pixels.
    hidePages();
    m_splash->show();
    resize(420, 180);
}

void SecondaryWindow::hidePages() {
    // The dialog pages are null without a context, hence the null check.
    for (QWidget* page : {static_cast<QWidget*>(m_splash), static_cast<QWidget*>(m_viewer),
                          static_cast<QWidget*>(m_factoryReset), static_cast<QWidget*>(m_writeAddress)}) {
        if (page)
            page->hide();
    }
    // Also clears the report state, so a later text shows no OK button and Esc stops closing the
    // window.
    m_viewer->hideOkButton();
    m_showsReport = false;
}

void SecondaryWindow::showSplash() {
    // Other pages are not hidden here; the splash appears beside whatever page is already visible.
    m_splash->show();
    show();
    raise();
}

void SecondaryWindow::showText(const QString& title, const QString& text, ViewerArea area) {
    hidePages();
    setWindowTitle(title);
    m_viewer->setText(text);
    m_viewer->show();
    // The window grows by the layout's margins, so the text area itself gets the asked size. For
    // example, kScanReportArea 5000 × 4500 twips → 333 × 300 pixels plus margins.
    const QMargins margins = layout()->contentsMargins();
    resize(pixels(area).grownBy(margins));
    show();
    // In front even when it was minimised or behind the main window.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void SecondaryWindow::showHelp(const QString& file, const QString& topic, const QString& folder) {
    // An empty folder means helpFolder(). The file name is joined to it, and helpFileText reads
    // that path.
    const QString path = QDir(folder.isEmpty() ? helpFolder() : folder).filePath(file);
    showText(QString::fromUtf8(kHelpTitlePrefix) + topic, helpFileText(path), kHelpArea);
}

void SecondaryWindow::showStatusReport(const StatusReport& report) {
    // There are three cases: lines present show the report; no lines with an address of zero or
    // more hide the window; no lines with a negative address leave the window untouched.
    if (!report.lines.isEmpty())
        showText(kStatusReportTitle, reportText(report.lines), kStatusReportArea);
    else if (report.address >= 0)
        hide(); // the device was asked and did not answer
}

void SecondaryWindow::showStaticCaption(const QString& text) {
    showText(kStaticCaptionTitle, text, kStaticCaptionArea);
}

void SecondaryWindow::showReport(const QString& text) {
    // The position is relative to the parent's frame. A frame at (100, 50) of 900 × 600 puts this
    // window's top left at (400, 350).
    if (const QWidget* main = parentWidget()) {
        const QRect frame = main->frameGeometry();
        move(frame.left() + frame.width() / 3, frame.top() + frame.height() / 2);
    }
    showText(kScanReportTitle, text, kScanReportArea);
    // Set after showText, because its hidePages clears the flag.
    m_showsReport = true;
    // The text area keeps its size; the window grows by the button's row.
    resize(width(), height() + m_viewer->showOkButton());
    // closeEvent sends InputReleased on every close, which balances this InputHeld.
    if (m_ctx)
        m_ctx->op.moment(Operator::Moment::InputHeld);
}

void SecondaryWindow::showDialog() {
    show();
    // adjustSize fits the window to the dialog pages just shown, unlike showText, which sizes from
    // a ViewerArea.
    adjustSize();
    raise();
    activateWindow();
}

void SecondaryWindow::openFactoryReset() {
    if (!m_factoryReset)
        return;
    hidePages();
    setWindowTitle(kDesignTitle);
    // The factory reset dialog shows the write address row too, without the channel note.
    m_writeAddress->reset(false);
    m_factoryReset->reset();
    m_factoryReset->show();
    m_writeAddress->show();
    showDialog();
}

void SecondaryWindow::openWriteAddress() {
    if (!m_writeAddress)
        return;
    hidePages();
    setWindowTitle(kDesignTitle);
    m_writeAddress->reset(true);
    m_writeAddress->show();
    showDialog();
    // Focus goes to the box after the window is shown and activated.
    m_writeAddress->addressBox()->setFocus();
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
    // Spontaneous show and hide events come from the window system, such as restoring from
    // minimised, and they leave the hold unchanged.
    if (m_ctx && !event->spontaneous())
        m_ctx->link.choice().setOpensHeld(true);
}

void SecondaryWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_ctx && !event->spontaneous())
        m_ctx->link.choice().setOpensHeld(false);
}

void SecondaryWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The next use of the viewer finds it in place.
    m_viewer->show();
    // The flag is read and cleared in one step. Its old value decides below whether the main
    // window gets the focus back.
    const bool report = std::exchange(m_showsReport, false);
    m_viewer->hideOkButton();
    if (m_ctx)
        m_ctx->op.moment(Operator::Moment::InputReleased);
    // The operator goes on where the scan was started.
    if (report) {
        if (QWidget* main = parentWidget()) {
            main->raise();
            main->activateWindow();
        }
    }
    // Emitted on every close, whether it comes from a page, the OK button, Esc or the window
    // frame.
    emit closed();
}

void SecondaryWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes the window only under a scan report. Other keys, and Esc elsewhere, go to
    // QWidget's handling.
    if (event->key() == Qt::Key_Escape && m_showsReport) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SecondaryWindow::hideTextViewer() {
    if (isVisible() && m_viewer->isVisible())
        hide();
}

} // namespace cdesk
