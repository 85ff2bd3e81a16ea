/*
 * Builds the line monitor window: a LineMonitorModel fed by the LineTap from construction to
 * destruction, shown through a LineMonitorFilter proxy in a table whose Ctrl+C copies whole rows.
 * The address box narrows the proxy. Pause holds the model and reports its pending count, and
 * clear empties the model. The hex box shows a hex column and a detail pane for the current row.
 * Every lookup from the view goes through the proxy's mapToSource, so copies and details read the
 * model's own rows. The table's scroll bar follows the newest row until the operator scrolls away
 * from the end.
 */
#include "gui/monitor/linemonitorwindow.h"

#include "gui/monitor/linemonitormodel.h"
#include "link/linetap.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace cdesk {

namespace {

// The address box's placeholder, and the one word its validator accepts besides digits; it does
// not parse as a number, so typing it clears the filter just as an empty box does.
const QString kAll = QStringLiteral("全部");

// The table, with Ctrl+C copying whole rows instead of the current cell.
class MonitorTable final : public QTableView {
public:
    // copy runs on the copy shortcut in place of the view's default copy; the window passes
    // copySelectedRows.
    MonitorTable(std::function<void()> copy, QWidget* parent)
        : QTableView(parent)
        , m_copy(std::move(copy)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // QKeySequence::Copy matches the platform's copy shortcut; the event is accepted so it
        // goes no further, and every other key falls through to the base view.
        if (event->matches(QKeySequence::Copy)) {
            m_copy();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    std::function<void()> m_copy;
};

// Every byte, sixteen to a line, each line led by its offset.
QString hexDump(const QByteArray& bytes) {
    QStringList lines;
    // Offsets step by 16 and print as four zero-padded hex digits: 40 bytes give lines led by
    // 0000, 0010 and 0020, the last holding 8 bytes. Empty input gives an empty string.
    for (qsizetype offset = 0; offset < bytes.size(); offset += 16)
        lines.append(QStringLiteral("%1  %2")
                         .arg(offset, 4, 16, QLatin1Char('0'))
                         .arg(records::hexText(bytes.mid(offset, 16))));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

LineMonitorFilter::LineMonitorFilter(LineMonitorModel& model, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_model(model) {
    // The same model is both the proxy's source and m_model, so the row numbers passed to
    // filterAcceptsRow index the rows that addressesOf reads.
    setSourceModel(&model);
}

void LineMonitorFilter::setAddress(std::optional<int> address) {
    // An unchanged value, nullopt to nullopt included, skips invalidateFilter, so retyping the
    // same address does not refilter the table.
    if (address == m_address)
        return;
    m_address = address;
    invalidateFilter();
}

bool LineMonitorFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (!m_address)
        return true;
    const QList<int>& addresses = m_model.addressesOf(sourceRow);
    // With address 7, rows whose addresses are [7], [3, 255] or [] pass, and [3] does not.
    return addresses.isEmpty() || addresses.contains(*m_address) || addresses.contains(255);
}

// Members are built in declaration order, so m_model exists before m_filter takes it; the table's
// copy lambda only runs later, on a key press.
LineMonitorWindow::LineMonitorWindow(LineTap& tap, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_tap(tap)
    , m_model(new LineMonitorModel(this))
    , m_filter(new LineMonitorFilter(*m_model, this))
    , m_table(new MonitorTable([this] { copySelectedRows(); }, this))
    , m_addressBox(new QLineEdit(this))
    , m_pauseButton(new QPushButton(QStringLiteral("暂停"), this))
    , m_clearButton(new QPushButton(QStringLiteral("清除"), this))
    , m_copyButton(new QPushButton(QStringLiteral("复制"), this))
    , m_hexCheck(new QCheckBox(QStringLiteral("十六进制"), this))
    , m_logCheck(new QCheckBox(QStringLiteral("写入线路日志"), this))
    , m_detailBox(new QPlainTextEdit(this))
    , m_stateLabel(new QLabel(this))
    , m_noticeLabel(new QLabel(this)) {
    setWindowTitle(QStringLiteral("线路监视"));
    setObjectName(QStringLiteral("LineMonitorWindow"));
    resize(900, 460);

    m_addressBox->setObjectName(QStringLiteral("addressFilter"));
    m_addressBox->setPlaceholderText(kAll);
    // Up to three digits can be typed, so 256 to 999 get through the validator; applyAddressFilter
    // turns those red instead of filtering.
    m_addressBox->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}|全部")), m_addressBox));
    m_addressBox->setMaximumWidth(70);
    m_addressBox->setToolTip(
        QStringLiteral("空或“全部”：全部行\n0～255：发往该地址的行，连同广播和没有地址的行"));
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setToolTip(QStringLiteral("复制选中的行（Ctrl+C）"));
    m_hexCheck->setObjectName(QStringLiteral("hexCheck"));
    m_logCheck->setObjectName(QStringLiteral("logCheck"));

    auto* bar = new QHBoxLayout;
    auto* addressLabel = new QLabel(QStringLiteral("地址："), this);
    addressLabel->setBuddy(m_addressBox);
    bar->addWidget(addressLabel);
    bar->addWidget(m_addressBox);
    bar->addSpacing(12);
    bar->addWidget(m_pauseButton);
    bar->addWidget(m_clearButton);
    bar->addWidget(m_copyButton);
    bar->addSpacing(12);
    bar->addWidget(m_hexCheck);
    bar->addStretch(1);
    bar->addWidget(m_logCheck);

    m_table->setObjectName(QStringLiteral("monitorTable"));
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    // Fixed row heights and column widths: the view never measures the rows' contents.
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are the font's height plus 6 pixels, set once here.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The text column takes whatever width the others leave; the others start at a sample string's
    // width plus padding and can be dragged.
    header->setSectionResizeMode(LineMonitorModel::TextColumn, QHeaderView::Stretch);
    header->resizeSection(LineMonitorModel::TimeColumn,
                          fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    header->resizeSection(LineMonitorModel::DirectionColumn,
                          fontMetrics().horizontalAdvance(QStringLiteral("方向")) + 16);
    header->resizeSection(LineMonitorModel::PortColumn,
                          fontMetrics().horizontalAdvance(QStringLiteral("COM12")) + 20);
    header->resizeSection(LineMonitorModel::SizeColumn,
                          fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    header->resizeSection(LineMonitorModel::HexColumn, 320);
    // Hidden at first to match the unticked hex box; showHex toggles it.
    m_table->setColumnHidden(LineMonitorModel::HexColumn, true);

    m_detailBox->setObjectName(QStringLiteral("detailBox"));
    m_detailBox->setReadOnly(true);
    m_detailBox->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_detailBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_detailBox->setMaximumHeight(140);
    // Like the hex column, the detail pane appears only while the hex box is ticked.
    m_detailBox->hide();

    m_stateLabel->setObjectName(QStringLiteral("stateLabel"));
    m_stateLabel->hide();
    m_noticeLabel->setObjectName(QStringLiteral("noticeLabel"));
    m_noticeLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_noticeLabel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_detailBox);
    layout->addWidget(m_stateLabel);
    layout->addWidget(m_noticeLabel);

    connect(m_addressBox, &QLineEdit::textChanged, this, &LineMonitorWindow::applyAddressFilter);
    // The button flips the model's held state; setPaused then relabels the button and refreshes
    // the state line.
    connect(m_pauseButton, &QPushButton::clicked, this, [this] { setPaused(!isPaused()); });
    connect(m_clearButton, &QPushButton::clicked, m_model, &LineMonitorModel::clear);
    connect(m_copyButton, &QPushButton::clicked, this, &LineMonitorWindow::copySelectedRows);
    connect(m_hexCheck, &QCheckBox::toggled, this, &LineMonitorWindow::showHex);
    // clicked, not toggled, so only the operator's click becomes logToggled and setLogChecked
    // stays silent.
    connect(m_logCheck, &QCheckBox::clicked, this, &LineMonitorWindow::logToggled);
    // Keeps the paused line's count of waiting records current as the model holds new ones.
    connect(m_model, &LineMonitorModel::pendingChanged, this, &LineMonitorWindow::updatePauseState);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &LineMonitorWindow::updateDetail);
    // After a proxy reset the current index may be gone, so the detail is rebuilt, or cleared when
    // nothing is current.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &LineMonitorWindow::updateDetail);

    // Following the newest row: the view jumps to the end when rows are added while it shows
    // the end, and stays where it is once the operator scrolls up. The range changes when the
    // view lays itself out, once per batch at most.
    QScrollBar* scroll = m_table->verticalScrollBar();
    // A value at the maximum, including the one set by the jump below, keeps following on; any
    // smaller value stops it until the operator scrolls back to the bottom.
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { m_followEnd = value >= scroll->maximum(); });
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int maximum) {
        if (m_followEnd)
            scroll->setValue(maximum);
    });

    // Listening starts last, once the model, proxy and view are wired together.
    m_tap.addListener(m_model);
}

LineMonitorWindow::~LineMonitorWindow() {
    // Runs before Qt deletes the child model, so the tap never calls into a destroyed model.
    m_tap.removeListener(m_model);
}

bool LineMonitorWindow::isPaused() const {
    // Paused is the model's held state, not a flag of the window, so the two cannot disagree.
    return m_model->isHeld();
}

void LineMonitorWindow::setPaused(bool paused) {
    m_model->setHeld(paused);
    // The button names what a click will do: 继续 while paused, 暂停 otherwise.
    m_pauseButton->setText(paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    updatePauseState();
}

void LineMonitorWindow::updatePauseState() {
    if (!isPaused()) {
        m_stateLabel->hide();
        return;
    }
    const int waiting = m_model->pendingCount();
    // With 3 held records the line reads 已暂停：3 条新记录待显示; with none it reads just 已暂停.
    m_stateLabel->setText(waiting > 0 ? QStringLiteral("已暂停：%1 条新记录待显示").arg(waiting)
                                      : QStringLiteral("已暂停"));
    m_stateLabel->show();
}

void LineMonitorWindow::applyAddressFilter() {
    const QString text = m_addressBox->text().trimmed();
    bool ok = false;
    // 12 filters to address 12. 300 parses but is out of range, so nothing is filtered and the box
    // turns red. An empty box or 全部 fails to parse, so the filter clears and the box stays
    // uncoloured.
    const int address = text.toInt(&ok);
    const bool valid = ok && address >= 0 && address <= 255;
    m_filter->setAddress(valid ? std::optional<int>(address) : std::nullopt);
    // A number out of range filters nothing, and the box says so.
    const bool wrong = ok && !valid;
    m_addressBox->setStyleSheet(wrong ? QStringLiteral("color: #c00000;") : QString());
}

void LineMonitorWindow::showHex(bool shown) {
    m_table->setColumnHidden(LineMonitorModel::HexColumn, !shown);
    m_detailBox->setVisible(shown);
    // Refreshes the pane at once: filled when shown, cleared when hidden.
    updateDetail();
}

void LineMonitorWindow::updateDetail() {
    if (!m_hexCheck->isChecked()) {
        m_detailBox->clear();
        return;
    }
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        m_detailBox->clear();
        return;
    }
    // Reads the model's row, not the proxy's: the byte and size roles from column 0, the text from
    // TextColumn.
    const QModelIndex source = m_filter->mapToSource(current);
    const QByteArray bytes = source.siblingAtColumn(0).data(LineMonitorModel::BytesRole).toByteArray();
    const QString text = source.siblingAtColumn(LineMonitorModel::TextColumn).data().toString();
    const qsizetype size = source.siblingAtColumn(0).data(LineMonitorModel::SizeRole).value<qsizetype>();
    QString detail = text;
    // Fewer stored bytes than the size means only a prefix was kept. Size 300 with 256 stored
    // reads 300字节，只留下前256字节 before the dump. With no bytes and no larger size, only the text is
    // shown.
    if (bytes.size() < size)
        detail += QStringLiteral("\n%1字节，只留下前%2字节：\n").arg(size).arg(bytes.size()) + hexDump(bytes);
    else if (!bytes.isEmpty())
        detail += QStringLiteral("\n%1字节：\n").arg(bytes.size()) + hexDump(bytes);
    m_detailBox->setPlainText(detail);
}

QString LineMonitorWindow::selectedRowsText() const {
    QList<int> rows;
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    rows.reserve(selected.size());
    for (const QModelIndex& index : selected)
        rows.append(m_filter->mapToSource(index).row());
    // selectedRows comes in selection order; sorting the model's row numbers makes the copy follow
    // the model's order, whatever order the operator clicked in.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (int row : rows)
        text += m_model->rowText(row) + QLatin1Char('\n');
    return text;
}

void LineMonitorWindow::copySelectedRows() {
    const QString text = selectedRowsText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void LineMonitorWindow::setLogChecked(bool checked) {
    // setChecked emits toggled but not clicked, so logToggled is not emitted.
    m_logCheck->setChecked(checked);
}

void LineMonitorWindow::showNotice(const QString& text) {
    m_noticeLabel->setText(text);
    m_noticeLabel->setToolTip(text);
    // Empty text hides the label, so showNotice with "" removes the notice.
    m_noticeLabel->setVisible(!text.isEmpty());
}

} // namespace cdesk
