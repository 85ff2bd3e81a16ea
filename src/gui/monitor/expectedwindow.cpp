/*
 * Builds the expected-display window: an address spin box and a channel combo kept in step, a
 * picture view that scales the model's picture, and a button that sets a device's read-back status
 * beside the model's expectation in a separate table window. All drawing goes through draw(),
 * which asks the model for the picture revision of the shown address and port target and repaints
 * only when address, target or revision moved, unless forced. Three things reach refresh(): sent
 * records heard on the link tap (folded into one queued call), a change of port choice, and a
 * one-second timer that runs only while the window is shown and a model exists.
 */
#include "gui/monitor/expectedwindow.h"

#include "edges/devicecontext.h"
#include "expected/expecteddisplay.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "maintenance/expectedcheck.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace cdesk {

namespace {

constexpr int kScreenWidth = 720;
constexpr int kScreenHeight = 576;
constexpr int kTimerCheckMs = 1000; // auto-close timers show within a second
// Background given to every cell of a check-table row whose read-back differs from the
// expectation.
const QColor kDifferent(255, 205, 205);

// The picture scaled to fit, its shape kept; or a text where there is no picture.
class PictureView final : public QWidget {
public:
    explicit PictureView(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("ExpectedPicture"));
        // Half the screen size (360 × 288) is the least the view shrinks to, and Expanding lets it
        // take the layout's stretch.
        setMinimumSize(kScreenWidth / 2, kScreenHeight / 2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return {kScreenWidth, kScreenHeight}; }
    // A null image makes paintEvent draw the text instead; update() only schedules the repaint.
    void setPicture(const QImage& image, const QString& text) {
        m_image = image;
        m_text = text;
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        if (m_image.isNull()) {
            painter.setPen(palette().color(QPalette::BrightText));
            painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_text);
            return;
        }
        // Example: a 720 × 576 picture in a 900 × 600 view scales to 750 × 600, so the target
        // starts at x = 75, y = 0 and the picture is centred with bars left and right.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    QString m_text;
};

} // namespace

ExpectedWindow::ExpectedWindow(DeviceContext& ctx, ExpectedDisplay* model, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_ctx(ctx)
    , m_model(model) {
    setObjectName(QStringLiteral("ExpectedWindow"));
    setWindowTitle(QStringLiteral("预计显示"));

    m_address = new QSpinBox(this);
    m_address->setObjectName(QStringLiteral("ExpectedAddress"));
    m_address->setRange(0, kLastAddress);
    m_channel = new QComboBox(this);
    m_channel->setObjectName(QStringLiteral("ExpectedChannel"));
    // Item index 0..3 matches address % 4, which addressChanged and channelChosen both rely on.
    for (int c = 1; c <= 4; ++c)
        m_channel->addItem(QStringLiteral("第%1路").arg(c));
    m_checkButton = new QPushButton(QStringLiteral("设备状态"), this);
    m_checkButton->setObjectName(QStringLiteral("ExpectedCheckButton"));
    m_checkButton->setToolTip(QStringLiteral("读取该地址设备的字幕信息，与预计的逐项对比"));

    m_notice = new QLabel(QStringLiteral("预计显示：按本程序发出的命令推算，并非设备实拍画面"), this);
    m_notice->setObjectName(QStringLiteral("ExpectedNotice"));
    m_notice->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("ExpectedSource"));
    auto* view = new PictureView(this);
    m_view = view;

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("地址"), this));
    row->addWidget(m_address);
    row->addWidget(m_channel);
    row->addStretch(1);
    row->addWidget(m_checkButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_notice);
    layout->addWidget(view, 1);
    layout->addWidget(m_source);

    connect(m_address, &QSpinBox::valueChanged, this, &ExpectedWindow::addressChanged);
    connect(m_channel, &QComboBox::activated, this, &ExpectedWindow::channelChosen);
    connect(m_checkButton, &QPushButton::clicked, this, &ExpectedWindow::checkDevice);
    // A new port choice can change the target the model draws for, so the picture is checked
    // again.
    connect(&m_ctx.link.choice(), &PortChoice::changed, this, &ExpectedWindow::refresh);

    // Timers of the devices (auto-close) run without anything being sent.
    m_timer = new QTimer(this);
    // The timer is only started in showEvent, and only with a model; hideEvent stops it.
    m_timer->setInterval(kTimerCheckMs);
    connect(m_timer, &QTimer::timeout, this, &ExpectedWindow::refresh);

    // Without a model the window never listens on the tap and never enables the check button.
    if (m_model) {
        m_ctx.link.tap().addListener(this);
    } else {
        m_checkButton->setEnabled(false);
    }
    // The spin box already holds 0, so setting it would emit nothing; this call sets the channel
    // and forces the first draw.
    addressChanged(0);
}

ExpectedWindow::~ExpectedWindow() {
    m_ctx.link.tap().removeListener(this);
}

int ExpectedWindow::address() const {
    return m_address->value();
}

void ExpectedWindow::setAddress(int address) {
    m_address->setValue(address);
}

QString ExpectedWindow::notice() const {
    return m_notice->text();
}

void ExpectedWindow::addressChanged(int address) {
    // setCurrentIndex does not emit activated, so channelChosen is not run again from here.
    m_channel->setCurrentIndex(address % 4);
    // The last box has no fourth channel: 255 is every device.
    const bool lastBox = address / 4 * 4 + 3 > kLastAddress;
    // Only a QStandardItemModel behind the combo lets single items be disabled, hence the cast and
    // the check.
    if (auto* items = qobject_cast<QStandardItemModel*>(m_channel->model()))
        items->item(3)->setEnabled(!lastBox);
    // Forced, because a move within the same model revision would otherwise count as unchanged
    // only by address; true skips the comparison entirely.
    draw(true);
}

void ExpectedWindow::channelChosen(int channel) {
    // Example: address 9 with index 2 chosen gives 8 + 2 = 10; address 253 with index 3 gives 255,
    // which is past the last address, so the combo goes back to 253's own index 1.
    const int sibling = address() / 4 * 4 + channel;
    // A changed value emits valueChanged, which runs addressChanged and its forced draw.
    if (sibling <= kLastAddress)
        setAddress(sibling);
    else
        m_channel->setCurrentIndex(address() % 4);
}

void ExpectedWindow::lineRecord(const LineRecord& record) {
    // The model hears the record too, perhaps after this window: look once the event loop runs.
    if (record.kind != LineRecord::Kind::Sent || m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, &ExpectedWindow::refresh);
}

void ExpectedWindow::refresh() {
    // Cleared first so the next sent record can queue another refresh.
    m_refreshQueued = false;
    // A hidden window draws when it is shown again.
    if (isVisible())
        draw(false);
}

void ExpectedWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer restarts on every show; draw(false) catches whatever changed while hidden, when
    // refresh skipped drawing.
    if (m_model)
        m_timer->start();
    draw(false);
}

void ExpectedWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ExpectedWindow::draw(bool always) {
    // m_view is always the PictureView made in the constructor, so the unchecked cast holds.
    auto* view = static_cast<PictureView*>(m_view);
    const int shown = address();
    if (!m_model) {
        // Cleared so picture() reports null for a window without a model.
        m_picture = {};
        view->setPicture({}, QStringLiteral("预计显示不可用：本程序不含设备模型"));
        m_source->clear();
        return;
    }
    const QString target = m_ctx.link.choice().portTarget();
    const quint64 revision = m_model->pictureRevision(shown, target);
    // m_shownAddress starts at -1, so the first unforced draw never matches and always paints.
    if (!always && shown == m_shownAddress && target == m_shownTarget && revision == m_shownRevision)
        return;
    m_shownAddress = shown;
    m_shownTarget = target;
    m_shownRevision = revision;
    m_picture = m_model->picture(shown, target);
    // Only an address that belongs to a device has a picture, so only then can its status be
    // checked.
    m_checkButton->setEnabled(!m_picture.isNull());
    if (m_picture.isNull()) {
        view->setPicture({}, QStringLiteral("地址%1不属于任何设备（设备的地址为0-%2）")
                                 .arg(shown)
                                 .arg(ExpectedDisplay::kLastDeviceAddress));
        m_source->clear();
        return;
    }
    view->setPicture(m_picture, {});
    // Example: address 10 shows base address 2 (10 / 4) and channel 3 (10 % 4 + 1).
    QString source =
        QStringLiteral("地址%1：设备基地址%2的第%3路").arg(shown).arg(shown / 4).arg(shown % 4 + 1);
    // The extra note needs both a target beginning with "sim:" and the top bit of the model's
    // revision set.
    if (target.startsWith(QStringLiteral("sim:")) && (revision >> 63) != 0)
        source += QStringLiteral("；虚拟线路 %1 的当前状态").arg(target);
    m_source->setText(source);
}

void ExpectedWindow::checkDevice() {
    if (!m_model)
        return;
    const int asked = address();
    // The address box stops at 254, so the narrowing to quint8 loses nothing.
    const ExpectedCheck check = checkExpectedStatus(m_ctx, *m_model, static_cast<quint8>(asked));
    // A refusal or a missing answer has shown its message.
    if (check.outcome != SendOutcome::Sent)
        return;
    // Built once, on the first check that got an answer, then reused; later checks only retitle
    // and refill it.
    if (!m_checkWindow) {
        m_checkWindow = new QWidget(this, Qt::Window);
        m_checkWindow->setObjectName(QStringLiteral("ExpectedCheckWindow"));
        m_checkSummary = new QLabel(m_checkWindow);
        m_checkSummary->setObjectName(QStringLiteral("ExpectedCheckSummary"));
        m_checkTable = new QTableWidget(0, 3, m_checkWindow);
        m_checkTable->setObjectName(QStringLiteral("ExpectedCheckTable"));
        m_checkTable->setHorizontalHeaderLabels(
            {QString(), QStringLiteral("设备读回"), QStringLiteral("预计（按本程序发出的命令推算）")});
        m_checkTable->verticalHeader()->hide();
        m_checkTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_checkTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        m_checkTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        m_checkTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
        // Long lines wrap in their cell, whole, instead of ending in "…".
        m_checkTable->setWordWrap(true);
        m_checkTable->setTextElideMode(Qt::ElideNone);
        // Widening a column changes where cell text wraps, so the row heights are worked out
        // again.
        connect(m_checkTable->horizontalHeader(), &QHeaderView::sectionResized, m_checkTable,
                &QTableWidget::resizeRowsToContents);
        m_checkSummary->setWordWrap(true);
        auto* layout = new QVBoxLayout(m_checkWindow);
        layout->addWidget(m_checkSummary);
        layout->addWidget(m_checkTable, 1);
        m_checkWindow->resize(760, 640);
    }
    m_checkWindow->setWindowTitle(QStringLiteral("设备状态：地址%1（读回与预计对比）").arg(asked));
    m_checkSummary->setText(check.summary());
    // setRowCount drops rows left over from a longer earlier report; every cell of every remaining
    // row is set anew below.
    m_checkTable->setRowCount(static_cast<int>(check.lines.size()));
    for (int r = 0; r < check.lines.size(); ++r) {
        const ComparedLine& line = check.lines[r];
        // Only a differing row carries kDiffersMark in its first cell, and all three of its cells
        // get the pale red background.
        const QStringList cells{line.differs ? kDiffersMark : QString(), line.readBack, line.expected};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (line.differs)
                item->setBackground(kDifferent);
            m_checkTable->setItem(r, c, item);
        }
    }
    m_checkTable->resizeRowsToContents();
    // raise brings an already open check window back in front of this one.
    m_checkWindow->show();
    m_checkWindow->raise();
    // Unforced: repaints only if the picture's revision moved while the check ran.
    draw(false);
}

} // namespace cdesk
