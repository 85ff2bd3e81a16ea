// captiond.db held by another program in an exclusive transaction longer than the service waits
// for it, three times, under a steady load: submits are refused with the reason instead of being
// answered 202, no job is lost or run twice, and all is as before once the other lets go.
#include "captiondprocess.h"
#include "faultcheck.h"
#include "mosquittoprocess.h"
#include "steadyload.h"

#include "support/programs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

constexpr int kRounds = 3;
// Longer than the service's own wait for a busy database (5 s), so its writes do fail.
constexpr int kHoldMs = 7000;

TEST(FaultDatabaseLocked, SubmitsAreRefusedWhileAnotherProgramHoldsTheDatabaseAndNothingIsLost) {
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    CaptiondProcess captiond(home.path(), {kVirtualClockOnSim});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    SteadyLoad load([&] { return captiond.url(); }, QStringLiteral("hall"));
    load.start();

    const QString connection = QStringLiteral("faults-holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        holder.setDatabaseName(QDir(home.path()).filePath(QStringLiteral("captiond.db")));
        holder.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        ASSERT_TRUE(holder.open()) << holder.lastError().text().toStdString();
        for (int round = 1; round <= kRounds; ++round) {
            const qsizetype before = load.accepted().size();
            ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 10; }, 60000));
            QSqlQuery begin(holder);
            ASSERT_TRUE(begin.exec(QStringLiteral("BEGIN EXCLUSIVE")))
                << begin.lastError().text().toStdString();
            QElapsedTimer held;
            held.start();
            const CaptiondProcess::Reply refused = captiond.request(
                "POST", QStringLiteral("/api/v1/lines/hall/jobs"), R"({"command":"scroll","text":"锁住"})");
            EXPECT_EQ(refused.status, 503) << refused.body.toStdString();
            EXPECT_TRUE(refused.object()
                            .value(QStringLiteral("error"))
                            .toString()
                            .contains(QStringLiteral("作业未能保存")))
                << refused.body.toStdString();
            // The fault lasts this long in real time: nothing but the other program ends it.
            waitUntil([] { return false; }, static_cast<int>(std::max<qint64>(0, kHoldMs - held.elapsed())));
            QSqlQuery end(holder);
            ASSERT_TRUE(end.exec(QStringLiteral("ROLLBACK"))) << end.lastError().text().toStdString();
            QElapsedTimer sinceReleased;
            sinceReleased.start();
            reportRecovery("database-locked", round, measureRecovery(captiond, sinceReleased));
        }
        holder.close();
    }
    QSqlDatabase::removeDatabase(connection);
    load.stop();
    for (const auto& [status, body] : load.refused()) {
        EXPECT_EQ(status, 503) << body.toStdString();
        EXPECT_TRUE(QString::fromUtf8(body).contains(QStringLiteral("作业未能保存"))) << body.toStdString();
    }
    expectEveryJobAccountedFor(captiond, load, home.path());
    jobStates(captiond, load, "database-locked");
    expectSettingsWhole(home.path());
}

} // namespace
} // namespace cdesk::test
