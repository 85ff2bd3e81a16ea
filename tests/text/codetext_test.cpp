#include "support/qtprinters.h"
#include "text/codetext.h"

#include <gtest/gtest.h>

using namespace cdesk;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(CodeText, WorkedExampleCutsTrailingBlanksAndBreaks) {
    // "Hi", blank, 你好, CR LF, "A", blank, CR LF
    const QString text = QStringLiteral("Hi 你好\r\nA \r\n");
    const QString code = encodeCodeText(text);
    // H I blank 你 好 CR LF A
    EXPECT_EQ(code, "A3C8A3E9A1A1C4E3BAC3A1A1A3C1");
    EXPECT_EQ(codeTextToBytes(code).toHex(' ').toUpper(), "A3 C8 A3 E9 A1 A1 C4 E3 BA C3 A1 A1 A3 C1");
    EXPECT_EQ(codeTextCharCount(code), 7);
}

TEST(CodeText, WorkedExampleKeepsTheFinalBreakAndTheBlankBeforeIt) {
    const QString code = encodeCodeTextKeepBreaks(QStringLiteral("Hi 你好\r\nA \r\n"));
    // H I blank 你 好 break A blank break
    EXPECT_EQ(code, "A3C8A3E9A1A1C4E3BAC3FFA3C1A1A1FF");
    EXPECT_EQ(codeTextToBytes(code).size(), 16);
}

TEST(CodeText, FirstConversionCases) {
    const struct {
        QString text;
        const char* code;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("abc   \r\n"), "A3E1A3E2A3E3"},
        {QStringLiteral("  "), "A1A1A1A1"},                        // only blanks: nothing is cut
        {QStringLiteral("\r\n"), "A1A1"},                          // only a break: nothing is cut
        {QStringLiteral("a b"), "A3E1A1A1A3E2"},                   // an inner blank
        {QStringLiteral("a\nb"), "A3E1A1A3E2"},                    // a lone LF is one byte A1
        {QStringLiteral("0~\x7F"), "A3B0A3FEA3FF"},                // digit, tilde, DEL
        {QStringLiteral("\x11"), "A391"},                          // the lowest mapped control
        {QStringLiteral("　Ａ"), "A1A1A3C1"},                      // typed full-width: its own code
        {QStringLiteral("你\t好"), "C4E3BAC3"},                    // tab: no device code, dropped
        {QStringLiteral("a\x01\x10z"), "A3E1A3FA"},                // other low controls likewise
        {QStringLiteral("€"), "A3BF"},                             // the one-byte 80 becomes a full-width "?"
        {QStringLiteral("ก"), "A3BF"},                             // Thai: not in the code page
        {QString::fromUtf8("a\xF0\x9F\x98\x80z"), "A3E1A3BFA3FA"}, // outside the basic plane: one "?"
        {QStringLiteral("?"), "A3BF"},
    };
    for (const auto& c : cases) {
        const QString code = encodeCodeText(c.text);
        EXPECT_EQ(code, c.code) << c.text.toStdString();
        EXPECT_EQ(code.size() % 2, 0) << c.text.toStdString();
    }
}

TEST(CodeText, UnshowableCharactersAreNamedOnceInTheirOrder) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const struct {
        QString text;
        QStringList named;
    } cases[] = {
        {QStringLiteral("emoji ") + emoji + QStringLiteral(" ok ü €"), {emoji, QStringLiteral("€")}},
        {QStringLiteral("€ก€") + emoji + QStringLiteral("ก"),
         {QStringLiteral("€"), QStringLiteral("ก"), emoji}},
        // What the devices have a code for, or drop without a trace, is not named.
        {QStringLiteral("你好 ABC ü ？? \t\r\n　Ａ"), {}},
        {QString(), {}},
        // A lone surrogate is no character: the replacement character names it.
        {QString(QChar(0xD800)) + QStringLiteral("a"), {QString(QChar::ReplacementCharacter)}},
        // Trailing blanks do not hide the one before them.
        {QStringLiteral("x€  \r\n"), {QStringLiteral("€")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unshowableCharacters(c.text), c.named) << c.text.toStdString();
        // Each named character is one the conversions turn into the full-width "?".
        for (const QString& named : c.named) {
            if (named != QChar(QChar::ReplacementCharacter)) {
                EXPECT_EQ(encodeCodeText(named), "A3BF") << named.toStdString();
            }
        }
    }
}

TEST(CodeText, SecondConversionCases) {
    const struct {
        QString text;
        const char* code;
    } cases[] = {
        {QStringLiteral("x\r\n\r\n"), "A3F8FFFF"},
        {QStringLiteral("x \r\n "), "A3F8A1A1FF"}, // the blank after the break is cut, not the one before
        {QStringLiteral("x\r"), "A3F8"},           // a lone CR is cut
        {QStringLiteral("x\ny"), "A3F8A1A3F9"},    // a lone LF inside is A1
        {QStringLiteral("\r\n"), "FF"},
        {QStringLiteral("  "), "A1A1A1A1"},
        {QStringLiteral("a\tb"), "A3E1A3E2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeCodeTextKeepBreaks(c.text), c.code) << c.text.toStdString();
}

TEST(CodeText, BytesAndCount) {
    EXPECT_EQ(codeTextToBytes("A3C1FF").toHex(' ').toUpper(), "A3 C1 FF");
    EXPECT_TRUE(codeTextToBytes("").isEmpty());
    EXPECT_EQ(codeTextCharCount("0123456789"), 2);
    EXPECT_EQ(codeTextCharCount(""), 0);
    // A CR LF pair counts one character like a full-width one.
    EXPECT_EQ(codeTextCharCount(encodeCodeText(QStringLiteral("你\r\n好"))), 3);
    EXPECT_EQ(codeTextCharCount(encodeCodeText(repeated(QStringLiteral("你"), 2000) + "   " + kCrLf)), 2000);
}
