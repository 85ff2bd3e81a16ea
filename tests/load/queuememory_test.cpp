// A line's queue after a burst: once the last waiting job has left it, the room the burst took
// goes back, so a service that once had thousands of jobs waiting does not keep that memory.
#include "jobload.h"

#include "service/jobstore.h"
#include "service/serviceline.h"
#include "support/programs.h"

#include "edges/clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// Enough waiting jobs that the queue's own array is tens of MiB, far above what the heap keeps
// for itself after a free.
constexpr int kBurst = 200000;

TEST(ServiceLineQueue, GivesBackTheRoomOfABurstOnceItIsEmpty) {
    if (!kResidentMemoryTellsReturns)
        GTEST_SKIP() << "resident memory under a sanitizer's allocator tells nothing of what was given back";
    ensureCoreApplication();
    QTemporaryDir folder;
    service::JobStore store;
    SteadyClock clock;
    service::LineSetup setup;
    setup.name = QStringLiteral("hall");
    setup.folder = folder.path();
    setup.port = QStringLiteral("sim:");
    service::ServiceLine line(setup, store, clock);
    service::JobTicket ticket{0, QStringLiteral("status"), QStringLiteral("all"), {}, {}, -1, false};
    for (qint64 id = 1; id <= kBurst; ++id) {
        ticket.id = id;
        line.enqueue({ticket, false, std::nullopt});
    }
    // The line never started, so each enqueue's call to dispatch finds it not ready.
    QCoreApplication::processEvents();
    const qint64 pid = QCoreApplication::applicationPid();
    const qint64 fullKiB = residentKiBOf(pid);

    // Cancelled one by one while they wait; a run takes them from the head the same way.
    for (qint64 id = 1; id <= kBurst; ++id)
        ASSERT_TRUE(line.removeQueued(id));
    EXPECT_EQ(line.queuedCount(), 0);
    const qint64 arrayKiB = static_cast<qint64>(sizeof(service::QueuedJob)) * kBurst / 1024;
    EXPECT_GE(fullKiB - residentKiBOf(pid), arrayKiB / 2)
        << "the queue's " << arrayKiB << " KiB stayed with the empty queue";
}

} // namespace
} // namespace cdesk::test
