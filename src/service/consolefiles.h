#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace cdesk::service {

// The browser console's own files, compiled into the program: the page, its script and its
// style. They hold no secret, so they are served without a token; each has an ETag of its
// bytes so that a reload asks and gets 304 while nothing changed.
class ConsoleFiles {
public:
    struct File {
        QByteArray type;
        QByteArray body;
        QByteArray etag; // quoted, as the header carries it
    };

    // The headers every console file goes out with: no outside source and no inline script may
    // run, and no type is guessed.
    static const QByteArray kSecurityPolicy;

    ConsoleFiles();

    // The file a path names ("/" is the page), or nullopt for any other path.
    std::optional<File> find(const QString& path) const;
    // Whether a path belongs to the API and its neighbours rather than to the console.
    static bool isApiPath(const QString& path);

private:
    QHash<QString, File> m_files;
};

} // namespace cdesk::service
