/*
 * Starts the built programs under test and collects what they print, for GoogleTest cases that
 * have no Qt application of their own. Every launcher first makes sure a QCoreApplication exists,
 * builds the child's environment through programEnvironment and finds the executable through
 * programPath. runProgram feeds stdin and reads stdout and stderr through pipes, while
 * runWithStderrOnTerminal reads stderr from a pseudo-terminal as it arrives. SimulatorProcess
 * keeps captionsim running for the lifetime of the object. The other helpers read the JSON and
 * files those programs leave behind, or wait for them to change.
 */
#include "support/programs.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cdesk::test {

QString programPath(const QString& name) {
    // The environment variable wins over the folder compiled into the tests, so the same tests can
    // run against another build.
    const QString dir = qEnvironmentVariable("CAPTIONDESK_BIN", QStringLiteral(CAPTIONDESK_BIN_DIR));
    return dir + u'/' + name;
}

void ensureCoreApplication() {
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // static, and argv ends in a null pointer.
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    // Only the first call creates the application, and it is never deleted, so later calls and
    // later tests reuse it.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

QList<QByteArray> ProgramRun::hexWrites() const {
    // Arrow, blanks, a decimal count, one blank, then upper-case hex and blanks to the end of the
    // line; MultilineOption makes $ match at each line end of err. For "→ 2  5A 5B" the capture is
    // " 5A 5B", and fromHex skips the blanks, giving the bytes 5A 5B.
    static const QRegularExpression kWrite(QStringLiteral("→\\s+\\d+ ([0-9A-F ]+)$"),
                                           QRegularExpression::MultilineOption);
    QList<QByteArray> writes;
    for (auto it = kWrite.globalMatch(err); it.hasNext();)
        writes.append(QByteArray::fromHex(it.next().captured(1).toLatin1()));
    return writes;
}

std::string shown(const ProgramRun& run) {
    return run.err.toStdString() + "\n" + run.out.toStdString();
}

bool eventually(const std::function<bool()>& condition) {
    // 40 tries 50 ms apart make the two seconds; the last check after the loop counts a condition
    // that became true during the final sleep.
    for (int tries = 0; tries < 40; ++tries) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

bool terminateProcess(QProcess& process, QString& log) {
    if (process.state() == QProcess::NotRunning)
        return true;
    // terminate sends SIGTERM, giving the process a chance to shut down by itself before any
    // SIGKILL.
    process.terminate();
    const bool ended = process.waitForFinished(15000);
    // Read even after a timeout, so the log also holds what a hung process printed before it was
    // killed.
    log += QString::fromLocal8Bit(process.readAll());
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The result reports only whether it ended within 15 s, not whether the later kill worked.
    return ended;
}

QProcessEnvironment programEnvironment(const QStringList& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes every inherited CAPTIONDESK_ variable, so settings in the developer's shell cannot
    // change a run; only the explicit entries below add them back.
    for (const QString& key : env.keys()) {
        if (key.startsWith(QStringLiteral("CAPTIONDESK_")))
            env.remove(key);
    }
    for (const QString& entry : environment) {
        // Splits at the first '=', so a value may itself contain '='.
        const qsizetype eq = entry.indexOf(u'=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env;
}

ProgramRun runProgram(const QString& name, const QStringList& arguments, const QByteArray& input,
                      const QStringList& environment) {
    ensureCoreApplication();
    QProcess process;
    process.setProcessEnvironment(programEnvironment(environment));
    process.start(programPath(name), arguments);
    // An empty ProgramRun keeps exitCode at -1, with no output.
    if (!process.waitForStarted(5000))
        return {};
    // Closing the write channel gives the program end-of-file on stdin; a program that reads its
    // input to the end would otherwise wait until the 30 s timeout.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(),
            QString::fromUtf8(process.readAllStandardError())};
}

ProgramRun runWithStderrOnTerminal(const QString& name, const QStringList& arguments,
                                   const QStringList& environment) {
    ensureCoreApplication();
    // Opens a new pseudo-terminal master and unlocks its slave so the child can open it by path.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return {};
    const QString slave = QString::fromLocal8Bit(::ptsname(master));
    const int keeper = ::open(qPrintable(slave), O_RDWR | O_NOCTTY); // the line stays up after the run
    QProcess process;
    process.setProcessEnvironment(programEnvironment(environment));
    // stderr goes to the slave, so the program sees a terminal there, while stdout stays a pipe
    // read at the end.
    process.setStandardErrorFile(slave);
    process.start(programPath(name), arguments);
    QByteArray shown;
    if (process.waitForStarted(5000)) {
        for (;;) {
            // Each pass waits up to 50 ms for bytes; the loop stops only after a quiet poll once
            // the process has ended, so output written just before the exit is still read.
            pollfd wait{master, POLLIN, 0};
            if (::poll(&wait, 1, 50) == 1) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    shown.append(buffer, n);
            } else if (process.state() == QProcess::NotRunning || process.waitForFinished(0)) {
                break;
            }
        }
    }
    ::close(keeper);
    ::close(master);
    // err is what arrived on the terminal; the pipes' stderr is not used here.
    return {process.exitCode(), process.readAllStandardOutput(), QString::fromUtf8(shown)};
}

SimulatorProcess::SimulatorProcess(const QStringList& arguments) {
    ensureCoreApplication();
    process.setProcessEnvironment(programEnvironment());
    process.start(programPath(QStringLiteral("captionsim")), arguments);
    if (!process.waitForStarted(5000))
        return;
    // Waits for a whole first line, each wait up to 5 s; if the program prints none or fails to
    // start, where stays empty.
    while (!process.canReadLine() && process.waitForReadyRead(5000)) {
    }
    where = QString::fromUtf8(process.readLine()).trimmed();
}

SimulatorProcess::~SimulatorProcess() {
    // Stops with SIGTERM first and uses SIGKILL only when the simulator has not ended within 3 s.
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
}

QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonObject firstChannel(const QString& statePath) {
    // A missing file, key or array yields empty objects rather than an error, so a test sees an
    // empty channel.
    const QJsonObject box = readJson(statePath).value(QStringLiteral("boxes")).toArray().at(0).toObject();
    return box.value(QStringLiteral("channels")).toArray().at(0).toObject();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // The "<missing>" marker makes a comparison fail with a readable value instead of matching
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace cdesk::test
