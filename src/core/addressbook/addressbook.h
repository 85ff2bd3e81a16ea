#pragma once

#include "link/targeting.h"

#include <QList>
#include <QObject>
#include <QString>

namespace cdesk {

class Operator;
class SettingsStore;

// The operator's list of devices on the line: address, description, tick. Stored in "data.txt"
// (program folder) and "Lv1Checked.TXT" (save folder) after every change.
class AddressBook : public QObject {
    Q_OBJECT
public:
    static const QString kInitialCaption;

    AddressBook(SettingsStore& store, Operator& op, QObject* parent = nullptr);

    const QList<AddressRow>& rows() const { return m_rows; }
    int selectedRow() const { return m_selected; }
    void selectRow(int row);
    QString caption() const { return m_caption; }

    // "添加" and "修改": the two boxes as the operator left them; they are corrected in place
    // (address cut to three characters, description cut) as the window shows them.
    bool add(QString& addressBox, QString& descriptionBox);
    bool modify(QString& addressBox, QString& descriptionBox);
    // Right button over the list: asks, then removes the selected row.
    bool deleteSelected();
    // PD_ADD: true for a duplicate address (after its message; the duplicate becomes selected).
    bool isDuplicate(const QString& address, bool modifying);

    void setChecked(int row, bool checked);

    void load();
    void save();
    void saveCheckedFlags();

    // The live check of the address box under the list; returns the text the box must show.
    static QString validateBox(const QString& address, Operator& op);

signals:
    void rowsChanged();
    void selectionChanged(int row);
    void captionChanged(const QString& caption);

private:
    bool checkAddress(QString& addressBox);
    void setCaption(const QString& caption);

    SettingsStore& m_store;
    Operator& m_operator;
    QList<AddressRow> m_rows;
    int m_selected = -1;
    QString m_caption = kInitialCaption;
};

} // namespace cdesk
