/*
 * Writes the traffic log and holds the helpers for its names, lines, old-file pruning and on/off
 * switch. lineRecord chooses what to do with each record: a new local date goes through openDay,
 * which resets the gap count, prunes old files and opens that day's file. A failed day is retried
 * through openFile after kRetryMs of record time, and otherwise the record is counted as dropped.
 * write builds the optional repair line end, a gap line and the record into one buffer for a
 * single file write. Each failure goes through fail, which marks the day failed and reports only
 * the first failure of the log.
 */
#include "records/trafficlog.h"

#include "records/recordtext.h"
#include "settings/settingsstore.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <utility>

namespace cdesk {

namespace {

const QString kSwitchFile = QStringLiteral("LineLog.TXT");

// How long a log that could not write waits (in record time) before it tries again.
constexpr qint64 kRetryMs = 1000;

// Records a log dropped while it could not write, told in the first line it writes again.
QString gapText(qint64 dropped) {
    return QStringLiteral("线路日志漏记了%1条记录").arg(dropped);
}

// A field stays on its line and in its column.
QString oneField(const QString& text) {
    QString field;
    field.reserve(text.size());
    // Tabs and other control characters become spaces, so the tab separators stay the only tabs on
    // a line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Every line break a reader of the log may honour, the Unicode ones included.
        if (c == u'\r' || c == u'\n' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029') {
            field.append(u'↵');
            // CR LF is one break: "a\r\nb" gives "a↵b", not "a↵↵b".
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            field.append(u' ');
        } else {
            field.append(c);
        }
    }
    return field;
}

} // namespace

QString lineLogFolder(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("logs"));
}

QString lineLogFileName(const QDate& day) {
    return QStringLiteral("line-%1.log").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

QDate localDate(qint64 wallMs) {
    // fromMSecsSinceEpoch gives local time, so a record near midnight falls on the machine's own
    // date.
    return QDateTime::fromMSecsSinceEpoch(wallMs).date();
}

QString lineLogLine(const LineRecord& record) {
    const QString time =
        QDateTime::fromMSecsSinceEpoch(record.wallMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return time + u'\t' + records::directionMark(record.kind) + u'\t' + oneField(record.port) + u'\t' +
           oneField(record.text) + u'\t' + records::shortHexText(record.bytes);
}

std::optional<QDate> lineLogDay(const QString& fileName) {
    static const QRegularExpression kName(
        QRegularExpression::anchoredPattern(QStringLiteral("line-(\\d{4}-\\d{2}-\\d{2})\\.log")));
    const auto match = kName.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
    // The pattern admits any digits, and an impossible date such as month 13 is refused here, so
    // removeOldLineLogs never deletes such a file.
    if (!day.isValid())
        return std::nullopt;
    return day;
}

int removeOldLineLogs(const QString& programFolder, qint64 wallMs) {
    // Files dated strictly before this day go: on the 31st of a month the oldest kept day is the
    // 1st, so today and the 30 days before it remain.
    const QDate oldestKept = localDate(wallMs).addDays(-kLineLogKeepDays);
    const QDir dir(lineLogFolder(programFolder));
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const std::optional<QDate> day = lineLogDay(name);
        // A file that cannot be removed is left and not counted.
        if (day && *day < oldestKept && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

bool lineLogEnabled(const SettingsStore& store) {
    // A missing file or a non-number reads as on, and any number that rounds to a value other than
    // 0 is on.
    return store.readNumber(kSwitchFile).value_or(1) != 0;
}

bool storeLineLogEnabled(SettingsStore& store, bool enabled) {
    return store.writeWhole(kSwitchFile, enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

TrafficLog::TrafficLog(QString programFolder, FailureHandler onFailure)
    : m_programFolder(std::move(programFolder))
    , m_onFailure(std::move(onFailure)) {}

TrafficLog::~TrafficLog() = default;

void TrafficLog::setEnabled(bool enabled) {
    m_enabled = enabled;
    // Clearing m_day sends the next record through openDay, which opens the file again, prunes old
    // logs and starts a fresh gap count.
    m_file.close();
    m_day = {};
    m_dayFailed = false;
}

void TrafficLog::lineRecord(const LineRecord& record) {
    if (!m_enabled)
        return;
    const QDate day = localDate(record.wallMs);
    // On the same day with no failure the file is taken to be open already.
    bool open = !m_dayFailed;
    if (day != m_day)
        open = openDay(day, record.wallMs);
    else if (m_dayFailed && record.wallMs - m_failedAtMs >= kRetryMs)
        open = openFile(record.wallMs);
    if (!open) {
        ++m_dropped;
        return;
    }
    write(record);
}

void TrafficLog::write(const LineRecord& record) {
    QByteArray bytes;
    if (m_torn)
        bytes += '\n';
    if (m_dropped > 0) {
        LineRecord gap;
        gap.kind = LineRecord::Kind::Event;
        gap.wallMs = record.wallMs;
        gap.port = record.port;
        gap.text = gapText(m_dropped);
        // The gap line borrows the record's time and port and carries no bytes, so it reads as an
        // event.
        bytes += (lineLogLine(gap) + u'\n').toUtf8();
    }
    bytes += (lineLogLine(record) + u'\n').toUtf8();
    // One write call for the whole buffer, so a short write shows up as a count below
    // bytes.size().
    const qint64 written = m_file.write(bytes);
    if (written == bytes.size()) {
        m_dropped = 0;
        m_torn = false;
        return;
    }
    if (written > 0)
        m_torn = bytes.at(written - 1) != '\n';
    // Earlier drops stay counted together with this record, so the next gap line covers them all.
    ++m_dropped;
    fail(m_file.fileName(), m_file.errorString(), record.wallMs);
    // With the file closed, lineRecord relies on m_dayFailed and retries through openFile.
    m_file.close();
}

bool TrafficLog::openDay(const QDate& day, qint64 wallMs) {
    m_file.close();
    m_day = day;
    // A new day's file starts whole, and each day's file tells of its own gaps only.
    m_torn = false;
    m_dropped = 0;
    // A new day is where a log that runs for weeks lets its oldest day go.
    removeOldLineLogs(m_programFolder, wallMs);
    return openFile(wallMs);
}

bool TrafficLog::openFile(qint64 wallMs) {
    const QString folder = lineLogFolder(m_programFolder);
    // mkpath runs on every open, so the folder appears only when the first record arrives.
    if (!QDir().mkpath(folder)) {
        fail(folder, QStringLiteral("无法创建文件夹"), wallMs);
        return false;
    }
    m_file.setFileName(QDir(folder).filePath(lineLogFileName(m_day)));
    // Unbuffered: each line is handed to the system as it is written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        fail(m_file.fileName(), m_file.errorString(), wallMs);
        return false;
    }
    // Success clears the failed day, but m_reported stays set, so later failures of this log are
    // not reported again.
    m_dayFailed = false;
    return true;
}

void TrafficLog::fail(const QString& path, const QString& reason, qint64 wallMs) {
    m_dayFailed = true;
    m_failedAtMs = wallMs;
    // exchange returns the old flag, so only the log's first failure reaches the handler; the flag
    // is never cleared.
    if (std::exchange(m_reported, true))
        return;
    if (m_onFailure)
        m_onFailure(QStringLiteral("无法写入线路日志 ") + QDir::toNativeSeparators(path) +
                    QStringLiteral("：") + reason);
}

} // namespace cdesk
