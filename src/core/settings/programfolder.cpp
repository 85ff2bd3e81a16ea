#include "settings/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace cdesk {

QString resolveProgramFolder(const QString& homeOption) {
    QString folder = homeOption;
    if (folder.isEmpty())
        folder = qEnvironmentVariable("CAPTIONDESK_HOME");
    if (folder.isEmpty()) {
        const QString exeFolder = QCoreApplication::applicationDirPath();
        if (!exeFolder.isEmpty() && QFileInfo(exeFolder).isWritable())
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
