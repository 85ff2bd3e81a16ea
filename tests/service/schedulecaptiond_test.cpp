// captiond itself serves the schedules, in the machine's local time, and keeps them across a kill.
#include "captiondprocess.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

TEST(CaptiondSchedules, AScheduleIsServedInLocalTimeAndOutlivesAKill) {
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    CaptiondProcess captiond(home.path(), {QStringLiteral("TZ=Europe/Berlin")});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    const QJsonObject body{
        {QStringLiteral("name"), QStringLiteral("早间通知")},
        {QStringLiteral("line"), QStringLiteral("hall")},
        {QStringLiteral("when"), QStringLiteral("weekdays 08:00")},
        {QStringLiteral("job"), QJsonObject{{QStringLiteral("command"), QStringLiteral("scroll")},
                                            {QStringLiteral("text"), QStringLiteral("早上好")}}}};
    const auto made =
        captiond.request("POST", QStringLiteral("/api/v1/schedules"), QJsonDocument(body).toJson());
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const QJsonObject schedule = made.object();
    const QString next = schedule.value(QStringLiteral("next_run")).toString();
    // Eight in the morning in Berlin, winter or summer, on a weekday.
    const QDateTime nextTime = QDateTime::fromString(next, Qt::ISODate);
    ASSERT_TRUE(nextTime.isValid()) << next.toStdString();
    EXPECT_TRUE(next.endsWith(QStringLiteral("T08:00:00+01:00")) ||
                next.endsWith(QStringLiteral("T08:00:00+02:00")))
        << next.toStdString();
    EXPECT_LE(nextTime.toTimeZone(QTimeZone("Europe/Berlin")).date().dayOfWeek(), 5);

    captiond.kill();
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    const auto listed = captiond.request("GET", QStringLiteral("/api/v1/schedules"));
    ASSERT_EQ(listed.status, 200);
    ASSERT_EQ(listed.array().size(), 1);
    EXPECT_EQ(listed.array().at(0).toObject(), schedule);
}

} // namespace
} // namespace cdesk::test
