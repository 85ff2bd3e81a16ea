// captiond killed with SIGKILL under a steady load and started again on the same folder, three
// times: the job running at the kill comes back interrupted, the queued ones run, none runs
// twice, and the service answers again.
#include "captiondprocess.h"
#include "faultcheck.h"
#include "mosquittoprocess.h"
#include "steadyload.h"

#include "support/programs.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

constexpr int kRounds = 3;

TEST(FaultKill, EveryAcceptedJobIsAccountedForAfterEachKillAndRestart) {
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("sim:"));
    CaptiondProcess captiond(home.path());
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    SteadyLoad load([&] { return captiond.url(); }, QStringLiteral("hall"));
    load.start();

    for (int round = 1; round <= kRounds; ++round) {
        const qsizetype before = load.accepted().size();
        ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 6; }, 120000));
        captiond.kill();
        QElapsedTimer sinceRestart;
        sinceRestart.start();
        ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
        reportRecovery("kill-9", round, measureRecovery(captiond, sinceRestart));
    }
    load.stop();
    expectEveryJobAccountedFor(captiond, load, home.path(), kRounds);
    jobStates(captiond, load, "kill-9");
    expectSettingsWhole(home.path());
}

} // namespace
} // namespace cdesk::test
