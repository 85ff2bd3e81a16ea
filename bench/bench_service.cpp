// The line service in this process on a loopback port, with virtual lines in virtual time: what
// a job costs the service itself (HTTP, the database's synced commit, the queue, the worker's
// hand-over), how that grows with more lines, and its memory with a thousand jobs waiting.
#include "benchsupport.h"

#include "commands/runclock.h"
#include "device/simport.h"
#include "device/virtualline.h"
#include "edges/clock.h"
#include "service/apiserver.h"
#include "service/jobstore.h"
#include "service/lineservice.h"
#include "service/servicelog.h"
#include "service/tokenstore.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace cdesk::bench {
namespace {

class Service {
public:
    explicit Service(int lines) {
        m_store.open(QDir(m_home.path()).filePath(QStringLiteral("captiond.db")));
        for (int i = 0; i < lines; ++i) {
            const QString name = QStringLiteral("line%1").arg(i);
            const QString folder = QDir(m_home.path()).filePath(name);
            QDir().mkpath(folder);
            m_service.addLine({name, folder, QStringLiteral("sim:"), -1, [](RunClock& clock) {
                                   clock.becomeVirtual();
                                   return device::virtualLineParts(std::make_shared<device::SimLines>());
                               }});
        }
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QString error;
        m_service.start(&error);
        countFinishedJobs();
    }
    ~Service() {
        bool stopped = false;
        QObject::connect(&m_service, &service::LineService::stopped, [&stopped] { stopped = true; });
        m_service.shutdown();
        while (!stopped)
            spin();
    }

    static void spin() {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void hold(bool held) {
        for (service::ServiceLine* line : m_service.lines())
            line->setHeld(held);
    }

    // Submits jobs spread over the lines, all at once, and waits for every answer.
    void submit(int jobs, const QJsonObject& body) {
        QList<QNetworkReply*> replies;
        for (int i = 0; i < jobs; ++i) {
            const QString line = QStringLiteral("line%1").arg(i % m_service.lines().size());
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/lines/%2/jobs").arg(m_port).arg(line)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            replies.append(m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        }
        while (!std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }))
            spin();
        qDeleteAll(replies);
    }

    // Submits jobs and waits until every one has finished.
    void run(int jobs, const QJsonObject& body) {
        const int target = m_done + jobs;
        submit(jobs, body);
        while (m_done < target)
            spin();
    }

private:
    void countFinishedJobs() {
        QObject::connect(&m_service, &service::LineService::jobEvent, [this](const service::JobRecord& job) {
            m_done += service::isFinalState(job.state);
        });
    }

    QTemporaryDir m_home;
    VirtualClock m_clock;
    QString m_logText;
    QTextStream m_logStream{&m_logText};
    service::ServiceLog m_log{m_logStream};
    service::JobStore m_store;
    service::TokenStore m_tokens{m_home.path()};
    service::LineService m_service{m_store, m_clock};
    service::ApiServer m_server{m_service, m_tokens, m_log};
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
    int m_done = 0;
};

const QJsonObject kNoWire{{QStringLiteral("command"), QStringLiteral("target")}};
const QJsonObject kScroll{{QStringLiteral("command"), QStringLiteral("scroll")},
                          {QStringLiteral("text"), QStringLiteral("欢迎光临")}};

// Jobs that send nothing: the service's own cost per job.
void BM_ServiceNoWireJobs(benchmark::State& state) {
    Service service(1);
    constexpr int kBatch = 50;
    for (auto _ : state)
        service.run(kBatch, kNoWire);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ServiceNoWireJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scroll jobs spread over 1 to 4 lines, each line on its own thread.
void BM_ServiceScrollJobs(benchmark::State& state) {
    Service service(static_cast<int>(state.range(0)));
    constexpr int kBatch = 40;
    for (auto _ : state)
        service.run(kBatch, kScroll);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ServiceScrollJobs)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory idle, and with a thousand jobs queued on a held line.
void BM_ServiceMemoryWithQueuedJobs(benchmark::State& state) {
    for (auto _ : state) {
        Service service(1);
        // One job first, so that every part of the path has been touched once.
        service.run(1, kScroll);
        const qint64 idle = residentKiB();
        service.hold(true);
        for (int round = 0; round < 20; ++round)
            service.submit(50, kScroll);
        state.counters["idle_KiB"] = static_cast<double>(idle);
        state.counters["queued1000_KiB"] = static_cast<double>(residentKiB());
        service.hold(false);
        service.run(0, kScroll);
    }
}
BENCHMARK(BM_ServiceMemoryWithQueuedJobs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace cdesk::bench

int main(int argc, char** argv) {
    return cdesk::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
