/*
 * Defines the "book" command, which lists and edits the line's address book through one positional
 * action word followed by that action's own arguments. A table of forms pairs each action word
 * with the names of its needed arguments, its argument ceiling and the function that runs it. The
 * same table supplies the Choice words for the action parameter, the count check that parse runs
 * through the entry's check hook, and the dispatch in bookCommand. Row numbers are typed from 1
 * and become 0-based indexes against the book as it stands when the command runs.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "edges/devicecontext.h"

#include <algorithm>

namespace cdesk {

namespace {

AddressBook& bookOf(CommandCall& call) {
    // Dereferences the book pointer the addressing returns, so every function here needs that book
    // to exist.
    return *call.ctx.addressing.book();
}

// A row number against the book as it is: only the run knows how many rows it has.
int rowArg(CommandCall& call, const QString& text) {
    const int rows = static_cast<int>(bookOf(call).rows().size());
    if (rows == 0)
        throw UsageError{QStringLiteral("地址簿是空的")};
    // Checks 1..rows and then shifts the result to 0-based: with 3 rows, "3" gives index 2 and "4"
    // throws UsageError. The empty check comes first so the message is not a range of 1..0.
    return parseIntArg(text, 1, rows, QStringLiteral("行号")) - 1;
}

int list(CommandCall& call, const QStringList&) {
    QTextStream& out = call.out;
    const AddressBook& book = bookOf(call);
    const auto& rows = book.rows();
    for (int i = 0; i < rows.size(); ++i) {
        // An unusable row shows [!] even when checked is set; otherwise the tick follows checked.
        const char* tick = !book.isUsable(i) ? "[!]" : rows[i].checked ? "[x]" : "[ ]";
        out << i + 1 << '\t' << tick << '\t' << rows[i].address << '\t' << rows[i].description << '\n';
    }
    return kExitOk;
}

int add(CommandCall& call, const QStringList& args) {
    QString address = args.at(0);
    // checkBookForm has already ensured ADDR exists, and value(1) gives an empty description when
    // DESC is absent.
    QString description = args.value(1);
    // The book decides whether to accept, and a refusal is exit 1 rather than a usage error.
    return bookOf(call).add(address, description) ? kExitOk : kExitRefused;
}

int modify(CommandCall& call, const QStringList& args) {
    AddressBook& book = bookOf(call);
    const int row = rowArg(call, args.at(0));
    QString address = args.at(1);
    // The row's current description is read before anything changes, so modify without DESC keeps
    // it.
    QString description = args.size() > 2 ? args.at(2) : book.rows().at(row).description;
    // modify acts on the selected row, so the selection must be set first.
    book.selectRow(row);
    return book.modify(address, description) ? kExitOk : kExitRefused;
}

int remove(CommandCall& call, const QStringList& args) {
    AddressBook& book = bookOf(call);
    // deleteSelected removes whatever is selected, so the selection is set from the parsed row
    // just before it.
    book.selectRow(rowArg(call, args.at(0)));
    return book.deleteSelected() ? kExitOk : kExitRefused;
}

int tick(CommandCall& call, const QStringList& args, bool checked) {
    QList<int> rows;
    // Every row number is parsed before any row is touched, so one bad number throws and leaves
    // all ticks as they were.
    for (const QString& arg : args)
        rows.append(rowArg(call, arg));
    bool saved = true;
    for (int row : rows)
        saved = bookOf(call).setChecked(row, checked) && saved;
    return saved ? kExitOk : kExitRefused;
}

// Each action with the arguments it takes: those it needs, those it may have (-1: any number).
struct BookForm {
    QString action;
    // Names of the leading arguments that must be present; the first missing one is named in the
    // usage error.
    QStringList needed;
    // Ceiling on the argument count; -1 lets check and uncheck take any number of rows.
    int most;
    int (*run)(CommandCall&, const QStringList&);
};

const QList<BookForm>& bookForms() {
    // Built on first use; this order is the order of the Choice words in help.
    static const QList<BookForm> kForms{
        {QStringLiteral("list"), {}, 0, list},
        {QStringLiteral("add"), {QStringLiteral("ADDR")}, 2, add},
        {QStringLiteral("modify"), {QStringLiteral("ROW"), QStringLiteral("ADDR")}, 3, modify},
        {QStringLiteral("delete"), {QStringLiteral("ROW")}, 1, remove},
        {QStringLiteral("check"),
         {QStringLiteral("ROW")},
         -1,
         [](CommandCall& call, const QStringList& args) { return tick(call, args, true); }},
        {QStringLiteral("uncheck"),
         {QStringLiteral("ROW")},
         -1,
         [](CommandCall& call, const QStringList& args) { return tick(call, args, false); }},
    };
    return kForms;
}

const BookForm& formOf(const CommandArgs& args) {
    const QString action = args.value(QStringLiteral("action"));
    const auto form = std::find_if(bookForms().begin(), bookForms().end(),
                                   [&action](const BookForm& f) { return f.action == action; });
    // parse rejects any action not in actionWords, which comes from this same table, so the search
    // finds a form.
    Q_ASSERT(form != bookForms().end()); // a Choice of these words
    return *form;
}

void checkBookForm(const CommandArgs& args) {
    const BookForm& form = formOf(args);
    const QStringList given = args.values(QStringLiteral("args"));
    if (given.size() < form.needed.size())
        throw UsageError{QStringLiteral("缺少参数：") + form.needed.at(given.size())};
    if (form.most >= 0 && given.size() > form.most)
        throw UsageError{QStringLiteral("多余的参数：") + given.mid(form.most).join(u' ')};
}

QStringList actionWords() {
    QStringList words;
    for (const BookForm& form : bookForms())
        words.append(form.action);
    return words;
}

// Only a row's deletion asks, naming the row's address; a row the book lacks is refused when the
// command runs.
QString bookQuestion(const CommandArgs& args, const QList<AddressRow>& rows) {
    if (args.value(QStringLiteral("action")) != QStringLiteral("delete"))
        return {};
    bool ok = false;
    // value(0) on an empty list gives an empty string whose toInt fails, so a missing row asks
    // nothing.
    const int row = args.values(QStringLiteral("args")).value(0).toInt(&ok);
    if (!ok || row < 1 || row > rows.size())
        return {};
    return AddressBook::deleteQuestion(rows.at(row - 1).address);
}

int bookCommand(CommandCall& call) {
    // The action word is its own parameter, so the form's function sees only the trailing words,
    // with index 0 as the first of them.
    return formOf(call.args).run(call, call.args.values(QStringLiteral("args")));
}

} // namespace

QList<CommandEntry> bookCommands() {
    return {
        {.name = QStringLiteral("book"),
         .summary = QStringLiteral("edit the address book (ROW counts from 1 in list order)"),
         .params = {Param::argument(QStringLiteral("action"), QStringLiteral("ACTION"), ValueKind::Choice)
                        .oneOf(actionWords())
                        .describe(QStringLiteral("{choices}, in one of the forms below")),
                    Param::argument(QStringLiteral("args"), QStringLiteral("ARG"), ValueKind::Word)
                        .optional()
                        .rest()
                        .describe(QStringLiteral("the form's arguments"))},
         .notes = QStringLiteral(
             "  list                    print ROW, tick, address and description of every row;\n"
             "                          [!] marks a row whose address is no number 0..254:\n"
             "                          it stays in the book but can't be ticked\n"
             "  add ADDR [DESC]         add a device: ADDR 0..254, not in the book yet;\n"
             "                          DESC defaults to empty\n"
             "  modify ROW ADDR [DESC]  change a row's address; DESC defaults to the row's own\n"
             "  delete ROW              delete a row\n"
             "  check ROW…              tick rows (they form the queue of --to queue)\n"
             "  uncheck ROW…            untick rows\n"
             "ROW is 1..the number of rows.\n"),
         .role = Role::Engineer,
         .question = bookQuestion,
         .check = checkBookForm,
         .run = bookCommand},
    };
}

} // namespace cdesk
