// The 51-block font library transfer against captionsim on a pseudo-terminal with wire time, as
// a ratio to its floor: the line time of every byte each way, the pacing pauses that the line
// does not hide, the device's 50 ms before each acknowledgement and the 20 ms after it.
#include "addressbook/addressing.h"
#include "benchsupport.h"
#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "link/linkprotocol.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "maintenance/fontlibrary.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

namespace fl = cdesk::fontlib;

constexpr double kDeviceBlockMs = 50; // captionsim's answer delay for a font block
constexpr double kOpenMs = 5;         // the pause after opening
constexpr double kCloseMs = 105;      // the pauses around closing
// captionsim lets this many bytes through at once after an idle line (its wire model's burst);
// the 70 ms between blocks always refill it, so each block crosses that much sooner than the
// true line would carry it.
constexpr double kSimBurstBytes = 64;

double lineMs(double bytes, int baud) {
    return bytes * 10 * 1000 / baud;
}

// One block: header (pause, its line time or the pause after it, the drain), data (the first
// pause, then its line time or the 64 paced chunks, whichever is longer), the device's delay and
// its answer byte, the pause after the answer.
double floorMs(int baud) {
    const double pause = cdesk::protocol::kChunkPauseMs;
    const double chunks = fl::kBlockBytes / cdesk::protocol::kChunkBytes;
    const double header = pause + std::max(pause, lineMs(5, baud));
    const double data = pause + std::max(chunks * pause, lineMs(fl::kBlockBytes, baud));
    const double block = header + data + kDeviceBlockMs + lineMs(1, baud) + fl::kBlockPauseMs;
    return kOpenMs + fl::kBlockCount * block + kCloseMs;
}

void BM_FontLibraryTransfer(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    QProcess sim;
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/captionsim"),
              {QStringLiteral("--pty"), QStringLiteral("--wire-time"), QStringLiteral("--speed"),
               QString::number(baud)});
    if (!sim.waitForReadyRead(5000)) {
        state.SkipWithError("captionsim did not start");
        return;
    }
    const QString slave = QString::fromLocal8Bit(sim.readLine()).trimmed();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("font.bin"));
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(fl::kLibraryBytes, '\x3C'));
    }
    cdesk::bench::QuietOperator op;
    cdesk::SteadyClock clock;
    cdesk::SystemPort port;
    cdesk::SettingsStore store{dir.path(), &op};
    cdesk::PortChoice ports{store};
    ports.usePortForThisRun(slave);
    ports.useSpeedForThisRun(
        static_cast<int>(cdesk::PortChoice::speedEntries().indexOf(QString::number(baud))));
    cdesk::SerialLink link{port, clock, op, ports};
    cdesk::Addressing addressing{store, nullptr};
    cdesk::DeviceContext ctx{link, addressing, store, op, clock};

    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto result = cdesk::downloadFontLibrary(ctx, file);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
        if (result.acknowledged != fl::kBlockCount) {
            state.SkipWithError(qPrintable(op.last));
            break;
        }
    }
    const double floor = floorMs(baud);
    state.counters["floor_ms"] = floor;
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["ratio"] = meanMs / floor;
    // The same against what captionsim's line can carry at best.
    state.counters["ratio_sim"] = meanMs / (floor - fl::kBlockCount * lineMs(kSimBurstBytes, baud));
    sim.write("quit\n");
    sim.waitForFinished(3000);
}
BENCHMARK(BM_FontLibraryTransfer)
    ->Arg(115200)
    ->Arg(9600)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    return cdesk::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
