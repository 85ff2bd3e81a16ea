#pragma once

#include <QComboBox>

namespace cdesk {

class AddressBook;
class Operator;

// The named groups beside "扫描连接的设备": choosing one ticks exactly its rows in the address
// book, so a group becomes the queue in one step. The list is read again from groups.txt each time
// it opens, so a group captionctl or the service added since is there.
class GroupChoice : public QComboBox {
    Q_OBJECT
public:
    GroupChoice(QString folder, AddressBook& book, Operator& op, QWidget* parent = nullptr);

    // Reads groups.txt again; a damaged file is named in the list's tool tip and offers no group.
    void reload();
    // Ticks the named group's rows; what a choice from the list does.
    void choose(const QString& name);

    void showPopup() override;

private:
    QString m_folder;
    AddressBook& m_book;
    Operator& m_operator;
};

} // namespace cdesk
