// captionctl expected: the picture worked out from what earlier runs sent, against the picture the
// virtual line draws from the same bytes, and its usage errors.
#include "support/programs.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Fixture like the other captionctl tests, except that the port and the settings folder can be
// chosen for each run. A non-empty folder lets one run act as another program whose model the home
// folder never sees.
struct ExpectedCtl : ::testing::Test {
    ProgramRun ctl(const QStringList& arguments, const QString& port = QStringLiteral("sim:"),
                   const QString& folder = {}) const {
        QStringList environment{kVirtualClockOnSim};
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n));
        return runProgram(QStringLiteral("captionctl"),
                          QStringList{"--home", folder.isEmpty() ? home.path() : folder, "--port", port} +
                              arguments,
                          {}, environment);
    }
    // Path inside the home folder. The pictures are written there, and the model's
    // ExpectedDisplay.dat is kept there too.
    QString out(const QString& name) const { return QDir(home.path()).filePath(name); }

    QTemporaryDir home;
};

// A PNG the simulator writes after a frame: complete once it decodes.
QImage waitForPicture(const QString& path) {
    // Polls every 20 ms for up to 10 s. A PNG that is only partly written does not load, so the
    // image stays null until the file is complete. On timeout the null image is returned, and the
    // caller's ASSERT catches it.
    const QDeadlineTimer deadline(10000);
    QImage image;
    while (!deadline.hasExpired() && (image = QImage(path)).isNull())
        QThread::msleep(20);
    return image;
}

TEST_F(ExpectedCtl, ShowsWhatTheVirtualLineDrawsFromTheSameSends) {
    QTemporaryDir rendered;
    // Port 0 on the simulator's command line; sim.where then holds the port to append to the tcp
    // address. --render makes the simulator write a picture per channel into the rendered folder.
    SimulatorProcess sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--devices"),
                          QStringLiteral("1"), QStringLiteral("--render"), rendered.path()});
    ASSERT_FALSE(sim.where.isEmpty());
    const QString line = QStringLiteral("tcp://127.0.0.1:") + sim.where;
    // This send both reaches the simulator and records address 5's content in the home folder's
    // model.
    const ProgramRun sent = ctl({"--to", "5", "scroll", QStringLiteral("欢迎光临")}, line);
    ASSERT_EQ(sent.exitCode, 0) << shown(sent);
    const QImage drawn = waitForPicture(QDir(rendered.path()).filePath(QStringLiteral("channel-5.png")));
    ASSERT_FALSE(drawn.isNull());

    // No device is asked here: the picture comes only from the model that the earlier send stored.
    const ProgramRun five = ctl({"expected", "--address", "5", out("5.png")});
    ASSERT_EQ(five.exitCode, 0) << shown(five);
    const QImage expected(out("5.png"));
    // The expected picture always has this fixed size, whatever was sent.
    ASSERT_EQ(expected.size(), QSize(720, 576));
    // Both images are converted to RGB32 first, so only the pixels are compared and not how each
    // PNG stores its format.
    EXPECT_TRUE(expected.convertToFormat(QImage::Format_RGB32) ==
                drawn.convertToFormat(QImage::Format_RGB32));

    // The sibling channel 1 of address 4 is address 5; address 6 heard nothing.
    const ProgramRun sibling = ctl({"expected", "--address", "4", "--channel", "1", out("4-1.png")});
    ASSERT_EQ(sibling.exitCode, 0) << shown(sibling);
    // The files must match byte for byte, not merely in their pixels.
    EXPECT_EQ(fileBytes(out("4-1.png")), fileBytes(out("5.png")));
    const ProgramRun six = ctl({"expected", "--address", "6", out("6.png")});
    ASSERT_EQ(six.exitCode, 0) << shown(six);
    EXPECT_NE(fileBytes(out("6.png")), fileBytes(out("5.png")));
    // The model sits in the settings folder; the picture runs wrote nothing there.
    EXPECT_TRUE(QFileInfo::exists(out("ExpectedDisplay.dat")));
    // Exactly three PNGs (5, 4-1 and 6) are in the home folder; the simulator's own picture went
    // to the separate rendered folder.
    EXPECT_EQ(
        QDir(home.path()).entryList(QDir::Files).filter(QStringLiteral(".png"), Qt::CaseInsensitive).size(),
        3);
}

TEST_F(ExpectedCtl, StatusMarksWhereTheDeviceDiffersFromWhatWasSent) {
    SimulatorProcess sim(
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--devices"), QStringLiteral("1")});
    ASSERT_FALSE(sim.where.isEmpty());
    const QString line = QStringLiteral("tcp://127.0.0.1:") + sim.where;
    ASSERT_EQ(ctl({"--to", "5", "scroll", QStringLiteral("欢迎光临")}, line).exitCode, 0);

    // expected-status reads the device back over the same line and compares what it reports
    // against the model.
    const ProgramRun agree = ctl({"expected-status", "5"}, line);
    EXPECT_EQ(agree.exitCode, 0) << shown(agree);
    EXPECT_TRUE(agree.out.contains(QStringLiteral("  滚动信息：欢迎光临\n").toUtf8())) << shown(agree);
    EXPECT_TRUE(agree.out.endsWith(QStringLiteral("设备读回与预计一致\n").toUtf8())) << shown(agree);

    // Another program (another settings folder) changes the device behind this folder's back.
    QTemporaryDir other;
    // A different settings folder sends "再见" to the same device. The home folder's model still
    // expects "欢迎光临", so the next read-back must disagree.
    const ProgramRun behind = ctl({"--to", "5", "scroll", QStringLiteral("再见")}, line, other.path());
    ASSERT_EQ(behind.exitCode, 0) << shown(behind);
    const ProgramRun differ = ctl({"expected-status", "5"}, line);
    // Exit code 3 means the read-back differs from the model, unlike 0 for agreement and 2 for
    // usage errors.
    EXPECT_EQ(differ.exitCode, 3) << shown(differ);
    EXPECT_TRUE(
        differ.out.contains(QStringLiteral("≠ 滚动信息：再见\n  └ 预计：滚动信息：欢迎光临\n").toUtf8()))
        << shown(differ);
    EXPECT_TRUE(differ.out.endsWith(QStringLiteral("有2项不一致（标有“≠”）\n").toUtf8())) << shown(differ);
    const ProgramRun json = ctl({"expected-status", "--json", "5"}, line);
    EXPECT_EQ(json.exitCode, 3) << shown(json);
    // The JSON form keeps exit code 3 and reports the same count of 2 differences as the text
    // form.
    EXPECT_TRUE(json.out.startsWith(R"({"address":5,"differences":2,)")) << shown(json);

    // Address 255 is refused as a usage error, matching the range check in the next test.
    EXPECT_EQ(ctl({"expected-status", "255"}, line).exitCode, 2);
}

TEST_F(ExpectedCtl, RangesAreUsageErrorsAndAnUnwritablePictureIsRefused) {
    // Each of these is a usage error: an address out of range, a channel out of range, an
    // address-and-channel pair that is refused, a missing address, and a missing output path.
    const QList<QStringList> usage{
        {"expected", "--address", "255", out("x.png")},
        {"expected", "--address", "-1", out("x.png")},
        {"expected", "--address", "5", "--channel", "4", out("x.png")},
        {"expected", "--address", "253", "--channel", "3", out("x.png")},
        {"expected", out("x.png")},
        {"expected", "--address", "5"},
    };
    for (const QStringList& args : usage) {
        const ProgramRun run = ctl(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString() << shown(run);
        // No refused run may write the picture.
        EXPECT_FALSE(QFileInfo::exists(out("x.png")));
    }
    // The folder for the picture does not exist. The arguments are valid, so the result is exit
    // code 1 with a message instead of 2.
    const ProgramRun unwritable = ctl({"expected", "--address", "5", out("no/such/folder/x.png")});
    EXPECT_EQ(unwritable.exitCode, 1) << shown(unwritable);
    EXPECT_TRUE(unwritable.err.contains(QStringLiteral("无法写入图片文件"))) << shown(unwritable);
    // Address 253 is accepted alone, unlike with channel 3, yet the run still fails with exit code
    // 1 and writes no picture.
    const ProgramRun noDevice = ctl({"expected", "--address", "253", out("x.png")});
    EXPECT_EQ(noDevice.exitCode, 1) << shown(noDevice);
    EXPECT_FALSE(QFileInfo::exists(out("x.png")));
    // A read-back sends but changes nothing: the model's file is not written.
    const ProgramRun question = ctl({"status", "0"});
    EXPECT_EQ(question.exitCode, 0) << shown(question);
    EXPECT_FALSE(QFileInfo::exists(out("ExpectedDisplay.dat")));
}

} // namespace
