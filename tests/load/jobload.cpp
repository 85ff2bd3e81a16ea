/*
 * Drives one round of load on a running captiond over HTTP, all on the calling thread's event
 * loop. Round first opens one event stream per follower and waits until each has delivered a
 * block. It then starts submitters, each chaining one POST after another on its own manager, and
 * pollers, each repeating a GET after a short pause. Stream events feed finalSeen, which together
 * with accepted counts accepted jobs seen final by every follower of their line, whichever arrives
 * first. When complete() holds or the limit passes, the streams are aborted, the polls drained and
 * every accepted job's final state read back.
 */
#include "jobload.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

namespace cdesk::test {

namespace {

// How many answers other than 202 the outcome keeps the bodies of.
constexpr int kKeptRefusals = 10;
// A poller's pause between two requests, as a page that refreshes keeps it (ms).
constexpr int kPollPauseMs = 20;
// How long the followers may take to be connected before the first job goes out (ms).
constexpr int kConnectMs = 15000;
// How many reads of the final states run at once.
constexpr int kFinalReaders = 10;

// Gives -1 for a non-string or unparsable value, so a timestamp the final read lacks keeps
// SeenJob's default of -1.
qint64 msOf(const QJsonValue& iso) {
    if (!iso.isString())
        return -1;
    const QDateTime time = QDateTime::fromString(iso.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : -1;
}

// Any non-empty state other than queued or running counts as final, not only "done"; an empty
// state, as from an event with no parsable data, never does.
bool isFinal(const QString& state) {
    return !state.isEmpty() && state != QStringLiteral("queued") && state != QStringLiteral("running");
}

// Yields 0 when the reply carries no HTTP status, which the outcome's status maps keep under key
// 0.
int statusOf(QNetworkReply* reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Runs the event loop until done() holds or the deadline (on clock) passes; true when it held.
bool spinUntil(const std::function<bool()>& done, const QElapsedTimer& clock, qint64 deadlineMs) {
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= deadlineMs)
            loop.quit();
    });
    tick.start();
    // Checked before exec so a condition already held or a deadline already passed returns at
    // once; inside the loop only the 10 ms tick can quit, so done() needs no signal of its own.
    if (!done() && clock.elapsed() < deadlineMs)
        loop.exec();
    return done();
}

// The state of one round while it runs; everything on this thread.
class Round {
public:
    Round(const CaptiondProcess& service, const LoadPlan& plan, LoadOutcome& out)
        : m_service(service)
        , m_plan(plan)
        , m_out(out) {}

    void run();

private:
    QNetworkAccessManager* newManager() {
        m_managers.push_back(std::make_unique<QNetworkAccessManager>());
        return m_managers.back().get();
    }
    QNetworkRequest request(const QString& path) const {
        return QNetworkRequest(QUrl(m_service.url() + path));
    }
    void follow(int index);
    void submitNext(QNetworkAccessManager* manager);
    void accepted(SeenJob job);
    void finalSeen(int follower, qint64 id);
    void poll(QNetworkAccessManager* manager, int turn);
    void readFinalStates();
    bool complete() const {
        // Refused jobs count as answered and need no completion, but if the limit stops submission
        // early, m_answered stays below plan.jobs and the round runs on to the deadline.
        return m_answered == m_plan.jobs && m_completeAccepted == static_cast<int>(m_out.accepted.size());
    }

    const CaptiondProcess& m_service;
    const LoadPlan& m_plan;
    LoadOutcome& m_out;
    QElapsedTimer m_clock;
    // Created in order: one per follower stream, then one per submitter and per poller;
    // readFinalStates reuses the first of these.
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_managers;
    // These three lists, like m_out.followers, are indexed by follower index and appended together
    // in follow.
    QList<QNetworkReply*> m_streams;
    QList<QByteArray> m_streamBuffers;
    QList<QSet<qint64>> m_finalsOf; // per follower, the jobs it saw final
    // Followers per line; with five followers over four lines the first line has two, so its jobs
    // need two final sightings.
    QHash<QString, int> m_followersOn;
    QHash<qint64, int> m_finalCount; // job id → followers of its line that saw it final
    QSet<qint64> m_complete;         // seen final by every follower of its line
    // With m_complete, lets a job be counted once whether its final event or its 202 arrives
    // first.
    QSet<qint64> m_acceptedIds;
    int m_completeAccepted = 0;
    // Offset from plan.firstNumber of the next job to submit, shared by all submitters.
    int m_nextJob = 0;
    int m_answered = 0;
    int m_pollsInFlight = 0;
    // Set once the round is over: stops new submissions and polls, and makes a stream's end
    // expected rather than a drop.
    bool m_stopping = false;
};

void Round::run() {
    // A job completes only when every follower of its line saw it final; a line with no follower
    // would never see its jobs complete.
    if (m_plan.lines.isEmpty() || m_plan.followers < m_plan.lines.size()) {
        m_out.failure = QStringLiteral("every line needs a follower of its events");
        return;
    }
    m_clock.start();
    for (int i = 0; i < m_plan.followers; ++i)
        follow(i);
    // A follower counts as connected on its first whole block, which the stream's opening comment
    // supplies.
    const auto allConnected = [this] {
        return std::all_of(m_out.followers.begin(), m_out.followers.end(),
                           [](const FollowerView& view) { return view.connected; });
    };
    if (!spinUntil(allConnected, m_clock, kConnectMs)) {
        m_out.failure = QStringLiteral("the event streams did not open");
        return;
    }

    QTimer sampler;
    sampler.setInterval(100);
    QObject::connect(&sampler, &QTimer::timeout,
                     [this] { m_out.peakKiB = std::max(m_out.peakKiB, residentKiBOf(m_service.pid())); });
    sampler.start();
    // Restarted so the limit, elapsedMs and each acceptedMs count from the first submission, not
    // from opening the streams.
    m_clock.restart();
    // Each submitter keeps exactly one POST in flight, so plan.submitters is the submission
    // concurrency.
    for (int i = 0; i < m_plan.submitters; ++i)
        submitNext(newManager());
    for (int i = 0; i < m_plan.pollers; ++i)
        poll(newManager(), i);
    m_out.finished = spinUntil([this] { return complete(); }, m_clock, m_plan.limitMs);
    m_out.elapsedMs = m_clock.elapsed();
    m_out.peakKiB = std::max(m_out.peakKiB, residentKiBOf(m_service.pid()));
    sampler.stop();

    // Set before the aborts so the streams' finished handlers do not mark them dropped.
    m_stopping = true;
    for (QNetworkReply* stream : std::as_const(m_streams))
        stream->abort();
    QElapsedTimer drain;
    drain.start();
    // Waits up to 30 s for the pollers' last requests; the pollers stop rescheduling because
    // m_stopping is set.
    spinUntil([this] { return m_pollsInFlight == 0; }, drain, 30000);
    readFinalStates();
}

void Round::follow(int index) {
    FollowerView view;
    // Follower i follows line i mod lines.
    view.line = m_plan.lines.at(index % m_plan.lines.size());
    ++m_followersOn[view.line];
    m_out.followers.append(view);
    m_streamBuffers.append(QByteArray());
    m_finalsOf.append(QSet<qint64>());
    QNetworkReply* stream =
        newManager()->get(request(QStringLiteral("/api/v1/lines/%1/events").arg(view.line)));
    m_streams.append(stream);
    QObject::connect(stream, &QNetworkReply::readyRead, stream, [this, index, stream] {
        FollowerView& view = m_out.followers[index];
        QByteArray& buffer = m_streamBuffers[index];
        buffer += stream->readAll();
        // An event ends at an empty line; the stream opens with a comment naming the line.
        for (qsizetype end = buffer.indexOf("\n\n"); end >= 0; end = buffer.indexOf("\n\n")) {
            // The buffer keeps an unfinished block across readyRead calls; each whole block is cut
            // off with its two newlines.
            const QByteArray block = buffer.left(end);
            buffer.remove(0, end + 2);
            view.connected = true;
            QByteArray name;
            QByteArray data;
            // Data fields are concatenated with no separator; other fields and comment lines are
            // ignored.
            for (const QByteArray& field : block.split('\n')) {
                if (field.startsWith("event: "))
                    name = field.mid(7);
                else if (field.startsWith("data: "))
                    data += field.mid(6);
            }
            // Unparsable data gives an empty object, hence id 0 and an empty state.
            const QJsonObject object = QJsonDocument::fromJson(data).object();
            if (name == "job") {
                const qint64 id = object.value(QStringLiteral("id")).toInteger();
                const QString state = object.value(QStringLiteral("state")).toString();
                // Every state is appended, repeats included, so the test can see a job told twice.
                view.states[id].append(state);
                if (isFinal(state))
                    finalSeen(index, id);
            } else if (name == "record" &&
                       object.value(QStringLiteral("direction")) == QStringLiteral("sent")) {
                // Decodes each sent record's hex and appends it, rebuilding the bytes written to
                // the line in event order.
                view.sent += QByteArray::fromHex(object.value(QStringLiteral("hex")).toString().toLatin1());
            }
        }
    });
    QObject::connect(stream, &QNetworkReply::finished, stream, [this, index] {
        if (!m_stopping)
            m_out.followers[index].dropped = true;
    });
}

// A repeated final event from the same follower is ignored so it cannot count as another
// follower's sighting.
void Round::finalSeen(int follower, qint64 id) {
    if (m_finalsOf[follower].contains(id))
        return;
    m_finalsOf[follower].insert(id);
    if (++m_finalCount[id] < m_followersOn.value(m_out.followers.at(follower).line))
        return;
    m_complete.insert(id);
    // Counted here only if its 202 already arrived; otherwise accepted() counts it when it does.
    if (m_acceptedIds.contains(id))
        ++m_completeAccepted;
}

void Round::submitNext(QNetworkAccessManager* manager) {
    // Ends this submitter's chain once stopping, all jobs are taken, or the limit has passed.
    if (m_stopping || m_nextJob >= m_plan.jobs || m_clock.elapsed() >= m_plan.limitMs)
        return;
    // With firstNumber 100000 and 10000 jobs, the numbers run 100000 to 109999.
    const LoadJob job = LoadJob::make(m_plan.firstNumber + m_nextJob++, m_plan.lines);
    QNetworkRequest post = request(QStringLiteral("/api/v1/lines/%1/jobs").arg(job.line));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = manager->post(post, QJsonDocument(job.body()).toJson(QJsonDocument::Compact));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, manager, reply, job] {
        reply->deleteLater();
        const int status = statusOf(reply);
        const QByteArray body = reply->readAll();
        ++m_out.submitStatuses[status];
        ++m_answered;
        // A 202 without a readable id records id 0.
        if (status == 202) {
            SeenJob seen;
            seen.job = job;
            seen.id = QJsonDocument::fromJson(body).object().value(QStringLiteral("id")).toInteger();
            seen.acceptedMs = m_clock.elapsed();
            accepted(std::move(seen));
        } else if (m_out.submitRefusals.size() < kKeptRefusals) {
            m_out.submitRefusals.append(
                QStringLiteral("%1 %2: %3")
                    .arg(QString::number(status), reply->errorString(), QString::fromUtf8(body)));
        }
        // Chains the next submission on the same manager, keeping one request in flight.
        submitNext(manager);
    });
}

void Round::accepted(SeenJob job) {
    const qint64 id = job.id;
    m_out.accepted.push_back(std::move(job));
    m_acceptedIds.insert(id);
    if (m_complete.contains(id))
        ++m_completeAccepted;
}

void Round::poll(QNetworkAccessManager* manager, int turn) {
    if (m_stopping)
        return;
    QString path;
    // Mostly one job, as a client waits for its own; now and then a line's list of queued jobs.
    if (m_out.accepted.empty() || turn % 8 == 0) {
        path = QStringLiteral("/api/v1/lines/%1/jobs?state=queued&limit=50")
                   .arg(m_plan.lines.at(turn % m_plan.lines.size()));
    } else {
        // Any accepted job, chosen uniformly; turn starts at the poller's index and grows by one
        // per request.
        const auto pick = QRandomGenerator::global()->bounded(static_cast<quint64>(m_out.accepted.size()));
        path = QStringLiteral("/api/v1/jobs/%1").arg(m_out.accepted[pick].id);
    }
    ++m_pollsInFlight;
    QNetworkReply* reply = manager->get(request(path));
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, manager, reply, turn] {
        reply->deleteLater();
        --m_pollsInFlight;
        ++m_out.polls;
        // Only the status is counted; the body is not read.
        ++m_out.pollStatuses[statusOf(reply)];
        // Next request after kPollPauseMs, bound to the manager so it runs only while the manager
        // lives.
        QTimer::singleShot(kPollPauseMs, manager, [this, manager, turn] { poll(manager, turn + 1); });
    });
}

void Round::readFinalStates() {
    std::size_t next = 0;
    int inFlight = 0;
    // Each reader keeps one GET in flight and starts the next from its finished handler; next and
    // inFlight are locals, so this waits in spinUntil until all reads end or 120 s pass.
    std::function<void(QNetworkAccessManager*)> readNext = [&](QNetworkAccessManager* manager) {
        if (next >= m_out.accepted.size())
            return;
        const std::size_t at = next++;
        ++inFlight;
        QNetworkReply* reply =
            manager->get(request(QStringLiteral("/api/v1/jobs/%1").arg(m_out.accepted[at].id)));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, at, manager, reply] {
            reply->deleteLater();
            --inFlight;
            SeenJob& seen = m_out.accepted[at];
            const QJsonObject job = QJsonDocument::fromJson(reply->readAll()).object();
            // A non-200 answer is counted, but its fields are still read; missing ones leave an
            // empty state and -1 times.
            if (statusOf(reply) != 200)
                ++m_out.finalReadFailures;
            seen.state = job.value(QStringLiteral("state")).toString();
            seen.submittedMs = msOf(job.value(QStringLiteral("submitted")));
            seen.startedMs = msOf(job.value(QStringLiteral("started")));
            seen.finishedMs = msOf(job.value(QStringLiteral("finished")));
            readNext(manager);
        });
    };
    // Up to kFinalReaders readers, fewer when fewer managers exist.
    for (int i = 0; i < kFinalReaders && i < static_cast<int>(m_managers.size()); ++i)
        readNext(m_managers[i].get());
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return inFlight == 0 && next >= m_out.accepted.size(); }, clock, 120000);
}

} // namespace

QJsonObject LoadJob::body() const {
    if (command == QStringLiteral("scroll"))
        return {{QStringLiteral("command"), command}, {QStringLiteral("text"), text}};
    return {{QStringLiteral("command"), command},
            {QStringLiteral("options"), QJsonObject{{QStringLiteral("address"), address}}}};
}

// Line and command both follow from the number: 7 over four lines goes to the fourth line as
// scroll "载荷7", 6 goes to the third as status of address 2. With exactly four lines the residues
// coincide, so line k (k < 3) only ever gets status jobs to address k and the fourth line only
// scrolls.
LoadJob LoadJob::make(int number, const QStringList& lines) {
    LoadJob job;
    job.number = number;
    job.line = lines.at(number % lines.size());
    if (number % 4 == 3) {
        job.command = QStringLiteral("scroll");
        job.text = QStringLiteral("载荷%1").arg(number);
    } else {
        job.command = QStringLiteral("status");
        job.address = number % 4;
    }
    return job;
}

JobLoad::JobLoad(const CaptiondProcess& service, LoadPlan plan)
    : m_service(service)
    , m_plan(std::move(plan)) {}

LoadOutcome JobLoad::run() {
    LoadOutcome outcome;
    // Round holds references to the plan and the outcome, so it lives only for this call.
    Round round(m_service, m_plan, outcome);
    round.run();
    return outcome;
}

// Writes one section per line; true only when the file opened and every byte was written.
bool JobLoad::writeConfig(const QString& home, const QStringList& lines) {
    QByteArray config;
    for (const QString& line : lines)
        config += "[line." + line.toUtf8() + "]\nport=sim:\nspeed=115200\n\n";
    QFile file(QDir(home).filePath(QStringLiteral("captiond.ini")));
    return file.open(QIODevice::WriteOnly) && file.write(config) == config.size();
}

// Reads Linux's VmRSS line, e.g. "VmRSS:  12345 kB" gives 12345; -1 for a non-positive pid, an
// unreadable file or no such line.
qint64 residentKiBOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 settledResidentKiB(qint64 pid, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QList<qint64> readings{residentKiBOf(pid)};
    // Settled when the last three readings are positive and within 1 % of the lowest: 10000, 10050
    // and 10100 differ by 100, and 100 × 100 ≤ 10000.
    const auto settled = [&] {
        if (readings.size() < 3)
            return false;
        const auto last = readings.mid(readings.size() - 3);
        const auto [low, high] = std::minmax_element(last.begin(), last.end());
        return *low > 0 && (*high - *low) * 100 <= *low;
    };
    // One reading at once, then one per 500 ms; on timeout the last reading is returned unsettled,
    // possibly -1.
    while (!settled() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        readings.append(residentKiBOf(pid));
    }
    return readings.last();
}

} // namespace cdesk::test
