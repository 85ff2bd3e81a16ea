// captionctl takes the stored port and speed only when they name a list entry; otherwise it uses
// COM1 at 115200 and leaves the operator's files as they are.
#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Makes savefiles under home and writes the bytes when the file opens. The bytes are returned
// either way, so the caller keeps what it meant to store and can compare the file with it after
// the run.
QByteArray writeSaveFile(const QTemporaryDir& home, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(home.filePath(QStringLiteral("savefiles")));
    QFile file(home.filePath(QStringLiteral("savefiles/") + name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return bytes;
}

} // namespace

// Each case gets a fresh home holding only COM.TXT and BTL.TXT.
TEST(StoredChoiceCtl, StoredPortAndSpeedCountOnlyInRange) {
    const struct {
        const char* port;
        const char* speed;
        const char* usedPort; // the COMn the run must open, pointed at sim:
        const char* settings;
    } cases[] = {
        {"2", "3", "COM2", "9600,N,8,1"},
        {"12", "0", "COM12", "1200,N,8,1"},
        {"13", "8", "COM1", "115200,N,8,1"},
        {"-1", "x", "COM1", "115200,N,8,1"},
        {"0", "7", "", ""}, // "关闭": nothing is opened
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.port) + " / " + c.speed;
        QTemporaryDir home;
        const QByteArray port = writeSaveFile(home, QStringLiteral("COM.TXT"), c.port);
        const QByteArray speed = writeSaveFile(home, QStringLiteral("BTL.TXT"), c.speed);
        QStringList environment{kVirtualClockOnSim};
        // Only the COMn the case expects points at "sim:", so a run that opened any other port
        // would miss the expected "open" line. The "0" case sets no port at all.
        if (*c.usedPort)
            environment.append(QStringLiteral("CAPTIONDESK_%1=sim:").arg(QLatin1String(c.usedPort)));
        const ProgramRun run =
            runProgram(QStringLiteral("captionctl"), {"--home", home.path(), "--hex", "captions", "off"}, {},
                       environment);
        if (*c.usedPort) {
            EXPECT_EQ(run.exitCode, 0) << what << '\n' << run.err.toStdString();
            // The open line names the settings used: 2/3 gives 9600, 12/0 gives 1200, and the
            // out-of-range stored values give COM1 at 115200.
            EXPECT_TRUE(run.err.contains(QStringLiteral("open sim: %1 → 0").arg(QLatin1String(c.settings))))
                << what << '\n'
                << run.err.toStdString();
        } else {
            // When the stored port is off, the run exits 1 and opens nothing.
            EXPECT_EQ(run.exitCode, 1) << what << '\n' << run.err.toStdString();
            EXPECT_FALSE(run.err.contains(QStringLiteral("open "))) << what;
        }
        // Both files must be unchanged byte for byte after the run, even when their values were
        // out of range and ignored.
        EXPECT_EQ(fileBytes(home.filePath(QStringLiteral("savefiles/COM.TXT"))), port) << what;
        EXPECT_EQ(fileBytes(home.filePath(QStringLiteral("savefiles/BTL.TXT"))), speed) << what;
    }
}
