#pragma once

#include <QByteArray>
#include <QString>

namespace cdesk {

// Replaces the file at path with bytes in one step: written whole to a temporary file beside it,
// then renamed over it, so a crash leaves the old file or the new one. A short write (a full
// disk) fails and leaves the old file too. ownerOnly: only the file's owner may read the new one.
// False with the reason in error.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error, bool ownerOnly = false);

} // namespace cdesk
