#include "settings/atomicfile.h"

#include <QSaveFile>

namespace cdesk {

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error, bool ownerOnly) {
    QSaveFile file(path);
    // Unbuffered, so that a short write shows as one: written through a buffer, Qt 6.4 commits
    // the part of the file that fitted on the disk.
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        (!ownerOnly || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) &&
        file.write(bytes) == bytes.size() && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

} // namespace cdesk
