// The job database: every field read back as written, the run order of a line's queue, the state
// changes that are allowed and those that are not, and jobs that outlive a killed process.
#include "service/jobstore.h"
#include "support/programs.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cdesk::service {
namespace {

JobRecord job(const QString& line, bool alert = false) {
    JobRecord record;
    record.line = line;
    record.command = QStringLiteral("scroll");
    record.request = QJsonObject{{QStringLiteral("command"), QStringLiteral("scroll")}};
    record.alert = alert;
    record.submittedMs = 1'000;
    record.by = QStringLiteral("desk");
    return record;
}

QList<qint64> idsOf(const std::optional<QList<JobRecord>>& jobs) {
    QList<qint64> ids;
    for (const JobRecord& record : jobs.value_or(QList<JobRecord>{}))
        ids.append(record.id);
    return ids;
}

struct JobStoreTest : ::testing::Test {
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(store.open(path)) << store.lastError().toStdString();
    }

    qint64 insert(JobRecord record) {
        EXPECT_TRUE(store.insert(record)) << store.lastError().toStdString();
        return record.id;
    }

    JobState stateOf(qint64 id) {
        const std::optional<JobRecord> record = store.get(id);
        EXPECT_TRUE(record) << id;
        return record ? record->state : JobState::Queued;
    }

    QTemporaryDir folder;
    QString path = folder.filePath(QString::fromLatin1(JobStore::kFileName));
    JobStore store;
};

TEST_F(JobStoreTest, EveryFieldReadsBackAsWritten) {
    JobRecord full;
    full.line = QStringLiteral("hall");
    full.command = QStringLiteral("picture");
    full.request = QJsonObject{{QStringLiteral("to"), QStringLiteral("1,2,3")},
                               {QStringLiteral("text"), QStringLiteral("欢迎光临")},
                               {QStringLiteral("options"), QJsonObject{{QStringLiteral("auto-close"), 30}}}};
    full.file = QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10);
    full.state = JobState::Done;
    full.alert = true;
    full.notAfterMs = 1'765'000'000'123;
    full.submittedMs = 1'764'999'999'001;
    full.startedMs = 1'764'999'999'500;
    full.finishedMs = 1'765'000'000'000;
    full.by = QStringLiteral("front-desk");
    full.messages = QJsonArray{QJsonObject{{QStringLiteral("title"), QStringLiteral("提示")},
                                           {QStringLiteral("text"), QStringLiteral("发送完毕")},
                                           {QStringLiteral("icon"), QStringLiteral("information")}}};
    full.result = QJsonObject{{QStringLiteral("speed"), 3}};
    full.output = QStringLiteral("已发送\n");
    full.exitCode = 0;
    const qint64 id = insert(full);
    EXPECT_GT(id, 0);

    const std::optional<JobRecord> back = store.get(id);
    ASSERT_TRUE(back) << store.lastError().toStdString();
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->line, full.line);
    EXPECT_EQ(back->command, full.command);
    EXPECT_EQ(back->request, full.request);
    EXPECT_EQ(back->file, full.file);
    EXPECT_EQ(back->state, full.state);
    EXPECT_EQ(back->alert, full.alert);
    EXPECT_EQ(back->notAfterMs, full.notAfterMs);
    EXPECT_EQ(back->submittedMs, full.submittedMs);
    EXPECT_EQ(back->startedMs, full.startedMs);
    EXPECT_EQ(back->finishedMs, full.finishedMs);
    EXPECT_EQ(back->by, full.by);
    EXPECT_EQ(back->messages, full.messages);
    EXPECT_EQ(back->result, full.result);
    EXPECT_EQ(back->output, full.output);
    EXPECT_EQ(back->exitCode, full.exitCode);
    // Lists leave the file in the database.
    const std::optional<QList<JobRecord>> listed = store.list(QStringLiteral("hall"), std::nullopt, 10);
    ASSERT_TRUE(listed && listed->size() == 1);
    EXPECT_TRUE(listed->at(0).file.isEmpty());
    EXPECT_EQ(listed->at(0).request, full.request);

    // What is absent stays absent; a result of any JSON kind comes back as that kind.
    const qint64 bare = insert(job(QStringLiteral("hall")));
    const std::optional<JobRecord> empty = store.get(bare);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->state, JobState::Queued);
    EXPECT_FALSE(empty->alert || empty->notAfterMs || empty->startedMs || empty->finishedMs ||
                 empty->exitCode);
    EXPECT_TRUE(empty->result.isNull());
    EXPECT_TRUE(empty->messages.isEmpty() && empty->file.isEmpty() && empty->output.isEmpty());
    for (const QJsonValue& result : {QJsonValue(QStringLiteral("ok")), QJsonValue(2.5), QJsonValue(false),
                                     QJsonValue(QJsonArray{1, QStringLiteral("二")})}) {
        const qint64 running = insert(job(QStringLiteral("hall")));
        ASSERT_TRUE(store.markRunning(running, 2'000));
        ASSERT_TRUE(store.finish(running, JobState::Failed, {}, result, {}, 1, 3'000));
        EXPECT_EQ(store.get(running)->result, result)
            << QJsonDocument(QJsonArray{result}).toJson().toStdString();
    }

    EXPECT_FALSE(store.get(9'999));
    EXPECT_TRUE(store.lastError().isEmpty()); // absent, not failed
}

TEST_F(JobStoreTest, AlertJobsRunBeforeNormalOnesAndEachKindInIdOrder) {
    const qint64 first = insert(job(QStringLiteral("hall")));
    const qint64 second = insert(job(QStringLiteral("hall")));
    const qint64 alert = insert(job(QStringLiteral("hall"), true));
    insert(job(QStringLiteral("lobby"), true));
    const qint64 third = insert(job(QStringLiteral("hall")));
    const qint64 laterAlert = insert(job(QStringLiteral("hall"), true));
    EXPECT_EQ(idsOf(store.queued(QStringLiteral("hall"))),
              (QList<qint64>{alert, laterAlert, first, second, third}));

    ASSERT_TRUE(store.markRunning(alert, 5'000));
    ASSERT_TRUE(store.cancelQueued(second, 5'001));
    EXPECT_EQ(idsOf(store.queued(QStringLiteral("hall"))), (QList<qint64>{laterAlert, first, third}));
    EXPECT_EQ(idsOf(store.list(QStringLiteral("hall"), std::nullopt, 0)),
              (QList<qint64>{laterAlert, third, alert, second, first}));
    EXPECT_EQ(idsOf(store.list(QStringLiteral("hall"), JobState::Queued, 2)),
              (QList<qint64>{laterAlert, third}));
    EXPECT_EQ(idsOf(store.list(QStringLiteral("hall"), JobState::Running, 10)), (QList<qint64>{alert}));

    const std::optional<QMap<JobState, int>> counts = store.countsByState(QStringLiteral("hall"));
    ASSERT_TRUE(counts);
    EXPECT_EQ(*counts,
              (QMap<JobState, int>{{JobState::Queued, 3}, {JobState::Running, 1}, {JobState::Cancelled, 1}}));
}

TEST_F(JobStoreTest, OnlyAQueuedJobCanBeCancelledOrExpireAndOnlyAnUnfinishedOneFinishes) {
    const qint64 queued = insert(job(QStringLiteral("hall")));
    const qint64 running = insert(job(QStringLiteral("hall")));
    const qint64 done = insert(job(QStringLiteral("hall")));
    ASSERT_TRUE(store.markRunning(running, 10));
    ASSERT_TRUE(store.markRunning(done, 10));
    ASSERT_TRUE(store.finish(done, JobState::Done, {}, {}, QStringLiteral("ok"), 0, 20));

    EXPECT_FALSE(store.cancelQueued(running, 30));
    EXPECT_FALSE(store.cancelQueued(done, 30));
    EXPECT_FALSE(store.expire(running, 30));
    EXPECT_FALSE(store.markRunning(running, 30));
    EXPECT_FALSE(store.finish(done, JobState::Failed, {}, {}, {}, 1, 30));
    EXPECT_TRUE(store.lastError().isEmpty());
    EXPECT_EQ(stateOf(running), JobState::Running);
    EXPECT_EQ(stateOf(done), JobState::Done);
    EXPECT_EQ(store.get(done)->finishedMs, 20);

    EXPECT_FALSE(store.finish(running, JobState::Queued, {}, {}, {}, 0, 30));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_EQ(stateOf(running), JobState::Running);

    EXPECT_TRUE(store.cancelQueued(queued, 40));
    EXPECT_EQ(stateOf(queued), JobState::Cancelled);
    EXPECT_EQ(store.get(queued)->finishedMs, 40);
    EXPECT_FALSE(store.cancelQueued(queued, 50));
    const qint64 late = insert(job(QStringLiteral("hall")));
    EXPECT_TRUE(store.expire(late, 60));
    EXPECT_EQ(stateOf(late), JobState::Expired);
    EXPECT_FALSE(store.markRunning(late, 70));
}

TEST_F(JobStoreTest, AfterARestartRunningJobsAreInterruptedAndQueuedOnesStayQueued) {
    const qint64 queued = insert(job(QStringLiteral("hall")));
    const qint64 running = insert(job(QStringLiteral("hall")));
    const qint64 done = insert(job(QStringLiteral("hall")));
    const qint64 otherLine = insert(job(QStringLiteral("lobby")));
    for (const qint64 id : {running, done, otherLine})
        ASSERT_TRUE(store.markRunning(id, 100));
    const QJsonObject before{{QStringLiteral("text"), QStringLiteral("正在扫描")}};
    ASSERT_TRUE(store.finish(done, JobState::Done, {before}, {}, {}, 0, 200));

    const std::optional<QList<qint64>> interrupted = store.recoverAfterRestart(9'000);
    ASSERT_TRUE(interrupted) << store.lastError().toStdString();
    EXPECT_EQ(*interrupted, (QList<qint64>{running, otherLine}));
    const JobRecord after = *store.get(running);
    EXPECT_EQ(after.state, JobState::Interrupted);
    EXPECT_EQ(after.finishedMs, 9'000);
    ASSERT_EQ(after.messages.size(), 1);
    EXPECT_EQ(after.messages.at(0)[QStringLiteral("text")].toString(), JobStore::interruptedText());
    EXPECT_EQ(stateOf(queued), JobState::Queued);
    EXPECT_EQ(store.get(done)->messages, QJsonArray{before});
    EXPECT_EQ(stateOf(otherLine), JobState::Interrupted);
    EXPECT_EQ(store.recoverAfterRestart(9'500), QList<qint64>{});
}

TEST_F(JobStoreTest, PurgeRemovesOnlyOldFinishedJobsAndIdsAreNeverReused) {
    const qint64 old = insert(job(QStringLiteral("hall")));
    const qint64 recent = insert(job(QStringLiteral("hall")));
    const qint64 waiting = insert(job(QStringLiteral("hall")));
    const qint64 last = insert(job(QStringLiteral("hall")));
    ASSERT_TRUE(store.expire(old, 100));
    ASSERT_TRUE(store.cancelQueued(recent, 300));
    ASSERT_TRUE(store.cancelQueued(last, 100));

    EXPECT_EQ(store.purgeOlderThan(200), 2);
    EXPECT_EQ(idsOf(store.list(QStringLiteral("hall"), std::nullopt, 0)), (QList<qint64>{waiting, recent}));
    EXPECT_EQ(store.purgeOlderThan(200), 0);
    EXPECT_GT(insert(job(QStringLiteral("hall"))), last);
}

TEST_F(JobStoreTest, AFailedWriteSaysSoAndLeavesNoJob) {
    JobRecord noLine = job(QString());
    EXPECT_FALSE(store.insert(noLine));
    EXPECT_EQ(noLine.id, 0);
    EXPECT_TRUE(store.lastError().startsWith(QStringLiteral("captiond.db：无法保存作业：")))
        << store.lastError().toStdString();
    EXPECT_EQ(store.countsByState(QString()), (QMap<JobState, int>{}));

    JobStore unopened;
    JobRecord record = job(QStringLiteral("hall"));
    EXPECT_FALSE(unopened.insert(record));
    EXPECT_EQ(unopened.lastError(), QStringLiteral("captiond.db：无法保存作业：数据库没有打开"));
    EXPECT_FALSE(unopened.open(folder.filePath(QStringLiteral("no/such/folder/captiond.db"))));
    EXPECT_TRUE(unopened.lastError().startsWith(QStringLiteral("captiond.db：无法打开：")))
        << unopened.lastError().toStdString();
    EXPECT_FALSE(unopened.isOpen());
}

// A job is answered only once insert has returned: what the caller was told is stored must be
// there after the process dies without closing anything.
TEST_F(JobStoreTest, JobsInsertedBeforeAKillAreThereAfterwardsAndTheRunningOneIsInterrupted) {
    store.close();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JobStore writer;
        if (!writer.open(path))
            _exit(2);
        for (int n = 0; n < 5; ++n) {
            JobRecord record = job(QStringLiteral("hall"), n == 3);
            record.file = QByteArray(4096, char('a' + n));
            if (!writer.insert(record))
                _exit(3);
            if (n == 1 && !writer.markRunning(record.id, 500))
                _exit(4);
        }
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child exit " << WEXITSTATUS(status);
    // The log was never folded back into the database: nothing was closed.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));

    JobStore reader;
    ASSERT_TRUE(reader.open(path)) << reader.lastError().toStdString();
    EXPECT_EQ(reader.recoverAfterRestart(1'000), QList<qint64>{2});
    EXPECT_EQ(idsOf(reader.queued(QStringLiteral("hall"))), (QList<qint64>{4, 1, 3, 5}));
    for (qint64 id = 1; id <= 5; ++id)
        EXPECT_EQ(reader.get(id)->file, QByteArray(4096, char('a' + id - 1))) << id;
    JobRecord next = job(QStringLiteral("hall"));
    ASSERT_TRUE(reader.insert(next));
    EXPECT_EQ(next.id, 6);

    // Two stores open on one file at once each see what the other committed.
    ASSERT_TRUE(store.open(path)) << store.lastError().toStdString();
    EXPECT_EQ(stateOf(2), JobState::Interrupted);
    EXPECT_EQ(stateOf(6), JobState::Queued);
    ASSERT_TRUE(store.cancelQueued(6, 2'000));
    EXPECT_EQ(reader.get(6)->state, JobState::Cancelled);
}

// A full disk: the insert fails with an error, and the database still holds every earlier job.
TEST_F(JobStoreTest, AnInsertOnAFullDiskFailsAndLosesNothingEarlier) {
    JobRecord first = job(QStringLiteral("hall"));
    ASSERT_TRUE(store.insert(first));
    store.close();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JobStore writer;
        if (!writer.open(path))
            _exit(2);
        // No file of this process may grow past 64 KiB from here on: the disk is full.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        JobRecord big = job(QStringLiteral("hall"));
        big.file = QByteArray(256 * 1024, 'x');
        if (writer.insert(big))
            _exit(3);
        if (big.id != 0 || !writer.lastError().startsWith(QStringLiteral("captiond.db：无法保存作业：")))
            _exit(4);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_TRUE(store.open(path)) << store.lastError().toStdString();
    EXPECT_EQ(idsOf(store.list(QStringLiteral("hall"), std::nullopt, 0)), QList<qint64>{first.id});
    JobRecord after = job(QStringLiteral("hall"));
    EXPECT_TRUE(store.insert(after)) << store.lastError().toStdString();
}

} // namespace
} // namespace cdesk::service
