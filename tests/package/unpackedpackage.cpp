/*
 * Unpacks the build's one .deb into temporary folders with dpkg-deb, then runs its programs and
 * the machine's tools as child processes, giving tests the package's files, control data and
 * program output. The constructor puts the file tree in the root and the control members in a
 * separate folder. It stops at the first failure and leaves the reason in m_error, which callers
 * check first. run() and tool() both close stdin, wait with a time limit, kill on overrun, and
 * report -1 for a crash or a hang.
 */
#include "unpackedpackage.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace cdesk::test {

namespace {

// run() points CAPTIONDESK_COM1 through CAPTIONDESK_COM12 at "sim:".
constexpr int kPortCount = 12; // COM1 … COM12, the window's list

} // namespace

UnpackedPackage::UnpackedPackage(const QString& folder) {
    ensureCoreApplication();
    const QStringList debs = QDir(folder).entryList({QStringLiteral("*.deb")}, QDir::Files);
    if (debs.size() != 1) {
        m_error = QStringLiteral("expected one .deb in %1, found: %2").arg(folder, debs.join(u' '));
        return;
    }
    m_deb = QDir(folder).filePath(debs.first());
    // -x extracts the files only: no maintainer script runs and dpkg's database is untouched.
    const ProgramRun unpack = tool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root.path()});
    if (unpack.exitCode != 0) {
        m_error = QStringLiteral("dpkg-deb -x: ") + unpack.err;
        return;
    }
    // Control members go to m_control, not the root, so the root holds only the payload.
    const ProgramRun control =
        tool(QStringLiteral("dpkg-deb"),
             {QStringLiteral("-e"), m_deb, m_control.filePath(QStringLiteral("DEBIAN"))});
    if (control.exitCode != 0)
        m_error = QStringLiteral("dpkg-deb -e: ") + control.err;
}

QString UnpackedPackage::path(const QString& relative) const {
    return m_root.filePath(relative);
}

QString UnpackedPackage::controlField(const QString& name) const {
    return QString::fromUtf8(tool(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name}).out)
        .trimmed();
}

QByteArray UnpackedPackage::controlFile(const QString& name) const {
    QFile file(m_control.filePath(QStringLiteral("DEBIAN/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray UnpackedPackage::gunzip(const QString& relative) const {
    const ProgramRun run = tool(QStringLiteral("gzip"), {QStringLiteral("-dc"), path(relative)});
    return run.exitCode == 0 ? run.out : QByteArray();
}

ProgramRun UnpackedPackage::run(const QString& program, const QStringList& arguments,
                                const QStringList& extra) const {
    // Home and all three XDG folders lie inside m_home, so the programs never touch the real
    // user's settings.
    QStringList environment{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                            QStringLiteral("HOME=") + m_home.path(),
                            QStringLiteral("XDG_DATA_HOME=") + m_home.filePath(QStringLiteral("data")),
                            QStringLiteral("XDG_CONFIG_HOME=") + m_home.filePath(QStringLiteral("config")),
                            QStringLiteral("XDG_CACHE_HOME=") + m_home.filePath(QStringLiteral("cache"))};
    for (int n = 1; n <= kPortCount; ++n)
        environment << QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n);
    environment << extra;

    QProcess process;
    process.setProcessEnvironment(programEnvironment(environment));
    process.start(path(QStringLiteral("usr/bin/")) + program, arguments);
    process.closeWriteChannel();
    // Without a waitForStarted, a program that cannot start also ends up here, reported as not
    // finished.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(3000);
        return {-1, {}, QStringLiteral("did not finish: ") + program};
    }
    // A crash maps to -1, so it can never pass an exit-code-0 check.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

// Called here as well because tool is static and can run before any UnpackedPackage exists.
ProgramRun UnpackedPackage::tool(const QString& program, const QStringList& arguments) {
    ensureCoreApplication();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return {-1, {}, program + QStringLiteral(": did not start")};
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(3000);
        return {-1, {}, program + QStringLiteral(": did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace cdesk::test
