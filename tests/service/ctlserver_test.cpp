// captionctl --server against captionctl --port: one option moves a script from a port to the
// line service, with the same bytes on the line, the same output and the same exit code.
#include "captiondprocess.h"

#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// The bytes the service's line sent after record seq, joined; seq moves to the last record.
QByteArray sentSince(const CaptiondProcess& captiond, qint64& seq) {
    QByteArray bytes;
    const QJsonArray records =
        captiond.request("GET", QStringLiteral("/api/v1/lines/hall/records?after=%1").arg(seq)).array();
    for (const QJsonValue& value : records) {
        const QJsonObject record = value.toObject();
        seq = record.value(QStringLiteral("seq")).toInteger();
        if (record.value(QStringLiteral("direction")).toString() == QStringLiteral("sent"))
            bytes += QByteArray::fromHex(record.value(QStringLiteral("hex")).toString().toLatin1());
    }
    return bytes;
}

TEST(CaptionctlServer, AJobPrintsAndSendsWhatALocalRunDoes) {
    QTemporaryDir serviceHome;
    QTemporaryDir localHome;
    {
        QFile config(QDir(serviceHome.path()).filePath(QStringLiteral("captiond.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[line.hall]\nport=sim:\nspeed=115200\n");
    }
    CaptiondProcess captiond(serviceHome.path(), {kVirtualClockOnSim});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();

    const QList<QStringList> commands{
        // A read-back first, while both lines are fresh: its text form, as the user asked.
        {QStringLiteral("status"), QStringLiteral("0")},
        {QStringLiteral("scroll"), QStringLiteral("--small"), QStringLiteral("欢迎光临")},
        {QStringLiteral("static-text"), QStringLiteral("--spacing"), QStringLiteral("4"),
         QStringLiteral("大厅")},
        {QStringLiteral("display"), QStringLiteral("13")},
        {QStringLiteral("captions"), QStringLiteral("off")},
        {QStringLiteral("video"), QStringLiteral("2")},
        {QStringLiteral("--to"), QStringLiteral("5"), QStringLiteral("scroll"), QStringLiteral("五号")},
        // Refused by the window's box, with its message (exit 1).
        {QStringLiteral("static-text"), QStringLiteral("--position"), QStringLiteral("600"),
         QStringLiteral("x")},
        // A usage error (exit 2).
        {QStringLiteral("static-text"), QStringLiteral("--spacing"), QStringLiteral("99"),
         QStringLiteral("x")},
        // A question nobody answers (exit 1).
        {QStringLiteral("probe")},
    };
    qint64 seq = 0;
    sentSince(captiond, seq);
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const QStringList local{QStringLiteral("--home"), localHome.path(), QStringLiteral("--port"),
                                QStringLiteral("sim:")};
        const ProgramRun direct = runProgram(QStringLiteral("captionctl"), local + command, {},
                                             {kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=sim:")});
        const ProgramRun bytes =
            runProgram(QStringLiteral("captionctl"), local + QStringList{QStringLiteral("--hex")} + command,
                       {}, {kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=sim:")});
        const ProgramRun served = runProgram(
            QStringLiteral("captionctl"), QStringList{QStringLiteral("--server"), captiond.url()} + command,
            {}, {QStringLiteral("CAPTIONDESK_COM1=sim:")});
        EXPECT_EQ(served.exitCode, direct.exitCode);
        EXPECT_EQ(served.out, direct.out);
        EXPECT_EQ(served.err, direct.err);
        EXPECT_EQ(sentSince(captiond, seq), bytes.hexWrites().join());
    }

    // The environment serves for the option, and --no-wait gives the job's id.
    const ProgramRun queued = runProgram(
        QStringLiteral("captionctl"),
        {QStringLiteral("--no-wait"), QStringLiteral("scroll"), QStringLiteral("稍后")}, {},
        {QStringLiteral("CAPTIONDESK_SERVER=") + captiond.url(), QStringLiteral("CAPTIONDESK_COM1=sim:")});
    EXPECT_EQ(queued.exitCode, 0) << queued.err.toStdString();
    const qint64 id = queued.out.trimmed().toLongLong();
    EXPECT_GT(id, 0);
    EXPECT_EQ(captiond.waitForFinal(id).value(QStringLiteral("state")).toString(), QStringLiteral("done"));
}

} // namespace
} // namespace cdesk::test
