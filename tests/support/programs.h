#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace cdesk::test {

// A built program: CAPTIONDESK_BIN, else the build's own bin folder.
QString programPath(const QString& name);

// QProcess wants an application object; the GoogleTest programs have none of their own.
void ensureCoreApplication();

struct ProgramRun {
    int exitCode = -1; // -1: did not start or did not finish
    QByteArray out;
    QString err;
    // The bytes of every "→ N  5A 5B …" line that --hex printed, in order.
    QList<QByteArray> hexWrites() const;
};

// What a run printed, stderr first, for a failed assertion's message.
std::string shown(const ProgramRun& run);

// Waits in real time, up to two seconds, for what another process writes (captionsim's state
// file) to show what a run did; true once condition holds.
bool eventually(const std::function<bool()>& condition);

// The program sees none of the caller's CAPTIONDESK_* variables, only those of environment
// ("NAME=VALUE" entries).
ProgramRun runProgram(const QString& name, const QStringList& arguments, const QByteArray& input = {},
                      const QStringList& environment = {});

// As runProgram, with stderr on a pseudo-terminal (as an operator's terminal is), read while the
// program runs; err holds what it showed there.
ProgramRun runWithStderrOnTerminal(const QString& name, const QStringList& arguments,
                                   const QStringList& environment = {});

// The switch that puts captionctl's runs on the in-process line "sim:" on the virtual clock, so
// that their waits cost nothing; runs on any other port ignore it and keep real time.
inline const QString kVirtualClockOnSim = QStringLiteral("CAPTIONDESK_VIRTUAL_CLOCK=1");

// The system environment without the caller's CAPTIONDESK_* variables, plus environment.
QProcessEnvironment programEnvironment(const QStringList& environment = {});

// SIGTERM, so a peer (a broker, a serial server) can save and say goodbye; SIGKILL when it has
// not gone after 15 s. Whatever it printed is added to log. True when it went by itself.
bool terminateProcess(QProcess& process, QString& log);

// captionsim, stopped at the end; where is its first line (the pty slave path or the TCP port).
struct SimulatorProcess {
    explicit SimulatorProcess(const QStringList& arguments);
    ~SimulatorProcess();
    QProcess process;
    QString where;
};

// The line state captionsim writes with --state; the first channel of the first box.
QJsonObject readJson(const QString& path);
QJsonObject firstChannel(const QString& statePath);

QByteArray fileBytes(const QString& path);

} // namespace cdesk::test
