#pragma once

#include "service/captiondprocess.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace cdesk::test {

// One round of load on a running captiond: many clients submit jobs over its lines at once while
// others follow the lines' event streams and poll job states, all on this thread, until a fixed
// count of jobs has been answered and every accepted one has finished, or the time is up.
struct LoadPlan {
    QStringList lines;
    int jobs = 10000;
    int submitters = 50;
    int followers = 5;
    int pollers = 5;
    // The whole round, the wait for the last job included, stops after this (ms).
    qint64 limitMs = 10 * 60 * 1000;
    // Where the round's job numbers start, so that the texts of two rounds on one service differ.
    int firstNumber = 0;
};

// What one job of the round is: the job number n goes to line n mod lines; every fourth one is a
// short scroll text naming its number (a frame no other job sends), the others read back the
// status report of address n mod 4 (the default virtual line's one box answers 0..3).
struct LoadJob {
    int number = 0;
    QString line;
    QString command;
    int address = -1; // status only
    QString text;     // scroll only
    QJsonObject body() const;
    static LoadJob make(int number, const QStringList& lines);
};

// A job as the round saw it.
struct SeenJob {
    LoadJob job;
    qint64 id = 0;
    qint64 acceptedMs = 0; // when its 202 arrived (the round's clock)
    // From the final read of GET /api/v1/jobs/ID.
    QString state;
    qint64 submittedMs = -1;
    qint64 startedMs = -1;
    qint64 finishedMs = -1;
};

// What one follower of a line's events saw.
struct FollowerView {
    QString line;
    bool connected = false;
    bool dropped = false;              // the stream ended before the round did
    QByteArray sent;                   // every byte of the line's "sent" records, in order
    QHash<qint64, QStringList> states; // each job's states, in the order its events came
};

struct LoadOutcome {
    QString failure;               // the round could not run at all
    bool finished = false;         // every job answered and every accepted one final before the limit
    qint64 elapsedMs = 0;          // from the first submission to the last job final
    QMap<int, int> submitStatuses; // HTTP status (0: no answer) → count
    QStringList submitRefusals;    // the first few bodies of answers other than 202
    std::vector<SeenJob> accepted;
    QList<FollowerView> followers;
    qint64 polls = 0;
    QMap<int, int> pollStatuses; // HTTP status (0: no answer) → count
    qint64 peakKiB = -1;         // the service's resident memory at its highest, sampled
    int finalReadFailures = 0;   // jobs whose last read did not answer 200
};

class JobLoad {
public:
    JobLoad(const CaptiondProcess& service, LoadPlan plan);
    LoadOutcome run();

    // captiond.ini with these lines, each on its own in-process virtual line at 115200 baud.
    static bool writeConfig(const QString& home, const QStringList& lines);

private:
    const CaptiondProcess& m_service;
    LoadPlan m_plan;
};

// Resident memory of a process from /proc (KiB); -1 when it can't be read.
qint64 residentKiBOf(qint64 pid);
// Whether resident memory tells what a process gave back. Under AddressSanitizer freed memory
// waits in its quarantine and the shadow grows with the heap (LeakSanitizer checks for leaks
// there instead); ThreadSanitizer keeps shadow memory for all it has seen.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentMemoryTellsReturns = false;
#else
inline constexpr bool kResidentMemoryTellsReturns = true;
#endif

// Waits, at most timeoutMs, for the resident memory of a process to stop moving (three readings
// 500 ms apart within 1 %), and gives the last reading.
qint64 settledResidentKiB(qint64 pid, int timeoutMs = 30000);

} // namespace cdesk::test
