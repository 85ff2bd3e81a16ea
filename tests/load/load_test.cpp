// captiond under load: fifty clients submit ten thousand jobs over four virtual lines while five
// follow the lines' events and five poll job states. Every job answered 202 ends, once; every
// frame on every line is whole and each job's frame went out once; the events told every job; no
// poll met a server error; and the memory comes back once the queues are empty.
#include "jobload.h"

#include "device/framedecoder.h"
#include "maintenance/statusreport.h"
#include "support/programs.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

const QStringList kLines{QStringLiteral("hall"), QStringLiteral("lobby"), QStringLiteral("stage"),
                         QStringLiteral("foyer")};

// A scroll text's codes as the frame carries them: the devices show digits full width.
QByteArray textCodes(const QString& text) {
    QString shown;
    for (QChar c : text)
        shown += c.isDigit() ? QChar(0xFF10 + c.digitValue()) : c;
    QStringEncoder encoder("windows-936");
    return encoder.encode(shown);
}

// What went wrong with a few examples, for a failed count.
struct Faults {
    int count = 0;
    QStringList examples;
    void add(const QString& what) {
        if (++count <= 5)
            examples.append(what);
    }
    std::string shown() const { return examples.join(QStringLiteral("\n")).toStdString(); }
};

// Every frame the follower saw on its line is whole, and the frames are exactly the jobs' own:
// one status request per status job, and each scroll job's text in one frame.
void expectFramesOfJobs(const FollowerView& view, const std::vector<SeenJob>& jobs) {
    const QList<device::StreamPiece> pieces = device::decodeStream(view.sent);
    Faults broken;
    QHash<QByteArray, int> frames;
    for (const device::StreamPiece& piece : pieces) {
        if (piece.kind != device::StreamPiece::Kind::Frame)
            broken.add(piece.text + QStringLiteral(": ") + QString::fromLatin1(piece.bytes.toHex(' ')));
        else
            ++frames[piece.bytes];
    }
    EXPECT_EQ(broken.count, 0) << view.line.toStdString() << " has pieces that are not whole frames:\n"
                               << broken.shown();

    QHash<int, int> statusJobs;
    QList<QByteArray> scrollTexts;
    for (const SeenJob& seen : jobs) {
        if (seen.job.line != view.line)
            continue;
        if (seen.job.command == QStringLiteral("status"))
            ++statusJobs[seen.job.address];
        else
            scrollTexts.append(textCodes(seen.job.text));
    }
    int statusFrames = 0;
    for (auto it = statusJobs.cbegin(); it != statusJobs.cend(); ++it) {
        const int sent = frames.value(readScrollStatusFrame(static_cast<quint8>(it.key())));
        EXPECT_EQ(sent, it.value()) << view.line.toStdString() << ": status requests to address " << it.key();
        statusFrames += sent;
    }
    Faults scrolls;
    for (const QByteArray& codes : scrollTexts) {
        int carrying = 0;
        for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
            if (it.key().endsWith(codes))
                carrying += it.value();
        }
        if (carrying != 1)
            scrolls.add(QStringLiteral("%1 frames carry %2")
                            .arg(QString::number(carrying), QString::fromLatin1(codes.toHex(' '))));
    }
    EXPECT_EQ(scrolls.count, 0) << view.line.toStdString() << ":\n" << scrolls.shown();
    EXPECT_EQ(pieces.size() - broken.count, statusFrames + scrollTexts.size())
        << view.line.toStdString() << " carried frames no job sent";
}

// The follower saw each job of its line queued, running and done, once each, and nothing else.
void expectEventsOfJobs(const FollowerView& view, const std::vector<SeenJob>& jobs) {
    const QStringList once{QStringLiteral("queued"), QStringLiteral("running"), QStringLiteral("done")};
    Faults wrong;
    int ofLine = 0;
    for (const SeenJob& seen : jobs) {
        if (seen.job.line != view.line)
            continue;
        ++ofLine;
        const QStringList states = view.states.value(seen.id);
        if (states != once)
            wrong.add(QStringLiteral("job %1: %2").arg(QString::number(seen.id), states.join(u',')));
    }
    EXPECT_FALSE(view.dropped) << view.line.toStdString();
    EXPECT_EQ(wrong.count, 0) << view.line.toStdString() << ":\n" << wrong.shown();
    EXPECT_EQ(view.states.size(), ofLine) << view.line.toStdString() << " told of jobs no client submitted";
}

TEST(CaptiondLoad, TenThousandJobsFromFiftyClientsEachRunOnceWithWholeFramesAndMemoryComesBack) {
    QTemporaryDir home;
    ASSERT_TRUE(JobLoad::writeConfig(home.path(), kLines));
    // The lines wait in virtual time, so the round costs the service's own work, not the wire's.
    CaptiondProcess captiond(home.path(), {kVirtualClockOnSim});
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();

    // A small round first, with the same clients, fills what the service keeps (the database's
    // pages, the lines' recent records, the heap that many connections at once leave behind)
    // before the idle figure is taken.
    LoadPlan warmUp;
    warmUp.lines = kLines;
    warmUp.jobs = 2000;
    warmUp.limitMs = 2 * 60 * 1000; // with the round's ten minutes, within the test's time-out
    const LoadOutcome warm = JobLoad(captiond, warmUp).run();
    ASSERT_TRUE(warm.failure.isEmpty()) << warm.failure.toStdString();
    ASSERT_TRUE(warm.finished) << captiond.log().toStdString();
    const qint64 idleKiB = settledResidentKiB(captiond.pid());
    ASSERT_GT(idleKiB, 0);

    LoadPlan plan;
    plan.lines = kLines;
    plan.firstNumber = 100000;
    const LoadOutcome round = JobLoad(captiond, plan).run();
    ASSERT_TRUE(round.failure.isEmpty()) << round.failure.toStdString();
    EXPECT_TRUE(round.finished) << "the round did not end within " << plan.limitMs << " ms";
    EXPECT_EQ(round.submitStatuses.value(202), plan.jobs)
        << round.submitRefusals.join(QStringLiteral("\n")).toStdString();
    ASSERT_EQ(round.accepted.size(), static_cast<std::size_t>(round.submitStatuses.value(202)));

    Faults unfinished;
    QSet<qint64> ids;
    for (const SeenJob& seen : round.accepted) {
        if (ids.contains(seen.id))
            unfinished.add(QStringLiteral("id %1 given twice").arg(seen.id));
        ids.insert(seen.id);
        if (seen.state != QStringLiteral("done") || seen.startedMs < seen.submittedMs ||
            seen.finishedMs < seen.startedMs || seen.submittedMs < 0)
            unfinished.add(QStringLiteral("job %1 (%2 on %3): %4, started %5, finished %6")
                               .arg(QString::number(seen.id), seen.job.command, seen.job.line, seen.state,
                                    QString::number(seen.startedMs), QString::number(seen.finishedMs)));
    }
    EXPECT_EQ(round.finalReadFailures, 0);
    EXPECT_EQ(unfinished.count, 0) << unfinished.shown();

    ASSERT_EQ(round.followers.size(), plan.followers);
    for (const FollowerView& view : round.followers) {
        expectEventsOfJobs(view, round.accepted);
        expectFramesOfJobs(view, round.accepted);
    }

    EXPECT_GT(round.polls, 0);
    int serverErrors = 0;
    for (auto it = round.pollStatuses.cbegin(); it != round.pollStatuses.cend(); ++it) {
        if (it.key() >= 500 || it.key() == 0)
            serverErrors += it.value();
    }
    EXPECT_EQ(serverErrors, 0) << "of " << round.polls << " polls";

    const qint64 endKiB = settledResidentKiB(captiond.pid());
    if (kResidentMemoryTellsReturns) {
        EXPECT_LE(endKiB * 10, idleKiB * 11) << "idle " << idleKiB << " KiB, after the round " << endKiB
                                             << " KiB, at its peak " << round.peakKiB << " KiB";
    }
    RecordProperty("idle_kib", static_cast<int>(idleKiB));
    RecordProperty("end_kib", static_cast<int>(endKiB));
    RecordProperty("peak_kib", static_cast<int>(round.peakKiB));
    RecordProperty("elapsed_ms", static_cast<int>(round.elapsedMs));
}

} // namespace
} // namespace cdesk::test
