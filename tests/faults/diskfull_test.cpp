// The service's settings folder on a small file system of its own that the test fills up, three
// times, under a steady load: no submit is answered 202 unless its job is kept, a group or an
// address book change fails whole and says so, and all works again once there is room.
#include "captiondprocess.h"
#include "faultcheck.h"
#include "mosquittoprocess.h"
#include "steadyload.h"

#include "addressbook/groupbook.h"
#include "support/programs.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace cdesk::test {
namespace {

constexpr int kRounds = 3;

// A size-limited tmpfs, unmounted when it goes (after everything that wrote to it has gone).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& where)
        : m_where(where) {
        m_mounted = ::mount("tmpfs", where.toLocal8Bit().constData(), "tmpfs", 0, "size=4m,mode=0755") == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted)
            ::umount2(m_where.toLocal8Bit().constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_where;
    bool m_mounted = false;
};

// Fills the file system with one file until not one more byte fits.
bool fill(const QString& path) {
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(64 * 1024, 'x');
    for (qsizetype size = block.size(); size > 0; size /= 2) {
        while (filler.write(block.constData(), size) == size) {
        }
    }
    return true;
}

QJsonObject bookJob(const QString& action, const QJsonArray& args) {
    return {{QStringLiteral("command"), QStringLiteral("book")},
            {QStringLiteral("options"),
             QJsonObject{{QStringLiteral("action"), action}, {QStringLiteral("args"), args}}}};
}

QByteArray groupsBody(const QJsonArray& addresses) {
    return QJsonDocument(QJsonObject{{QStringLiteral("addresses"), addresses}})
        .toJson(QJsonDocument::Compact);
}

TEST(FaultDiskFull, AFullSettingsFolderRefusesWorkWholeAndWorksAgainOnceThereIsRoom) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a file system of its own needs root";
    QTemporaryDir mountPoint;
    SmallFileSystem fileSystem(mountPoint.path());
    if (!fileSystem.mounted())
        GTEST_SKIP() << "no tmpfs could be mounted here";
    const QString home = QDir(mountPoint.path()).filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString filler = QDir(mountPoint.path()).filePath(QStringLiteral("filler"));
    CaptiondProcess::writeConfig(home, QStringLiteral("sim:"));
    CaptiondProcess captiond(home, {kVirtualClockOnSim});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    ASSERT_EQ(
        captiond.request("PUT", QStringLiteral("/api/v1/lines/hall/groups/lobby"), groupsBody({1, 2})).status,
        200);
    ASSERT_EQ(captiond.waitForFinal(captiond.submit(bookJob(QStringLiteral("add"), {QStringLiteral("100")})))
                  .value(QStringLiteral("state"))
                  .toString(),
              QStringLiteral("done"));
    const QString groupsFile = QDir(home).filePath(QStringLiteral("lines/hall/groups.txt"));
    const QString bookFile = QDir(home).filePath(QStringLiteral("lines/hall/data.txt"));
    SteadyLoad load([&] { return captiond.url(); }, QStringLiteral("hall"));
    load.start();

    QList<qint64> acceptedWhileFull;
    QList<LogOutage> logOutages;
    for (int round = 1; round <= kRounds; ++round) {
        const qsizetype before = load.accepted().size();
        ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 10; }, 60000));
        const QByteArray groupsBefore = fileBytes(groupsFile);
        const QByteArray bookBefore = fileBytes(bookFile);
        logOutages.append({QDateTime::currentMSecsSinceEpoch(), 0});
        ASSERT_TRUE(fill(filler));

        // A group change fails whole, with a message, and the file stays as it was.
        const CaptiondProcess::Reply put =
            captiond.request("PUT", QStringLiteral("/api/v1/lines/hall/groups/lobby"),
                             groupsBody({round, round + 1, round + 2}));
        // The service's own failure, not a bad request: the same request may be sent again.
        EXPECT_EQ(put.status, 500) << put.body.toStdString();
        EXPECT_FALSE(put.object().value(QStringLiteral("error")).toString().isEmpty())
            << put.body.toStdString();
        EXPECT_EQ(fileBytes(groupsFile), groupsBefore);

        // A submit is either kept (202, and then accounted for) or refused with the reason.
        const CaptiondProcess::Reply book =
            captiond.request("POST", QStringLiteral("/api/v1/lines/hall/jobs"),
                             QJsonDocument(bookJob(QStringLiteral("add"), {QString::number(100 + round)}))
                                 .toJson(QJsonDocument::Compact));
        if (book.status == 202) {
            const qint64 id = book.object().value(QStringLiteral("id")).toInteger();
            acceptedWhileFull.append(id);
            const QJsonObject job = captiond.waitForFinal(id);
            // The book could not be written: the change is not done, and the file is as it was.
            EXPECT_EQ(job.value(QStringLiteral("state")).toString(), QStringLiteral("failed"))
                << QJsonDocument(job).toJson().toStdString();
        } else {
            EXPECT_EQ(book.status, 503) << book.body.toStdString();
            EXPECT_FALSE(book.object().value(QStringLiteral("error")).toString().isEmpty());
        }
        EXPECT_EQ(fileBytes(bookFile), bookBefore);
        EXPECT_EQ(captiond.request("GET", QStringLiteral("/healthz")).status, 200);
        waitUntil([&] { return load.accepted().size() + load.refusedCount() >= before + 20; }, 10000);

        ASSERT_TRUE(QFile::remove(filler));
        logOutages.last().toMs = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer sinceFreed;
        sinceFreed.start();
        reportRecovery("disk-full", round, measureRecovery(captiond, sinceFreed));
        EXPECT_EQ(
            captiond.request("PUT", QStringLiteral("/api/v1/lines/hall/groups/lobby"), groupsBody({1, 2}))
                .status,
            200);
        EXPECT_EQ(
            captiond
                .waitForFinal(captiond.submit(bookJob(QStringLiteral("add"), {QString::number(110 + round)})))
                .value(QStringLiteral("state"))
                .toString(),
            QStringLiteral("done"));
    }
    load.stop();
    for (const auto& [status, body] : load.refused())
        EXPECT_EQ(status, 503) << body.toStdString();
    expectEveryJobAccountedFor(captiond, load, home, 0, logOutages);
    jobStates(captiond, load, "disk-full");
    for (qint64 id : acceptedWhileFull)
        EXPECT_FALSE(captiond.request("GET", QStringLiteral("/api/v1/jobs/%1").arg(id)).object().isEmpty());
    expectSettingsWhole(home);
    EXPECT_EQ(captiond.terminate(), 0);
}

} // namespace
} // namespace cdesk::test
