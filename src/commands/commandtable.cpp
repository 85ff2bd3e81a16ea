/*
 * Assembles the full command table from each group's entries and renders it as usage lines,
 * per-command help and a JSON description. The table is built on the first call and kept in a
 * function-local static, so the pointers findCommand returns stay valid for the program's life.
 * Usage lines, help and JSON all read the same Param fields, with filledHelp filling the {range},
 * {choices} and {default} placeholders so the help text and the published table agree.
 */
#include "commandtable.h"

#include "fields/numberfield.h"

#include <QJsonObject>

namespace cdesk {

namespace {

QList<CommandEntry> buildTable() {
    // Entries keep this group order, which is the order findCommand searches and the JSON lists
    // them in.
    QList<CommandEntry> commands = linkCommands();
    commands += bookCommands();
    commands += groupCommands();
    commands += textCommands();
    commands += graphicsCommands();
    commands += paramsCommands();
    commands += menuCommands();
    commands += statusCommands();
    commands += resetCommands();
    commands += fontCommands();
    commands += decodeCommands();
    commands += expectedCommands();
    commands += helpCommands();
    return commands;
}

QString kindName(ValueKind kind) {
    switch (kind) {
    case ValueKind::Flag:
        return QStringLiteral("flag");
    case ValueKind::Integer:
    // A Field is published as a plain integer; its limits still come through numberRange.
    case ValueKind::Field:
        return QStringLiteral("integer");
    case ValueKind::Choice:
        return QStringLiteral("choice");
    case ValueKind::Word:
        return QStringLiteral("string");
    case ValueKind::Text:
        return QStringLiteral("text");
    case ValueKind::InputFile:
        return QStringLiteral("file");
    case ValueKind::OutputFile:
        return QStringLiteral("output-file");
    case ValueKind::Address:
        return QStringLiteral("address");
    }
    return {};
}

// The help of one option with its range, words and default filled in; a default not placed by
// the text closes it, and so does a required option's "required".
QString filledHelp(const Param& param) {
    QString text = param.help;
    if (const auto limits = param.numberRange())
        text.replace(QStringLiteral("{range}"),
                     QStringLiteral("%1..%2").arg(limits->first).arg(limits->second));
    text.replace(QStringLiteral("{choices}"), param.choices.join(u'|'));
    // When the text places {default} itself no trailing default is added, and a flag's fallback is
    // never shown.
    if (text.contains(QStringLiteral("{default}")))
        text.replace(QStringLiteral("{default}"), param.fallback);
    else if (!param.fallback.isEmpty() && param.kind != ValueKind::Flag)
        text += QStringLiteral(" (default %1)").arg(param.fallback);
    // Positionals get no "; required", since the usage line already leaves them unbracketed.
    if (param.required && !param.positional)
        text += QStringLiteral("; required");
    return text;
}

QJsonObject paramJson(const Param& param) {
    QJsonObject object{{QStringLiteral("name"), param.name},
                       {QStringLiteral("type"), kindName(param.kind)},
                       {QStringLiteral("positional"), param.positional},
                       {QStringLiteral("required"), param.required},
                       {QStringLiteral("help"), filledHelp(param)}};
    if (param.positional)
        object.insert(QStringLiteral("placeholder"), param.metavar);
    if (param.repeated)
        object.insert(QStringLiteral("repeated"), true);
    if (const auto limits = param.numberRange()) {
        object.insert(QStringLiteral("min"), limits->first);
        object.insert(QStringLiteral("max"), limits->second);
    }
    if (!param.choices.isEmpty())
        object.insert(QStringLiteral("choices"), QJsonArray::fromStringList(param.choices));
    // A window's number box refuses with its own words; a form that checks first says the same.
    if (param.field) {
        const NumberFieldRule& rule = fieldRule(*param.field);
        // Some rules report a value below the minimum with the not-a-number message; the published
        // messages follow the rule.
        const bool belowIsRange = rule.belowMinimum == NumberFieldRule::BelowMinimum::OutOfRange;
        object.insert(
            QStringLiteral("messages"),
            QJsonObject{{QStringLiteral("not_a_number"), rule.notANumber},
                        {QStringLiteral("below_minimum"), belowIsRange ? rule.outOfRange : rule.notANumber},
                        {QStringLiteral("above_maximum"), rule.outOfRange}});
    }
    if (!param.fallback.isEmpty()) {
        const bool number = param.numberRange().has_value();
        bool isNumber = false;
        // A number param's default is published as a JSON number when the fallback parses,
        // otherwise as the string.
        const int value = param.fallback.toInt(&isNumber);
        object.insert(QStringLiteral("default"),
                      number && isNumber ? QJsonValue(value) : QJsonValue(param.fallback));
    }
    return object;
}

} // namespace

const QList<CommandEntry>& commandTable() {
    static const QList<CommandEntry> kTable = buildTable();
    return kTable;
}

// Linear search by exact name; an unknown command gives null.
const CommandEntry* findCommand(const QString& name) {
    for (const CommandEntry& entry : commandTable()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

QString usageLine(const CommandEntry& entry) {
    QStringList words;
    for (const Param& param : entry.params) {
        QString word = param.positional ? param.metavar : param.dashed();
        // Options show their values after the name, positionals only their placeholder: "--size
        // 0..16" against "ROW".
        if (!param.positional && param.kind != ValueKind::Flag)
            word += u' ' + param.valueText();
        if (param.repeated)
            word += QStringLiteral("…");
        // Optional params are bracketed, so the book command's line reads "ACTION [ARG…]".
        words.append(param.required ? word : u'[' + word + u']');
    }
    return words.join(u' ');
}

QString commandUsage(const CommandEntry& entry) {
    const QString usage = usageLine(entry);
    return usage.isEmpty() ? entry.name : entry.name + u' ' + usage;
}

QString usageErrorText(const CommandEntry& entry, const QString& error) {
    return QStringLiteral("%1\nusage: captionctl %2\n       captionctl %3 --help\n")
        .arg(error, commandUsage(entry), entry.name);
}

QString commandHelp(const CommandEntry& entry) {
    qsizetype column = 0;
    QList<QPair<QString, QString>> rows;
    for (const Param& param : entry.params) {
        QString head = param.positional ? param.metavar : param.dashed();
        if (!param.positional && param.kind != ValueKind::Flag)
            head += u' ' + param.metavar;
        if (param.repeated)
            head += QStringLiteral("…");
        column = std::max(column, head.size());
        rows.append({head, filledHelp(param)});
    }
    // Two spaces of gap after the widest head: with heads of 6 and 10 characters, help starts 14
    // characters in, counting the leading indent.
    column += 2;
    QString text;
    for (const auto& [head, help] : rows) {
        const QString indent = QString(column + 2, u' ');
        // Continuation lines of a multi-line help are indented to the column of its first line.
        text += QStringLiteral("  ") + head.leftJustified(column) +
                QString(help).replace(u'\n', u'\n' + indent) + u'\n';
    }
    if (entry.params.isEmpty())
        text += QStringLiteral("No arguments.\n");
    return text + entry.notes;
}

QJsonArray commandTableJson() {
    QJsonArray commands;
    for (const CommandEntry& entry : commandTable()) {
        if (entry.localOnly)
            continue;
        QJsonArray params;
        bool address = false;
        for (const Param& param : entry.params) {
            params.append(paramJson(param));
            // The command is marked as addressed when any of its params is an Address.
            address = address || param.kind == ValueKind::Address;
        }
        commands.append(QJsonObject{{QStringLiteral("name"), entry.name},
                                    {QStringLiteral("summary"), entry.summary},
                                    {QStringLiteral("usage"), usageLine(entry)},
                                    {QStringLiteral("options"), params},
                                    {QStringLiteral("text"), entry.textParam() != nullptr},
                                    {QStringLiteral("file"), entry.fileParam() != nullptr},
                                    {QStringLiteral("address"), address},
                                    {QStringLiteral("role"), roleName(entry.role)},
                                    {QStringLiteral("confirm"), static_cast<bool>(entry.question)}});
    }
    return commands;
}

} // namespace cdesk
