// A line's port held by another program: the service's jobs wait and the line says why; a
// program that finds the port held by the service names it.
#include "captiondprocess.h"

#include "support/programs.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

bool eventually(const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (condition())
            return true;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

// captiond with its one line "hall" on a captionsim pseudo-terminal.
struct PortHeld : ::testing::Test {
    void SetUp() override {
        ASSERT_FALSE(sim.where.isEmpty());
        CaptiondProcess::writeConfig(home.path(), sim.where);
        ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    }
    SimulatorProcess sim{{QStringLiteral("--pty")}};
    QTemporaryDir home;
    CaptiondProcess captiond{home.path()};
};

TEST_F(PortHeld, JobsWaitWhileAnotherProgramHoldsTheLine) {

    QSerialPort other;
    other.setPortName(sim.where);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
    const qint64 id = captiond.submit({{QStringLiteral("command"), QStringLiteral("scroll")},
                                       {QStringLiteral("text"), QStringLiteral("等一等")}});
    QJsonObject line;
    ASSERT_TRUE(eventually([&] {
        line = captiond.request("GET", QStringLiteral("/api/v1/lines")).array().at(0).toObject();
        // A line still starting reads "unavailable" too, but without a reason.
        return line.value(QStringLiteral("state")).toString() == QStringLiteral("unavailable") &&
               line.contains(QStringLiteral("reason"));
    }));
    EXPECT_TRUE(line.value(QStringLiteral("reason")).toString().contains(QStringLiteral("已被其它程序占用")))
        << QJsonDocument(line).toJson().toStdString();
    EXPECT_EQ(line.value(QStringLiteral("queued")).toInt(), 1);
    EXPECT_EQ(captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(id))
                  .object()
                  .value(QStringLiteral("state")),
              QStringLiteral("queued"));

    other.close();
    EXPECT_EQ(captiond.waitForFinal(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
}

TEST_F(PortHeld, AnotherProgramNamesTheServiceThatHoldsThePort) {
    // A scan of silent addresses keeps the port open long enough.
    const qint64 scan = captiond.startLongScan(30);
    ASSERT_TRUE(captiond.waitForState(scan, QStringLiteral("running")));

    QTemporaryDir local;
    const ProgramRun run = runProgram(QStringLiteral("captionctl"),
                                      {QStringLiteral("--home"), local.path(), QStringLiteral("--port"),
                                       sim.where, QStringLiteral("scroll"), QStringLiteral("插队")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("已被其它程序占用\n串口已被占用：") + sim.where +
                                 QStringLiteral("（captiond，进程 ")))
        << run.err.toStdString();
    captiond.request("DELETE", QStringLiteral("/api/v1/jobs/%1").arg(scan));
}

} // namespace
} // namespace cdesk::test
