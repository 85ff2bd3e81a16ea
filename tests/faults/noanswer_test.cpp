// A virtual line on a pseudo-terminal that stops answering for a while and answers again, three
// times, under a steady load: a job that needed an answer fails with its message instead of
// passing as done, no job is lost or sent twice, and the line serves again.
#include "captiondprocess.h"
#include "faultcheck.h"
#include "mosquittoprocess.h"
#include "steadyload.h"

#include "support/programs.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

constexpr int kRounds = 3;

TEST(FaultNoAnswer, ALineThatFallsSilentFailsItsReadsAndServesAgainOnceItAnswers) {
    SimulatorProcess sim({QStringLiteral("--pty"), QStringLiteral("--speed"), QStringLiteral("115200")});
    ASSERT_FALSE(sim.where.isEmpty());
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), sim.where);
    CaptiondProcess captiond(home.path());
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    SteadyLoad load([&] { return captiond.url(); }, QStringLiteral("hall"));
    load.start();

    const QJsonObject readBack{{QStringLiteral("command"), QStringLiteral("status")}};
    for (int round = 1; round <= kRounds; ++round) {
        const qsizetype before = load.accepted().size();
        ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 3; }, 120000));
        sim.process.write("fault no-answer\n");
        ASSERT_TRUE(sim.process.waitForBytesWritten(5000));
        const QJsonObject silent = captiond.waitForFinal(captiond.submit(readBack));
        EXPECT_EQ(silent.value(QStringLiteral("state")).toString(), QStringLiteral("failed"))
            << QJsonDocument(silent).toJson().toStdString();
        EXPECT_FALSE(silent.value(QStringLiteral("messages")).toArray().isEmpty());
        ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 6; }, 120000));
        sim.process.write("fault off\n");
        ASSERT_TRUE(sim.process.waitForBytesWritten(5000));
        QElapsedTimer sinceAnswering;
        sinceAnswering.start();
        reportRecovery("no-answer", round, measureRecovery(captiond, sinceAnswering));
        const QJsonObject answered = captiond.waitForFinal(captiond.submit(readBack));
        EXPECT_EQ(answered.value(QStringLiteral("state")).toString(), QStringLiteral("done"))
            << QJsonDocument(answered).toJson().toStdString();
    }
    load.stop();
    expectEveryJobAccountedFor(captiond, load, home.path());
    jobStates(captiond, load, "no-answer");
    expectSettingsWhole(home.path());
}

} // namespace
} // namespace cdesk::test
