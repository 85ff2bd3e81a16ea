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

void writeConfig(const QString& home, const QString& port) {
    QFile config(QDir(home).filePath(QStringLiteral("captiond.ini")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[line.hall]\nport=" + port.toUtf8() + "\nspeed=115200\n");
}

qint64 submit(const CaptiondProcess& captiond, const QJsonObject& body) {
    const auto reply =
        captiond.request("POST", QStringLiteral("/api/v1/lines/hall/jobs"), QJsonDocument(body).toJson());
    EXPECT_EQ(reply.status, 202) << reply.body.toStdString();
    return reply.object().value(QStringLiteral("id")).toInteger();
}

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

TEST(PortHeld, JobsWaitWhileAnotherProgramHoldsTheLine) {
    SimulatorProcess sim({QStringLiteral("--pty")});
    ASSERT_FALSE(sim.where.isEmpty());
    QTemporaryDir home;
    writeConfig(home.path(), sim.where);
    CaptiondProcess captiond(home.path());
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();

    QSerialPort other;
    other.setPortName(sim.where);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
    const qint64 id = submit(captiond, {{QStringLiteral("command"), QStringLiteral("scroll")},
                                        {QStringLiteral("text"), QStringLiteral("等一等")}});
    QJsonObject line;
    ASSERT_TRUE(eventually([&] {
        line = captiond.request("GET", QStringLiteral("/api/v1/lines")).array().at(0).toObject();
        return line.value(QStringLiteral("state")).toString() == QStringLiteral("unavailable");
    }));
    EXPECT_TRUE(line.value(QStringLiteral("reason")).toString().contains(QStringLiteral("已被其它程序占用")))
        << line.value(QStringLiteral("reason")).toString().toStdString();
    EXPECT_EQ(line.value(QStringLiteral("queued")).toInt(), 1);
    EXPECT_EQ(captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(id))
                  .object()
                  .value(QStringLiteral("state")),
              QStringLiteral("queued"));

    other.close();
    EXPECT_EQ(captiond.waitForFinal(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
}

TEST(PortHeld, AnotherProgramNamesTheServiceThatHoldsThePort) {
    SimulatorProcess sim({QStringLiteral("--pty")});
    ASSERT_FALSE(sim.where.isEmpty());
    QTemporaryDir home;
    writeConfig(home.path(), sim.where);
    CaptiondProcess captiond(home.path());
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    // A scan of silent addresses keeps the port open long enough.
    for (int address = 100; address < 130; ++address)
        captiond.waitForFinal(submit(
            captiond, {{QStringLiteral("command"), QStringLiteral("book")},
                       {QStringLiteral("options"),
                        QJsonObject{{QStringLiteral("action"), QStringLiteral("add")},
                                    {QStringLiteral("args"), QJsonArray{QString::number(address)}}}}}));
    QJsonArray rows;
    for (int row = 1; row <= 30; ++row)
        rows.append(QString::number(row));
    captiond.waitForFinal(submit(captiond, {{QStringLiteral("command"), QStringLiteral("book")},
                                            {QStringLiteral("options"),
                                             QJsonObject{{QStringLiteral("action"), QStringLiteral("check")},
                                                         {QStringLiteral("args"), rows}}}}));
    const qint64 scan = submit(captiond, {{QStringLiteral("command"), QStringLiteral("scan")}});
    ASSERT_TRUE(eventually([&] {
        return captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(scan))
                   .object()
                   .value(QStringLiteral("state")) == QStringLiteral("running");
    }));

    QTemporaryDir local;
    const ProgramRun run = runProgram(QStringLiteral("captionctl"),
                                      {QStringLiteral("--home"), local.path(), QStringLiteral("--port"),
                                       sim.where, QStringLiteral("scroll"), QStringLiteral("插队")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("已被其它程序占用（captiond，进程 ")))
        << run.err.toStdString();
    captiond.request("DELETE", QStringLiteral("/api/v1/jobs/%1").arg(scan));
}

} // namespace
} // namespace cdesk::test
