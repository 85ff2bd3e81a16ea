/*
 * Keeps the line's records as table rows in two stages: lineRecord() appends to m_pending, and
 * flush() moves pending rows into m_rows, the only rows views see, once kBatchRows have gathered
 * or when the single-shot batch timer fires. Both stages are capped at the capacity, the oldest
 * row dropped first. A byte budget spans both stages in serial order: m_wholeFrom is the serial of
 * the oldest row still holding all its bytes, keepWithinBudget() shortens rows older than the
 * budget allows, and forget() takes a leaving row off the count only if it was still whole.
 * setHeld() freezes m_rows while pending rows pile up.
 */
#include "gui/monitor/linemonitormodel.h"

#include <QColor>
#include <QDateTime>
#include <QFontDatabase>
#include <algorithm>

namespace cdesk {

namespace {

// An event whose text starts with this is a note; any other event is marked a failure.
const QString kOpenedPrefix = QStringLiteral("打开串口");

} // namespace

LineMonitorModel::LineMonitorModel(QObject* parent, int capacity)
    : QAbstractTableModel(parent)
    , m_capacity(qMax(1, capacity)) {
    m_batchTimer.setSingleShot(true);
    m_batchTimer.setInterval(kBatchDelayMs);
    connect(&m_batchTimer, &QTimer::timeout, this, &LineMonitorModel::flush);
}

void LineMonitorModel::lineRecord(const LineRecord& record) {
    Row row;
    switch (record.kind) {
    case LineRecord::Kind::Sent:
        row.mark = Row::Mark::Sent;
        break;
    case LineRecord::Kind::Received:
        row.mark = Row::Mark::Received;
        break;
    case LineRecord::Kind::Event:
        // Opening the port is news; every other event is something that went wrong.
        row.mark = record.text.startsWith(kOpenedPrefix) ? Row::Mark::Note : Row::Mark::Failure;
        break;
    }
    row.wallMs = record.wallMs;
    // Reassigned only on a change, so consecutive rows of one port share a single implicitly
    // shared QString.
    if (record.port != m_lastPort)
        m_lastPort = record.port;
    row.port = m_lastPort;
    row.text = record.text;
    row.bytes = record.bytes; // shared with the link's buffer, not copied
    row.size = record.bytes.size();
    // Serials rise by one per record, so both deques stay in serial order, which the binary search
    // in keepWithinBudget needs.
    row.serial = m_nextSerial++;
    row.addresses = record.addresses; // shared between the rows of one request
    // The budget counts the record's full size, which is what forget and keepWithinBudget subtract
    // later.
    m_keptBytes += row.size;
    m_pending.push_back(std::move(row));
    // The pending rows obey the capacity too, so during a long hold only the newest `capacity`
    // records wait; the dropped one leaves the budget through forget.
    if (int(m_pending.size()) > m_capacity) {
        forget(m_pending.front());
        m_pending.pop_front();
    }
    keepWithinBudget();

    // Example: with capacity 10000 and no hold, the 256th waiting row flushes at once, and fewer
    // wait for the timer, which is not restarted per record, so a partial batch shows at most 100
    // ms after its first row; with capacity 100 a batch is 100 rows.
    if (!m_held && int(m_pending.size()) >= qMin(kBatchRows, m_capacity))
        flush();
    else if (!m_batchTimer.isActive())
        m_batchTimer.start();
}

void LineMonitorModel::flush() {
    m_batchTimer.stop();
    // While held nothing reaches the views; the timer firing only reports the waiting count, at
    // most once per batch.
    if (m_held) {
        emit pendingChanged(pendingCount());
        return;
    }
    if (m_pending.empty())
        return;
    const int incoming = int(m_pending.size()); // never more than the capacity
    // A full capacity of new rows replaces every shown row, so one reset is sent instead of a
    // removal and an insert.
    if (incoming >= m_capacity) {
        beginResetModel();
        for (const Row& row : m_rows)
            forget(row);
        m_rows = std::move(m_pending);
        m_pending = {};
        endResetModel();
        return;
    }
    // Example: capacity 10000, 9900 shown and 256 incoming gives an overflow of 156; rows 0..155
    // leave, then 256 rows go in at 9744, ending at exactly 10000.
    const int overflow = int(m_rows.size()) + incoming - m_capacity;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        for (int i = 0; i < overflow; ++i)
            forget(m_rows[size_t(i)]);
        m_rows.erase(m_rows.begin(), m_rows.begin() + overflow);
        endRemoveRows();
    }
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + incoming - 1);
    for (Row& row : m_pending)
        m_rows.push_back(std::move(row));
    m_pending.clear();
    endInsertRows();
}

void LineMonitorModel::setHeld(bool held) {
    if (held == m_held)
        return;
    if (held) {
        // Flushed before m_held is set, or the rows that came before the hold would wait too; the
        // 0 resets any shown waiting count.
        flush(); // what came before the hold is shown
        m_held = true;
        emit pendingChanged(0);
    } else {
        // Unheld first, or flush would only report the count again.
        m_held = false;
        flush();
    }
}

void LineMonitorModel::clear() {
    m_batchTimer.stop();
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_keptBytes = 0;
    // No row is left, so the count is 0 and every future row starts whole; serials keep rising so
    // the order stays sound.
    m_wholeFrom = m_nextSerial;
    endResetModel();
    if (m_held)
        emit pendingChanged(0);
}

void LineMonitorModel::forget(const Row& row) {
    // A row older than m_wholeFrom had its size taken off when it was shortened, so it must not be
    // subtracted twice.
    if (row.serial >= m_wholeFrom)
        m_keptBytes -= row.size;
}

void LineMonitorModel::keepWithinBudget() {
    // Rows stand in serial order, the shown ones before the waiting ones.
    auto firstWhole = [this](std::deque<Row>& rows) {
        // Finds the first row with a serial of at least m_wholeFrom; shown rows are searched first
        // because they are older than the waiting ones.
        return std::lower_bound(rows.begin(), rows.end(), m_wholeFrom,
                                [](const Row& row, quint64 serial) { return row.serial < serial; });
    };
    // Example: with 1 MiB picture downloads, the 17th pushes the count to 17 MiB, so the oldest
    // whole row is shortened and the count drops to 16 MiB, which is no longer over the budget.
    while (m_keptBytes > kKeptBytes) {
        auto it = firstWhole(m_rows);
        if (it == m_rows.end())
            it = firstWhole(m_pending);
        if (it == m_pending.end())
            return;
        m_keptBytes -= it->size;
        // A row already no longer than the short prefix keeps its bytes unchanged but still stops
        // counting as whole.
        if (it->bytes.size() > records::kShortHexBytes)
            it->bytes =
                QByteArray(it->bytes.constData(), records::kShortHexBytes); // its own copy: the block goes
        // Advancing past this serial shortens rows strictly oldest first.
        m_wholeFrom = it->serial + 1;
    }
}

int LineMonitorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LineMonitorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineMonitorModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and any index under a parent, as the table is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::ToolTipRole:
        // The full text as a tooltip, only in the text column.
        return index.column() == TextColumn ? QVariant(row.text) : QVariant();
    case Qt::ForegroundRole:
        if (row.mark == Row::Mark::Failure)
            return QColor(0xC0, 0x00, 0x00);
        if (row.mark == Row::Mark::Note)
            return QColor(0x60, 0x60, 0x60);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == DirectionColumn)
            return int(Qt::AlignCenter);
        return {};
    case Qt::FontRole:
        if (index.column() != HexColumn)
            return {};
        // Looked up on first need and kept; mutable because data() is const.
        if (!m_hexFont)
            m_hexFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return *m_hexFont;
    case AddressesRole:
        return QVariant::fromValue(row.addresses);
    case BytesRole:
        return row.bytes;
    case FailureRole:
        return row.mark == Row::Mark::Failure;
    case SizeRole:
        return row.size;
    default:
        return {};
    }
}

QString LineMonitorModel::cellText(const Row& row, int column) const {
    switch (column) {
    case TimeColumn:
        // Local wall-clock time with milliseconds.
        return QDateTime::fromMSecsSinceEpoch(row.wallMs).toString(QStringLiteral("hh:mm:ss.zzz"));
    case DirectionColumn:
        switch (row.mark) {
        case Row::Mark::Sent:
            return records::directionMark(LineRecord::Kind::Sent);
        case Row::Mark::Received:
            return records::directionMark(LineRecord::Kind::Received);
        case Row::Mark::Note:
            return records::directionMark(LineRecord::Kind::Event);
        case Row::Mark::Failure:
            // Failures get "!" in place of the event mark that notes use.
            return QStringLiteral("!");
        }
        return {};
    case PortColumn:
        return row.port;
    case TextColumn:
        return row.text;
    case SizeColumn:
        // An event has no bytes; a send that failed before its first byte shows 0.
        if (row.size == 0 && (row.mark == Row::Mark::Note || row.mark == Row::Mark::Failure))
            return {};
        return QString::number(row.size);
    case HexColumn:
        // Hex text is made here, only for cells a view asks for; both the kept bytes and the
        // record's full size are passed.
        return records::shortHexText(row.bytes, row.size);
    default:
        return {};
    }
}

QVariant LineMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and other roles fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn:
        return QStringLiteral("时间");
    case DirectionColumn:
        return QStringLiteral("方向");
    case PortColumn:
        return QStringLiteral("端口");
    case TextColumn:
        return QStringLiteral("内容");
    case SizeColumn:
        return QStringLiteral("字节");
    case HexColumn:
        return QStringLiteral("十六进制");
    default:
        return {};
    }
}

QString LineMonitorModel::rowText(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    const Row& r = m_rows[size_t(row)];
    QStringList fields;
    // Stops before the hex column, which is appended below in its own form.
    for (int column = TimeColumn; column < HexColumn; ++column)
        fields.append(cellText(r, column));
    // A shortened row keeps fewer bytes than its size and gets the short form; a whole row gets
    // every byte in hex.
    fields.append(r.bytes.size() < r.size ? records::shortHexText(r.bytes, r.size)
                                          : records::hexText(r.bytes));
    return fields.join(QLatin1Char('\t'));
}

} // namespace cdesk
