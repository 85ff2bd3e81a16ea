#pragma once

#include "commands/role.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace cdesk::service {

// tokens.txt in the settings folder: who may call the service, and with which role. Only a
// token's SHA-256 is stored; the token itself is shown once, by add(). Nothing here logs a token
// or a hash.
class TokenStore {
public:
    static constexpr auto kFileName = "tokens.txt";
    static constexpr auto kTokenPrefix = "cdt_";
    static constexpr int kTokenBytes = 32;
    static constexpr int kMaxNameLength = 64;

    struct Entry {
        QString name;
        Role role = Role::Viewer;
        QDateTime created; // UTC
    };
    struct Identity {
        QString name;
        Role role = Role::Viewer;
    };

    explicit TokenStore(QString settingsFolder);

    QString path() const;
    // True when tokens.txt exists, even with no token left in it.
    bool exists() const;

    // Reads the file again; a missing file gives no tokens. A damaged file is refused as a whole,
    // with the error naming its line, and leaves no token loaded.
    bool load(QString* error);

    // A new token for a new name, stored and returned once; nullopt with an error for a name that
    // is malformed or taken, or when the file cannot be read or written. Reads the file first, so
    // that a token another process added is kept.
    std::optional<QString> add(const QString& name, Role role, QString* error);
    // False with an error when no token has that name or the file cannot be written.
    bool remove(const QString& name, QString* error);

    QList<Entry> list() const;
    bool isEmpty() const { return m_tokens.isEmpty(); }

    // The token's owner, found by comparing its hash with every stored one in constant time.
    std::optional<Identity> authenticate(const QString& token) const;

    static bool isValidName(const QString& name);

private:
    struct Stored {
        Entry entry;
        QByteArray hash; // 32 bytes
    };
    bool save(const QList<Stored>& tokens, QString* error);

    QString m_settingsFolder;
    QList<Stored> m_tokens;
};

} // namespace cdesk::service
