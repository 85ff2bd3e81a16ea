#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace cdesk {

class Operator;

// The typed number fields of the window and of captionctl: one rule a field, read by the box's
// check on every change, by the check at send time and by captionctl's options.
enum class FieldId {
    AutoCloseSeconds,   // "秒后自动关闭" of the send panel (Text18)
    StaticTextPosition, // "垂直位置" of the static text row (Text21)
    StaticTextDotSize,  // the hidden dot size of the static text row (Text19), only stored
    PictureFontSize,    // "字符点阵" of the static picture panel (Text12)
    PictureOffset,      // "水平偏移" (Text22)
    PicturePosition,    // "垂直位移" (Text9)
    PictureGray,        // "灰度调整" (Text23)
    PictureDisplayTime, // "显示时间" (Text15)
    ScrollPosition,     // "滚动垂直位置" of the scroll parameter panel (Text16)
    ScrollPause,        // "循环间歇时间(秒)" of the scroll parameter panel (Text17)
    BaseAddress,        // the base address of the write-address dialog (Text1)
};

// A field's rule. Later fields add a row to the table (numberfield.cpp); the defaults below
// fit most of them.
struct NumberFieldRule {
    // What the box checks on each change. An empty box always passes.
    enum class Typing {
        None,    // nothing until a send
        Maximum, // only a value above the maximum is refused; one below the minimum waits for the send
        Range,   // a value below the minimum or above the maximum is refused
    };
    // When a typed fraction becomes a whole number (halves to even).
    enum class Rounding {
        AtSend, // the typed value while typing; the rounded value at send
        Always, // every check sees the rounded value
        Never,  // every check sees the typed value; only the value taken is rounded
    };
    // What an empty field means at send time.
    enum class Empty {
        Zero,       // empty or blank text is 0
        ZeroShown,  // empty text is 0 and the field then shows "0"; blank text is no number
        NotANumber, // refused with the "not a number" message
    };
    // Which message a value below the minimum gets.
    enum class BelowMinimum { NotANumber, OutOfRange };
    // What the minimum and maximum bound.
    enum class Measure {
        Value,  // the number itself
        Square, // the whole pixels of a square of that side (the square rounded down)
    };

    FieldId id;
    qint64 minimum = 0;
    qint64 maximum = 0;
    QString resetText;  // what the field shows after a refusal
    QString notANumber; // the message for text that is no number
    QString outOfRange; // the message for a value above the maximum
    Typing typing = Typing::Maximum;
    Rounding rounding = Rounding::AtSend;
    Empty empty = Empty::Zero;
    BelowMinimum belowMinimum = BelowMinimum::NotANumber;
    Measure measure = Measure::Value;
    // While typing, a sign alone or a sign or digit before a number passes; at send a sign
    // alone is 0.
    bool signAlone = false;
    // Only whole numbers: a fraction is no number, while typing and at send.
    bool wholeOnly = false;
    // An empty box is refused as no number on each change too, not only at send.
    bool emptyRefusedWhileTyping = false;
};

// The rule of a field.
const NumberFieldRule& fieldRule(FieldId id);
// Every row of the table, one a field.
const QList<NumberFieldRule>& fieldRules();

// The result of a check: passed with the value, or refused with the message. `shown` is the
// text the field shows afterwards: the text as typed, the reset text after a refusal, or "0"
// for an empty field that shows its 0.
struct FieldCheck {
    bool passed = true;
    qint64 value = 0; // the value taken (checkForSend only)
    QString message;  // the refusal's message
    QString shown;
};

// The box's check of each change.
FieldCheck checkWhileTyping(FieldId id, const QString& text);
// The check when the value is sent.
FieldCheck checkForSend(FieldId id, const QString& text);

// The check of each change with its message (title "错误", error icon): the text the box must
// show afterwards.
QString correctTyped(FieldId id, const QString& text, Operator& op);
// captionctl's options: true when text passes the box's check of each change; false after its
// message. A value the box would reset is refused rather than sent as the reset value.
bool passesWhileTyping(FieldId id, const QString& text, Operator& op);
// The check at send with its message: the value, or nullopt after the message. text becomes
// what the field shows afterwards.
std::optional<qint64> readForSend(FieldId id, QString& text, Operator& op);

} // namespace cdesk
