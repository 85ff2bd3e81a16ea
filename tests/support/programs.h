#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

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

ProgramRun runProgram(const QString& name, const QStringList& arguments, const QByteArray& input = {});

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
