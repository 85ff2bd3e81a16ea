/*
 * Parses a schedule's run time in five forms (at, daily, weekdays, weekly, every N minutes in a
 * range), writes it back as one canonical text, and finds the next run instant after a given time.
 * resolve turns a local wall time into a UTC instant across offset changes: a repeated local time
 * runs at its first occurrence and a skipped one at the moment the clocks jump. nextAfter walks
 * local dates around the start, runsOn filters them by kind, and firstSlotAfter gives a date's
 * first slot later than the start. localIsoTime formats an instant as local time with its offset.
 */
#include "schedulewhen.h"

#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace cdesk::service {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kDayMs = 24 * 3600 * 1000;

const QString& forms() {
    static const QString text = QStringLiteral("at YYYY-MM-DDTHH:MM、daily HH:MM、weekdays HH:MM、"
                                               "weekly 星期 HH:MM 或 every N minutes HH:MM-HH:MM");
    return text;
}

// Index 0 is Monday, so index + 1 matches QDate::dayOfWeek, where Monday is 1 and Sunday 7.
const QStringList& dayNames() {
    static const QStringList names{QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                   QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                   QStringLiteral("sun")};
    return names;
}

// One or two hour digits and exactly two minute digits; QTime then rejects values out of range,
// such as 24:00 or 07:60.
std::optional<QTime> parseTime(const QString& text) {
    static const QRegularExpression kTime(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto match = kTime.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt());
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// Always two-digit hour and minute, so 8:05 as parsed comes back as 08:05.
QString timeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

QString badTime(const QString& text) {
    return QStringLiteral("时间应为 HH:MM（00:00 到 23:59）：") + text;
}

// A local date and time as if it were UTC: the zone's offsets are then simple differences (ms).
qint64 naiveMs(const QDate& date, const QTime& time) {
    return QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
}

int offsetAt(const QTimeZone& zone, qint64 ms) {
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
}

} // namespace

// Splits on whitespace, reads the keyword case-insensitively and checks the words each form needs;
// every refusal sets *error when error is non-null and returns nullopt.
std::optional<ScheduleWhen> ScheduleWhen::parse(const QString& text, QString* error) {
    static const QRegularExpression kSpace(QStringLiteral("\\s+"));
    const QStringList words = text.split(kSpace, Qt::SkipEmptyParts);
    const auto refuse = [error](const QString& message) -> std::optional<ScheduleWhen> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (words.isEmpty())
        return refuse(QStringLiteral("缺少运行时间：应为 ") + forms());
    const QString keyword = words.first().toLower();
    ScheduleWhen when;
    // The number of words the form uses; anything beyond is refused at the end, so "daily 08:00
    // extra" fails.
    int expected = 2;
    if (keyword == QStringLiteral("at")) {
        when.m_kind = Kind::At;
        if (words.size() < 2)
            return refuse(QStringLiteral("at 后缺少本地时间 YYYY-MM-DDTHH:MM"));
        // Date and time are one word joined by T or t; the time part must pass parseTime, so a
        // zone suffix is refused.
        static const QRegularExpression kAt(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt](\\S+)$"));
        const auto match = kAt.match(words.at(1));
        const QDate date = match.hasMatch() ? QDate(match.captured(1).toInt(), match.captured(2).toInt(),
                                                    match.captured(3).toInt())
                                            : QDate();
        const auto time = match.hasMatch() ? parseTime(match.captured(4)) : std::nullopt;
        if (!date.isValid() || !time)
            return refuse(QStringLiteral("at 后应为本地时间 YYYY-MM-DDTHH:MM（不带时区）：") + words.at(1));
        when.m_date = date;
        when.m_time = *time;
    } else if (keyword == QStringLiteral("daily") || keyword == QStringLiteral("weekdays")) {
        when.m_kind = keyword == QStringLiteral("daily") ? Kind::Daily : Kind::Weekdays;
        if (words.size() < 2)
            return refuse(QStringLiteral("%1 后缺少时间 HH:MM").arg(keyword));
        const auto time = parseTime(words.at(1));
        if (!time)
            return refuse(badTime(words.at(1)));
        when.m_time = *time;
    } else if (keyword == QStringLiteral("weekly")) {
        when.m_kind = Kind::Weekly;
        expected = 3;
        if (words.size() < 3)
            return refuse(QStringLiteral("weekly 后应为星期和时间，如 weekly mon 08:00"));
        // Matched lowercased against dayNames, so Mon and MON both work.
        const int day = static_cast<int>(dayNames().indexOf(words.at(1).toLower()));
        if (day < 0)
            return refuse(QStringLiteral("星期应为 mon tue wed thu fri sat sun 之一：") + words.at(1));
        const auto time = parseTime(words.at(2));
        if (!time)
            return refuse(badTime(words.at(2)));
        when.m_weekday = day + 1;
        when.m_time = *time;
    } else if (keyword == QStringLiteral("every")) {
        when.m_kind = Kind::Every;
        expected = 4;
        if (words.size() < 4)
            return refuse(QStringLiteral("every 后应为分钟数和时间段，如 every 15 minutes 08:00-18:00"));
        bool ok = false;
        const int minutes = words.at(1).toInt(&ok);
        // toInt's ok flag refuses non-numbers; the count must lie from 1 to kMaxEveryMinutes.
        if (!ok || minutes < 1 || minutes > kMaxEveryMinutes)
            return refuse(QStringLiteral("every 的分钟数应为 1 到 %1 的整数：%2")
                              .arg(QString::number(kMaxEveryMinutes), words.at(1)));
        const QString unit = words.at(2).toLower();
        if (unit != QStringLiteral("minutes") && unit != QStringLiteral("minute"))
            return refuse(QStringLiteral("every N 后应为 minutes：") + words.at(2));
        const QStringList range = words.at(3).split(u'-');
        if (range.size() != 2)
            return refuse(QStringLiteral("every 的时间段应为 HH:MM-HH:MM：") + words.at(3));
        const auto first = parseTime(range.at(0));
        if (!first)
            return refuse(badTime(range.at(0)));
        const auto last = parseTime(range.at(1));
        if (!last)
            return refuse(badTime(range.at(1)));
        // An equal start and end is allowed and gives one slot a day.
        if (*last < *first)
            return refuse(QStringLiteral("every 的时间段不能跨过午夜：开始 %1 晚于结束 %2")
                              .arg(timeText(*first), timeText(*last)));
        when.m_minutes = minutes;
        when.m_time = *first;
        when.m_last = *last;
    } else {
        return refuse(QStringLiteral("未知的运行方式：%1（应为 %2）").arg(words.first(), forms()));
    }
    if (words.size() > expected)
        return refuse(QStringLiteral("运行时间中多余的内容：") + words.mid(expected).join(u' '));
    return when;
}

// Rebuilds the text from the parsed fields: extra spaces and case are dropped, minute becomes
// minutes and times get two digits, so "EVERY 1 minute 8:00-9:30" becomes "every 1 minutes
// 08:00-09:30".
QString ScheduleWhen::text() const {
    switch (m_kind) {
    case Kind::At:
        return QStringLiteral("at %1T%2").arg(m_date.toString(Qt::ISODate), timeText(m_time));
    case Kind::Daily:
        return QStringLiteral("daily ") + timeText(m_time);
    case Kind::Weekdays:
        return QStringLiteral("weekdays ") + timeText(m_time);
    case Kind::Weekly:
        return QStringLiteral("weekly %1 %2").arg(dayNames().at(m_weekday - 1), timeText(m_time));
    case Kind::Every:
        return QStringLiteral("every %1 minutes %2-%3")
            .arg(QString::number(m_minutes), timeText(m_time), timeText(m_last));
    }
    return {};
}

// Each distinct offset seen a day before, at and after the slot is tried and kept only if the zone
// has it at the instant it gives; the earliest kept instant wins. Example: a zone going from +2 h
// to +1 h at 03:00 local, slot 02:30: both offsets fit, giving 00:30 and 01:30 UTC, and 00:30 is
// returned.
qint64 ScheduleWhen::resolve(const QDate& date, const QTime& time, const QTimeZone& zone) {
    const qint64 local = naiveMs(date, time);
    if (!zone.isValid())
        return local;
    // The offsets in force around the slot; a transition is never closer to another than a day.
    QList<int> offsets;
    for (const qint64 probe : {local - kDayMs, local, local + kDayMs}) {
        const int offset = offsetAt(zone, probe);
        if (!offsets.contains(offset))
            offsets.append(offset);
    }
    std::optional<qint64> first;
    for (const int offset : std::as_const(offsets)) {
        const qint64 instant = local - offset * 1000LL;
        if (offsetAt(zone, instant) == offset && (!first || instant < *first))
            first = instant;
    }
    if (first)
        return *first;
    // The clocks skip this slot: it runs at the jump, the first valid instant after it. Read with
    // the later (larger) offset, the slot lies just before the transition.
    const int largest = *std::max_element(offsets.begin(), offsets.end());
    // Example: a zone going from +1 h to +2 h at 02:00 local, slot 02:30: neither offset fits;
    // read with +2 h the slot is 00:30 UTC, and the next transition after it, 01:00 UTC (03:00
    // local), is returned.
    const QTimeZone::OffsetData next =
        zone.nextTransition(QDateTime::fromMSecsSinceEpoch(local - largest * 1000LL, QTimeZone::utc()));
    if (next.atUtc.isValid())
        return next.atUtc.toMSecsSinceEpoch();
    // When the zone reports no later transition, the slot is read with the smallest offset, giving
    // the latest candidate instant.
    return local - *std::min_element(offsets.begin(), offsets.end()) * 1000LL;
}

// dayOfWeek runs from 1 for Monday to 7 for Sunday, so weekdays are 1 to 5.
bool ScheduleWhen::runsOn(const QDate& date) const {
    switch (m_kind) {
    case Kind::At:
        return date == m_date;
    case Kind::Weekdays:
        return date.dayOfWeek() <= 5;
    case Kind::Weekly:
        return date.dayOfWeek() == m_weekday;
    case Kind::Daily:
    case Kind::Every:
        return true;
    }
    return false;
}

// The single-time kinds return the date's one slot when it is later than afterMs. For every,
// minutes step by m_minutes from the range start up to its end, and the first instant later than
// afterMs wins; nullopt when none is.
std::optional<qint64> ScheduleWhen::firstSlotAfter(const QDate& date, qint64 afterMs,
                                                   const QTimeZone& zone) const {
    if (m_kind != Kind::Every) {
        const qint64 instant = resolve(date, m_time, zone);
        return instant > afterMs ? std::optional<qint64>(instant) : std::nullopt;
    }
    const int firstMinute = m_time.msecsSinceStartOfDay() / kMinuteMs;
    const int lastMinute = m_last.msecsSinceStartOfDay() / kMinuteMs;
    // Start a little before the slot the local time of afterMs names, so that a day with a
    // change of offset (at most two hours) is still read slot by slot.
    const qint64 localAfter = afterMs + offsetAt(zone, afterMs) * 1000LL;
    const qint64 minuteOfDay = (localAfter - naiveMs(date, QTime(0, 0))) / kMinuteMs;
    // Whole steps to jump, less a margin of two hours' worth plus one. Example: every 15 minutes
    // from 08:00 (480) with afterMs at 12:07 local (727) gives (727 - 480) / 15 - 9 = 7, so the
    // walk starts at 09:45 and returns 12:15. A negative skip, as on a later date, starts at the
    // range's start.
    const qint64 skip = (minuteOfDay - firstMinute) / m_minutes - (120 / m_minutes + 1);
    for (qint64 minute = firstMinute + std::max<qint64>(0, skip) * m_minutes; minute <= lastMinute;
         minute += m_minutes) {
        const qint64 instant = resolve(date, QTime(0, 0).addSecs(static_cast<int>(minute * 60)), zone);
        if (instant > afterMs)
            return instant;
    }
    return std::nullopt;
}

// An at schedule looks only at its one date, and gives none when that date is after until. Other
// kinds walk local dates from the day before afterMs's local date to eight days after it and
// return the first slot found on a date the kind runs on.
std::optional<qint64> ScheduleWhen::nextAfter(qint64 afterMs, const QTimeZone& zone,
                                              std::optional<QDate> until) const {
    if (m_kind == Kind::At) {
        if (until && m_date > *until)
            return std::nullopt;
        return firstSlotAfter(m_date, afterMs, zone);
    }
    // afterMs's local date, found by adding the zone's offset and reading the date as UTC.
    const QDate today =
        QDateTime::fromMSecsSinceEpoch(afterMs + offsetAt(zone, afterMs) * 1000LL, QTimeZone::utc()).date();
    // A weekly slot is at most a week away; the day before covers a slot moved by a transition.
    for (QDate date = today.addDays(-1); date <= today.addDays(8); date = date.addDays(1)) {
        // Dates only rise, so the first date past until ends the search; a slot on the until date
        // itself can still run.
        if (until && date > *until)
            return std::nullopt;
        if (!runsOn(date))
            continue;
        if (const auto instant = firstSlotAfter(date, afterMs, zone))
            return instant;
    }
    return std::nullopt;
}

// Local time with seconds and a signed HH:MM offset, taken as UTC (+00:00) when the zone is
// invalid; an offset of -12600 seconds, for instance, is written -03:30.
QString localIsoTime(qint64 ms, const QTimeZone& zone) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, zone.isValid() ? zone : QTimeZone::utc());
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace cdesk::service
