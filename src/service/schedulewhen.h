#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <QTimeZone>
#include <optional>

namespace cdesk::service {

// When a schedule runs, in the machine's local time:
//   at 2026-12-20T08:00 | daily 08:00 | weekdays 08:00 | weekly mon 08:00 |
//   every 15 minutes 08:00-18:00
// Each form names local times of day ("slots"); a slot becomes one instant in the time zone:
// - a slot that occurs twice (the hour the clocks go back) runs at its first occurrence;
// - a slot in the hour the clocks skip runs when the clocks jump, at the first valid instant
//   after it (02:30 in Berlin on the spring day runs at 03:00 CEST);
// - slots that fall on one instant that way run once.
// So a change of daylight saving time neither skips nor repeats a daily run.
class ScheduleWhen {
public:
    enum class Kind { At, Daily, Weekdays, Weekly, Every };

    static constexpr int kMaxEveryMinutes = 1440;

    // The schedule's "when"; nullopt with a message naming the bad part.
    static std::optional<ScheduleWhen> parse(const QString& text, QString* error);

    // The canonical text, as parse() takes it back.
    QString text() const;
    Kind kind() const { return m_kind; }

    // The first run strictly after afterMs (ms since 1970 UTC), on a local date no later than
    // until when it is given; nullopt when there is none.
    std::optional<qint64> nextAfter(qint64 afterMs, const QTimeZone& zone,
                                    std::optional<QDate> until = std::nullopt) const;

    // The instant of a local date and time in zone, by the rules above.
    static qint64 resolve(const QDate& date, const QTime& time, const QTimeZone& zone);

private:
    bool runsOn(const QDate& date) const;
    // The first of the date's slots after afterMs.
    std::optional<qint64> firstSlotAfter(const QDate& date, qint64 afterMs, const QTimeZone& zone) const;

    Kind m_kind = Kind::Daily;
    QDate m_date;      // at
    QTime m_time;      // at, daily, weekdays, weekly; every: the first slot
    QTime m_last;      // every: the latest slot allowed
    int m_weekday = 0; // weekly: Qt's 1 (Monday) .. 7 (Sunday)
    int m_minutes = 0; // every
};

// An instant as ISO 8601 in the zone's local time with its offset: "2026-12-20T08:00:00+01:00".
QString localIsoTime(qint64 ms, const QTimeZone& zone);

} // namespace cdesk::service
