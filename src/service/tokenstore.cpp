/*
 * Keeps the service's tokens as lines of name, role, creation time and lowercase SHA-256 hex,
 * separated by tabs, in a file in the settings folder. load() rebuilds the in-memory list from the
 * file. add() and remove() reload first, change a copy, write it with replaceFile, and replace the
 * list only once the write succeeds, so a failed write leaves the loaded state as it was.
 * authenticate() looks only at the list as last loaded or saved.
 */
#include "tokenstore.h"

#include "settings/atomicfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <array>

namespace cdesk::service {

namespace {

// SHA-256 of the token's UTF-8 bytes, always 32 bytes, the same length as every hash read from the
// file.
QByteArray hashOf(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// Lowercase only: save() writes toHex(), which is lowercase, so a saved file always passes. 64
// digits give the 32-byte hash.
bool isHashHex(const QString& text) {
    static const QRegularExpression kHex(QStringLiteral("^[0-9a-f]{64}$"));
    return kHex.match(text).hasMatch();
}

} // namespace

TokenStore::TokenStore(QString settingsFolder)
    : m_settingsFolder(std::move(settingsFolder)) {}

QString TokenStore::path() const {
    return QDir(m_settingsFolder).filePath(QString::fromLatin1(kFileName));
}

bool TokenStore::exists() const {
    return QFile::exists(path());
}

bool TokenStore::isValidName(const QString& name) {
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return kName.match(name).hasMatch();
}

bool TokenStore::load(QString* error) {
    // Cleared before any check, so every failure below leaves no token loaded.
    m_tokens.clear();
    QFile file(path());
    if (!file.exists())
        return true;
    const QString fileName = QString::fromLatin1(kFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1：无法读取：%2").arg(fileName, file.errorString());
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    QList<Stored> tokens;
    for (int index = 0; index < lines.size(); ++index) {
        const QByteArray& raw = lines.at(index);
        // Skips blank lines, including the empty piece after the file's final newline.
        if (raw.isEmpty())
            continue;
        const auto damaged = [&](const QString& why) {
            *error = QStringLiteral("%1 第%2行已损坏：%3").arg(fileName, QString::number(index + 1), why);
            return false;
        };
        // A fresh stateless decoder for each line, so hasError() reports only this line's bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder(raw);
        if (decoder.hasError())
            return damaged(QStringLiteral("不是有效的 UTF-8"));
        const QStringList fields = text.split(u'\t');
        if (fields.size() != 4)
            return damaged(QStringLiteral("应为 名称、角色、创建时间、SHA-256 四项，以制表符分隔"));
        Stored stored;
        stored.entry.name = fields.at(0);
        if (!isValidName(stored.entry.name))
            return damaged(QStringLiteral("名称不合规"));
        // Names must be unique across the file: a repeat rejects the whole file, not just the
        // later line.
        for (const Stored& other : std::as_const(tokens)) {
            if (other.entry.name == stored.entry.name)
                return damaged(QStringLiteral("名称 %1 重复").arg(stored.entry.name));
        }
        const std::optional<Role> role = parseRole(fields.at(1));
        if (!role)
            return damaged(QStringLiteral("未知的角色 %1").arg(fields.at(1)));
        stored.entry.role = *role;
        stored.entry.created = QDateTime::fromString(fields.at(2), Qt::ISODate);
        if (!stored.entry.created.isValid())
            return damaged(QStringLiteral("创建时间无效"));
        // A time written with any offset is held as UTC; save() then writes it back in UTC.
        stored.entry.created = stored.entry.created.toUTC();
        if (!isHashHex(fields.at(3)))
            return damaged(QStringLiteral("散列值无效"));
        stored.hash = QByteArray::fromHex(fields.at(3).toLatin1());
        tokens.append(stored);
    }
    // Only a file that parsed to the end replaces the list.
    m_tokens = tokens;
    return true;
}

std::optional<QString> TokenStore::add(const QString& name, Role role, QString* error) {
    // The name is checked before the file is read, so a bad name never touches the file.
    if (!isValidName(name)) {
        *error = QStringLiteral("令牌名称只能含字母、数字、-、_ 和 .，长 1 到 %1 个字符：%2")
                     .arg(kMaxNameLength)
                     .arg(name);
        return std::nullopt;
    }
    if (!load(error))
        return std::nullopt;
    for (const Stored& stored : std::as_const(m_tokens)) {
        if (stored.entry.name == name) {
            *error = QStringLiteral("已有名为 %1 的令牌；要换新令牌，先删除它").arg(name);
            return std::nullopt;
        }
    }
    // The secret comes as eight 32-bit words from the system generator; kTokenBytes must stay a
    // multiple of 4. Its 32 bytes in unpadded base64url give 43 characters, so a token is "cdt_"
    // plus 43, 47 in all.
    std::array<quint32, kTokenBytes / 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray secret(reinterpret_cast<const char*>(random.data()), kTokenBytes);
    const QString token =
        QString::fromLatin1(kTokenPrefix) +
        QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    // Works on a copy so that m_tokens is unchanged if save() fails.
    QList<Stored> tokens = m_tokens;
    // Whole seconds: the file's time stamps read back as they were written.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    tokens.append(Stored{Entry{name, role, now}, hashOf(token)});
    if (!save(tokens, error))
        return std::nullopt;
    m_tokens = tokens;
    // The plain token leaves only through this return; only its hash is kept.
    return token;
}

bool TokenStore::remove(const QString& name, QString* error) {
    if (!load(error))
        return false;
    QList<Stored> tokens = m_tokens;
    // Names are unique after load(), so at most one entry is removed.
    const qsizetype removed =
        tokens.removeIf([&](const Stored& stored) { return stored.entry.name == name; });
    if (removed == 0) {
        *error = QStringLiteral("没有名为 %1 的令牌").arg(name);
        return false;
    }
    if (!save(tokens, error))
        return false;
    m_tokens = tokens;
    return true;
}

QList<TokenStore::Entry> TokenStore::list() const {
    QList<Entry> entries;
    for (const Stored& stored : m_tokens)
        entries.append(stored.entry);
    return entries;
}

std::optional<TokenStore::Identity> TokenStore::authenticate(const QString& token) const {
    const QByteArray presented = hashOf(token);
    qsizetype found = -1;
    // Every stored hash is compared in full, so the time taken says nothing about how close a
    // guess came or which entry it matched.
    for (qsizetype index = 0; index < m_tokens.size(); ++index) {
        const QByteArray& stored = m_tokens.at(index).hash;
        unsigned char difference = 0;
        // Both sides are 32 bytes: the presented hash from SHA-256, the stored one checked as 64
        // hex digits on load or made by hashOf().
        for (qsizetype byte = 0; byte < presented.size(); ++byte)
            difference |= static_cast<unsigned char>(presented.at(byte) ^ stored.at(byte));
        // The loop goes on after a match, so found holds the last matching index.
        if (difference == 0)
            found = index;
    }
    if (found < 0)
        return std::nullopt;
    const Entry& entry = m_tokens.at(found).entry;
    return Identity{entry.name, entry.role};
}

bool TokenStore::save(const QList<Stored>& tokens, QString* error) {
    const QString fileName = QString::fromLatin1(kFileName);
    const auto failed = [&](const QString& reason) {
        *error = QStringLiteral("%1 无法写入：%2").arg(fileName, reason);
        return false;
    };
    if (!QDir().mkpath(m_settingsFolder))
        return failed(QStringLiteral("无法建立文件夹 %1").arg(m_settingsFolder));
    QByteArray bytes;
    for (const Stored& stored : tokens) {
        // Each line has the four fields load() expects; roleName() here must match what
        // parseRole() accepts there.
        bytes += stored.entry.name.toUtf8() + '\t' + roleName(stored.entry.role).toUtf8() + '\t' +
                 stored.entry.created.toString(Qt::ISODate).toUtf8() + '\t' + stored.hash.toHex() + '\n';
    }
    // Owner only, set before anything is written to the temporary file.
    QString reason;
    // A false from replaceFile becomes the file's error message, with its reason.
    return replaceFile(path(), bytes, &reason, true) || failed(reason);
}

} // namespace cdesk::service
