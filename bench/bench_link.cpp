// The link on a real pseudo-terminal: how much processor a reply wait costs, and how close a
// long paced transfer comes to its pacing floor.
#include "benchsupport.h"
#include "edges/clock.h"
#include "edges/operator.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A pseudo-terminal whose master side is drained by a thread, as a device would read the line.
struct DrainedPty {
    DrainedPty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = QString::fromLocal8Bit(ptsname(master));
        keeper = ::open(qPrintable(slave), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(keeper, &raw);
        cfmakeraw(&raw);
        tcsetattr(keeper, TCSANOW, &raw);
        reader = std::thread([this] {
            char buffer[4096];
            pollfd fd{master, POLLIN, 0};
            while (!stop) {
                if (poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN))
                    received += ::read(master, buffer, sizeof buffer);
            }
        });
    }
    ~DrainedPty() {
        stop = true;
        reader.join();
        ::close(keeper);
        ::close(master);
    }
    int master = -1;
    int keeper = -1;
    QString slave;
    std::atomic<bool> stop{false};
    std::atomic<long> received{0};
    std::thread reader;
};

struct LinkOnPty {
    explicit LinkOnPty(const QString& target) { ports.usePortForThisRun(target); }
    QTemporaryDir dir;
    cdesk::SteadyClock clock;
    cdesk::SystemPort port;
    cdesk::bench::QuietOperator op;
    cdesk::SettingsStore store{dir.path(), &op};
    cdesk::PortChoice ports{store};
    cdesk::SerialLink link{port, clock, op, ports};
};

// A silent device: the wait must sleep on the port, not spin. CPU time over real time is the figure.
void BM_ReadReplySilence300ms(benchmark::State& state) {
    DrainedPty pty;
    LinkOnPty host(pty.slave);
    host.link.openPort();
    for (auto _ : state)
        benchmark::DoNotOptimize(host.link.readReplyBytes(1, 300));
    host.link.closePort();
}
BENCHMARK(BM_ReadReplySilence300ms)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The largest static picture: 33712 bytes in 527 chunks with 2 ms between them, so the floor is
// 528 pauses = 1056 ms.
void BM_SendBytes33712(benchmark::State& state) {
    DrainedPty pty;
    LinkOnPty host(pty.slave);
    host.link.openPort();
    const QByteArray picture(33712, '\x5A');
    for (auto _ : state) {
        host.link.sendBytes(picture);
        host.link.waitOutputDrained();
    }
    host.link.closePort();
    state.counters["floor_ms"] = 1056;
    state.SetBytesProcessed(state.iterations() * picture.size());
}
BENCHMARK(BM_SendBytes33712)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return cdesk::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
