/*
 * Implements the builder methods of Param and the lookups of CommandEntry. option and argument set
 * a param's starting state: option picks a usage placeholder by kind, and argument makes the param
 * positional and required. Each chained setter changes one field and returns the same Param, so a
 * table entry is one expression. numberRange and valueText derive from those fields what help and
 * the published table show.
 */
#include "commandentry.h"

#include "fieldhelp.h"

#include "fields/numberfield.h"

namespace cdesk {

Param Param::option(const QString& name, ValueKind kind) {
    Param param;
    param.name = name;
    param.kind = kind;
    switch (kind) {
    case ValueKind::Flag:
        break;
    case ValueKind::Integer:
    case ValueKind::Field:
    case ValueKind::Address:
        param.metavar = QStringLiteral("N");
        break;
    case ValueKind::InputFile:
        param.metavar = QStringLiteral("FILE");
        break;
    case ValueKind::OutputFile:
        param.metavar = QStringLiteral("OUT.png");
        break;
    // Choice, Word and Text options get NAME, though valueText shows a Choice's words instead.
    default:
        param.metavar = QStringLiteral("NAME");
        break;
    }
    return param;
}

Param Param::argument(const QString& name, const QString& metavar, ValueKind kind) {
    Param param;
    param.name = name;
    param.kind = kind;
    param.metavar = metavar;
    param.positional = true;
    // Positionals start required; optional() clears this, as the book command's trailing arguments
    // do.
    param.required = true;
    return param;
}

Param& Param::range(int low, int high) {
    min = low;
    max = high;
    return *this;
}

Param& Param::numberField(FieldId id) {
    field = id;
    return *this;
}

Param& Param::oneOf(const QStringList& words) {
    choices = words;
    return *this;
}

Param& Param::defaultValue(const QString& value) {
    fallback = value;
    return *this;
}

Param& Param::placeholder(const QString& text) {
    metavar = text;
    return *this;
}

Param& Param::mandatory() {
    required = true;
    return *this;
}

Param& Param::optional() {
    required = false;
    return *this;
}

Param& Param::rest() {
    repeated = true;
    return *this;
}

Param& Param::addressBox() {
    boxChecked = true;
    return *this;
}

Param& Param::describe(const QString& text) {
    help = text;
    return *this;
}

std::optional<std::pair<qint64, qint64>> Param::numberRange() const {
    if (kind == ValueKind::Integer || kind == ValueKind::Address)
        return std::pair<qint64, qint64>{min, max};
    // A Field's limits come from its rule, not from min and max, which stay 0 unless range was
    // called.
    if (kind == ValueKind::Field && field)
        return fieldLimits(*field);
    return std::nullopt;
}

QString Param::valueText() const {
    // Positionals always show their placeholder, even a Choice, so the metavar alone decides how
    // one appears.
    if (positional)
        return metavar;
    if (kind == ValueKind::Choice)
        return choices.join(u'|');
    // An Integer option with range(0, 16) shows "0..16"; a Field without an id falls back to its
    // metavar.
    if (const auto limits = numberRange())
        return QStringLiteral("%1..%2").arg(limits->first).arg(limits->second);
    return metavar;
}

const Param* CommandEntry::param(const QString& wanted) const {
    for (const Param& p : params) {
        // First match wins, and positionals are searched too, so callers that want only options
        // must check positional themselves.
        if (p.name == wanted)
            return &p;
    }
    return nullptr;
}

const Param* CommandEntry::textParam() const {
    for (const Param& p : params) {
        if (p.kind == ValueKind::Text)
            return &p;
    }
    return nullptr;
}

const Param* CommandEntry::fileParam() const {
    for (const Param& p : params) {
        if (p.kind == ValueKind::InputFile)
            return &p;
    }
    return nullptr;
}

} // namespace cdesk
