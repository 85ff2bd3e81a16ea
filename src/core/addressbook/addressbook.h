#pragma once

#include "addressbook/targeting.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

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
    // (address cut to three characters, line breaks in the description made spaces, description
    // cut) as the window shows them. False after a refusal, and also when the change is made but
    // "data.txt" could not be written.
    bool add(QString& addressBox, QString& descriptionBox);
    bool modify(QString& addressBox, QString& descriptionBox);
    // Right button over the list: asks, then removes the selected row. False when the operator
    // says no or a file could not be written (an unwritten "data.txt" keeps the row).
    bool deleteSelected();
    // What deleteSelected asks about the row of that address.
    static QString deleteQuestion(const QString& address);
    // PD_ADD: true for a duplicate address (after its message; the duplicate becomes selected).
    bool isDuplicate(const QString& address, bool modifying);

    // False when "Lv1Checked.TXT" could not be written, and after the refusal to tick an
    // unusable row.
    bool setChecked(int row, bool checked);
    // Ticks exactly the usable rows whose address is one of these and unticks the rest, in one
    // write of the ticks: a named group becomes the selection. The addresses no usable row holds
    // are left in missing, in the order given. False when the ticks could not be written.
    bool tickOnly(const QList<int>& addresses, QList<int>* missing);

    // A row whose address is no whole number 0..254 (a damaged "data.txt") stays in the book and
    // in the file as it is, but can't be ticked until "修改" gives it an address.
    bool isUsable(int row) const;

    // Reads "data.txt" and the ticks, the one loader of the window and the command line. Rows
    // that can't be used are named in one warning; a tick line that does not fit the rows as
    // shown (more ticks than rows, ticks on unusable rows) is rewritten to fit them.
    void load();
    bool save();
    bool saveCheckedFlags();

    // A description stays on its one line in "data.txt": each line break becomes a space.
    static QString oneLineDescription(const QString& description);

    // The live check of the address box under the list; returns the text the box must show.
    static QString validateBox(const QString& address, Operator& op);

signals:
    void rowsChanged();
    void selectionChanged(int row);
    void captionChanged(const QString& caption);

private:
    // A row's lines as read from "data.txt"; a line the operator has not changed is written back
    // with these bytes, so a byte code page 936 can't decode never turns into "?".
    struct ReadBytes {
        std::optional<QByteArray> address;
        std::optional<QByteArray> description;
    };

    bool checkAddress(QString& addressBox);
    void setCaption(const QString& caption);
    QString flagText() const;
    void warnOfUnusableRows();
    bool writeFlags(const QString& flags);

    SettingsStore& m_store;
    Operator& m_operator;
    QList<AddressRow> m_rows;
    QList<ReadBytes> m_readBytes; // one per row
    // What "Lv1Checked.TXT" holds as far as this book knows: as read, or as last written.
    std::optional<QString> m_storedFlags;
    int m_selected = -1;
    QString m_caption = kInitialCaption;
};

} // namespace cdesk
