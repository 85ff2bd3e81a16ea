#pragma once

#include "records/recordtext.h"

#include "link/linetap.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QTimer>
#include <deque>
#include <optional>

namespace cdesk {

// The rows of the line monitor: one per record of the line, the newest last, at most
// `capacity` of them (the oldest leave first).
//
// A record costs one push onto a queue of new rows; the rows reach the views in batches, on a
// short timer or once a batch is full, so a burst of records costs the views one insert and
// one removal instead of one each per record. Hex is made only for the cells a view asks for.
class LineMonitorModel : public QAbstractTableModel, public LineListener {
    Q_OBJECT
public:
    enum Column { TimeColumn, DirectionColumn, PortColumn, TextColumn, SizeColumn, HexColumn, ColumnCount };
    enum Role {
        AddressesRole = Qt::UserRole + 1, // QList<int>: the addresses the row concerns
        BytesRole,                        // QByteArray: the bytes the row keeps (see kKeptBytes)
        FailureRole,                      // bool: a time-out or a port failure
        SizeRole,                         // qsizetype: how many bytes the record had
    };

    static constexpr int kDefaultCapacity = 10000;
    static constexpr int kBatchRows = 256;    // a full batch is shown at once
    static constexpr int kBatchDelayMs = 100; // a partial one after this long
    // The rows keep every byte of their records up to this many bytes in all; beyond it the
    // oldest rows keep only their first records::kShortHexBytes, so 10,000 picture downloads cost no more
    // than this.
    static constexpr qsizetype kKeptBytes = 16 * 1024 * 1024;

    explicit LineMonitorModel(QObject* parent = nullptr, int capacity = kDefaultCapacity);

    void lineRecord(const LineRecord& record) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int capacity() const { return m_capacity; }
    // Rows received but not shown yet (a batch on its way, or everything since a pause).
    int pendingCount() const { return int(m_pending.size()); }

    // Shows the waiting rows now.
    void flush();
    // While held the rows stay as they are; new records wait (the newest `capacity` of them)
    // and appear when the hold ends.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    // Forgets every row, shown or waiting.
    void clear();

    // One row as a line of text: time, direction, port, text, byte count and every byte in hex,
    // separated by tabs.
    QString rowText(int row) const;
    // The addresses a row concerns (see LineRecord::addresses).
    const QList<int>& addressesOf(int row) const { return m_rows[size_t(row)].addresses; }

    // Bytes the rows keep whole.
    qsizetype keptBytes() const { return m_keptBytes; }

signals:
    // The held rows grew (at most once per batch).
    void pendingChanged(int count);

private:
    struct Row {
        enum class Mark : quint8 { Sent, Received, Note, Failure };
        Mark mark = Mark::Note;
        qint64 wallMs = 0;
        QString port;
        QString text;
        QByteArray bytes; // all of them, or their first records::kShortHexBytes once the budget is spent
        qsizetype size = 0;
        quint64 serial = 0; // the records' order
        QList<int> addresses;
    };

    QString cellText(const Row& row, int column) const;
    // A row leaves: its bytes no longer count against the budget.
    void forget(const Row& row);
    // Shortens the oldest whole rows until the rows keep at most kKeptBytes.
    void keepWithinBudget();

    int m_capacity;
    bool m_held = false;
    std::deque<Row> m_rows;
    std::deque<Row> m_pending;
    QString m_lastPort; // shared by every row of the same port
    quint64 m_nextSerial = 0;
    quint64 m_wholeFrom = 0; // rows with a smaller serial keep only their first bytes
    qsizetype m_keptBytes = 0;
    mutable std::optional<QFont> m_hexFont;
    QTimer m_batchTimer;
};

} // namespace cdesk
