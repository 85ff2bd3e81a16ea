// The fleet's taken job ids: an id runs once, also after the database is opened again, and the
// line service's job it became is found from either side.
#include "service/fleetstore.h"
#include "service/jobstore.h"
#include "support/programs.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::service {
namespace {

constexpr qint64 kDay = 24LL * 3600 * 1000;

struct FleetStoreTest : ::testing::Test {
    void SetUp() override {
        test::ensureCoreApplication();
        // The jobs' store made the file first, as in the service.
        ASSERT_TRUE(jobs.open(path)) << jobs.lastError().toStdString();
        ASSERT_TRUE(store.open(path)) << store.lastError().toStdString();
    }

    QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath(QStringLiteral("captiond.db"));
    JobStore jobs;
    FleetStore store;
};

TEST_F(FleetStoreTest, AnIdIsTakenOnceAlsoAfterAReopen) {
    EXPECT_EQ(store.take(QStringLiteral("notice-1"), QStringLiteral("hq"), 1000), FleetStore::Taken::New);
    EXPECT_EQ(store.take(QStringLiteral("notice-1"), QStringLiteral("hq"), 2000), FleetStore::Taken::Before);
    EXPECT_EQ(store.take(QStringLiteral("notice-2"), QString(), 2000), FleetStore::Taken::New);

    store.close();
    FleetStore reopened;
    ASSERT_TRUE(reopened.open(path)) << reopened.lastError().toStdString();
    EXPECT_EQ(reopened.take(QStringLiteral("notice-1"), QStringLiteral("hq"), 3000),
              FleetStore::Taken::Before);
    EXPECT_EQ(reopened.take(QStringLiteral("notice-3"), QStringLiteral("hq"), 3000), FleetStore::Taken::New);
}

TEST_F(FleetStoreTest, TheJobAnIdBecameIsFoundAndOldIdsGo) {
    ASSERT_EQ(store.take(QStringLiteral("a"), QStringLiteral("hq"), 0), FleetStore::Taken::New);
    ASSERT_EQ(store.take(QStringLiteral("b"), QStringLiteral("hq"), 40 * kDay), FleetStore::Taken::New);
    ASSERT_TRUE(store.attachJob(QStringLiteral("b"), 17));
    EXPECT_EQ(store.idOfJob(17), QStringLiteral("b"));
    EXPECT_EQ(store.idOfJob(18), std::nullopt);
    EXPECT_TRUE(store.lastError().isEmpty());

    EXPECT_EQ(store.purgeBefore(40 * kDay - FleetStore::kKeepMs + 1), 1);
    // A purged id is a new one again; a kept one is not.
    EXPECT_EQ(store.take(QStringLiteral("b"), QStringLiteral("hq"), 41 * kDay), FleetStore::Taken::Before);
    EXPECT_EQ(store.take(QStringLiteral("a"), QStringLiteral("hq"), 41 * kDay), FleetStore::Taken::New);
}

TEST_F(FleetStoreTest, AFileThatIsNoDatabaseIsRefusedWithItsName) {
    QFile bad(QDir(dir.path()).filePath(QStringLiteral("bad.db")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    FleetStore other;
    EXPECT_FALSE(other.open(bad.fileName()));
    EXPECT_TRUE(other.lastError().startsWith(QStringLiteral("bad.db："))) << other.lastError().toStdString();
}

} // namespace
} // namespace cdesk::service
