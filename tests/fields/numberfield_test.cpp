#include "fields/numberfield.h"
#include "support/qtprinters.h"
#include "support/recordingoperator.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace cdesk;

TEST(NumberFields, EveryRowOfTheTableIsItsFieldsOnlyRowAndItsResetPassesItsChecks) {
    // Walks the table itself, so a new row is checked without touching this test.
    const QList<NumberFieldRule>& rules = fieldRules();
    ASSERT_FALSE(rules.isEmpty());
    QSet<FieldId> seen;
    for (const NumberFieldRule& rule : rules) {
        const int id = static_cast<int>(rule.id);
        EXPECT_FALSE(seen.contains(rule.id)) << "two rows for field " << id;
        seen.insert(rule.id);
        EXPECT_EQ(&fieldRule(rule.id), &rule) << id;
        EXPECT_LT(rule.minimum, rule.maximum) << id;
        EXPECT_FALSE(rule.notANumber.isEmpty()) << id;
        EXPECT_FALSE(rule.outOfRange.isEmpty()) << id;
        // A reset that failed its own check would leave the field refused for good.
        EXPECT_TRUE(checkWhileTyping(rule.id, rule.resetText).passed)
            << id << " " << rule.resetText.toStdString();
        if (!rule.resetText.isEmpty()) {
            EXPECT_TRUE(checkForSend(rule.id, rule.resetText).passed)
                << id << " " << rule.resetText.toStdString();
        }
    }
}

TEST(NumberFields, TheSendCheckRoundsEmptiesAndBoundsAsEachFieldDoes) {
    const QString notANumber = "输入应为数字";
    const struct {
        FieldId field;
        const char* text;
        bool passed;
        qint64 value;
        const char* shown;
    } cases[] = {
        // A fraction rounds before the check, halves to even...
        {FieldId::PicturePosition, "590.4", true, 590, "590.4"},
        {FieldId::PicturePosition, "-0.4", true, 0, "-0.4"},
        {FieldId::AutoCloseSeconds, "2.5", true, 2, "2.5"},
        {FieldId::PictureFontSize, "0.4", false, 0, "32"},
        // ... or the static text position is checked as typed and rounded afterwards.
        {FieldId::StaticTextPosition, "590.4", false, 0, "70"},
        {FieldId::StaticTextPosition, "-0.4", false, 0, "70"},
        {FieldId::StaticTextPosition, "150.5", true, 150, "150.5"},
        // Empty is 0, empty is 0 shown as "0", or empty is no number.
        {FieldId::PictureDisplayTime, " ", true, 0, " "},
        {FieldId::PictureGray, "", true, 0, "0"},
        {FieldId::AutoCloseSeconds, "", true, 0, "0"},
        {FieldId::PictureGray, " ", false, 0, ""},
        {FieldId::StaticTextPosition, "", false, 0, "70"},
        {FieldId::PictureFontSize, "", false, 0, "32"},
        // A sign alone is a gray of 0 and nothing else.
        {FieldId::PictureGray, "-", true, 0, "-"},
        {FieldId::PicturePosition, "-", false, 0, "70"},
        {FieldId::StaticTextDotSize, "-365", false, 0, "32"},
        // A negative side is refused though its square would fit.
        {FieldId::StaticTextDotSize, "-364", false, 0, "32"},
        {FieldId::StaticTextDotSize, "-1", false, 0, "32"},
    };
    for (const auto& c : cases) {
        const FieldCheck check = checkForSend(c.field, c.text);
        EXPECT_EQ(check.passed, c.passed) << c.text;
        EXPECT_EQ(check.shown, c.shown) << c.text;
        if (c.passed) {
            EXPECT_EQ(check.value, c.value) << c.text;
            EXPECT_TRUE(check.message.isEmpty()) << c.text;
        } else {
            EXPECT_FALSE(check.message.isEmpty()) << c.text;
        }
    }
    // Below the minimum: "not a number" for most fields, the range message for the gray.
    EXPECT_EQ(checkForSend(FieldId::PicturePosition, "-1").message, notANumber);
    EXPECT_EQ(checkForSend(FieldId::PictureGray, "-651").message, "数值应在-650～650之间");
}

TEST(NumberFields, WhileTypingOnlySomeFieldsLookBelowTheMinimum) {
    EXPECT_TRUE(checkWhileTyping(FieldId::PicturePosition, "-5").passed);
    EXPECT_TRUE(checkWhileTyping(FieldId::AutoCloseSeconds, "-5").passed);
    EXPECT_FALSE(checkWhileTyping(FieldId::PictureFontSize, "0.4").passed); // rounds to 0
    EXPECT_TRUE(checkWhileTyping(FieldId::PictureFontSize, "514.4").passed);
    EXPECT_FALSE(checkWhileTyping(FieldId::PicturePosition, "590.4").passed); // as typed
    EXPECT_FALSE(checkWhileTyping(FieldId::PictureGray, "-650.5").passed);
    EXPECT_FALSE(checkWhileTyping(FieldId::PictureGray, "-5-").passed);
    EXPECT_TRUE(checkWhileTyping(FieldId::PictureOffset, "x").passed); // checked at send only
    // The dot size bounds the whole pixels of its square: 364.857² = 133120.6.
    EXPECT_TRUE(checkWhileTyping(FieldId::StaticTextDotSize, "364.857").passed);
    EXPECT_FALSE(checkWhileTyping(FieldId::StaticTextDotSize, "364.858").passed);
    EXPECT_FALSE(checkWhileTyping(FieldId::StaticTextDotSize, "-365").passed);
    EXPECT_FALSE(checkWhileTyping(FieldId::StaticTextDotSize, "-364").passed);
}

TEST(NumberFields, ReadForSendShowsTheMessageAndPutsTheResetIntoTheField) {
    test::RecordingOperator op;
    QString text = "591";
    EXPECT_FALSE(readForSend(FieldId::PicturePosition, text, op).has_value());
    EXPECT_EQ(text, "70");
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].text, "Pal制式取值范围最大值为590，Ntsc制式取值范围最大值为490");
    EXPECT_EQ(op.messages[0].title, "错误");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);

    op.clear();
    text = "12.5";
    EXPECT_EQ(readForSend(FieldId::PictureOffset, text, op).value_or(-1), 12);
    EXPECT_EQ(text, "12.5");
    EXPECT_TRUE(op.messages.isEmpty());
}
