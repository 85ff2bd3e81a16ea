// The line monitor: what one record of the line costs the monitor (its rows alone, and with the
// window's filter and table shown), and the memory of 10,000 rows, alone and in the window.
#include "benchsupport.h"
#include "edges/clock.h"
#include "edges/operator.h"
#include "graphics/staticpicture.h"
#include "gui/monitor/linemonitormodel.h"
#include "gui/monitor/linemonitorwindow.h"
#include "link/linetap.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "records/trafficlog.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <unistd.h>

#ifdef CAPTIONDESK_HAVE_SIM
#include "device/framedecoder.h"
#endif

namespace {

using cdesk::LineMonitorModel;
using cdesk::LineMonitorWindow;
using cdesk::LineRecord;

constexpr int kRecords = 100000;
constexpr int kRows = LineMonitorModel::kDefaultCapacity;

// A record as the tap hands it over: a short frame, or a 4096-byte font block, with text and
// bytes of its own.
LineRecord makeRecord(int n, bool block) {
    LineRecord r;
    r.kind = n % 2 ? LineRecord::Kind::Received : LineRecord::Kind::Sent;
    r.wallMs = 1797424496789 + n;
    r.clockMs = n;
    r.port = QStringLiteral("COM3");
    if (block) {
        r.text = QStringLiteral("数据块 4096字节（字库第%1块）").arg(n);
        r.bytes = QByteArray(4096, char(n));
    } else {
        r.text = QStringLiteral("设置滚动参数 → 地址%1：不停滚动、位置85").arg(n % 250);
        r.bytes = QByteArray::fromHex("5A5B05A1010203040506070809");
        r.bytes[2] = char(n);
    }
    r.addresses = {n % 250};
    return r;
}

// Made beforehand, so only the monitor's part is timed. The rows share the records' bytes, as
// they share the link's buffers.
const QList<LineRecord>& prepared(bool block) {
    static const auto make = [](bool b) {
        QList<LineRecord> list;
        for (int n = 0; n < 1000; ++n)
            list.append(makeRecord(n, b));
        return list;
    };
    static const QList<LineRecord> frames = make(false);
    static const QList<LineRecord> blocks = make(true);
    return block ? blocks : frames;
}

// Bytes the program has taken from the heap.
qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

benchmark::Counter perRecord(double records) {
    return benchmark::Counter(records,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 100,000 records into the 10,000-row model with no view: the cost the link pays per record
// when the window has never been opened. Arg: 4096-byte blocks (1) or short frames (0).
void BM_RecordsIntoModel(benchmark::State& state) {
    const QList<LineRecord>& records = prepared(state.range(0) != 0);
    for (auto _ : state) {
        LineMonitorModel model;
        for (int n = 0; n < kRecords; ++n)
            model.lineRecord(records[n % records.size()]);
        model.flush();
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["per_record"] = perRecord(kRecords);
}
BENCHMARK(BM_RecordsIntoModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Records into the window, whose table is full: args are the records between two passes of
// the event loop (1: every record is shown on its own, as when records come further apart than
// the batch delay; 256: a burst), whether an address filter is set, and whether the window is
// shown (hidden: the window has not been opened, the usual case during a transfer).
void BM_RecordsIntoWindow(benchmark::State& state) {
    const int perPass = int(state.range(0));
    const bool filtered = state.range(1) != 0;
    const bool shown = state.range(2) != 0;
    const int count = perPass == 1 && shown ? 2000 : kRecords;
    const QList<LineRecord>& records = prepared(false);
    cdesk::SteadyClock clock;
    cdesk::LineTap tap(clock);
    LineMonitorWindow window(tap);
    if (shown)
        window.show();
    if (filtered)
        window.addressBox()->setText(QStringLiteral("5"));
    for (int n = 0; n < kRows; ++n)
        window.model()->lineRecord(records[n % records.size()]);
    window.model()->flush();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int n = 0; n < count; ++n) {
            window.model()->lineRecord(records[n % records.size()]);
            if ((n + 1) % perPass == 0) {
                window.model()->flush(); // what the batch timer does
                QCoreApplication::processEvents();
            }
        }
    }
    state.counters["per_record"] = perRecord(count);
}
BENCHMARK(BM_RecordsIntoWindow)
    ->ArgNames({"per_pass", "filtered", "shown"})
    ->Args({1, 0, 0})
    ->Args({256, 0, 0})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({256, 0, 1})
    ->Args({256, 1, 1})
    ->Unit(benchmark::kMillisecond);

// The heap taken by 10,000 rows whose records are gone (the rows alone hold their texts and
// bytes). Arg: 4096-byte blocks (1) or short frames (0).
void BM_MemoryOf10000Rows(benchmark::State& state) {
    const bool block = state.range(0) != 0;
    for (auto _ : state) {
        const qint64 heapBefore = heapInUse();
        const qint64 rssBefore = residentBytes();
        auto model = std::make_unique<LineMonitorModel>();
        for (int n = 0; n < kRows; ++n)
            model->lineRecord(makeRecord(n, block));
        model->flush();
        const qint64 heap = heapInUse() - heapBefore;
        state.counters["heap_MiB"] = double(heap) / (1 << 20);
        state.counters["rss_MiB"] = double(residentBytes() - rssBefore) / (1 << 20);
        state.counters["bytes_per_row"] = double(heap) / kRows;
    }
}
BENCHMARK(BM_MemoryOf10000Rows)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window: its heap when shown empty, then with 10,000 short rows shown and filtered.
void BM_MemoryOfWindow(benchmark::State& state) {
    cdesk::SteadyClock clock;
    cdesk::LineTap tap(clock);
    {
        // Styles, fonts and plugins load once; they are not the window's.
        LineMonitorWindow warm(tap);
        warm.show();
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        const qint64 heapBefore = heapInUse();
        const qint64 rssBefore = residentBytes();
        auto window = std::make_unique<LineMonitorWindow>(tap);
        window->show();
        QCoreApplication::processEvents();
        const qint64 empty = heapInUse() - heapBefore;
        for (int n = 0; n < kRows; ++n)
            window->model()->lineRecord(makeRecord(n, false));
        window->model()->flush();
        window->addressBox()->setText(QStringLiteral("5"));
        QCoreApplication::processEvents();
        const qint64 full = heapInUse() - heapBefore;
        state.counters["empty_MiB"] = double(empty) / (1 << 20);
        state.counters["full_MiB"] = double(full) / (1 << 20);
        state.counters["rss_MiB"] = double(residentBytes() - rssBefore) / (1 << 20);
        state.counters["bytes_per_row"] = double(full - empty) / kRows;
    }
}
BENCHMARK(BM_MemoryOfWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef CAPTIONDESK_HAVE_SIM
// The header of the largest static picture (896 × 301) to a queue of three, and its rows' size.
QByteArray pictureHeader() {
    cdesk::TargetSelection target;
    target.addressByte = 0xFE;
    target.queueCount = 3;
    target.queue = QByteArray::fromHex("030709");
    return cdesk::graphics::staticImageHeader(target, 896, 301, {});
}
constexpr int kPictureRowBytes = 896 / 8 * 301;

// The largest static picture as the window sends it to a queue of three (a 19-byte header, then
// 33712 bytes of rows, about 1056 ms on the line), told to the tap with the device's decoder and
// the monitor listening: what the monitor adds to a picture download, explanations included.
void BM_PictureThroughTap(benchmark::State& state) {
    cdesk::SteadyClock clock;
    cdesk::LineTap tap(clock);
    tap.setDescriberFactory([] { return std::make_unique<cdesk::device::FrameDecoder>(); });
    LineMonitorModel model;
    tap.addListener(&model);
    const QByteArray header = pictureHeader();
    const QByteArray rows(kPictureRowBytes, '\x5A');
    for (auto _ : state) {
        tap.sent(QStringLiteral("COM3"), header, clock.nowMs());
        tap.sent(QStringLiteral("COM3"), rows, clock.nowMs());
    }
    model.flush();
    tap.removeListener(&model);
    state.SetLabel(
        model.index(model.rowCount() - 2, LineMonitorModel::TextColumn).data().toString().toStdString());
}
BENCHMARK(BM_PictureThroughTap)->Unit(benchmark::kMicrosecond);

// A port whose bytes leave at once, and an operator who sees nothing: the link's own work alone.
class NullPort final : public cdesk::SerialPort {
public:
    int open(const QString&, const QString&) override { return (m_open = true), 0; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int setSettings(const QString&) override { return 0; }
    int write(const QByteArray& bytes) override { return benchmark::DoNotOptimize(bytes.constData()), 0; }
    int outputCount() override { return 0; }
    int inputCount() override { return 0; }
    QByteArray readAll() override { return {}; }
    void discardInput() override {}
    bool waitForInput(int) override { return false; }

private:
    bool m_open = false;
};

// The same picture through the whole link at 115200 baud, as the window sends it: header, rows
// in 64-byte writes, the drain. Arg 0: nobody listens; arg 1: the monitor and the traffic log do
// (the log writing to a real file). The virtual clock makes the pauses free, so the time is the
// processor's work; "line_ms" is what the bytes take on the wire, the figure to hold it against.
void BM_PictureDownload(benchmark::State& state) {
    QTemporaryDir dir;
    cdesk::VirtualClock clock;
    NullPort port;
    cdesk::bench::QuietOperator op;
    cdesk::SettingsStore store(dir.path(), &op);
    cdesk::PortChoice ports(store);
    ports.usePortForThisRun(QStringLiteral("COM3"));
    ports.useSpeedForThisRun(7);
    cdesk::SerialLink link(port, clock, op, ports);
    link.tap().setDescriberFactory([] { return std::make_unique<cdesk::device::FrameDecoder>(); });
    cdesk::TrafficLog log(dir.path());
    LineMonitorModel model;
    if (state.range(0) == 1) {
        link.tap().addListener(&model);
        link.tap().addListener(&log);
    }
    const QByteArray header = pictureHeader();
    const QByteArray rows(kPictureRowBytes, '\x5A');
    for (auto _ : state) {
        link.openPort();
        link.sendBytes(header);
        link.sendBytes(rows);
        link.waitOutputDrained();
        link.closePort();
        model.flush();
    }
    link.tap().removeListener(&model);
    link.tap().removeListener(&log);
    state.counters["line_ms"] = double(header.size() + rows.size()) * 10 * 1000 / 115200;
}
BENCHMARK(BM_PictureDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

int main(int argc, char** argv) {
    return cdesk::bench::runBenchmarks<QApplication>(argc, argv);
}
