/*
 * Builds the engineer-only "params" command, which sends scroll and video parameters to the
 * devices. Its options come from the scrollparams lists: the --count words come from the Count
 * list, and each ListOption turns one list into an integer option whose numbering starts at
 * `first`. At run time the command checks position and pause as the typed boxes would, then starts
 * from the fields openScrollParameters returns. It lays each given option over those fields,
 * converted back to a list index, and passes the result to sendScrollParameters. Help defaults
 * come from a default-constructed ScrollParameterFields, shown in each option's own numbering.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "maintenance/scrollparameters.h"

namespace cdesk {

namespace {

namespace sp = scrollparams;

// --count: the times of an entry of the count list, or "endless".
QStringList countWords() {
    // An entry ending in 次 gives its text without that last character, and any other entry gives
    // "endless". Word positions therefore match list indexes, so indexOf in paramsCommand yields
    // the Count index directly.
    QStringList words;
    for (const QString& entry : sp::entries(sp::List::Count))
        words.append(entry.endsWith(QStringLiteral("次")) ? entry.chopped(1) : QStringLiteral("endless"));
    return words;
}

// The list options other than --count: the background and brightness by the number printed on
// their entries (first 1), the others by their index (first 0).
struct ListOption {
    QString name;
    sp::List list;
    // The option number that stands for list index 0. The option value minus first is the index,
    // e.g. brightness 3 with first 1 selects index 2.
    int first;
    QString help;
};

const QList<ListOption>& listOptions() {
    // The list is built once on the first call and shared. paramsOptions and paramsCommand both
    // walk it in this order.
    static const QList<ListOption> kOptions{
        {QStringLiteral("brightness"), sp::List::Brightness, 1,
         QStringLiteral("1 字符最亮, 2 字符较亮, 3 字符较暗, 4 字符最暗, 5 黄绿字符, 6 黄色字符\n"
                        "(default {default}); 5 and 6 send background byte 13 whatever --background says")},
        {QStringLiteral("background"), sp::List::Background, 1,
         QStringLiteral("the background list's entry ⒈..⒘, {range}")},
        {QStringLiteral("bar-top"), sp::List::BarTop, 0,
         QStringLiteral("background bar height above the line, {range}")},
        {QStringLiteral("bar-bottom"), sp::List::BarBottom, 0,
         QStringLiteral("background bar height below the line, {range}")},
        {QStringLiteral("scroll-speed"), sp::List::Speed, 0, QStringLiteral("0 最快, 1..14, 15 最慢")},
        {QStringLiteral("offset"), sp::List::Offset, 0,
         QStringLiteral("horizontal offset, {range}; the device gets N × 4")},
        {QStringLiteral("video"), sp::List::Video, 0,
         QStringLiteral("0 外部视频输入, 1..7 内部视频 黑 蓝 红 紫 绿 青 黄屏")},
        {QStringLiteral("fallback"), sp::List::Fallback, 0,
         QStringLiteral("without video input: 0..6 内部视频 黑 蓝 红 紫 绿 青 黄屏,\n"
                        "7..18 循环切换 5..60 秒")},
    };
    return kOptions;
}

int paramsCommand(CommandCall& call) {
    const CommandArgs& args = call.args;
    // The typed boxes refuse what they would reset, with their messages.
    Operator& op = call.ctx.op;
    // The position is read once because both the typing check and the field assignment use it.
    const QString position = args.value(QStringLiteral("position"));
    // Both checks come before openScrollParameters, so a refused position or pause returns
    // kExitRefused before any field is opened or any byte is sent.
    if (args.has(QStringLiteral("position")) && !passesWhileTyping(FieldId::ScrollPosition, position, op))
        return kExitRefused;
    if (args.has(QStringLiteral("pause")) &&
        !passesWhileTyping(FieldId::ScrollPause, args.value(QStringLiteral("pause")), op))
        return kExitRefused;

    // What the panel shows when it opens, with the options given over it.
    ScrollParameterFields fields = openScrollParameters(call.ctx.store);
    // Without --position, the position from the opened fields still passes through correctTyped,
    // so it is sent as the typed box would leave it.
    fields.position = args.has(QStringLiteral("position"))
                          ? position
                          : correctTyped(FieldId::ScrollPosition, fields.position, op);
    if (args.has(QStringLiteral("pause")))
        fields.pause = args.value(QStringLiteral("pause"));
    // The word's position in countWords is the Count index, e.g. the first listed word becomes
    // index 0.
    if (args.has(QStringLiteral("count")))
        fields.list(sp::List::Count) =
            static_cast<int>(countWords().indexOf(args.value(QStringLiteral("count"))));
    for (const ListOption& option : listOptions()) {
        if (args.has(option.name))
            fields.list(option.list) = args.number(option.name) - option.first;
    }
    // save is set on every run, so whatever flag the opened fields carried never reaches the
    // device.
    fields.save = !args.flag(QStringLiteral("no-save"));
    // Any outcome other than Sent maps to kExitRefused.
    return sendScrollParameters(call.ctx, fields) == SendOutcome::Sent ? kExitOk : kExitRefused;
}

QList<Param> paramsOptions() {
    // These are the built-in defaults shown in the help, not the stored values that paramsCommand
    // starts from.
    const ScrollParameterFields defaults;
    QList<Param> params{Param::option(QStringLiteral("count"), ValueKind::Choice)
                            .oneOf(countWords())
                            .defaultValue(countWords().value(defaults.list(sp::List::Count)))
                            .describe(QStringLiteral("scroll cycles: 1..20, 30, 40, 50, 100 or endless")),
                        Param::option(QStringLiteral("position"), ValueKind::Field)
                            .numberField(FieldId::ScrollPosition)
                            .defaultValue(defaults.position)
                            .describe(QStringLiteral("vertical position in scan lines, {range}"))};
    for (const ListOption& option : listOptions()) {
        // last is the highest index shifted by first, e.g. a 17-entry list with first 1 allows
        // 1..17, and with first 0 allows 0..16.
        const int last = static_cast<int>(sp::entries(option.list).size()) - 1 + option.first;
        params.append(Param::option(option.name, ValueKind::Integer)
                          .range(option.first, last)
                          .defaultValue(QString::number(defaults.list(option.list) + option.first))
                          .describe(option.help));
    }
    // pause is appended after the list options, so the help shows it in that place.
    params.append(Param::option(QStringLiteral("pause"), ValueKind::Field)
                      .placeholder(QStringLiteral("S"))
                      .numberField(FieldId::ScrollPause)
                      .defaultValue(defaults.pause)
                      .describe(QStringLiteral("seconds between scroll cycles, {range}")));
    // This option has no value kind, and paramsCommand reads it with args.flag.
    params.append(
        Param::option(QStringLiteral("no-save"))
            .describe(QStringLiteral("leave \"GDCS.txt\" as it is (the devices get the save flag 0)")));
    return params;
}

} // namespace

// Registers "params" for the Engineer role, with paramsOptions building the option table when this
// list is made.
QList<CommandEntry> paramsCommands() {
    return {
        {.name = QStringLiteral("params"),
         .summary =
             QStringLiteral("set the scroll and video parameters (the queue travels inside the frame)"),
         .params = paramsOptions(),
         .notes =
             QStringLiteral("An option not given keeps what the panel shows when it opens: the list fields\n"
                            "and the position from \"GDCS.txt\" when it exists, else the defaults above.\n"),
         .role = Role::Engineer,
         .run = paramsCommand},
    };
}

} // namespace cdesk
