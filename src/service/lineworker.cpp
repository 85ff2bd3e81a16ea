/*
 * Runs a line's jobs on the worker's thread against the single Station that start() builds, so
 * start must come before run. run tests the port, reports the start, hands the ticket to
 * runCommand and reports the address book and the outcome. runCommand writes any attached file to
 * a temporary file, parses argv, applies the target, calls the command and gathers its exit code,
 * printed output, operator messages and notes into a JobOutcome. Other threads stop a job through
 * two atomics, the job id to stop and the link's StopRequest, which start publishes and finish
 * withdraws before the Station is destroyed.
 */
#include "lineworker.h"
#include "threadhandover.h"

#include "commands/commandcall.h"
#include "commands/commandtable.h"
#include "commands/targetoptions.h"

#include "addressbook/addressbook.h"
#include "commands/runclock.h"
#include "expected/expecteddisplay.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"
#include "station/station.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTextStream>

namespace cdesk::service {

namespace {

// Names as they appear in a job's messages; a value outside the switch gives an empty string.
QString iconName(Operator::Icon icon) {
    switch (icon) {
    case Operator::Icon::None:
        return QStringLiteral("none");
    case Operator::Icon::Error:
        return QStringLiteral("error");
    case Operator::Icon::Question:
        return QStringLiteral("question");
    case Operator::Icon::Warning:
        return QStringLiteral("warning");
    case Operator::Icon::Information:
        return QStringLiteral("information");
    }
    return {};
}

QString kindName(RequestOperator::Entry::Kind kind) {
    switch (kind) {
    case RequestOperator::Entry::Kind::Message:
        return QStringLiteral("message");
    case RequestOperator::Entry::Kind::Question:
        return QStringLiteral("question");
    case RequestOperator::Entry::Kind::Status:
        return QStringLiteral("status");
    case RequestOperator::Entry::Kind::Note:
        return QStringLiteral("note");
    }
    return {};
}

// Each entry becomes {kind, text, title, icon}, the same shape LineService stores for a job it
// fails itself; only questions carry an answer.
QJsonArray messagesJson(const QList<RequestOperator::Entry>& entries) {
    QJsonArray messages;
    for (const RequestOperator::Entry& entry : entries) {
        QJsonObject message{{QStringLiteral("kind"), kindName(entry.kind)},
                            {QStringLiteral("text"), entry.text},
                            {QStringLiteral("title"), entry.title},
                            {QStringLiteral("icon"), iconName(entry.icon)}};
        if (entry.kind == RequestOperator::Entry::Kind::Question)
            message.insert(QStringLiteral("answer"), entry.answer);
        messages.append(message);
    }
    return messages;
}

// What a command prints beside its messages (a warning, a progress line) becomes a note of the
// job, in order with the messages; of a progress line that rewrites itself only its last state.
class NoteDevice final : public QIODevice {
public:
    // Opened here so a QTextStream can write to it straight away.
    explicit NoteDevice(RequestOperator& op)
        : m_operator(op) {
        open(QIODevice::WriteOnly);
    }
    void flushLine() {
        // Only the text after the last carriage return is kept: "50%\r75%\r100%" gives "100%"; a
        // blank line gives no note.
        const QString line = QString::fromUtf8(m_pending).section(u'\r', -1).trimmed();
        m_pending.clear();
        if (!line.isEmpty())
            m_operator.note(line);
    }

protected:
    // Write-only device: nothing can be read back.
    qint64 readData(char*, qint64) override { return -1; }
    // Bytes wait until a newline and are decoded per line, so a UTF-8 character split across
    // writes still decodes whole.
    qint64 writeData(const char* data, qint64 size) override {
        for (qint64 i = 0; i < size; ++i) {
            if (data[i] == '\n')
                flushLine();
            else
                m_pending.append(data[i]);
        }
        return size;
    }

private:
    RequestOperator& m_operator;
    QByteArray m_pending;
};

} // namespace

LineWorker::LineWorker(LineSetup setup)
    : m_setup(std::move(setup)) {}

LineWorker::~LineWorker() {
    takeOver(this);
    // Only when finish has not already dropped the Station.
    if (m_station)
        m_station->link().tap().removeListener(this);
}

// The id is stored even when no StopRequest is published yet, so runCommand can still honour it
// when that job begins.
void LineWorker::requestStop(qint64 id) {
    m_stopJob.store(id);
    // Only ever to the next safe point: a second DELETE must not cut a frame in two.
    if (StopRequest* stop = m_stop.load(); stop && !stop->requested())
        stop->raise();
}

// Builds the clock, then the Station on this thread; without a parts function the Station gets
// default StationParts.
void LineWorker::start() {
    m_clock = std::make_unique<RunClock>();
    StationOptions options;
    options.logFailure = [this](const QString& message) { emit notice(message); };
    options.port = m_setup.port;
    options.speedIndex = m_setup.speedIndex;
    m_station = std::make_unique<Station>(nullptr, *m_clock, m_operator, m_setup.folder,
                                          m_setup.parts ? m_setup.parts(*m_clock) : StationParts{},
                                          std::move(options));
    m_station->link().stopRequest().setKey(QStringLiteral("DELETE"));
    // Starts the operator without confirmation so that what restore reports is collected and can
    // be forwarded as notices.
    m_operator.begin(false);
    m_station->restore();
    for (const RequestOperator::Entry& entry : m_operator.entries())
        emit notice(entry.text);
    m_station->link().tap().addListener(this);
    // Published only once the Station exists, so requestStop never raises on a StopRequest before
    // it is built.
    m_stop.store(&m_station->link().stopRequest());
    const PortChoice& choice = m_station->ports();
    emit bookRows(m_station->book().rows());
    emit ready(choice.portName(), choice.portTarget(), choice.speedIndex());
}

void LineWorker::lineRecord(const LineRecord& told) {
    // Called by the link's tap; the signal carries the record to the service.
    emit record(told);
}

void LineWorker::run(const JobTicket& ticket) {
    SerialLink& link = m_station->link();
    // Another program holds the port: the job waits instead of failing on it.
    if (link.testOpen() == PortFailure::kPortInUse) {
        const PortChoice& choice = m_station->ports();
        emit jobDeferred(ticket.id, portFailureMessage(PortFailure::kPortInUse, choice.portName(),
                                                       link.lastPortError(), link.lastPortRefusal()));
        return;
    }
    emit jobStarted(ticket.id, m_clock->wallMs());
    const JobOutcome outcome = runCommand(ticket);
    emit bookRows(m_station->book().rows());
    emit jobFinished(outcome);
}

JobOutcome LineWorker::runCommand(const JobTicket& ticket) {
    JobOutcome outcome;
    outcome.id = ticket.id;
    // Starts the operator's record for this job with the ticket's confirm flag; its entries become
    // the outcome's messages.
    m_operator.begin(ticket.confirm);
    SerialLink& link = m_station->link();
    // A stop asked for this job before it began counts; one meant for the job before does not.
    if (m_stopJob.load() != ticket.id)
        link.stopRequest().clear();
    QString printed;
    QTextStream out(&printed);
    NoteDevice notes(m_operator);
    QTextStream err(&notes);

    const CommandEntry* entry = findCommand(ticket.command);
    QTemporaryFile file;
    QStringList argv = ticket.argv;
    // A fileIndex of -1 or past argv's end writes no file and leaves argv as it is.
    if (ticket.fileIndex >= 0 && ticket.fileIndex < argv.size()) {
        // The whole file must be written and flushed, or the job is refused before the command
        // runs.
        if (!file.open() || file.write(ticket.file) != ticket.file.size() || !file.flush()) {
            m_operator.message(QStringLiteral("无法写入作业的文件：") + file.errorString(),
                               QStringLiteral("错误"), Operator::Icon::Error);
            outcome.exitCode = kExitRefused;
            outcome.messages = messagesJson(m_operator.entries());
            return outcome;
        }
        // Closed so the command can open it by name; the file lasts until runCommand returns.
        file.close();
        argv[ticket.fileIndex] = file.fileName();
    }
    try {
        // Thrown so that an unknown command is reported like any other usage error.
        if (!entry)
            throw UsageError{QStringLiteral("未知的命令：") + ticket.command};
        const TextSource noInput;
        const CommandArgs args = CommandArgs::parse(*entry, argv, noInput);
        applyTarget(parseTarget(ticket.to), m_station->addressing(), m_station->store().programFolder());
        CommandCall call{*m_station, m_station->context(), args, out, err, noInput};
        outcome.exitCode = entry->run(call);
    } catch (const UsageError& e) {
        // Files held by the store are dropped so a failed parse or target leaves nothing half
        // kept.
        m_station->store().dropHeldFiles();
        m_operator.message(e.text, QString(), Operator::Icon::Error);
        outcome.exitCode = kExitUsage;
    }
    // Pushes buffered error text into the note device, then emits a last line that had no trailing
    // newline.
    err.flush();
    notes.flushLine();
    // Work that was not saved was not done.
    if (!m_station->save() && outcome.exitCode == kExitOk)
        outcome.exitCode = kExitRefused;
    // Read before clearing so the outcome records the stop, while the next job starts without it.
    outcome.stopped = link.stopRequested();
    link.stopRequest().clear();
    out.flush();
    outcome.output = printed;
    outcome.messages = messagesJson(m_operator.entries());
    // Printed output that parses as a JSON object or array also becomes the result; otherwise
    // result stays null.
    const QJsonDocument json = QJsonDocument::fromJson(printed.toUtf8());
    if (json.isObject())
        outcome.result = json.object();
    else if (json.isArray())
        outcome.result = json.array();
    return outcome;
}

void LineWorker::renderPicture(quint64 request, int address) {
    ExpectedDisplay* model = m_station ? m_station->expectedDisplay() : nullptr;
    if (!model) {
        // The request number is echoed in every answer so the caller can match it to its question.
        emit pictureReady(request, {}, QStringLiteral("本程序不含设备模型，无法推算预计显示"));
        return;
    }
    const QImage picture = model->picture(address, m_station->ports().portTarget());
    if (picture.isNull()) {
        emit pictureReady(request, {},
                          QStringLiteral("地址 %1 不属于任何设备（设备的地址为 0..%2）")
                              .arg(address)
                              .arg(ExpectedDisplay::kLastDeviceAddress));
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into memory; the PNG bytes go out with an empty error text.
    picture.save(&buffer, "PNG");
    emit pictureReady(request, png, QString());
}

void LineWorker::finish() {
    if (m_station) {
        m_station->link().tap().removeListener(this);
        m_station->save();
        // Withdrawn before the Station is reset, so requestStop stops reaching a StopRequest that
        // is about to go.
        m_stop.store(nullptr);
        m_station.reset();
    }
    // Emitted even when start never built a Station.
    emit finished();
}

} // namespace cdesk::service
