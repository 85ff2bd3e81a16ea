/*
 * Checks the text of the window's number fields against one table of rules, in two passes. While
 * typing, only what the rule's typing mode asks for is checked; before a send, the minimum and
 * maximum always apply and the value comes back as an integer. Each check also gives the text the
 * box should show: the typed text when it passes, "0" for an empty box the rule shows as zero, and
 * the rule's reset text when it is refused. correctTyped and readForSend show the operator the
 * check's message.
 */
#include "fields/numberfield.h"

#include "edges/operator.h"
#include "settings/numbertext.h"

#include <QList>
#include <cmath>
#include <optional>

namespace cdesk {

namespace {

using Rule = NumberFieldRule;

const QString kErrorTitle = QStringLiteral("错误");

const QString kNotANumber = QStringLiteral("输入应为数字");
const QString kSecondsNotANumber = QStringLiteral("定时时间必须为十进制数");
const QString kPalPositionTooHigh =
    QStringLiteral("Pal制式时，垂直位置的取值范围最大值为590，Ntsc制式时，取值范围最大值为490");
const QString kSecondsTooMany = QStringLiteral("定时时间不能大于60000秒(16.6小时)");

// fieldRule looks rules up by id in this order; an id missing here stops the program there.
QList<NumberFieldRule> makeRules() {
    return {
        {.id = FieldId::AutoCloseSeconds,
         .minimum = 0,
         .maximum = 60000,
         .resetText = QStringLiteral("0"),
         .notANumber = kSecondsNotANumber,
         .outOfRange = kSecondsTooMany,
         .empty = Rule::Empty::ZeroShown},
        {.id = FieldId::StaticTextPosition,
         .minimum = 0,
         .maximum = 590, // scan line, PAL
         .resetText = QStringLiteral("70"),
         .notANumber = kNotANumber,
         .outOfRange = kPalPositionTooHigh,
         .rounding = Rule::Rounding::Never,
         .empty = Rule::Empty::NotANumber},
        {.id = FieldId::StaticTextDotSize,
         .minimum = 0,
         .maximum = 133120, // pixels of the square
         .resetText = QStringLiteral("32"),
         .notANumber = kNotANumber,
         .outOfRange = QStringLiteral("字符原形最大点阵不能超过360*360，最大像素不能超过133120"),
         .measure = Rule::Measure::Square},
        {.id = FieldId::PictureFontSize,
         .minimum = 1,   // 0 or less would make an empty or negative canvas
         .maximum = 514, // the largest side whose square stays within 265216 pixels (514 × 514 = 264196)
         .resetText = QStringLiteral("32"),
         .notANumber = kNotANumber,
         .outOfRange = QStringLiteral("字符原形最大点阵不能超过512*512，最大像素不能超过265216"),
         .typing = Rule::Typing::Range,
         .rounding = Rule::Rounding::Always,
         .empty = Rule::Empty::NotANumber},
        {.id = FieldId::PictureOffset,
         .minimum = 0,
         .maximum = 255,
         .resetText = QStringLiteral("8"),
         .notANumber = QStringLiteral("输入应为0～255之间的数字"),
         .outOfRange = QStringLiteral("输入应为0～255之间的数字"),
         .typing = Rule::Typing::None,
         .belowMinimum = Rule::BelowMinimum::OutOfRange},
        {.id = FieldId::PicturePosition,
         .minimum = 0,
         .maximum = 590, // scan line, PAL
         .resetText = QStringLiteral("70"),
         .notANumber = kNotANumber,
         .outOfRange = QStringLiteral("Pal制式取值范围最大值为590，Ntsc制式取值范围最大值为490")},
        {.id = FieldId::PictureGray,
         .minimum = -650,
         .maximum = 650,
         .resetText = QString(),
         .notANumber = QStringLiteral("输入应为-650～650之间的十进制数字"),
         .outOfRange = QStringLiteral("数值应在-650～650之间"),
         .typing = Rule::Typing::Range,
         .empty = Rule::Empty::ZeroShown,
         .belowMinimum = Rule::BelowMinimum::OutOfRange,
         .signAlone = true},
        {.id = FieldId::PictureDisplayTime,
         .minimum = 0,
         .maximum = 60000,
         .resetText = QStringLiteral("0"),
         .notANumber = kSecondsNotANumber,
         .outOfRange = kSecondsTooMany},
        {.id = FieldId::ScrollPosition,
         .minimum = 0,
         .maximum = 590, // scan line, PAL
         .resetText = QStringLiteral("70"),
         .notANumber = kNotANumber,
         .outOfRange = kPalPositionTooHigh,
         .rounding = Rule::Rounding::Never,
         .empty = Rule::Empty::NotANumber,
         .wholeOnly = true},
        {.id = FieldId::ScrollPause,
         .minimum = 0,
         .maximum = 60000,
         .resetText = QStringLiteral("0"),
         .notANumber = QStringLiteral("循环间隔时间必须为0-60000的十进制数"),
         .outOfRange = QStringLiteral("循环间隔时间不能大于60000秒(16.6小时)"),
         .rounding = Rule::Rounding::Never,
         .wholeOnly = true},
        {.id = FieldId::BaseAddress,
         .minimum = 0,
         .maximum = 62, // four channels a box: 62 × 4 + 3 stays below 255
         .resetText = QStringLiteral("0"),
         .notANumber = QStringLiteral("数值必须为0-62的十进制数"),
         .outOfRange = QStringLiteral("数值不能大于62"),
         .typing = Rule::Typing::Range,
         .rounding = Rule::Rounding::Never,
         .empty = Rule::Empty::NotANumber,
         .wholeOnly = true,
         .emptyRefusedWhileTyping = true},
    };
}

bool isSignOrDigit(QChar c) {
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool isSign(const QString& text) {
    return text == QLatin1String("+") || text == QLatin1String("-");
}

// A first digit or sign, alone or before a number: a number being typed.
bool isBeingTyped(const QString& text) {
    // The caller has already returned for empty text, so front() has a character; "-" counts as
    // being typed, "-x" does not.
    return isSignOrDigit(text.front()) && (text.size() == 1 || parseNumber(text.mid(1)));
}

std::optional<double> parse(const NumberFieldRule& rule, const QString& text, bool rounded) {
    // Whole-only fields refuse a fraction outright instead of rounding it, so "12.5" fails for
    // ScrollPosition.
    if (rule.wholeOnly) {
        const auto value = parseNumber(text);
        if (!value || *value != std::floor(*value))
            return std::nullopt;
        return value;
    }
    if (!rounded)
        return parseNumber(text);
    // The other fields take the number as written, or its rounded integer from parseRounded when
    // rounding is asked for.
    const auto value = parseRounded(text);
    return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
}

double measured(const NumberFieldRule& rule, double value) {
    // For a square measure the limits test the side's square: a side of 365 gives 133225, above
    // the 133120 maximum, while 364 gives 132496 and passes.
    return rule.measure == Rule::Measure::Square ? std::floor(value * value) : value;
}

// A side is never negative: its square would hide the sign.
bool negativeSide(const NumberFieldRule& rule, double value) {
    return rule.measure == Rule::Measure::Square && value < 0;
}

FieldCheck passed(const QString& shown, qint64 value = 0) {
    return {true, value, QString(), shown};
}

FieldCheck refused(const NumberFieldRule& rule, const QString& message) {
    // A refused check resets the box to the rule's reset text and carries the value 0.
    return {false, 0, message, rule.resetText};
}

const QString& belowMinimumMessage(const NumberFieldRule& rule) {
    // A rule set to OutOfRange reports a too-small value with its range message; the other rules
    // reuse their not-a-number text.
    return rule.belowMinimum == Rule::BelowMinimum::OutOfRange ? rule.outOfRange : rule.notANumber;
}

} // namespace

const QList<NumberFieldRule>& fieldRules() {
    // Built once, on first use, and shared by every lookup.
    static const QList<NumberFieldRule> kRules = makeRules();
    return kRules;
}

const NumberFieldRule& fieldRule(FieldId id) {
    for (const NumberFieldRule& rule : fieldRules()) {
        if (rule.id == id)
            return rule;
    }
    qFatal("no rule for number field %d", static_cast<int>(id));
}

FieldCheck checkWhileTyping(FieldId id, const QString& text) {
    const NumberFieldRule& rule = fieldRule(id);
    // A rule with emptyRefusedWhileTyping, such as BaseAddress, refuses an empty box even while
    // typing and resets it to "0".
    if (text.isEmpty() && rule.emptyRefusedWhileTyping)
        return refused(rule, rule.notANumber);
    // Otherwise an empty box passes while typing, and a rule with Typing::None, such as
    // PictureOffset, accepts any text until the send check.
    if (text.isEmpty() || rule.typing == Rule::Typing::None)
        return passed(text);
    const auto value = parse(rule, text, rule.rounding == Rule::Rounding::Always);
    if (!value) {
        // For a rule with signAlone, such as PictureGray, a lone sign or a sign before a number
        // passes, so "-" may stand while its digits are still to come.
        if (rule.signAlone && isBeingTyped(text))
            return passed(text);
        return refused(rule, rule.notANumber);
    }
    if (negativeSide(rule, *value))
        return refused(rule, belowMinimumMessage(rule));
    const double size = measured(rule, *value);
    // Only Typing::Range checks the minimum while typing, so a too-small value in another mode
    // waits for the send check; the maximum is checked in every mode that gets this far.
    if (rule.typing == Rule::Typing::Range && size < rule.minimum)
        return refused(rule, belowMinimumMessage(rule));
    if (size > rule.maximum)
        return refused(rule, rule.outOfRange);
    return passed(text);
}

FieldCheck checkForSend(FieldId id, const QString& text) {
    const NumberFieldRule& rule = fieldRule(id);
    if (rule.empty == Rule::Empty::Zero && text.trimmed().isEmpty())
        return passed(text);
    // An empty box of a ZeroShown rule passes as "0", which readForSend writes back into the box,
    // with the value 0.
    if (rule.empty == Rule::Empty::ZeroShown && text.isEmpty())
        return passed(QStringLiteral("0"));
    // A sign alone passes with the value 0 and stays in the box.
    if (rule.signAlone && isSign(text))
        return passed(text);
    // Here rounding applies unless the rule says Never; while typing it applies only for Always.
    const auto value = parse(rule, text, rule.rounding != Rule::Rounding::Never);
    if (!value)
        return refused(rule, rule.notANumber);
    if (negativeSide(rule, *value))
        return refused(rule, belowMinimumMessage(rule));
    const double size = measured(rule, *value);
    if (size < rule.minimum)
        return refused(rule, belowMinimumMessage(rule));
    if (size > rule.maximum)
        return refused(rule, rule.outOfRange);
    // The value goes through roundHalfEven, even where parse kept a fraction, as "70.5" does for
    // StaticTextPosition.
    return passed(text, roundHalfEven(*value));
}

QString correctTyped(FieldId id, const QString& text, Operator& op) {
    const FieldCheck check = checkWhileTyping(id, text);
    if (!check.passed)
        op.message(check.message, kErrorTitle, Operator::Icon::Error);
    return check.shown;
}

bool passesWhileTyping(FieldId id, const QString& text, Operator& op) {
    // True only when the check leaves the text as typed; a refused text is replaced by the reset
    // text after the message.
    return correctTyped(id, text, op) == text;
}

std::optional<qint64> readForSend(FieldId id, QString& text, Operator& op) {
    const FieldCheck check = checkForSend(id, text);
    // The box text is replaced in every case: by "0" for an empty ZeroShown field, or by the reset
    // text on refusal.
    text = check.shown;
    if (!check.passed) {
        op.message(check.message, kErrorTitle, Operator::Icon::Error);
        return std::nullopt;
    }
    return check.value;
}

} // namespace cdesk
