/*
 * Implements the params command. It parses scroll and video options and lays them over the values
 * the panel opens with, then sends the result to the devices. The count option is looked up by its
 * text. The other list options are numbered as printed and are turned into zero-based list indices
 * through listOptions. The position and pause values are first checked the way their typed boxes
 * would check them, so a bad value stops the run before anything is sent. Any option not given
 * keeps its opened value. The help text is built from the live field ranges and the defaults.
 */
#include "cli.h"
#include "fieldhelp.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "maintenance/scrollparameters.h"

namespace cdesk {

namespace {

namespace sp = scrollparams;

// --count: the times of an entry of the count list, or "endless".
int countIndex(const QString& text) {
    // "endless" short-circuits to sp::kEndless without searching the count list.
    if (text == QStringLiteral("endless"))
        return sp::kEndless;
    // Count entries carry the suffix 次, so "5" is looked up as "5次" and its position in the list
    // becomes the stored index; text not in the list, such as "25", is refused.
    const qsizetype found = sp::entries(sp::List::Count).indexOf(text + QStringLiteral("次"));
    if (found < 0)
        throw UsageError{QStringLiteral("--count 应为 1..20、30、40、50、100 或 endless：%1").arg(text)};
    return static_cast<int>(found);
}

// The list options other than --count: the background and brightness by the number printed on
// their entries (first 1), the others by their index (first 0).
struct ListOption {
    // The option as typed on the command line, taken out of the arguments by takeOption.
    QString name;
    // The scroll parameter list whose index this option sets.
    sp::List list;
    // The number of the list's first entry as the user types it: 1 for brightness and background,
    // 0 for the rest.
    int first;
};

// Built once on first call; its order is the order in which given options are appended to chosen.
const QList<ListOption>& listOptions() {
    static const QList<ListOption> kOptions{
        {QStringLiteral("--brightness"), sp::List::Brightness, 1},
        {QStringLiteral("--background"), sp::List::Background, 1},
        {QStringLiteral("--bar-top"), sp::List::BarTop, 0},
        {QStringLiteral("--bar-bottom"), sp::List::BarBottom, 0},
        {QStringLiteral("--scroll-speed"), sp::List::Speed, 0},
        {QStringLiteral("--offset"), sp::List::Offset, 0},
        {QStringLiteral("--video"), sp::List::Video, 0},
        {QStringLiteral("--fallback"), sp::List::Fallback, 0},
    };
    return kOptions;
}

int paramsCommand(CommandCall& call) {
    // Holds (list, index) pairs gathered from the options, applied over the opened fields only
    // after the typed boxes pass.
    QList<QPair<sp::List, int>> chosen;
    const QString count = takeOption(call.args, QStringLiteral("--count"));
    if (!count.isEmpty())
        chosen.append({sp::List::Count, countIndex(count)});
    for (const ListOption& option : listOptions()) {
        const QString text = takeOption(call.args, option.name);
        if (text.isEmpty())
            continue;
        // The highest number accepted. With six brightness entries and first 1, last = 6 - 1 + 1 =
        // 6, so 1..6 are accepted and become indices 0..5 once first is subtracted.
        const int last = static_cast<int>(sp::entries(option.list).size()) - 1 + option.first;
        chosen.append({option.list, parseIntArg(text, option.first, last, option.name) - option.first});
    }
    const QString position = takeOption(call.args, QStringLiteral("--position"));
    const QString pause = takeOption(call.args, QStringLiteral("--pause"));
    // Every take removes what it matched, so expectArgs(0, 0) below refuses any argument left
    // unrecognised, such as an unknown option.
    const bool noSave = takeFlag(call.args, QStringLiteral("--no-save"));
    expectArgs(call.args, 0, 0);

    // The typed boxes refuse what they would reset, with their messages.
    Operator& op = call.ctx.op;
    // Both typed values are checked before the stored values are opened, so a value the box would
    // reset refuses the run with the box's own message and nothing is sent.
    if (!position.isEmpty() && !passesWhileTyping(FieldId::ScrollPosition, position, op))
        return kExitRefused;
    if (!pause.isEmpty() && !passesWhileTyping(FieldId::ScrollPause, pause, op))
        return kExitRefused;

    // What the panel shows when it opens, with the options given over it.
    ScrollParameterFields fields = openScrollParameters(call.ctx.store);
    // With no --position, the opened position still passes through correctTyped, so a stored value
    // is corrected as the box would correct it; pause gets no such step.
    fields.position =
        position.isEmpty() ? correctTyped(FieldId::ScrollPosition, fields.position, op) : position;
    if (!pause.isEmpty())
        fields.pause = pause;
    // Applied after opening, so each list given on the command line overrides the value read from
    // storage.
    for (const auto& [list, index] : chosen)
        fields.list(list) = index;
    // The save flag is on unless --no-save was given.
    fields.save = !noSave;
    // Only SendOutcome::Sent counts as success; every other outcome exits with kExitRefused.
    return sendScrollParameters(call.ctx, fields) == SendOutcome::Sent ? kExitOk : kExitRefused;
}

} // namespace

QList<CommandEntry> paramsCommands() {
    // Default-constructed fields supply the default position and pause printed in the help, next
    // to their ranges from fieldRange.
    const ScrollParameterFields defaults;
    return {
        {QStringLiteral("params"),
         QStringLiteral("[--count 1..20|30|40|50|100|endless] [--position N] [--brightness 1..6] "
                        "[--background 1..17] [--bar-top 0..45] [--bar-bottom 0..45] [--scroll-speed 0..15] "
                        "[--offset 0..63] [--video 0..7] [--fallback 0..18] [--pause S] [--no-save]"),
         QStringLiteral("set the scroll and video parameters (the queue travels inside the frame)"),
         QStringLiteral(
             "  An option not given keeps what the panel shows when it opens: the list fields and\n"
             "  the position from \"GDCS.txt\" when it exists, else the defaults below.\n"
             "  --count N         scroll cycles: 1..20, 30, 40, 50, 100 or endless (default endless)\n"
             "  --position N      vertical position in scan lines, %1 (default %2)\n"
             "  --brightness N    1 字符最亮, 2 字符较亮, 3 字符较暗, 4 字符最暗, 5 黄绿字符, 6 黄色字符\n"
             "                    (default 3); 5 and 6 send background byte 13 whatever --background says\n"
             "  --background N    the background list's entry ⒈..⒘, 1..17 (default 4)\n"
             "  --bar-top N       background bar height above the line, 0..45 (default 25)\n"
             "  --bar-bottom N    background bar height below the line, 0..45 (default 12)\n"
             "  --scroll-speed N  0 最快, 1..14, 15 最慢 (default 11)\n"
             "  --offset N        horizontal offset, 0..63; the device gets N × 4 (default 1)\n"
             "  --video N         0 外部视频输入, 1..7 内部视频 黑 蓝 红 紫 绿 青 黄屏 (default 0)\n"
             "  --fallback N      without video input: 0..6 内部视频 黑 蓝 红 紫 绿 青 黄屏,\n"
             "                    7..18 循环切换 5..60 秒 (default 7)\n"
             "  --pause S         seconds between scroll cycles, %3 (default %4)\n"
             "  --no-save         leave \"GDCS.txt\" as it is (the devices get the save flag 0)\n")
             .arg(fieldRange(FieldId::ScrollPosition), defaults.position, fieldRange(FieldId::ScrollPause),
                  defaults.pause),
         paramsCommand},
    };
}

} // namespace cdesk
