// captiond under the load round of the tests (tests/load): 50 clients submit 10,000 jobs over four
// in-process virtual lines while 5 follow the lines' events and 5 poll job states, on 127.0.0.1.
// The lines wait in virtual time, so the figures are the service's own cost (HTTP, the synced
// database commits, the queues, the workers, the event streams), not the wire's.
//
//   jobs_per_s        accepted jobs over the time from the first submission to the last job final
//   accepted_per_s    accepted jobs over the time to the last 202: faster than the lines run them,
//                     so the queues grow and the time to start is mostly the wait in them
//   start_p50_ms …    a job's `started` minus its `submitted` (stamped as it is committed, just
//   start_p99_ms        before its 202 goes out): the wait in the queue and for the worker
//   start_max_ms
//   idle_kib          the service's resident memory after a warm-up round of 2,000 jobs
//   peak_kib          its highest reading during the round (sampled every 100 ms)
//   end_kib           once the queues are empty and it has settled
// The manual time of an iteration is the round's.
#include "benchsupport.h"

#include "load/jobload.h"
#include "support/programs.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace cdesk::bench {
namespace {

using test::CaptiondProcess;
using test::JobLoad;
using test::LoadOutcome;
using test::LoadPlan;

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void BM_LoadRound(benchmark::State& state) {
    const QStringList lines{QStringLiteral("hall"), QStringLiteral("lobby"), QStringLiteral("stage"),
                            QStringLiteral("foyer")};
    for (auto _ : state) {
        QTemporaryDir home;
        if (!JobLoad::writeConfig(home.path(), lines)) {
            state.SkipWithError("cannot write captiond.ini");
            return;
        }
        CaptiondProcess captiond(home.path(), {test::kVirtualClockOnSim});
        if (!captiond.start()) {
            state.SkipWithError(captiond.log().toStdString().c_str());
            return;
        }
        LoadPlan warmUp;
        warmUp.lines = lines;
        warmUp.jobs = 2000;
        if (!JobLoad(captiond, warmUp).run().finished) {
            state.SkipWithError("the warm-up round did not finish");
            return;
        }
        const qint64 idleKiB = test::settledResidentKiB(captiond.pid());

        LoadPlan plan;
        plan.lines = lines;
        plan.jobs = static_cast<int>(state.range(0));
        plan.firstNumber = 100000;
        const LoadOutcome round = JobLoad(captiond, plan).run();
        if (!round.failure.isEmpty() || !round.finished) {
            state.SkipWithError(round.failure.isEmpty() ? "the round did not finish in time"
                                                        : round.failure.toStdString().c_str());
            return;
        }
        std::vector<double> toStart;
        qint64 lastAcceptedMs = 1;
        for (const test::SeenJob& seen : round.accepted) {
            lastAcceptedMs = std::max(lastAcceptedMs, seen.acceptedMs);
            if (seen.startedMs >= 0 && seen.submittedMs >= 0)
                toStart.push_back(static_cast<double>(seen.startedMs - seen.submittedMs));
        }
        const qint64 endKiB = test::settledResidentKiB(captiond.pid());
        state.SetIterationTime(static_cast<double>(round.elapsedMs) / 1000.0);
        state.counters["jobs"] = static_cast<double>(round.accepted.size());
        state.counters["jobs_per_s"] =
            static_cast<double>(round.accepted.size()) * 1000.0 / static_cast<double>(round.elapsedMs);
        state.counters["accepted_per_s"] =
            static_cast<double>(round.accepted.size()) * 1000.0 / static_cast<double>(lastAcceptedMs);
        state.counters["start_p50_ms"] = percentile(toStart, 0.50);
        state.counters["start_p99_ms"] = percentile(toStart, 0.99);
        state.counters["start_max_ms"] = percentile(toStart, 1.0);
        state.counters["idle_kib"] = static_cast<double>(idleKiB);
        state.counters["peak_kib"] = static_cast<double>(round.peakKiB);
        state.counters["end_kib"] = static_cast<double>(endKiB);
        state.counters["polls"] = static_cast<double>(round.polls);
    }
}
BENCHMARK(BM_LoadRound)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
} // namespace cdesk::bench

int main(int argc, char** argv) {
    return cdesk::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
