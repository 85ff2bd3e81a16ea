#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>
#include <string>

namespace cdesk::test {

class CaptiondProcess;
class SteadyLoad;

// How long the service took to come back once a fault was over, in ms (-1: it never did within
// the bound that catches a hang).
struct Recovery {
    qint64 healthyMs = -1; // to the first 200 from /healthz
    qint64 jobDoneMs = -1; // to the first job submitted then that is done
};

// Measures from the fault's end (faultEnded running since then): /healthz first, then a job of
// its own, submitted until accepted and followed until done. Fails the test on a hang.
Recovery measureRecovery(const CaptiondProcess& captiond, const QElapsedTimer& faultEnded);

// Prints the figures and keeps them as properties of the test ("<fault>.round<N>.healthy_ms").
void reportRecovery(const std::string& fault, int round, const Recovery& recovery);

// A time (wall ms) when the line's traffic log could not write.
struct LogOutage {
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

// Every job the load had accepted reaches a final state (a queued one runs), at most
// maxInterrupted come back interrupted, and no job's text went out on the line twice; a job
// that is done went out exactly once, as the traffic log shows, unless it ran during one of the
// log's outages and the log marks its gap.
void expectEveryJobAccountedFor(const CaptiondProcess& captiond, const SteadyLoad& load, const QString& home,
                                int maxInterrupted = 0, const QList<LogOutage>& logOutages = {});

// How many of the load's accepted jobs ended in each state (after expectEveryJobAccountedFor),
// printed with the fault's name.
QMap<QString, int> jobStates(const CaptiondProcess& captiond, const SteadyLoad& load,
                             const std::string& fault);

// Every settings file in the service's folder and the line's parses whole: captiond.ini, the
// groups, the address book and its ticks.
void expectSettingsWhole(const QString& home);

} // namespace cdesk::test
