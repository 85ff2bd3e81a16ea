/*
 * Turns a command's raw words into checked CommandArgs and provides the shared number and text
 * helpers. parse sorts the words into options, which must be known, unique and, unless flags,
 * followed by a non-empty value, and positionals, which are then dealt to the entry's positional
 * params in order. Each value is checked against its kind, any leftover word is an error, and the
 * entry's own check runs last. Text arguments pass through readTextArgument, which can read UTF-8
 * from stdin, validate it with firstInvalidUtf8 and turn every line end into CR LF.
 */
#include "commandargs.h"

#include "commandentry.h"

namespace cdesk {

namespace {

void checkValue(const Param& param, const QString& value) {
    switch (param.kind) {
    case ValueKind::Integer:
        parseIntArg(value, param.min, param.max, param.dashed());
        break;
    case ValueKind::Address:
        // A box-checked address is left to the window's address box when the command runs, so
        // parse lets any word through.
        if (!param.boxChecked)
            parseIntArg(value, param.min, param.max, param.dashed());
        break;
    case ValueKind::Choice:
        if (!param.choices.contains(value)) {
            const QString words = param.choices.join(u'|');
            // A positional shown by its words ("off|on") is not named by them twice.
            const QString what = param.dashed() == words ? QString() : param.dashed() + u' ';
            // With choices off|on, an option --mode given "x" gets the prefix "--mode "; a
            // positional whose metavar is "off|on" gets none.
            throw UsageError{QStringLiteral("%1应为 %2：%3").arg(what, words, value)};
        }
        break;
    default:
        break;
    }
}

} // namespace

CommandArgs CommandArgs::parse(const CommandEntry& entry, const QStringList& argv, const TextSource& source) {
    CommandArgs args;
    args.m_entry = &entry;
    QStringList positionals;
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString& word = argv.at(i);
        // "--" on its own and any word without the prefix go to the positionals, which the second
        // pass assigns.
        if (!word.startsWith(QStringLiteral("--")) || word.size() == 2) {
            positionals.append(word);
            continue;
        }
        const Param* param = entry.param(word.mid(2));
        // The lookup also finds positional params, so their names must be refused as options here.
        if (!param || param->positional)
            throw UsageError{QStringLiteral("未知的选项：") + word};
        if (args.m_given.contains(param->name))
            throw UsageError{QStringLiteral("选项重复：") + word};
        if (param->kind == ValueKind::Flag) {
            // A flag is stored with an empty list: has and flag see it, while value falls back to
            // the default.
            args.m_given.insert(param->name, {});
            continue;
        }
        // An empty value is no value: it never stands for the default.
        if (i + 1 >= argv.size() || argv.at(i + 1).isEmpty())
            throw UsageError{word + QStringLiteral(" 需要一个值")};
        // The value is consumed by advancing i, so a value such as "--x" is never read as an
        // option.
        const QString value = argv.at(++i);
        checkValue(*param, value);
        args.m_given.insert(param->name, {value});
    }

    for (const Param& param : entry.params) {
        if (!param.positional) {
            if (param.required && !args.m_given.contains(param.name))
                throw UsageError{QStringLiteral("缺少选项：") + param.dashed()};
            continue;
        }
        if (positionals.isEmpty()) {
            if (param.required)
                throw UsageError{QStringLiteral("缺少参数：") + param.metavar};
            continue;
        }
        // A repeated positional takes every remaining word, leaving none for any positional after
        // it; others take just the first.
        const QStringList taken = param.repeated ? positionals : QStringList{positionals.first()};
        positionals.remove(0, taken.size());
        for (const QString& value : taken)
            checkValue(param, value);
        args.m_given.insert(param.name, taken);
        if (param.kind == ValueKind::Text)
            args.m_text = readTextArgument(taken.first(), source);
    }
    if (!positionals.isEmpty())
        throw UsageError{QStringLiteral("多余的参数：") + positionals.join(u' ')};
    // The entry's check sees the fully assigned arguments, so it can read values and defaults.
    if (entry.check)
        entry.check(args);
    return args;
}

QString CommandArgs::value(const QString& name) const {
    // A present but empty list, as a flag stores, falls through to the default just like an absent
    // name.
    if (const auto given = m_given.find(name); given != m_given.end() && !given->isEmpty())
        return given->first();
    const Param* param = m_entry ? m_entry->param(name) : nullptr;
    // Without an entry, as in a default-constructed CommandArgs, every name gives an empty string.
    return param ? param->fallback : QString();
}

int CommandArgs::number(const QString& name) const {
    // toInt yields 0 for an empty or non-numeric value, so a param with no default and nothing
    // given reads as 0.
    return value(name).toInt();
}

int parseIntArg(const QString& text, int min, int max, const QString& what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        throw UsageError{QStringLiteral("%1 应为 %2..%3 的整数：%4").arg(what).arg(min).arg(max).arg(text)};
    return value;
}

qsizetype firstInvalidUtf8(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const auto lead = static_cast<quint8>(bytes.at(i));
        int length = 0;
        char32_t min = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and is reported.
            length = 2, min = 0x80, c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, min = 0x800, c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, c = lead & 0x07;
        } else {
            return i;
        }
        // A sequence cut short by the end of the buffer reports its lead byte's offset.
        if (i + length > size)
            return i;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<quint8>(bytes.at(i + k));
            if ((next & 0xC0) != 0x80)
                return i;
            c = (c << 6) | (next & 0x3F);
        }
        // Refuses overlong encodings, values past U+10FFFF, and surrogate halves encoded directly.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

QString readTextArgument(const QString& given, const TextSource& source) {
    QString text = given;
    if (text == QStringLiteral("-") && source.readStdin) {
        const QByteArray bytes = source.readStdin();
        if (const qsizetype bad = firstInvalidUtf8(bytes); bad >= 0)
            throw UsageError{QStringLiteral("标准输入不是有效的 UTF-8：字节偏移 %1 处无法解码").arg(bad)};
        text = QString::fromUtf8(bytes);
        // Only one trailing line end is removed, so "a\r\n" becomes "a" while "a\n\n" keeps one
        // LF.
        if (text.endsWith(u'\n'))
            text.chop(1);
        if (text.endsWith(u'\r'))
            text.chop(1);
    }
    // A lone CR would reach the encoder as one A1 byte and shift every two-byte code after it.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // After the two passes above every line end is a bare LF, so this pass gives CR LF without
    // doubling.
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

} // namespace cdesk
