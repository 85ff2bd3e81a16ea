// When a schedule runs: the five forms read and printed back, the refusals naming the bad part,
// and the next run in zones that change to and from daylight saving time.
#include "service/schedulewhen.h"

#include <QDateTime>
#include <QSet>
#include <gtest/gtest.h>

namespace cdesk::service {
namespace {

// One row of the parse tables: the input text, the canonical text it must print back, and the
// expected start of the refusal message.
struct ParseCase {
    const char* text;
    const char* printed; // nullptr: refused
    // Only a prefix is checked, through startsWith, so a message may carry more after it, such as
    // the list of forms.
    const char* error;
};

// The list of forms that the unknown-mode refusal must end with, followed by a full-width closing
// parenthesis; the check sits at the end of the refusal test.
const QString kForms =
    QStringLiteral("at YYYY-MM-DDTHH:MM、daily HH:MM、weekdays HH:MM、weekly 星期 HH:MM 或 "
                   "every N minutes HH:MM-HH:MM");

// Each accepted text must print in canonical form and parse again to identical text, so text() is
// stable after one round. Traced: "  daily   8:05 " is trimmed, its extra spaces dropped and its
// hour zero-padded to "daily 08:05"; "WEEKDAYS" prints lowercase; "every 1 minute" prints as
// "every 1 minutes"; a 1440-minute step with start equal to end is accepted.
TEST(ScheduleWhen, ReadsEachFormAndPrintsItBack) {
    const ParseCase cases[] = {
        {"at 2026-12-20T08:00", "at 2026-12-20T08:00", ""},
        {"  daily   8:05 ", "daily 08:05", ""},
        {"WEEKDAYS 08:00", "weekdays 08:00", ""},
        {"weekly Sun 23:59", "weekly sun 23:59", ""},
        {"every 15 minutes 08:00-18:00", "every 15 minutes 08:00-18:00", ""},
        {"every 1 minute 00:00-23:59", "every 1 minutes 00:00-23:59", ""},
        {"every 1440 minutes 12:00-12:00", "every 1440 minutes 12:00-12:00", ""},
    };
    for (const ParseCase& c : cases) {
        QString error;
        const auto when = ScheduleWhen::parse(QString::fromUtf8(c.text), &error);
        // ASSERT rather than EXPECT, because when is dereferenced on the next lines.
        ASSERT_TRUE(when) << c.text << ": " << error.toStdString();
        EXPECT_EQ(when->text(), QString::fromUtf8(c.printed)) << c.text;
        // Reusing error is fine here: an accepted parse is not checked for what error holds.
        const auto again = ScheduleWhen::parse(when->text(), &error);
        ASSERT_TRUE(again) << c.printed;
        EXPECT_EQ(again->text(), when->text());
    }
}

// Each bad text must be refused and its message must begin with the expected prefix, which quotes
// the offending part as given, such as "24:00", "0800" or "monday".
TEST(ScheduleWhen, RefusesWithAMessageNamingTheBadPart) {
    const ParseCase cases[] = {
        {"", nullptr, "缺少运行时间：应为 "},
        {"hourly 08:00", nullptr, "未知的运行方式：hourly（应为 "},
        {"daily", nullptr, "daily 后缺少时间 HH:MM"},
        {"daily 24:00", nullptr, "时间应为 HH:MM（00:00 到 23:59）：24:00"},
        {"weekdays 08:60", nullptr, "时间应为 HH:MM（00:00 到 23:59）：08:60"},
        {"daily 0800", nullptr, "时间应为 HH:MM（00:00 到 23:59）：0800"},
        {"daily 08:00 tomorrow", nullptr, "运行时间中多余的内容：tomorrow"},
        {"at 2026-02-30T08:00", nullptr, "at 后应为本地时间 YYYY-MM-DDTHH:MM（不带时区）：2026-02-30T08:00"},
        {"at 2026-12-20T08:00+01:00", nullptr,
         "at 后应为本地时间 YYYY-MM-DDTHH:MM（不带时区）：2026-12-20T08:00+01:00"},
        {"at", nullptr, "at 后缺少本地时间 YYYY-MM-DDTHH:MM"},
        {"weekly mon", nullptr, "weekly 后应为星期和时间，如 weekly mon 08:00"},
        {"weekly monday 08:00", nullptr, "星期应为 mon tue wed thu fri sat sun 之一：monday"},
        {"every 0 minutes 08:00-18:00", nullptr, "every 的分钟数应为 1 到 1440 的整数：0"},
        {"every 1441 minutes 08:00-18:00", nullptr, "every 的分钟数应为 1 到 1440 的整数：1441"},
        {"every x minutes 08:00-18:00", nullptr, "every 的分钟数应为 1 到 1440 的整数：x"},
        {"every 15 hours 08:00-18:00", nullptr, "every N 后应为 minutes：hours"},
        {"every 15 minutes 08:00", nullptr, "every 的时间段应为 HH:MM-HH:MM：08:00"},
        {"every 15 minutes 08:00-25:00", nullptr, "时间应为 HH:MM（00:00 到 23:59）：25:00"},
        {"every 15 minutes 18:00-08:00", nullptr, "every 的时间段不能跨过午夜：开始 18:00 晚于结束 08:00"},
        {"every 15 minutes", nullptr, "every 后应为分钟数和时间段，如 every 15 minutes 08:00-18:00"},
    };
    for (const ParseCase& c : cases) {
        QString error;
        EXPECT_FALSE(ScheduleWhen::parse(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << c.text << " → " << error.toStdString();
    }
    // The unknown-mode message, whose prefix is checked above, must also end with the full list of
    // forms and the closing parenthesis.
    QString error;
    ScheduleWhen::parse(QStringLiteral("hourly 08:00"), &error);
    EXPECT_TRUE(error.endsWith(kForms + QStringLiteral("）"))) << error.toStdString();
}

// Converts an ISO text with an explicit offset or Z into epoch milliseconds, so each row names one
// fixed instant whatever zone the schedule uses; an unreadable text records a failure but still
// returns.
qint64 instant(const char* iso) {
    const QDateTime time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    EXPECT_TRUE(time.isValid()) << iso;
    return time.toMSecsSinceEpoch();
}

// One row: the zone, the schedule text, the instant after which the next run is sought, the
// optional last local date, and the expected next run as printed by localIsoTime in that zone.
struct NextCase {
    const char* zone;
    const char* when;
    const char* after;
    const char* until; // "": none
    const char* next;  // "": no next run
};

// For each row the next run strictly after `after` is printed in the zone with its offset, so a
// wrong offset shows as a wrong string. Traced: daily 02:30 in Berlin after 2027-03-27T02:30+01:00
// has no 02:30 on the 28th, so the expected run is the jump to 03:00+02:00; after that instant the
// next is the 29th at 02:30+02:00.
TEST(ScheduleWhen, NextRunInLocalTimeAcrossDaylightSavingChanges) {
    // Berlin: 2027-03-28 02:00 CET → 03:00 CEST; 2027-10-31 03:00 CEST → 02:00 CET.
    // New York: 2027-03-14 02:00 EST → 03:00 EDT.
    const NextCase cases[] = {
        {"Europe/Berlin", "daily 08:00", "2026-12-16T12:00:00+01:00", "", "2026-12-17T08:00:00+01:00"},
        {"Europe/Berlin", "daily 08:00", "2026-12-16T07:59:59+01:00", "", "2026-12-16T08:00:00+01:00"},
        // Strictly after: the run at that instant is the one before.
        {"Europe/Berlin", "daily 08:00", "2026-12-16T08:00:00+01:00", "", "2026-12-17T08:00:00+01:00"},
        // The spring day is 23 hours long: 08:00 stays 08:00.
        {"Europe/Berlin", "daily 08:00", "2027-03-27T08:00:00+01:00", "", "2027-03-28T08:00:00+02:00"},
        // 02:30 does not exist that day: it runs once, when the clocks jump to 03:00.
        {"Europe/Berlin", "daily 02:30", "2027-03-27T02:30:00+01:00", "", "2027-03-28T03:00:00+02:00"},
        {"Europe/Berlin", "daily 02:30", "2027-03-28T03:00:00+02:00", "", "2027-03-29T02:30:00+02:00"},
        // 02:30 happens twice in autumn: the first one runs, the second does not.
        {"Europe/Berlin", "daily 02:30", "2027-10-30T02:30:00+02:00", "", "2027-10-31T02:30:00+02:00"},
        {"Europe/Berlin", "daily 02:30", "2027-10-31T02:30:00+02:00", "", "2027-11-01T02:30:00+01:00"},
        {"Europe/Berlin", "daily 08:00", "2027-10-30T08:00:00+02:00", "", "2027-10-31T08:00:00+01:00"},
        {"America/New_York", "daily 02:30", "2027-03-13T02:30:00-05:00", "", "2027-03-14T03:00:00-04:00"},
        {"America/New_York", "daily 02:30", "2027-11-07T00:00:00-04:00", "", "2027-11-07T02:30:00-05:00"},
        // Friday after the run → Monday; Saturday and Sunday are not weekdays.
        {"Europe/Berlin", "weekdays 08:00", "2026-12-18T09:00:00+01:00", "", "2026-12-21T08:00:00+01:00"},
        {"Europe/Berlin", "weekly wed 08:00", "2026-12-16T07:00:00+01:00", "", "2026-12-16T08:00:00+01:00"},
        {"Europe/Berlin", "weekly sun 08:00", "2026-12-20T08:00:00+01:00", "", "2026-12-27T08:00:00+01:00"},
        {"Europe/Berlin", "every 15 minutes 08:00-18:00", "2026-12-16T12:07:00+01:00", "",
         "2026-12-16T12:15:00+01:00"},
        {"Europe/Berlin", "every 15 minutes 08:00-18:00", "2026-12-16T17:45:00+01:00", "",
         "2026-12-16T18:00:00+01:00"},
        {"Europe/Berlin", "every 15 minutes 08:00-18:00", "2026-12-16T18:00:00+01:00", "",
         "2026-12-17T08:00:00+01:00"},
        {"Europe/Berlin", "every 7 minutes 08:00-09:00", "2026-12-16T08:55:00+01:00", "",
         "2026-12-16T08:56:00+01:00"},
        {"Europe/Berlin", "every 7 minutes 08:00-09:00", "2026-12-16T08:56:00+01:00", "",
         "2026-12-17T08:00:00+01:00"},
        // Every N: the slots the clocks skip all run once at the jump; the hour that comes twice
        // runs once.
        {"Europe/Berlin", "every 30 minutes 01:00-04:00", "2027-03-28T01:30:00+01:00", "",
         "2027-03-28T03:00:00+02:00"},
        {"Europe/Berlin", "every 30 minutes 01:00-04:00", "2027-03-28T03:00:00+02:00", "",
         "2027-03-28T03:30:00+02:00"},
        {"Europe/Berlin", "every 30 minutes 01:00-04:00", "2027-10-31T02:30:00+02:00", "",
         "2027-10-31T03:00:00+01:00"},
        // The end date is a local date and counts.
        {"Europe/Berlin", "daily 08:00", "2026-12-16T09:00:00+01:00", "2026-12-17",
         "2026-12-17T08:00:00+01:00"},
        {"Europe/Berlin", "daily 08:00", "2026-12-17T08:00:00+01:00", "2026-12-17", ""},
        {"Europe/Berlin", "daily 00:30", "2026-12-17T00:00:00+01:00", "2026-12-17",
         "2026-12-17T00:30:00+01:00"},
        {"Europe/Berlin", "at 2026-12-20T08:00", "2026-12-16T12:00:00+01:00", "",
         "2026-12-20T08:00:00+01:00"},
        {"Europe/Berlin", "at 2026-12-20T08:00", "2026-12-20T08:00:00+01:00", "", ""},
        {"Europe/Berlin", "at 2026-12-20T08:00", "2026-12-16T12:00:00+01:00", "2026-12-19", ""},
        {"Europe/Berlin", "at 2027-03-28T02:15", "2027-03-01T00:00:00+01:00", "",
         "2027-03-28T03:00:00+02:00"},
    };
    for (const NextCase& c : cases) {
        // The zone is looked up by its IANA id; the assert stops the test if the system's zone
        // data lacks it.
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone;
        QString error;
        const auto when = ScheduleWhen::parse(QString::fromLatin1(c.when), &error);
        ASSERT_TRUE(when) << c.when;
        const QString untilText = QString::fromLatin1(c.until);
        // An empty until means no end date; otherwise the date is the last local date a run may
        // fall on, as the row running at 2026-12-17T08:00 with until 2026-12-17 shows.
        const std::optional<QDate> until =
            untilText.isEmpty() ? std::nullopt
                                : std::optional<QDate>(QDate::fromString(untilText, Qt::ISODate));
        const auto next = when->nextAfter(instant(c.after), zone, until);
        // No next run prints as an empty string, which matches the "" rows.
        const QString shown = next ? localIsoTime(*next, zone) : QString();
        EXPECT_EQ(shown.toStdString(), c.next) << c.when << " after " << c.after << " in " << c.zone;
    }
}

// A year of a daily run at a time the spring change skips and the autumn change repeats: one
// run on every local date, no date twice, none lost.
TEST(ScheduleWhen, ADailyRunHappensOnceOnEveryDayOfAYear) {
    // Berlin, where 2027 has both a spring jump over 02:00–03:00 and an autumn repeat of
    // 02:00–03:00.
    const QTimeZone zone("Europe/Berlin");
    for (const char* text : {"daily 02:30", "daily 02:00", "daily 03:00", "daily 08:00"}) {
        QString error;
        const auto when = ScheduleWhen::parse(QString::fromLatin1(text), &error);
        ASSERT_TRUE(when);
        // Local midnight of 2027-01-01 to local midnight of 2028-01-01 covers exactly the 365
        // local dates of 2027.
        qint64 after = instant("2027-01-01T00:00:00+01:00");
        const qint64 end = instant("2028-01-01T00:00:00+01:00");
        QSet<QDate> dates;
        int runs = 0;
        // Each result feeds the next call, so any doubled or skipped run changes the counts below.
        while (const auto next = when->nextAfter(after, zone)) {
            if (*next >= end)
                break;
            // Stops the test, rather than looping, if nextAfter returns an instant not after its
            // input.
            ASSERT_GT(*next, after);
            // The date is taken in the zone, so a run at 03:00+02:00 on the spring day counts for
            // that local date.
            dates.insert(QDateTime::fromMSecsSinceEpoch(*next, zone).date());
            ++runs;
            after = *next;
        }
        // 365 runs together with 365 distinct dates means one run on each date: a repeated 02:30
        // in autumn would raise runs above dates.
        EXPECT_EQ(runs, 365) << text;
        EXPECT_EQ(dates.size(), 365) << text;
    }
}

// The offset is the one in force at that instant: 07:00Z is 08:00+01:00 in Berlin's winter, 06:00Z
// is 08:00+02:00 in its summer, and UTC prints +00:00 rather than Z.
TEST(ScheduleWhen, LocalTimesCarryTheirOffset) {
    const QTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(localIsoTime(instant("2026-12-20T07:00:00Z"), berlin),
              QStringLiteral("2026-12-20T08:00:00+01:00"));
    EXPECT_EQ(localIsoTime(instant("2027-07-01T06:00:00Z"), berlin),
              QStringLiteral("2027-07-01T08:00:00+02:00"));
    EXPECT_EQ(localIsoTime(instant("2026-12-20T07:00:00Z"), QTimeZone::utc()),
              QStringLiteral("2026-12-20T07:00:00+00:00"));
    EXPECT_EQ(localIsoTime(instant("2026-12-20T13:00:00Z"), QTimeZone("America/New_York")),
              QStringLiteral("2026-12-20T08:00:00-05:00"));
}

} // namespace
} // namespace cdesk::service
