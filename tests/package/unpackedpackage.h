#pragma once

#include "support/programs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace cdesk::test {

// The one Debian package of this build, unpacked with dpkg-deb -x into a temporary root: nothing
// is installed on the machine. Its programs run from the root's usr/bin, with a home of their own
// and every port on the virtual line.
class UnpackedPackage {
public:
    // The package from folder (it must hold exactly one .deb).
    explicit UnpackedPackage(const QString& folder);

    // Empty when the package was found and unpacked; else why not.
    QString error() const { return m_error; }
    QString debPath() const { return m_deb; }
    QString root() const { return m_root.path(); }
    // A path inside the root: "usr/bin/captionctl".
    QString path(const QString& relative) const;
    // The folder given to the programs as their home and data folder.
    QString home() const { return m_home.path(); }

    // A field of the package's control file ("Version", "Depends").
    QString controlField(const QString& name) const;
    // A control member ("postinst"), as dpkg-deb -e gives it.
    QByteArray controlFile(const QString& name) const;
    // A gzip-compressed file of the root, uncompressed; empty when it is not one.
    QByteArray gunzip(const QString& relative) const;

    // An unpacked program, with the environment a test gives every program plus extra.
    ProgramRun run(const QString& program, const QStringList& arguments, const QStringList& extra = {}) const;

    // Any command line tool, its output and exit code.
    static ProgramRun tool(const QString& program, const QStringList& arguments);

private:
    QString m_error;
    QString m_deb;
    QTemporaryDir m_root;
    QTemporaryDir m_home;
    QTemporaryDir m_control;
};

} // namespace cdesk::test
