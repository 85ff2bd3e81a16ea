#include "settings/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace cdesk {

namespace {

// An installed program (share/captiondesk beside its bin folder, as in /usr) never keeps settings
// in its own folder: that folder belongs to the package manager, even where root could write it.
bool isInstalledProgramFolder(const QString& exeFolder) {
    return QFileInfo(QDir(exeFolder).filePath(QStringLiteral("../share/captiondesk"))).isDir();
}

} // namespace

QString resolveProgramFolder(const QString& homeOption) {
    QString folder = homeOption;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("CAPTIONDESK_HOME");
    if (folder.isEmpty()) {
        const QString exeFolder = QCoreApplication::applicationDirPath();
        if (!exeFolder.isEmpty() && QFileInfo(exeFolder).isWritable() && !isInstalledProgramFolder(exeFolder))
            folder = exeFolder;
    }
    if (folder.isEmpty()) {
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                     .filePath(QStringLiteral("captiondesk"));
    }
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

} // namespace cdesk
