// The virtual line as a separate program: captionsim on a pseudo-terminal and on TCP, driven by
// the real link and by captionctl.
#include "edges/clock.h"
#include "link/linkspeed.h"
#include "link/portchoice.h"
#include "link/replyreader.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"
#include "station/station.h"
#include "support/fakeserialport.h"
#include "support/linkfixture.h"
#include "support/recordingoperator.h"

#include "support/programs.h"
#include "support/testpty.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

using namespace cdesk;
using cdesk::test::hex;

namespace {

using namespace cdesk::test;

// The real link over the system port, in real time.
struct HostSide {
    explicit HostSide(const QString& target) {
        // The save folder is made before the port is chosen. usePortForThisRun then names the
        // target for this run, and every later exchange opens that target.
        store.ensureSaveFolder();
        ports.usePortForThisRun(target);
    }
    // A new open, send and close on each call, so a speed set between two calls takes effect at
    // the next open. The result is nullopt when the port will not open or when readReplyBytes
    // gives nothing; the tests expect that both for silence and for more bytes than asked, as in
    // the broadcast poll.
    std::optional<QByteArray> exchange(const QByteArray& request, int replyBytes, qint64 timeoutMs) {
        if (!link.openPort())
            return std::nullopt;
        link.sendBytes(request);
        const auto reply = link.readReplyBytes(replyBytes, timeoutMs);
        // The reply is already held, so closing here loses nothing, and the next exchange or
        // direct use of the link opens the port again.
        link.closePort();
        return reply;
    }
    QTemporaryDir dir;
    SteadyClock clock;
    SystemPort port;
    test::RecordingOperator op;
    // Station is given the port, the clock, the operator and the folder path, so those members are
    // declared above it and are built first. The references below are bound only after the station
    // exists, for the same reason.
    Station station{&port, clock, op, dir.path(), {}, test::LinkFixture::quietOptions()};
    SettingsStore& store = station.store();
    PortChoice& ports = station.ports();
    SerialLink& link = station.link();
};

// Only checks that the captionsim program exists at programPath; it says nothing about whether a
// pseudo-terminal can be opened.
bool havePty() {
    return QFileInfo::exists(programPath(QStringLiteral("captionsim")));
}

TEST(SimPtyTest, LinkPollsAndReadsBackOverThePty) {
    ASSERT_TRUE(havePty()) << "captionsim is not built: " << programPath("captionsim").toStdString();
    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("line"));
    // The simulator gets a pty, a symbolic link at linkPath and devices 0 and 2. sim.where is the
    // pty path it reports, and the host opens the pty through the link.
    SimulatorProcess sim({QStringLiteral("--pty"), QStringLiteral("--link"), linkPath,
                          QStringLiteral("--devices"), QStringLiteral("0,2")});
    ASSERT_TRUE(sim.where.startsWith(QStringLiteral("/dev/pts/"))) << sim.where.toStdString();
    EXPECT_EQ(QFileInfo(linkPath).symLinkTarget(), sim.where);

    HostSide host(linkPath);
    EXPECT_EQ(host.exchange(hex("5A 5B 09 16 01 02"), 1, 301), hex("09"));    // channel 1 of base 2
    EXPECT_EQ(host.exchange(hex("5A 5B 05 16 01 02"), 1, 301), std::nullopt); // no box at base 1
    // Two boxes answer a broadcast query at once: more bytes than asked for.
    EXPECT_EQ(host.exchange(hex("5A 5B FF 10 00 02"), 1, 300), std::nullopt);

    // Scroll text "Hi" to address 8, then its read-back: head, then body.
    ASSERT_TRUE(host.link.openPort());
    // The four writes go out on one open of the port, so the read-back request's reply is read on
    // that same open.
    host.link.sendBytes(hex("5A 5B 08 22 00 00"));
    host.link.sendBytes(hex("01 00 04"));
    host.link.sendBytes(hex("A3 C8 A3 E9"));
    host.link.sendBytes(hex("5A 5B 08 84 FE"));
    // Head and body come as the machine's load lets them: apart, or in one piece.
    ReplyReader reply(host.link);
    EXPECT_EQ(reply.take(3, 500), hex("00 04 01"));
    // takeLast wants the final 43 bytes, 4 of codes and 39 after them. The next test shows that
    // one byte past them makes it empty.
    const auto body = reply.takeLast(4 + 39, 500);
    ASSERT_TRUE(body);
    // Only the first four bytes are compared; the 39 after them are left unchecked.
    EXPECT_EQ(body->left(4), hex("A3 C8 A3 E9"));
    host.link.closePort();
}

TEST(SimPtyTest, AHeadAndItsBodyInOneWriteOverAPty) {
    TestPty pty;
    ASSERT_TRUE(pty.valid());
    HostSide host(pty.slave());
    const QByteArray head = hex("00 04 01");
    const QByteArray body = hex("A3 C8 A3 E9") + QByteArray(39, '\x07');
    // The same answer, first exactly as long as expected and then with one byte too many, on a
    // fresh open each time.
    for (const bool surplus : {false, true}) {
        ASSERT_TRUE(host.link.openPort());
        host.link.sendBytes(hex("5A 5B 08 84 FE"));
        // Head and body are written to the pty in one piece, so the reader must split them after
        // the third byte itself.
        ASSERT_TRUE(pty.answer(head + body + (surplus ? hex("08") : QByteArray())));
        ReplyReader reply(host.link);
        EXPECT_EQ(reply.take(3, 500), head) << surplus;
        const auto rest = reply.takeLast(static_cast<int>(body.size()), 500);
        // With the extra byte, takeLast gives nothing and tooLong reports it.
        EXPECT_EQ(rest, surplus ? std::nullopt : std::optional<QByteArray>(body)) << surplus;
        EXPECT_EQ(reply.tooLong(), surplus);
        EXPECT_EQ(host.port.inputCount(), 0) << surplus;
        host.link.closePort();
    }
}

// captionctl speed 9600 switches the box; a poll at the old speed then goes unanswered.
TEST(SimPtyTest, SpeedChangeThroughTheRealLink) {
    ASSERT_TRUE(havePty());
    QTemporaryDir dir;
    const QString state = dir.filePath(QStringLiteral("state.json"));
    SimulatorProcess sim({QStringLiteral("--pty"), QStringLiteral("--state"), state});
    ASSERT_FALSE(sim.where.isEmpty());

    HostSide host(sim.where);
    // Before the change, a poll at the port's starting speed is answered.
    EXPECT_EQ(host.exchange(hex("5A 5B 00 16 01 02"), 1, 301), hex("00"));

    const QString ctl = programPath(QStringLiteral("captionctl"));
    // Uses captionctl when it is built; otherwise changeLinkSpeed with 3 does the same over this
    // process's link.
    if (QFileInfo::exists(ctl)) {
        QProcess process;
        process.setProcessEnvironment(programEnvironment());
        process.start(ctl, {QStringLiteral("--home"), dir.path(), QStringLiteral("--port"), sim.where,
                            QStringLiteral("speed"), QStringLiteral("9600")});
        ASSERT_TRUE(process.waitForFinished(15000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    } else {
        ASSERT_TRUE(changeLinkSpeed(host.link, 3)); // the same operation, in this process
    }
    // Reads the baud captionsim keeps for its first box in the state file.
    const QJsonObject box = readJson(state).value(QStringLiteral("boxes")).toArray().at(0).toObject();
    EXPECT_EQ(box.value(QStringLiteral("baud")).toInt(), 9600);

    host.ports.useSpeedForThisRun(7); // 115200: the box no longer hears it
    // Each exchange opens the port again, so the speed chosen just above is the one this poll
    // uses.
    EXPECT_EQ(host.exchange(hex("5A 5B 00 16 01 02"), 1, 301), std::nullopt);
    host.ports.useSpeedForThisRun(3); // 9600
    EXPECT_EQ(host.exchange(hex("5A 5B 00 16 01 02"), 1, 301), hex("00"));
}

TEST(SimPtyTest, TcpBridgeAndFaultSwitchedAtRunTime) {
    ASSERT_TRUE(havePty());
    SimulatorProcess sim(
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--devices"), QStringLiteral("1")});
    bool ok = false;
    const int port = sim.where.toInt(&ok);
    ASSERT_TRUE(ok && port > 0) << sim.where.toStdString();

    HostSide host(QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    EXPECT_EQ(host.exchange(hex("5A 5B 04 16 01 02"), 1, 301), hex("04"));
    sim.process.write("fault wrong-address\n");
    // Waits for the simulator's acknowledgement before the next poll, so the poll cannot go out
    // before the fault is switched on.
    ASSERT_TRUE(sim.process.waitForReadyRead(3000)); // "faults: wrong-address"
    EXPECT_EQ(host.exchange(hex("5A 5B 04 16 01 02"), 1, 301), hex("05"));
    sim.process.write("fault off\n");
    ASSERT_TRUE(sim.process.waitForReadyRead(3000));
    EXPECT_EQ(host.exchange(hex("5A 5B 04 16 01 02"), 1, 301), hex("04"));
}

} // namespace
