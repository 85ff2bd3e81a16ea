#pragma once

#include "station/requestoperator.h"
#include "station/stationparts.h"

#include "addressbook/targeting.h"
#include "link/linetap.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace cdesk {
class RunClock;
class Station;
class StopRequest;
} // namespace cdesk

namespace cdesk::service {

// How a line of the service is built: its settings folder, its port and speed, and what the
// virtual line brings when it is built in, made in the worker's own thread for the line's clock.
struct LineSetup {
    QString name;
    QString folder;
    QString port;        // any form --port takes; empty keeps the folder's stored port
    int speedIndex = -1; // -1 keeps the folder's stored speed
    std::function<StationParts(RunClock& clock)> parts;
};

// One job as the worker runs it: the command line captionctl would take.
struct JobTicket {
    qint64 id = 0;
    QString command;
    QString to;
    QStringList argv;
    QByteArray file;
    int fileIndex = -1; // where argv names the file, which the worker writes first; -1: none
    bool confirm = false;
};

struct JobOutcome {
    qint64 id = 0;
    int exitCode = 0;
    bool stopped = false; // a stop was asked for and the command ended at a safe point
    QJsonArray messages;
    QString output;
    QJsonValue result;
};

// The worker thread's side of a line: its one Station, built in that thread, on which it runs
// one job at a time. Everything it learns reaches the service by queued signals.
class LineWorker final : public QObject, private LineListener {
    Q_OBJECT
public:
    explicit LineWorker(LineSetup setup);
    ~LineWorker() override;

    // From any thread: job id stops at its next safe point, as Esc stops it in the window, whether
    // it runs already or is about to start.
    void requestStop(qint64 id);

public slots:
    void start();
    void run(const cdesk::service::JobTicket& ticket);
    // The expected picture of a device as PNG; an empty error text when it was made.
    void renderPicture(quint64 request, int address);
    void finish();

signals:
    void ready(const QString& portName, const QString& portTarget, int speedIndex);
    void record(const cdesk::LineRecord& record);
    void jobStarted(qint64 id, qint64 wallMs);
    // The port is held by another program: the job waits for it.
    void jobDeferred(qint64 id, const QString& reason);
    void jobFinished(const cdesk::service::JobOutcome& outcome);
    // The address book as it stands, at the start and after every job: a question about a row
    // is asked before its job is made.
    void bookRows(const QList<cdesk::AddressRow>& rows);
    void pictureReady(quint64 request, const QByteArray& png, const QString& error);
    void notice(const QString& text);
    void finished();

private:
    void lineRecord(const LineRecord& record) override;
    JobOutcome runCommand(const JobTicket& ticket);

    LineSetup m_setup;
    std::unique_ptr<RunClock> m_clock;
    RequestOperator m_operator{false};
    std::unique_ptr<Station> m_station;
    std::atomic<StopRequest*> m_stop{nullptr};
    std::atomic<qint64> m_stopJob{0};
};

} // namespace cdesk::service
