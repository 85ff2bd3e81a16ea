/*
 * Keeps named address groups in a text file of tab-separated lines, and reads and rewrites it on
 * demand. load parses the whole file into a fresh list and refuses the file at the first damaged
 * line. set and remove each take a lock file beside it, reload so they work on what was last
 * written, change a copy of the list and hand the copy to save. save writes the copy out and only
 * then makes it the loaded list, so a failed write leaves the groups as they were just reloaded.
 */
#include "addressbook/groupbook.h"

#include "settings/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSet>
#include <QStringDecoder>

namespace cdesk {

namespace {

constexpr int kLastAddress = 254;

// "3,7,9" → addresses; nullopt for an empty list, a repeat or anything but numbers 0..254.
std::optional<QList<int>> parseAddresses(const QString& text) {
    QList<int> addresses;
    // Catches repeats: "3,7,3" fails at its third part.
    QSet<int> seen;
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        // Each part is trimmed, so "3, 7" reads as 3 and 7; an empty part, as in "3,,7" or in an
        // empty text, fails toInt.
        const int address = part.trimmed().toInt(&ok);
        if (!ok || address < 0 || address > kLastAddress || seen.contains(address))
            return std::nullopt;
        seen.insert(address);
        addresses.append(address);
    }
    return addresses;
}

QString addressesText(const QList<int>& addresses) {
    QStringList parts;
    for (int address : addresses)
        parts.append(QString::number(address));
    return parts.join(u',');
}

} // namespace

GroupBook::GroupBook(QString folder)
    : m_folder(std::move(folder)) {}

QString GroupBook::path() const {
    return QDir(m_folder).filePath(QString::fromLatin1(kFileName));
}

bool GroupBook::isValidName(const QString& name) {
    // The 64 limit counts UTF-16 code units, not characters on screen.
    if (name.isEmpty() || name.size() > 64)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_'; });
}

bool GroupBook::load(QString* error) {
    // Cleared before anything is read, so every failure return below leaves no group loaded rather
    // than the previous list.
    m_groups.clear();
    QFile file(path());
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取 %1：%2").arg(path(), file.errorString());
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(file.readAll());
    if (utf8.hasError()) {
        *error = QStringLiteral("%1 不是有效的 UTF-8").arg(path());
        return false;
    }
    QList<Group> groups;
    // Lines are trimmed, so CR LF endings work and the empty piece after the final newline that
    // save writes is skipped.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u'\t');
        // Exactly one tab is needed; a name without addresses or a line with a second tab counts
        // as damage.
        const auto addresses = fields.size() == 2 ? parseAddresses(fields.at(1)) : std::nullopt;
        const bool taken = std::any_of(groups.begin(), groups.end(),
                                       [&](const Group& g) { return g.name == fields.value(0); });
        if (!addresses || !isValidName(fields.at(0)) || taken) {
            *error = QStringLiteral("%1 第%2行已损坏").arg(path(), QString::number(i + 1));
            return false;
        }
        groups.append({fields.at(0), *addresses});
    }
    m_groups = groups;
    return true;
}

std::optional<GroupBook::Group> GroupBook::find(const QString& name) const {
    for (const Group& group : m_groups) {
        if (group.name == name)
            return group;
    }
    return std::nullopt;
}

bool GroupBook::set(const QString& name, const QList<int>& addresses, QString* error) {
    // The lock file lies beside groups.txt; QLockFile releases it when this object goes out of
    // scope, on every return.
    QLockFile lock(path() + QStringLiteral(".lock"));
    if (!lockAndReload(lock, error))
        return false;
    if (!isValidName(name)) {
        *error = QStringLiteral("分组名只能含字母、数字、- 和 _：") + name;
        return false;
    }
    // Turning the list into text and parsing it back reuses one set of checks: [3, 300] and [3, 3]
    // both fail, and an empty list is refused before parsing.
    const auto checked = addresses.isEmpty() ? std::nullopt : parseAddresses(addressesText(addresses));
    if (!checked) {
        *error = QStringLiteral("分组 %1 的地址应为不重复的 0..254 的整数").arg(name);
        return false;
    }
    QList<Group> groups = m_groups;
    const auto at =
        std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.name == name; });
    // A replaced group keeps its place in the file; a new group goes last.
    if (at != groups.end())
        at->addresses = *checked;
    else
        groups.append({name, *checked});
    return save(groups, error);
}

bool GroupBook::remove(const QString& name, QString* error) {
    QLockFile lock(path() + QStringLiteral(".lock"));
    if (!lockAndReload(lock, error))
        return false;
    QList<Group> groups = m_groups;
    // removeIf returns how many groups went; zero means no group had that name.
    if (groups.removeIf([&](const Group& g) { return g.name == name; }) == 0) {
        *error = QStringLiteral("没有这个分组：") + name;
        return false;
    }
    return save(groups, error);
}

bool GroupBook::lockAndReload(QLockFile& lock, QString* error) {
    // Another program or thread changing the groups at the same time finishes first, and its
    // change is read before this one is made.
    if (!lock.lock()) {
        *error = QStringLiteral("无法锁定 %1").arg(path());
        return false;
    }
    // Reloading under the lock keeps a change another program made just before; a damaged file
    // makes the caller's change fail as well.
    return load(error);
}

bool GroupBook::save(const QList<Group>& groups, QString* error) {
    QString text;
    for (const Group& group : groups)
        text += group.name + u'\t' + addressesText(group.addresses) + u'\n';
    QString reason;
    if (!replaceFile(path(), text.toUtf8(), &reason)) {
        *error = QStringLiteral("无法写入 %1：%2").arg(path(), reason);
        return false;
    }
    // The loaded list changes only after the write succeeded.
    m_groups = groups;
    return true;
}

} // namespace cdesk
