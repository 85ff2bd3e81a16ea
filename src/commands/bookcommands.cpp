#include "cli.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "edges/devicecontext.h"

#include <QTextStream>

namespace cdesk {

namespace {

AddressBook& bookOf(CommandCall& call) {
    return *call.ctx.addressing.book();
}

int rowArg(CommandCall& call, const QString& text) {
    const int rows = static_cast<int>(bookOf(call).rows().size());
    if (rows == 0)
        throw UsageError{QStringLiteral("地址簿是空的")};
    return parseIntArg(text, 1, rows, QStringLiteral("行号")) - 1;
}

int list(CommandCall& call) {
    expectArgs(call.args, 0, 0);
    QTextStream out(stdout);
    const AddressBook& book = bookOf(call);
    const auto& rows = book.rows();
    for (int i = 0; i < rows.size(); ++i) {
        const char* tick = !book.isUsable(i) ? "[!]" : rows[i].checked ? "[x]" : "[ ]";
        out << i + 1 << '\t' << tick << '\t' << rows[i].address << '\t' << rows[i].description << '\n';
    }
    return kExitOk;
}

int add(CommandCall& call) {
    expectArgs(call.args, 1, 2);
    QString address = call.args.at(0);
    QString description = call.args.value(1);
    return bookOf(call).add(address, description) ? kExitOk : kExitRefused;
}

int modify(CommandCall& call) {
    expectArgs(call.args, 2, 3);
    AddressBook& book = bookOf(call);
    const int row = rowArg(call, call.args.at(0));
    QString address = call.args.at(1);
    QString description = call.args.size() > 2 ? call.args.at(2) : book.rows().at(row).description;
    book.selectRow(row);
    return book.modify(address, description) ? kExitOk : kExitRefused;
}

int remove(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    AddressBook& book = bookOf(call);
    book.selectRow(rowArg(call, call.args.at(0)));
    return book.deleteSelected() ? kExitOk : kExitRefused;
}

int tick(CommandCall& call, bool checked) {
    expectArgs(call.args, 1, -1);
    QList<int> rows;
    for (const QString& arg : call.args)
        rows.append(rowArg(call, arg));
    bool saved = true;
    for (int row : rows)
        saved = bookOf(call).setChecked(row, checked) && saved;
    return saved ? kExitOk : kExitRefused;
}

int bookCommand(CommandCall& call) {
    if (call.args.isEmpty())
        throw UsageError{QStringLiteral("缺少子命令")};
    const QString sub = call.args.takeFirst();
    if (sub == QStringLiteral("list"))
        return list(call);
    if (sub == QStringLiteral("add"))
        return add(call);
    if (sub == QStringLiteral("modify"))
        return modify(call);
    if (sub == QStringLiteral("delete"))
        return remove(call);
    if (sub == QStringLiteral("check"))
        return tick(call, true);
    if (sub == QStringLiteral("uncheck"))
        return tick(call, false);
    throw UsageError{QStringLiteral("未知的子命令：") + sub};
}

} // namespace

QList<CommandEntry> bookCommands() {
    return {
        {QStringLiteral("book"),
         QStringLiteral(
             "list | add ADDR [DESC] | modify ROW ADDR [DESC] | delete ROW | check ROW… | uncheck ROW…"),
         QStringLiteral("edit the address book (ROW counts from 1 in list order)"),
         QStringLiteral("  list                    print ROW, tick, address and description of every row;\n"
                        "                          [!] marks a row whose address is no number 0..254:\n"
                        "                          it stays in the book but can't be ticked\n"
                        "  add ADDR [DESC]         add a device: ADDR 0..254, not in the book yet;\n"
                        "                          DESC defaults to empty\n"
                        "  modify ROW ADDR [DESC]  change a row's address; DESC defaults to the row's own\n"
                        "  delete ROW              delete a row\n"
                        "  check ROW…              tick rows (they form the queue of --to queue)\n"
                        "  uncheck ROW…            untick rows\n"
                        "ROW is 1..the number of rows.\n"),
         bookCommand},
    };
}

} // namespace cdesk
