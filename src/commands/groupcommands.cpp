/*
 * Defines the "group" command, which lists, adds or removes named groups of device addresses kept
 * by a GroupBook in the program folder. checkGroupForm checks the argument count for the chosen
 * action, the group name and each address. groupCommand relies on those checks, loads the book
 * through loadedGroups and applies the action. A failed load or change is shown through the
 * operator's message with the title "错误" and ends with kExitRefused.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "addressbook/groupbook.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "settings/settingsstore.h"

namespace cdesk {

namespace {

// The groups of the run's settings folder, or null after the reason was told.
std::optional<GroupBook> loadedGroups(CommandCall& call) {
    GroupBook groups(call.ctx.store.programFolder());
    QString error;
    // A failed load reports its reason right here, so groupCommand only returns kExitRefused and
    // shows nothing more.
    if (!groups.load(&error)) {
        call.ctx.op.message(error, QStringLiteral("错误"), Operator::Icon::Error);
        return std::nullopt;
    }
    return groups;
}

int groupCommand(CommandCall& call) {
    const QString action = call.args.value(QStringLiteral("action"));
    const QStringList args = call.args.values(QStringLiteral("args"));
    // Only the listing drops the held files, and it does so before the load; add and remove do not
    // drop them.
    if (action == QStringLiteral("list"))
        call.ctx.store.dropHeldFiles(); // reading leaves the folder as it was
    std::optional<GroupBook> groups = loadedGroups(call);
    if (!groups)
        return kExitRefused;
    QString error;
    // Starts true so that a listing, which changes nothing, always ends with kExitOk.
    bool done = true;
    if (action == QStringLiteral("list")) {
        for (const GroupBook::Group& group : groups->groups()) {
            QStringList addresses;
            for (int address : group.addresses)
                addresses.append(QString::number(address));
            // One line per group: the name, a tab, then the addresses joined by commas. For
            // example, a group "front" holding 3 and 7 prints "front\t3,7".
            call.out << group.name << '\t' << addresses.join(u',') << '\n';
        }
    } else if (action == QStringLiteral("add")) {
        QList<int> addresses;
        // args holds NAME followed by the addresses. checkGroupForm has required at least one
        // address and passed each through parseIntArg with 0..254, so toInt here reads a number
        // already checked.
        for (const QString& address : args.mid(1))
            addresses.append(address.toInt());
        // set fills error when it fails; that message is shown after the branch.
        done = groups->set(args.at(0), addresses, &error);
    } else {
        // Any action other than list and add is taken as remove. The action's choices are only
        // these three, and checkGroupForm required a NAME for remove, so at(0) exists.
        done = groups->remove(args.at(0), &error);
    }
    if (!done)
        call.ctx.op.message(error, QStringLiteral("错误"), Operator::Icon::Error);
    return done ? kExitOk : kExitRefused;
}

void checkGroupForm(const CommandArgs& args) {
    const QString action = args.value(QStringLiteral("action"));
    const QStringList given = args.values(QStringLiteral("args"));
    // The least argument count per action: add needs NAME plus at least one ADDR (2), remove needs
    // NAME (1), list needs none (0).
    const qsizetype least = action == QStringLiteral("add") ? 2 : action == QStringLiteral("remove") ? 1 : 0;
    // -1 means no upper bound and applies only to add. For example, "remove a b" has least and
    // most of 1, so the error names the extra "b".
    const qsizetype most = action == QStringLiteral("add") ? -1 : least;
    // The error names the missing part from what was given. An empty list lacks NAME; an add with
    // only NAME lacks ADDR.
    if (given.size() < least)
        throw UsageError{QStringLiteral("缺少参数：") +
                         (given.isEmpty() ? QStringLiteral("NAME") : QStringLiteral("ADDR"))};
    if (most >= 0 && given.size() > most)
        throw UsageError{QStringLiteral("多余的参数：") + given.mid(most).join(u' ')};
    // The name is checked only when the action takes one, so list skips this check.
    if (least > 0 && !GroupBook::isValidName(given.first()))
        throw UsageError{QStringLiteral("分组名只能含字母、数字、- 和 _：") + given.first()};
    // For list and remove, mid(1) is empty, so only the addresses of add reach parseIntArg. The
    // value it returns is not used here.
    for (const QString& address : given.mid(1))
        parseIntArg(address, 0, 254, QStringLiteral("ADDR"));
}

} // namespace

// The single entry pairs checkGroupForm as its check with groupCommand as its run and restricts
// the command to the Engineer role.
QList<CommandEntry> groupCommands() {
    return {
        {.name = QStringLiteral("group"),
         .summary = QStringLiteral("name groups of addresses; --to group:NAME sends to one as a queue"),
         .params = {Param::argument(QStringLiteral("action"), QStringLiteral("ACTION"), ValueKind::Choice)
                        .oneOf({QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("remove")})
                        .describe(QStringLiteral("{choices}, in one of the forms below")),
                    Param::argument(QStringLiteral("args"), QStringLiteral("ARG"), ValueKind::Word)
                        .optional()
                        .rest()
                        .describe(QStringLiteral("the form's arguments"))},
         .notes =
             QStringLiteral("  list                print NAME and the addresses of every group\n"
                            "  add NAME ADDR…      make the group, or give it these addresses (0..254)\n"
                            "  remove NAME         forget the group\n"
                            "NAME takes letters, digits, - and _. The groups are groups.txt in the settings\n"
                            "folder.\n"),
         .role = Role::Engineer,
         .check = checkGroupForm,
         .run = groupCommand},
    };
}

} // namespace cdesk
