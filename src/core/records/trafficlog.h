#pragma once

#include "link/linetap.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <functional>
#include <optional>

namespace cdesk {

class SettingsStore;

// The traffic log: every record of the line appended to "logs/line-YYYY-MM-DD.log" in the
// settings folder, the day being the record's local date. UTF-8, one line per record, five
// fields separated by tabs:
//
//   2026-12-16 12:00:00.250 → COM1 滚动字幕（刷新，大号字）→ 广播，4字：欢迎光临 5A 5B FF …
//   time (local, ms)        direction: → sent, ← received, · an event (no bytes)
//                           port, what the bytes mean (or the event's words), hex
//
// The hex is upper case and space separated; a block of more than 32 bytes shows its first 32
// and its length ("5A 5B … （共4096字节）"); an event's hex field is empty. Line ends and tabs
// inside a field never reach the file: a line end becomes "↵", a tab or another control
// character a space. Lines end with LF.
//
// The folder and the file are made at the first record, so a run that never touches the line
// leaves nothing behind. Each line goes to the disk before lineRecord returns, so a crash keeps
// what was logged. A log that cannot be written (the folder cannot be made, the file cannot be
// opened, a write fails) is reported once per log and drops records while it stays unwritable; it
// tries again at the first record a second or more after its last failed try, so a disk that was
// full for a moment costs the records of that moment only. The first line written again to the
// same day's file says how many records are missing there ("· … 线路日志漏记了N条记录"), after a
// line end if the failed write left half a line. An operation never waits for the log or fails because of it.
class TrafficLog final : public LineListener {
public:
    // Gets "无法写入线路日志 PATH：reason", once. It is called from inside a send: it must not block.
    using FailureHandler = std::function<void(const QString& message)>;

    explicit TrafficLog(QString programFolder, FailureHandler onFailure = {});
    ~TrafficLog() override;

    void setFailureHandler(FailureHandler onFailure) { m_onFailure = std::move(onFailure); }
    // Off closes the file and drops records; on tries again after a failure.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // A failure has been reported.
    bool hasFailed() const { return m_reported; }

    void lineRecord(const LineRecord& record) override;

private:
    bool openDay(const QDate& day, qint64 wallMs);
    bool openFile(qint64 wallMs);
    void write(const LineRecord& record);
    void fail(const QString& path, const QString& reason, qint64 wallMs);

    QString m_programFolder;
    FailureHandler m_onFailure;
    bool m_enabled = true;
    bool m_reported = false;
    QDate m_day; // the day of the open file, or of the failure that stopped the log
    bool m_dayFailed = false;
    qint64 m_failedAtMs = 0; // the record time of the last failed try
    qint64 m_dropped = 0;    // records lost since the log last wrote
    bool m_torn = false;     // the file may end in half a line
    QFile m_file;
};

// Logs are kept for today and the 30 days before it.
inline constexpr int kLineLogKeepDays = 30;

QString lineLogFolder(const QString& programFolder);
// "line-YYYY-MM-DD.log"
QString lineLogFileName(const QDate& day);
// The day a traffic log's file name stands for; nullopt for any other name.
std::optional<QDate> lineLogDay(const QString& fileName);
// The local date of ms since 1970 UTC.
QDate localDate(qint64 wallMs);
// One line of the log, without its line end.
QString lineLogLine(const LineRecord& record);
// Deletes the logs of days more than kLineLogKeepDays before the local date of wallMs. Only files
// named exactly "line-YYYY-MM-DD.log" with a real date are ever touched. Returns how many went.
int removeOldLineLogs(const QString& programFolder, qint64 wallMs);

// The window's switch, "LineLog.TXT" in the save folder: "1" on, "0" off; on when the file is
// missing or holds no number.
bool lineLogEnabled(const SettingsStore& store);
bool storeLineLogEnabled(SettingsStore& store, bool enabled);

} // namespace cdesk
