// captionctl's command table: the one description of each command, from which its arguments are
// parsed, its help is written and the line service's list of commands is published.
#include "commands/commandargs.h"
#include "commands/commandtable.h"
#include "fields/numberfield.h"

#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using namespace cdesk;

namespace {

// Throws when the name is not in the table, so a misspelled command fails the test instead of
// dereferencing null.
const CommandEntry& command(const char* name) {
    const CommandEntry* entry = findCommand(QString::fromUtf8(name));
    if (!entry)
        throw std::runtime_error(std::string("no command ") + name);
    return *entry;
}

// The empty TextSource default is enough for arguments that never read "-" from standard input.
CommandArgs parse(const char* name, const QStringList& argv, const TextSource& source = {}) {
    return CommandArgs::parse(command(name), argv, source);
}

// The usage error's text, or "" when the arguments pass.
QString usageError(const char* name, const QStringList& argv) {
    // Only UsageError is caught; any other exception still reaches the test.
    try {
        parse(name, argv);
    } catch (const UsageError& e) {
        return e.text;
    }
    return {};
}

// Linear search of the published array by "name"; an empty object means the command is not
// published.
QJsonObject jsonOf(const QString& name) {
    for (const QJsonValue& value : commandTableJson()) {
        if (value[QStringLiteral("name")].toString() == name)
            return value.toObject();
    }
    return {};
}

// The same search within a command's "options" array; an empty object means no such option.
QJsonObject jsonOption(const QJsonObject& command, const QString& name) {
    for (const QJsonValue& value : command[QStringLiteral("options")].toArray()) {
        if (value[QStringLiteral("name")].toString() == name)
            return value.toObject();
    }
    return {};
}

} // namespace

// For each command in the table: names are not repeated, there is a summary and a runner, and
// every param has help and appears in the usage line.
TEST(CtlCommandTable, EveryCommandsUsageAndHelpAreWrittenFromItsParams) {
    QSet<QString> names;
    for (const CommandEntry& entry : commandTable()) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_FALSE(names.contains(entry.name)) << "listed twice";
        names.insert(entry.name);
        EXPECT_FALSE(entry.summary.isEmpty());
        EXPECT_TRUE(static_cast<bool>(entry.run));
        const QString usage = usageLine(entry);
        const QString help = commandHelp(entry);
        EXPECT_FALSE(help.contains(u'{')) << help.toStdString(); // every placeholder filled
        const QStringList lines = help.split(u'\n');
        for (const Param& param : entry.params) {
            SCOPED_TRACE(param.name.toStdString());
            EXPECT_FALSE(param.help.isEmpty());
            EXPECT_TRUE(usage.contains(param.dashed())) << usage.toStdString();
            // The help line for a param starts with two spaces and the dashed name, then the
            // metavar for any non-positional, non-flag param, then "…" if it repeats.
            QString head = QStringLiteral("  ") + param.dashed();
            if (!param.positional && param.kind != ValueKind::Flag)
                head += u' ' + param.metavar;
            if (param.repeated)
                head += QStringLiteral("…");
            // The param's help line, and the lines that continue it.
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&head](const QString& l) { return l.startsWith(head + u' '); });
            ASSERT_NE(line, lines.end()) << help.toStdString();
            QString text = *line;
            // Lines indented four spaces continue the help line above them and are counted as part
            // of its text.
            for (auto more = line + 1; more != lines.end() && more->startsWith(QStringLiteral("    "));
                 ++more)
                text += u'\n' + *more;
            // The help gives the range either as "min..max" or by naming both ends, as a list of
            // every entry does.
            if (const auto limits = param.numberRange()) {
                const QString range = QStringLiteral("%1..%2").arg(limits->first).arg(limits->second);
                // Or a help that tells every entry, from the first to the last.
                EXPECT_TRUE(text.contains(range) || (text.contains(QString::number(limits->first)) &&
                                                     text.contains(QString::number(limits->second))))
                    << text.toStdString();
                // Options also show their range in the usage line, right after the dashed name.
                if (!param.positional) {
                    EXPECT_TRUE(usage.contains(param.dashed() + u' ' + range)) << usage.toStdString();
                }
            }
            if (param.kind == ValueKind::Choice && !param.positional) {
                EXPECT_TRUE(usage.contains(param.choices.join(u'|'))) << usage.toStdString();
            }
            // Flags are skipped, since their fallback is not shown as a value.
            if (!param.fallback.isEmpty() && param.kind != ValueKind::Flag) {
                EXPECT_TRUE(text.contains(param.fallback)) << text.toStdString();
            }
            if (param.required && !param.positional) {
                EXPECT_TRUE(text.endsWith(QStringLiteral("; required"))) << text.toStdString();
            }
        }
    }
}

// Every Field param has a field whose rule is measured by value, and the range the parser reports
// equals that rule's minimum and maximum.
TEST(CtlCommandTable, FieldOptionsTakeTheirFieldsRules) {
    int fields = 0;
    for (const CommandEntry& entry : commandTable()) {
        for (const Param& param : entry.params) {
            if (param.kind != ValueKind::Field)
                continue;
            SCOPED_TRACE((entry.name + u' ' + param.dashed()).toStdString());
            ASSERT_TRUE(param.field.has_value());
            const NumberFieldRule& rule = fieldRule(*param.field);
            ASSERT_EQ(rule.measure, NumberFieldRule::Measure::Value);
            EXPECT_EQ(param.numberRange(), (std::pair<qint64, qint64>{rule.minimum, rule.maximum}));
            ++fields;
        }
    }
    // A floor on the count, so the loop cannot pass by finding no Field params at all.
    EXPECT_GE(fields, 10);
    // The box checks its own value when the command runs: the parser passes what it would refuse.
    EXPECT_EQ(usageError("static-text", {"--position", "591", "Hi"}), QString());
    EXPECT_EQ(usageError("set-address", {"63"}), QString());
}

// Each row gives a command, its arguments, and the exact usage error text; an empty value counts
// as a missing value, and a repeated flag is refused.
TEST(CtlCommandTable, ParsingRefusesWithTheTextCaptionctlPrints) {
    const struct {
        const char* command;
        QStringList args;
        const char* error;
    } cases[] = {
        {"scroll", {"--bogus", "Hi"}, "未知的选项：--bogus"},
        {"scroll", {"Hi", "--auto-close"}, "--auto-close 需要一个值"},
        {"scroll", {"--auto-close", "", "Hi"}, "--auto-close 需要一个值"},
        {"scroll", {"--small", "--small", "Hi"}, "选项重复：--small"},
        {"scroll", {}, "缺少参数：TEXT|-"},
        {"scroll", {"one", "two"}, "多余的参数：two"},
        {"static-text", {"--spacing", "17", "Hi"}, "--spacing 应为 0..16 的整数：17"},
        {"static-text", {"--spacing", "x", "Hi"}, "--spacing 应为 0..16 的整数：x"},
        {"picture", {"x.bmp"}, "缺少选项：--kind"},
        {"picture", {"--kind", "film", "x.bmp"}, "--kind 应为 temp|boot|logo：film"},
        {"display", {"11"}, "OP 应为 8|9|10|12|13|14|15|16|17：11"},
        {"captions", {"maybe"}, "应为 off|on：maybe"},
        {"speed", {"1234"}, "BAUD 应为 1200|2400|4800|9600|19200|38400|57600|115200：1234"},
        {"port", {"COM13"}, "端口 应为 1..12 的整数：13"},
        {"port", {"ttyS0"}, "端口应为 COM1..COM12 或 off：ttyS0"},
        {"service-read", {"5"}, "SELECTOR 应为 0..4 的整数：5"},
        {"expected-status", {}, "缺少参数：ADDR"},
        {"expected-status", {"255"}, "ADDR 应为 0..254 的整数：255"},
        {"expected-status", {"--all", "3"}, "多余的参数：3"},
        {"expected", {"out.png"}, "缺少选项：--address"},
        {"expected", {"--address", "254", "--channel", "3", "o.png"}, "地址 254 的第4路是 255，超出 0..254"},
        {"status", {"--all", "5"}, "多余的参数：5"},
        {"text-picture", {"--kind", "temp", "--bold", "--no-bold", "A"}, "--bold 与 --no-bold 只能选一个"},
        {"text-picture", {"--kind", "temp", "--shift", "3", "A"}, "--shift 应为 2 的倍数：3"},
        {"message", {"--slot", "1"}, "缺少参数：TEXT|-"},
        {"message", {"--slot", "1", "--picture", "p.png", "Hi"}, "多余的参数：Hi"},
        {"book", {}, "缺少参数：ACTION"},
        {"book", {"rename"}, "ACTION 应为 list|add|modify|delete|check|uncheck：rename"},
        {"book", {"add"}, "缺少参数：ADDR"},
        {"book", {"modify", "1"}, "缺少参数：ADDR"},
        {"book", {"delete", "1", "2"}, "多余的参数：2"},
        {"book", {"list", "x"}, "多余的参数：x"},
        {"book", {"check"}, "缺少参数：ROW"},
        {"decode", {"5A", "ZZ"}, "不是十六进制字节：5A ZZ"},
        {"decode", {"--reply-to", "5G", "5A"}, "--reply-to 不是十六进制字节：5G"},
        {"help", {"nothing"}, "未知的帮助主题：nothing"},
        {"target", {"x"}, "多余的参数：x"},
    };
    // Expects every argument list to fail; a list that parses yields "" and fails the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(usageError(c.command, c.args), QString::fromUtf8(c.error))
            << c.command << ' ' << c.args.join(u' ').toStdString();
}

TEST(CtlCommandTable, ParsedArgumentsGiveTheValuesAndDefaults) {
    // An unset option reports its default through number but false from has; a text's "\n" becomes
    // "\r\n".
    const CommandArgs text = parse("static-text", {"--spacing", "7", "A\nB"});
    EXPECT_EQ(text.number(QStringLiteral("spacing")), 7);
    EXPECT_EQ(text.number(QStringLiteral("offset")), 3); // the default
    EXPECT_FALSE(text.has(QStringLiteral("offset")));
    EXPECT_EQ(text.text(), QStringLiteral("A\r\nB"));

    // Arguments after the action collect, in order, into the repeated "args" param.
    const CommandArgs book = parse("book", {"check", "1", "2", "3"});
    EXPECT_EQ(book.value(QStringLiteral("action")), QStringLiteral("check"));
    EXPECT_EQ(book.values(QStringLiteral("args")), (QStringList{"1", "2", "3"}));

    const CommandArgs status = parse("status", {"--json"});
    EXPECT_TRUE(status.flag(QStringLiteral("json")));
    EXPECT_FALSE(status.has(QStringLiteral("address")));
    // The default address comes back as the string "0" while has stays false.
    EXPECT_EQ(status.value(QStringLiteral("address")), QStringLiteral("0"));
    // The address box refuses these with its own message when the command runs.
    EXPECT_EQ(parse("status", {"256"}).value(QStringLiteral("address")), QStringLiteral("256"));

    // A negative shift is accepted as long as it is a multiple of 2.
    const CommandArgs shifted = parse("text-picture", {"--kind", "boot", "--shift", "-4", "A"});
    EXPECT_EQ(shifted.number(QStringLiteral("shift")), -4);
    EXPECT_EQ(shifted.value(QStringLiteral("kind")), QStringLiteral("boot"));

    EXPECT_EQ(parse("message", {"--slot", "30", "--picture", "p.png"}).value(QStringLiteral("picture")),
              QStringLiteral("p.png"));
    // "-" takes the text from the TextSource; "x\ny\n" becomes "x\r\ny", so the final line break
    // is dropped.
    const TextSource stdinText{[] { return QByteArray("x\ny\n"); }};
    EXPECT_EQ(parse("scroll", {"-"}, stdinText).text(), QStringLiteral("x\r\ny"));
}

// The confirmation question is built from the parsed arguments: adding --speed turns the deletion
// question into a speed warning.
TEST(CtlCommandTable, QuestionsFollowTheArguments) {
    const auto question = [](const char* name, const QStringList& argv) {
        return command(name).question(parse(name, argv), {});
    };
    const QString deleteOnly = question("factory-reset", {"--delete-boot"});
    const QString speed = question("factory-reset", {"--delete-boot", "--speed", "9600"});
    EXPECT_EQ(deleteOnly, QStringLiteral("将删除所有连接设备的开机字幕，确定吗？"));
    EXPECT_TRUE(speed.startsWith(QStringLiteral("警告：在这里修改波特率是针对字幕机的")))
        << speed.toStdString();
    EXPECT_TRUE(question("set-address", {"5"}).contains(QStringLiteral("确认只有单台设备连接吗？")));
    EXPECT_TRUE(question("probe", {}).contains(QStringLiteral("确认只有单台设备连接吗？")));
}

// Commands in localOnly are left out of the published table; every other command is published with
// its role and whether it asks before running.
TEST(CtlCommandTable, PublishedTableCarriesRolesQuestionsAndTypedOptions) {
    const QSet<QString> operatorCommands{
        "scroll",         "static-text",     "boot-scroll",   "picture",  "text-picture", "display-params",
        "message",        "display",         "display-items", "captions", "video",        "status",
        "static-caption", "expected-status", "show",          "target",   "decode"};
    const QSet<QString> localOnly{"port", "ports", "help", "expected"};
    const QSet<QString> asking{"probe", "set-address", "factory-reset", "book"};
    const QJsonArray table = commandTableJson();
    // Follows from the skip below: one JSON entry for each table command not in localOnly.
    EXPECT_EQ(table.size(), commandTable().size() - localOnly.size());
    for (const CommandEntry& entry : commandTable()) {
        SCOPED_TRACE(entry.name.toStdString());
        const QJsonObject json = jsonOf(entry.name);
        if (localOnly.contains(entry.name)) {
            EXPECT_TRUE(json.isEmpty());
            continue;
        }
        ASSERT_FALSE(json.isEmpty());
        EXPECT_EQ(json[QStringLiteral("role")].toString(), operatorCommands.contains(entry.name)
                                                               ? QStringLiteral("operator")
                                                               : QStringLiteral("engineer"));
        EXPECT_EQ(json[QStringLiteral("confirm")].toBool(), asking.contains(entry.name));
    }

    // For each sample command: the text, file and address markers, then one option's type, range
    // and default.
    const struct {
        const char* command;
        bool text, file, address;
        const char* option;
        const char* type;
        int min, max;
        QJsonValue fallback;
    } rows[] = {
        {"scroll", true, false, false, "auto-close", "integer", 0, 60000, 0},
        {"static-text", true, false, false, "spacing", "integer", 0, 16, 5},
        {"picture", false, true, false, "gray", "integer", -650, 650, 50},
        {"message", true, true, false, "zoom", "integer", -20, 20, 0},
        {"status", false, false, true, "address", "address", 0, 254, 0},
        {"static-caption", false, false, true, "address", "address", 0, 255, QJsonValue()},
        {"expected-status", false, false, true, "address", "address", 0, 254, QJsonValue()},
        {"set-address", false, false, false, "base", "integer", 0, 62, QJsonValue()},
        {"service-read", false, false, false, "selector", "integer", 0, 4, QJsonValue()},
        {"font-library", false, true, false, "file", "file", 0, 0, QJsonValue()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + " " + row.option);
        const QJsonObject json = jsonOf(QString::fromUtf8(row.command));
        EXPECT_EQ(json[QStringLiteral("text")].toBool(), row.text);
        EXPECT_EQ(json[QStringLiteral("file")].toBool(), row.file);
        EXPECT_EQ(json[QStringLiteral("address")].toBool(), row.address);
        const QJsonObject option = jsonOption(json, QString::fromUtf8(row.option));
        ASSERT_FALSE(option.isEmpty());
        EXPECT_EQ(option[QStringLiteral("type")].toString(), QString::fromUtf8(row.type));
        // Rows whose max is not above min, such as the file option, have their range check
        // skipped.
        if (row.max > row.min) {
            EXPECT_EQ(option[QStringLiteral("min")].toInt(), row.min);
            EXPECT_EQ(option[QStringLiteral("max")].toInt(), row.max);
        }
        // A null fallback in the row means the option must have no "default" key at all, which
        // reads back as Undefined.
        EXPECT_EQ(option[QStringLiteral("default")],
                  row.fallback.isNull() ? QJsonValue(QJsonValue::Undefined) : row.fallback);
    }
    // A Choice option publishes its choices in order and marks itself required.
    const QJsonObject kind = jsonOption(jsonOf(QStringLiteral("picture")), QStringLiteral("kind"));
    EXPECT_EQ(kind[QStringLiteral("choices")].toArray(), (QJsonArray{"temp", "boot", "logo"}));
    EXPECT_TRUE(kind[QStringLiteral("required")].toBool());
}
