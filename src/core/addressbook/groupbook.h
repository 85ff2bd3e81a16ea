#pragma once

#include <QList>
#include <QString>
#include <optional>

class QLockFile;

namespace cdesk {

// Named groups of device addresses ("lobby" = 3, 7, 9), kept in groups.txt in the settings
// folder, one group a line: the name, a tab, the addresses with commas. A group is sent to as a
// queue of its addresses, as --to A,B,C sends.
class GroupBook {
public:
    static constexpr auto kFileName = "groups.txt";

    struct Group {
        QString name;
        QList<int> addresses; // 0..254, in the order given
    };

    explicit GroupBook(QString folder);

    // Reads the file again; a missing file is no groups. A damaged file is refused whole, with
    // its line named in error, and leaves no group loaded.
    bool load(QString* error);
    // Adds or replaces a group and writes the file (atomically, over the file as it stands then,
    // one change at a time across threads and programs); false with an error for a bad name or
    // address, or a file that cannot be written, which then keeps what it held.
    bool set(const QString& name, const QList<int>& addresses, QString* error);
    bool remove(const QString& name, QString* error);

    const QList<Group>& groups() const { return m_groups; }
    std::optional<Group> find(const QString& name) const;

    // Letters (of any script), digits, "-" and "_".
    static bool isValidName(const QString& name);

private:
    bool lockAndReload(QLockFile& lock, QString* error);
    bool save(const QList<Group>& groups, QString* error);
    QString path() const;

    QString m_folder;
    QList<Group> m_groups;
};

} // namespace cdesk
