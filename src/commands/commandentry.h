#pragma once

#include "role.h"

#include "addressbook/targeting.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace cdesk {

enum class FieldId;
struct CommandCall;
class CommandArgs;

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
// scan, status --all, expected-status: a device did not answer, or differs from what it should show.
inline constexpr int kExitDevicesDiffer = 3;

// Thrown for a usage error (exit 2; a job is never made).
struct UsageError {
    QString text;
};

// What an option or argument takes.
enum class ValueKind {
    Flag,       // an option without a value
    Integer,    // a whole number in min..max; outside it is a usage error
    Field,      // a number box of the window: its range comes from the field's rule, and the box's
                // own check runs with the command (a refusal with the window's message, exit 1)
    Choice,     // one word of `choices`
    Word,       // free text: a font name, a selector, a row
    Text,       // the text to send; "-" reads UTF-8 from stdin on the command line
    InputFile,  // a file the command reads; a job carries its bytes
    OutputFile, // a file the command writes; only on the command line
    Address,    // a device address, min..max
};

// One option ("--name VALUE") or positional argument of a command.
struct Param {
    QString name; // without "--"; a positional's name is what a job calls it
    ValueKind kind = ValueKind::Flag;
    QString metavar; // the placeholder in the usage line: "N", "S", "NAME", "TEXT|-"
    bool positional = false;
    bool required = false; // an option that must be given, or a positional that must be there
    bool repeated = false; // a positional that takes every argument left (HEX…, ROW…)
    // An Address the window's address box checks when the command runs (its message, exit 1);
    // min..max is what the box takes, for the help and the published table.
    bool boxChecked = false;
    int min = 0;
    int max = 0;
    std::optional<FieldId> field;
    QStringList choices;
    QString fallback; // the value when not given; shown as the default
    QString help;     // one line or more; "{range}" and "{default}" are filled in

    static Param option(const QString& name, ValueKind kind = ValueKind::Flag);
    static Param argument(const QString& name, const QString& metavar, ValueKind kind);
    Param& range(int low, int high);
    Param& numberField(FieldId id);
    Param& oneOf(const QStringList& words);
    Param& defaultValue(const QString& value);
    Param& placeholder(const QString& text);
    Param& mandatory();
    Param& optional();
    Param& rest();
    Param& addressBox();
    Param& describe(const QString& text);

    QString dashed() const { return positional ? metavar : QStringLiteral("--") + name; }
    // The values it takes, as the usage line shows them: "0..16", "temp|boot|logo", "N".
    QString valueText() const;
    // The range of a number as the help shows it: min..max, or the field's rule.
    std::optional<std::pair<qint64, qint64>> numberRange() const;
};

// One command of captionctl, and of a job of the line service.
struct CommandEntry {
    QString name{};
    QString summary{};
    QList<Param> params{}; // options first, then the positionals in order
    QString notes{};       // more help after the options
    Role role = Role::Operator;
    // The question the command asks before it touches the devices, for these arguments and the
    // line's address book as it stands; empty when it asks none. A job runs such a command only
    // when confirmed.
    std::function<QString(const CommandArgs&, const QList<AddressRow>& book)> question{};
    bool localOnly = false; // the command line only: never a job of the line service
    // Rules between arguments that the table can't say (one of two options, a multiple of 2);
    // throws UsageError, before anything runs.
    std::function<void(const CommandArgs&)> check{};
    std::function<int(CommandCall&)> run{};

    const Param* param(const QString& name) const;
    const Param* textParam() const;
    const Param* fileParam() const;
};

} // namespace cdesk
