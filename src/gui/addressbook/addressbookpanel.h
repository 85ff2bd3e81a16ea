#pragma once

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace cdesk {

class AddressBook;
class Operator;

// Frame13: the address book list with its two boxes, "添加", "修改" and delete on the right button.
class AddressBookPanel : public QGroupBox {
    Q_OBJECT
public:
    AddressBookPanel(AddressBook& book, Operator& op, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows();
    void showSelection(int row);
    // The list's current row when it is highlighted, else -1.
    int highlightedRow() const;
    void onRowClicked();
    void onItemChanged(QTreeWidgetItem* item, int column);
    void onBoxEdited();
    void onAdd();
    void onModify();

    AddressBook& m_book;
    Operator& m_operator;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_addressBox = nullptr;
    QLineEdit* m_descriptionBox = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_modifyButton = nullptr;
    bool m_rebuilding = false;
};

} // namespace cdesk
