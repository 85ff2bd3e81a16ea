#pragma once

#include <QString>

namespace cdesk {

// The folder that holds "data.txt" and "savefiles": --home, else CAPTIONDESK_HOME, else the
// executable's folder when it is writable and not an installed one (/usr/bin), else the per-user
// data folder.
QString resolveProgramFolder(const QString& homeOption);

} // namespace cdesk
