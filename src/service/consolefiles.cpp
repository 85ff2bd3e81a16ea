/*
 * Loads every file in the console's resource folder once, when the object is built, into a hash
 * keyed by "/" plus the file name. Each entry carries a content type taken from the suffix and an
 * ETag taken from its bytes. Lookups then answer from memory, with "/" as a second key for
 * index.html.
 */
#include "consolefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace cdesk::service {

const QByteArray ConsoleFiles::kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

namespace {

// The resource folder qt_add_resources puts the console's files in.
const QString kFolder = QStringLiteral(":/console");

// Chosen by suffix alone; any other suffix is served as application/octet-stream.
QByteArray typeOf(const QString& name) {
    if (name.endsWith(QStringLiteral(".html")))
        return "text/html; charset=utf-8";
    if (name.endsWith(QStringLiteral(".css")))
        return "text/css; charset=utf-8";
    if (name.endsWith(QStringLiteral(".js")))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(QStringLiteral(".svg")))
        return "image/svg+xml";
    return "application/octet-stream";
}

} // namespace

ConsoleFiles::ConsoleFiles() {
    const QDir folder(kFolder);
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        // A file that can't be opened is skipped, so its path then falls through to the caller's
        // not-found answer.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        File entry;
        entry.type = typeOf(name);
        entry.body = file.readAll();
        // The first 32 hex digits of the SHA-256 of the body, in quotes; only a change to the
        // bytes changes it.
        entry.etag =
            '"' + QCryptographicHash::hash(entry.body, QCryptographicHash::Sha256).toHex().left(32) + '"';
        m_files.insert(u'/' + name, entry);
    }
    // "/" gets a copy of index.html's entry, the same body and ETag.
    if (m_files.contains(QStringLiteral("/index.html")))
        m_files.insert(QStringLiteral("/"), m_files.value(QStringLiteral("/index.html")));
}

std::optional<ConsoleFiles::File> ConsoleFiles::find(const QString& path) const {
    const auto found = m_files.constFind(path);
    if (found == m_files.constEnd())
        return std::nullopt;
    return *found;
}

// "/api" matches only exactly or followed by "/", so "/apix" is still a console path.
bool ConsoleFiles::isApiPath(const QString& path) {
    return path == QStringLiteral("/metrics") || path == QStringLiteral("/healthz") ||
           path == QStringLiteral("/api") || path.startsWith(QStringLiteral("/api/"));
}

} // namespace cdesk::service
