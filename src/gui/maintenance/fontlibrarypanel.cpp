/*
 * A row of font-library and service-data buttons, each handled by a cdesk:: operation on the
 * shared device context. File paths chosen and service messages leave through messageFieldChanged.
 * While a download runs, an application-wide event filter turns Esc into a cancel flag, which the
 * download polls through its hooks.
 */
#include "gui/maintenance/fontlibrarypanel.h"

#include "edges/devicecontext.h"
#include "maintenance/fontlibrary.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>

namespace cdesk {

namespace {

QPushButton* makeButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

FontLibraryPanel::FontLibraryPanel(DeviceContext& ctx, QWidget* parent)
    : QWidget(parent)
    , m_ctx(ctx) {
    m_prepare = makeButton(QStringLiteral("下载字库"), QStringLiteral("Command20"), this);
    m_download = makeButton(QStringLiteral("下载字库"), QStringLiteral("Command18"), this);
    // The two buttons share their caption; the tip tells the steps apart.
    m_prepare->setToolTip(QStringLiteral("第一步：让设备准备接收字库"));
    m_download->setToolTip(QStringLiteral("第二步：选择字库文件，分块发送到设备（Esc 取消）"));
    m_serviceRead = makeButton(QStringLiteral("读服务数据"), QStringLiteral("Command16"), this);
    m_selectors = new QComboBox(this);
    m_selectors->setObjectName(QStringLiteral("Combo6"));
    m_selectors->setEditable(false);
    // The entries run from 0 to kServiceSelectors − 1, so the current index equals the selector
    // number passed to serviceRead.
    for (int s = 0; s < fontlib::kServiceSelectors; ++s)
        m_selectors->addItem(QString::number(s));
    m_selectors->setCurrentIndex(0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_prepare);
    layout->addWidget(m_download);
    layout->addWidget(m_serviceRead);
    layout->addWidget(m_selectors);

    connect(m_prepare, &QPushButton::clicked, this, &FontLibraryPanel::prepareFontLibrary);
    connect(m_download, &QPushButton::clicked, this, &FontLibraryPanel::downloadFontLibrary);
    connect(m_serviceRead, &QPushButton::clicked, this, &FontLibraryPanel::serviceRead);
}

// The prepare step gets only the file hook, with no cancel hook.
void FontLibraryPanel::prepareFontLibrary() {
    FontDownloadHooks hooks;
    hooks.fileChosen = [this](const QString& path) { emit messageFieldChanged(path); };
    cdesk::prepareFontLibrary(m_ctx, {}, hooks);
}

void FontLibraryPanel::downloadFontLibrary() {
    // Events keep flowing during a download, so a second click can arrive, and this guard makes it
    // return at once.
    if (m_downloading)
        return;
    m_downloading = true;
    m_cancelRequested = false;
    // Esc reaches whichever widget has the focus while the link lets events through; the filter
    // sees it first.
    QCoreApplication::instance()->installEventFilter(this);
    // The guard removes the filter and clears the flag on every way out of this method.
    const auto restore = qScopeGuard([this] {
        QCoreApplication::instance()->removeEventFilter(this);
        m_downloading = false;
    });
    FontDownloadHooks hooks;
    // The hook reads the flag each time the download polls it, so an Esc caught by the filter
    // takes effect at the next poll.
    hooks.cancelRequested = [this] { return m_cancelRequested; };
    hooks.fileChosen = [this](const QString& path) { emit messageFieldChanged(path); };
    cdesk::downloadFontLibrary(m_ctx, {}, hooks);
}

void FontLibraryPanel::serviceRead() {
    // messageField is optional, and no signal is emitted when it is empty.
    const FontLibraryResult result = cdesk::serviceRead(m_ctx, m_selectors->currentIndex());
    if (result.messageField)
        emit messageFieldChanged(*result.messageField);
}

// Esc is consumed only while a download runs, so it never reaches the focused widget then. Every
// other event goes to the base class.
bool FontLibraryPanel::eventFilter(QObject* watched, QEvent* event) {
    if (m_downloading && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_cancelRequested = true;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cdesk
