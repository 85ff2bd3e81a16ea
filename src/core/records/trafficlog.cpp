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

// A field stays on its line and in its column.
QString oneField(const QString& text) {
    QString field;
    field.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Every line break a reader of the log may honour, the Unicode ones included.
        if (c == u'\r' || c == u'\n' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029') {
            field.append(u'↵');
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
    if (!day.isValid())
        return std::nullopt;
    return day;
}

int removeOldLineLogs(const QString& programFolder, qint64 wallMs) {
    const QDate oldestKept = localDate(wallMs).addDays(-kLineLogKeepDays);
    const QDir dir(lineLogFolder(programFolder));
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const std::optional<QDate> day = lineLogDay(name);
        if (day && *day < oldestKept && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

bool lineLogEnabled(const SettingsStore& store) {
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
    m_file.close();
    m_day = {};
    m_dayFailed = false;
}

void TrafficLog::lineRecord(const LineRecord& record) {
    if (!m_enabled)
        return;
    const QDate day = localDate(record.wallMs);
    if (day != m_day && !openDay(day, record.wallMs))
        return;
    if (m_dayFailed)
        return;
    const QByteArray line = (lineLogLine(record) + u'\n').toUtf8();
    if (m_file.write(line) != line.size()) {
        fail(m_file.fileName(), m_file.errorString());
        m_file.close();
        m_dayFailed = true;
    }
}

bool TrafficLog::openDay(const QDate& day, qint64 wallMs) {
    m_file.close();
    m_day = day;
    m_dayFailed = true;
    const QString folder = lineLogFolder(m_programFolder);
    if (!QDir().mkpath(folder)) {
        fail(folder, QStringLiteral("无法创建文件夹"));
        return false;
    }
    // A new day is where a log that runs for weeks lets its oldest day go.
    removeOldLineLogs(m_programFolder, wallMs);
    m_file.setFileName(QDir(folder).filePath(lineLogFileName(day)));
    // Unbuffered: each line is handed to the system as it is written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        fail(m_file.fileName(), m_file.errorString());
        return false;
    }
    m_dayFailed = false;
    return true;
}

void TrafficLog::fail(const QString& path, const QString& reason) {
    if (std::exchange(m_reported, true))
        return;
    if (m_onFailure)
        m_onFailure(QStringLiteral("无法写入线路日志 ") + QDir::toNativeSeparators(path) +
                    QStringLiteral("：") + reason);
}

} // namespace cdesk
