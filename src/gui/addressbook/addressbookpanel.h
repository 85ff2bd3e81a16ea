#pragma once

#include "addressbook/devicescan.h"

#include <QGroupBox>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace cdesk {

class AddressBook;
class GroupChoice;
class Operator;
struct DeviceContext;

// Frame13: the address book list with its two boxes, "添加", "修改", delete on the right button,
// and "扫描连接的设备", which polls the ticked rows and hands its report on.
class AddressBookPanel : public QGroupBox {
    Q_OBJECT
public:
    // The book is the context's; the scan runs on the context's link.
    explicit AddressBookPanel(DeviceContext& context, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    QPushButton* scanButton() const { return m_scanButton; }
    GroupChoice* groupChoice() const { return m_groupChoice; }

    // "扫描连接的设备". While the addresses are polled the window repaints but takes no input
    // except Esc, which stops the scan after the address being polled.
    ScanResult scan();
    bool scanning() const { return m_scanning; }
    // What Esc does during a scan; nothing otherwise.
    void cancelScan();

signals:
    // The report of a finished or cancelled scan, lines ended by CR LF, for the report window.
    // Sent while the scan still holds the line, before its three beeps.
    void reportReady(const QString& report);
    // Every scan() that ran, once it has let the line go and stopped filtering input.
    void scanEnded();
    // "帮助" (Command23).
    void helpRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Input meant for this panel's window while a scan runs: Esc cancels, the rest is dropped.
    bool filterScanInput(QObject* watched, QEvent* event);
    void rebuildRows();
    // The list's height for this many rows under its header.
    int listHeightFor(int rows) const;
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
    QPushButton* m_scanButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    GroupChoice* m_groupChoice = nullptr;
    DeviceContext& m_context;
    bool m_rebuilding = false;
    bool m_scanning = false;
    bool m_cancelRequested = false;
};

} // namespace cdesk
