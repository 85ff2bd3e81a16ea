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

} // namespace

BENCHMARK_MAIN();
