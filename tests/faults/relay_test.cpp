// A network serial server whose connection is cut in the middle of a frame, again and again for
// a while, three times: a job whose frame was cut never counts as done twice or goes out twice,
// and the line sends whole jobs again once the connection holds.
#include "captiondprocess.h"
#include "cuttingrelay.h"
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

TEST(FaultRelay, AConnectionCutMidFrameLosesNoJobAndTheLineRecovers) {
    SimulatorProcess sim({QStringLiteral("--tcp"), QStringLiteral("0")});
    ASSERT_FALSE(sim.where.isEmpty());
    CuttingRelay relay(static_cast<quint16>(sim.where.toUInt()));
    ASSERT_TRUE(relay.listen());
    QTemporaryDir home;
    CaptiondProcess::writeConfig(home.path(), QStringLiteral("tcp://127.0.0.1:%1").arg(relay.port()));
    CaptiondProcess captiond(home.path());
    ASSERT_TRUE(captiond.start()) << captiond.log().toStdString();
    SteadyLoad load([&] { return captiond.url(); }, QStringLiteral("hall"));
    load.start();

    for (int round = 1; round <= kRounds; ++round) {
        const qsizetype before = load.accepted().size();
        ASSERT_TRUE(waitUntil([&] { return load.accepted().size() >= before + 3; }, 120000));
        // Seven bytes: a frame's six-byte head and the first byte of what follows.
        const int cutsBefore = relay.cuts();
        relay.cutEvery(7);
        ASSERT_TRUE(waitUntil([&] { return relay.cuts() >= cutsBefore + 3; }, 120000));
        relay.cutEvery(0);
        QElapsedTimer sinceMended;
        sinceMended.start();
        reportRecovery("serial-server-cut", round, measureRecovery(captiond, sinceMended));
    }
    load.stop();
    expectEveryJobAccountedFor(captiond, load, home.path());
    const QMap<QString, int> states = jobStates(captiond, load, "serial-server-cut");
    // A job whose frame was cut fails; it does not pass as done.
    EXPECT_GT(states.value(QStringLiteral("failed")), 0);
    expectSettingsWhole(home.path());
}

} // namespace
} // namespace cdesk::test
