// The expected display model: feeding it an 881 × 301 picture or a 65 KB boot scroll text sent to
// every device (as the downloads send them), the memory its 252 channels then hold, and the cost
// and size of its state file.
#include "benchsupport.h"

#include "device/expectedline.h"
#include "edges/clock.h"
#include "graphics/dotmatrix.h"
#include "graphics/staticpicture.h"
#include "text/textframes.h"

#include <QImage>
#include <QSet>
#include <benchmark/benchmark.h>

namespace {

using namespace cdesk;
using namespace cdesk::device;
using cdesk::bench::residentKiB;

// Also the width given to the picture header, so the header and the packed rows agree on one row
// length.
constexpr int kWidth = 896; // 881 columns widened to a multiple of 16, as the download does
constexpr int kHeight = 301;

// BM_FeedPictureToAll feeds these two parts as separate calls, while BM_SaveAndLoadState joins
// them into one feed.
struct Download {
    QByteArray header;
    QByteArray rows;
};

// Draws a black dot in every fifth column, and each row's first dot moves by (y * 7) % 5: row 0
// starts at column 0, row 1 at 2, row 2 at 4, row 3 at 1.
Download pictureToAll() {
    QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    for (int y = 0; y < kHeight; ++y)
        for (int x = (y * 7) % 5; x < kWidth; x += 5)
            canvas.setPixel(x, y, qRgb(0, 0, 0));
    graphics::StaticDisplay display;
    display.slot = graphics::staticSlot(graphics::StaticImageKind::Temporary);
    return {graphics::staticImageHeader(TargetSelection{}, kWidth, kHeight, display),
            graphics::packRowImage(canvas, graphics::InkRule::StaticText)};
}

// Picture bytes the channels hold, each shared copy counted once.
qint64 pictureBytesHeld(const ExpectedLine& model) {
    // Keyed by the data pointer, so channels sharing one buffer add its size once; heldBytes equal
    // to rowBytes means a single shared copy.
    QSet<const char*> seen;
    qint64 held = 0;
    // The bound is inclusive, so the last device address is counted too.
    for (int a = 0; a <= ExpectedDisplay::kLastDeviceAddress; ++a) {
        const QByteArray& bits = model.channel(a)->staticPicture.bits;
        if (!bits.isEmpty() && !seen.contains(bits.constData())) {
            seen.insert(bits.constData());
            held += bits.size();
        }
    }
    return held;
}

void BM_FeedPictureToAll(benchmark::State& state) {
    const Download download = pictureToAll();
    VirtualClock clock;
    // Taken before the model is built, so modelKiB covers the model itself as well as what the
    // feeds left in it.
    const qint64 before = residentKiB();
    ExpectedLine model(clock);
    for (auto _ : state) {
        // Each iteration feeds at a timestamp 20 ms later than the one before.
        clock.advance(20);
        model.feed(download.header, clock.nowMs());
        model.feed(download.rows, clock.nowMs());
    }
    state.counters["rowBytes"] = static_cast<double>(download.rows.size());
    state.counters["heldBytes"] = static_cast<double>(pictureBytesHeld(model));
    // What 252 channels would hold with a private copy each, to set against heldBytes.
    state.counters["ifCopiedBytes"] = static_cast<double>(download.rows.size()) * 252;
    state.counters["modelKiB"] = static_cast<double>(residentKiB() - before);
}
BENCHMARK(BM_FeedPictureToAll)->Unit(benchmark::kMicrosecond);

// A 65 KB boot scroll text sent to every device: the text bytes the channels then hold, each
// shared copy counted once, against one copy a channel.
void BM_FeedBootScrollToAll(benchmark::State& state) {
    // Two bytes repeated 32700 times gives 65400 bytes, the 65 KB of text.
    const QByteArray codes = QByteArray("\xB0\xA1").repeated(32700);
    const QByteArray block = bootTextBlock(codes);
    // The command carries the block's length and is followed by the block itself, as a single
    // feed.
    const QByteArray frame =
        saveBootScrollFrame(TargetSelection{}, 0, static_cast<int>(block.size())) + block;
    VirtualClock clock;
    const qint64 before = residentKiB();
    ExpectedLine model(clock);
    for (auto _ : state) {
        clock.advance(20);
        model.feed(frame, clock.nowMs());
    }
    // The same once-per-buffer count as pictureBytesHeld, over the boot scroll text.
    QSet<const char*> seen;
    qint64 held = 0;
    for (int a = 0; a <= ExpectedDisplay::kLastDeviceAddress; ++a) {
        const QByteArray& text = model.channel(a)->bootScrollCodes;
        if (!text.isEmpty() && !seen.contains(text.constData())) {
            seen.insert(text.constData());
            held += text.size();
        }
    }
    state.counters["textBytes"] = static_cast<double>(codes.size());
    state.counters["heldBytes"] = static_cast<double>(held);
    state.counters["modelKiB"] = static_cast<double>(residentKiB() - before);
}
BENCHMARK(BM_FeedBootScrollToAll)->Unit(benchmark::kMicrosecond);

void BM_SaveAndLoadState(benchmark::State& state) {
    const Download download = pictureToAll();
    VirtualClock clock;
    ExpectedLine model(clock);
    // One feed at time 0 loads the picture, so the saved state carries the picture's bytes.
    model.feed(download.header + download.rows, 0);
    QByteArray saved;
    for (auto _ : state) {
        // Every iteration saves the state and loads it into a new model; fileBytes reports the
        // last save.
        saved = model.saveState();
        ExpectedLine loaded(clock);
        benchmark::DoNotOptimize(loaded.loadState(saved));
    }
    state.counters["fileBytes"] = static_cast<double>(saved.size());
}
BENCHMARK(BM_SaveAndLoadState)->Unit(benchmark::kMicrosecond);

void BM_FreshModel(benchmark::State& state) {
    VirtualClock clock;
    const qint64 before = residentKiB();
    // Kept alive through the second residentKiB reading, so freshKiB includes the model.
    auto model = std::make_unique<ExpectedLine>(clock);
    state.counters["freshKiB"] = static_cast<double>(residentKiB() - before);
    // The boxes' size from the type alone, to compare with the measured freshKiB.
    state.counters["boxBytes"] = static_cast<double>(sizeof(CaptionBox)) * ExpectedLine::kBoxes;
    // Times building and destroying a model; reading stateRevision keeps the construction from
    // being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpectedLine(clock).stateRevision());
}
BENCHMARK(BM_FreshModel)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
