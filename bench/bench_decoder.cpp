// Cutting a captured stream into frames (captionctl decode): bytes that start no frame cost the
// same each, so 2 MB of garbage takes about ten times what 200 KB takes: bytes_per_second is the
// figure to compare between the sizes.
#include "device/framedecoder.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace {

using namespace cdesk::device;

void BM_DecodeGarbage(benchmark::State& state) {
    const QByteArray zeros(state.range(0), '\0');
    qsizetype pieces = 0;
    for (auto _ : state) {
        pieces = decodeStream(zeros).size();
        benchmark::DoNotOptimize(pieces);
    }
    state.SetBytesProcessed(state.iterations() * zeros.size());
    state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_DecodeGarbage)->Arg(200 * 1000)->Arg(2 * 1000 * 1000)->Unit(benchmark::kMillisecond);

// Headers whose command no row knows, each followed by a little garbage: unknown frames up to the
// next header.
void BM_DecodeUnknownFrames(benchmark::State& state) {
    QByteArray stream;
    while (stream.size() < state.range(0))
        stream += QByteArray::fromHex("5A5B01EE0000");
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeStream(stream).size());
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(BM_DecodeUnknownFrames)->Arg(200 * 1000)->Arg(2 * 1000 * 1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
