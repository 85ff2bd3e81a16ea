#include "graphics/picturetextfield.h"
#include "graphics/textraster.h"
#include "guiapplication.h"
#include "picturefiles.h"
#include "support/qtprinters.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace cdesk::graphics;
using cdesk::test::kCjkFont;

namespace {

StaticTextStyle staticStyle(int size = 32, int spacing = 5, int extra = 0, int shift = 0) {
    StaticTextStyle style;
    style.font = kCjkFont;
    style.size = size;
    style.spacing = spacing;
    style.extra = extra;
    style.shift = shift;
    return style;
}

QImage canvasInkedAt(int width, int height, int column, QRgb colour = qRgb(0, 0, 0)) {
    QImage canvas = whiteCanvas(width, height);
    canvas.setPixel(column, height - 1, colour);
    return canvas;
}

} // namespace

TEST(TextRaster, TheCjkFontIsInstalled) {
    EXPECT_TRUE(QFontDatabase::families().contains(kCjkFont));
    EXPECT_EQ(QFontInfo(canvasFont(kCjkFont, 32, true)).family(), kCjkFont);
}

TEST(TextRaster, StaticHeightFollowsLinesSpacingAndExtra) {
    const QString lines = QStringLiteral("你好\r\n世界\r\n字幕");
    const QImage plain = renderStaticText(lines, staticStyle(32, 5, 0));
    EXPECT_EQ(plain.height(), 106); // 3·37 − 5
    const QImage taller = renderStaticText(lines, staticStyle(32, 5, 10));
    EXPECT_EQ(taller.height(), 116);
    EXPECT_GT(plain.width(), 0);
    EXPECT_EQ(plain.width() % 16, 0);
    EXPECT_EQ(taller.width(), plain.width());
}

TEST(TextRaster, StaticWidthCoversTheInkOfTheWidestLine) {
    const QImage one = renderStaticText(QStringLiteral("你"), staticStyle(32));
    const QImage four = renderStaticText(QStringLiteral("你\r\n你你你你"), staticStyle(32));
    // Cut to the ink of the widest line and rounded up to 16: the ink reaches the last 16 columns.
    for (const QImage& image : {one, four}) {
        EXPECT_EQ(image.width() % 16, 0);
        EXPECT_GT(trimRightMargin(image, TrimRule::NotWhite), image.width() - 16);
    }
    EXPECT_GE(four.width(), 4 * one.width() - 16);
}

TEST(TextRaster, ShiftUpLosesLinesAboveTheRaster) {
    const QString lines = QStringLiteral("你好\r\n世界\r\n字幕");
    // At −120 the three lines start at −120, −83 and −46: everything falls above the raster.
    EXPECT_TRUE(renderStaticText(lines, staticStyle(32, 5, 0, -120)).isNull());
    // Four lines at −120: only the fourth (at −9) reaches the raster, the lower part stays white.
    const QImage four = renderStaticText(lines + QStringLiteral("\r\n字幕"), staticStyle(32, 5, 0, -120));
    ASSERT_FALSE(four.isNull());
    EXPECT_EQ(four.height(), 143);
    const QImage lower = four.copy(0, 40, four.width(), four.height() - 40);
    EXPECT_EQ(trimRightMargin(lower, TrimRule::NotWhite), 0);
}

TEST(TextRaster, SpacesOnlyOrNoLinesGiveNoImage) {
    EXPECT_TRUE(renderStaticText(QStringLiteral("   "), staticStyle()).isNull());
    EXPECT_TRUE(renderStaticText(QString(), staticStyle()).isNull());
}

TEST(TextRaster, TrimRoundsUpToTheStepAndKeepsTheInkedColumn) {
    struct Case {
        int inkedColumn;
        TrimRule rule;
        int step;
        int width;
    };
    const Case cases[] = {
        {15, TrimRule::NotWhite, 16, 16},
        {16, TrimRule::NotWhite, 16, 32},
        {47, TrimRule::PureBlack, 48, 48},
        {48, TrimRule::PureBlack, 48, 96},
    };
    for (const Case& c : cases) {
        const QImage trimmed = trimToMultiple(canvasInkedAt(200, 48, c.inkedColumn), c.rule, c.step, c.step);
        EXPECT_EQ(trimmed.width(), c.width) << c.inkedColumn;
        EXPECT_EQ(pixelValue(trimmed.pixel(c.inkedColumn, 47)), 0);
    }
    // A grey pixel counts for the static text rule, not for the message rule.
    const QImage grey = canvasInkedAt(200, 48, 100, qRgb(1, 1, 1));
    EXPECT_EQ(trimRightMargin(grey, TrimRule::NotWhite), 101);
    EXPECT_EQ(trimRightMargin(grey, TrimRule::PureBlack), 0);
    EXPECT_EQ(trimToMultiple(grey, TrimRule::PureBlack, 48, 48).width(), 48); // one blank cell
    EXPECT_TRUE(trimToMultiple(whiteCanvas(40, 8), TrimRule::NotWhite, 16, 0).isNull());
    // Widening past the drawn canvas adds white columns.
    const QImage widened = trimToMultiple(canvasInkedAt(20, 4, 19), TrimRule::NotWhite, 16, 0);
    EXPECT_EQ(widened.width(), 32);
    EXPECT_EQ(pixelValue(widened.pixel(25, 3)), kWhite);
}

TEST(TextRaster, MessageFontSizeAndCells) {
    EXPECT_EQ(messageFontSize(2, kSmallCell, -2), 14);
    EXPECT_EQ(messageFontSize(1, kLargeCell, 0), 48);
    EXPECT_EQ(messageFontSize(2, kLargeCell, 0), 24);
    EXPECT_EQ(messageFontSize(3, kSmallCell, -20), 1); // clamped

    MessageTextStyle style;
    style.font = kCjkFont;
    const QImage two = renderMessageText(QStringLiteral("你好      "), style);
    EXPECT_EQ(two.height(), 48);
    EXPECT_EQ(two.width(), 96);
    const QImage blank = renderMessageText(QStringLiteral("      "), style);
    EXPECT_EQ(blank.size(), QSize(48, 48));
    style.cell = kSmallCell;
    const QImage lines = renderMessageText(QStringLiteral("你好\r\n你好      "), style);
    EXPECT_EQ(lines.height(), 32);
    EXPECT_EQ(lines.width() % 32, 0);
}

TEST(TextRaster, WidestLineIsTheFirstStrictlyWidest) {
    const WidestLine widest = measureWidestLine({"ab", "abcd", "dcba", "a"}, kCjkFont, 32, false);
    EXPECT_EQ(widest.index, 1);
    EXPECT_GT(widest.width, 0);
    EXPECT_EQ(widest.width, measureWidestLine({"abcd"}, kCjkFont, 32, false).width);
    EXPECT_EQ(measureWidestLine({}, kCjkFont, 32, false).index, -1);
}

// The canvas is the widest line plus a margin in inches: a denser screen only widens the margin
// that the trim takes off again, a coarser one cuts the ink. The screen of this test program
// reports a coarse resolution, which must change nothing: the request alone counts.
TEST(TextRaster, StaticWidthFollowsTheRequestedResolutionNotTheScreen) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), cdesk::test::kTestScreenDotsPerInch);
    const QString text = QStringLiteral("你你你你");
    StaticTextStyle style = staticStyle(32);
    style.bold = false; // the ink ends within the line's 128 px
    ASSERT_EQ(style.dotsPerInch, kStandardDotsPerInch);
    const QImage standard = renderStaticText(text, style);
    EXPECT_EQ(standard.width(), 4 * 32);
    for (const double dotsPerInch : {144.0, 192.0, 0.0}) {
        style.dotsPerInch = dotsPerInch;
        EXPECT_EQ(renderStaticText(text, style), standard) << dotsPerInch;
    }
    // (128 px · 15 + 4 · 10) twips / 30 twips a pixel: a 65 px canvas, the third glyph cut off.
    style.dotsPerInch = 48;
    EXPECT_EQ(renderStaticText(text, style).width(), 4 * 16);
}

TEST(VerticalText, Examples) {
    EXPECT_EQ(makeVerticalText({"ABC", "D"}), "DA\r\n B\r\n C");
    EXPECT_EQ(makeVerticalText({"你好"}), "你\r\n好");
    // The line with a double-byte character turns full width, its padding space into U+3000.
    EXPECT_EQ(makeVerticalText({"AB", "你"}), QStringLiteral("你A\r\n\u3000B"));
    EXPECT_EQ(makeVerticalText({"你a", "b"}), QStringLiteral("b你\r\n \uFF41"));
}

TEST(VerticalText, FieldRoundTripKeepsTheTypedText) {
    PictureTextField field(QStringLiteral("AB\r\n你"));
    field.setVertical(true);
    EXPECT_EQ(field.shown(), QStringLiteral("你A\r\n\u3000B"));
    EXPECT_EQ(field.horizontalText(), "AB\r\n你");
    field.edit("ignored while vertical");
    // Reopening the panel in vertical layout keeps the typed text.
    field.panelOpened();
    field.setVertical(false);
    EXPECT_EQ(field.shown(), "AB\r\n你");
    field.edit("new");
    field.panelOpened();
    field.setVertical(true);
    field.setVertical(false);
    EXPECT_EQ(field.shown(), "new");
}

TEST(FontLists, ThreePassesAndSorted) {
    const FontLists lists = fontLists({"Zeta", "@宋体", "宋体", "alpha", "~Tilde", "@Gothic", "黑体"});
    EXPECT_EQ(lists.threePass, (QStringList{"宋体", "黑体", "Zeta", "alpha", "~Tilde", "@宋体", "@Gothic"}));
    // Sorted without regard to case: "alpha" before "Zeta".
    EXPECT_EQ(lists.sorted, (QStringList{"@Gothic", "@宋体", "alpha", "Zeta", "~Tilde", "宋体", "黑体"}));
    EXPECT_TRUE(installedFontLists().threePass.contains(kCjkFont));
}

TEST(FontLists, NamesAsAFullerMachineListsThem) {
    // As fontconfig lists the DejaVu, URW base 35 and WenQuanYi families, with names that differ
    // only in case keeping their platform order.
    const FontLists lists =
        fontLists({"Z003", "URW Gothic", "P052", "Nimbus Sans Narrow", "Nimbus Sans", "DejaVu Sans Mono",
                   "DejaVu Sans", "DejaVu Math TeX Gyre", "D050000L", "C059", "WenQuanYi Micro Hei Mono",
                   "WenQuanYi Micro Hei", "urw bookman", "URW Bookman", "文泉驿微米黑"});
    EXPECT_EQ(lists.sorted, (QStringList{"C059", "D050000L", "DejaVu Math TeX Gyre", "DejaVu Sans",
                                         "DejaVu Sans Mono", "Nimbus Sans", "Nimbus Sans Narrow", "P052",
                                         "urw bookman", "URW Bookman", "URW Gothic", "WenQuanYi Micro Hei",
                                         "WenQuanYi Micro Hei Mono", "Z003", "文泉驿微米黑"}));
    EXPECT_EQ(lists.threePass.first(), "文泉驿微米黑");
    EXPECT_EQ(lists.threePass.mid(1, 3), (QStringList{"Z003", "URW Gothic", "P052"}));
}

TEST(DefaultFont, FirstFamilyThatDrawsChineseWenQuanYiFirst) {
    const QStringList chinese{"AR PL UMing CN", "Noto Sans CJK SC", "WenQuanYi Micro Hei",
                              "WenQuanYi Micro Hei Mono", "文泉驿正黑"};
    const ChineseSupport supports = [&chinese](const QString& family) { return chinese.contains(family); };
    struct Case {
        QStringList families;
        QString expected;
    };
    const Case cases[] = {
        {{"DejaVu Math TeX Gyre", "AR PL UMing CN", "DejaVu Sans", "WenQuanYi Micro Hei",
          "WenQuanYi Micro Hei Mono"},
         "WenQuanYi Micro Hei"},
        {{"WenQuanYi Micro Hei Mono", "WenQuanYi Micro Hei"}, "WenQuanYi Micro Hei Mono"},
        {{"DejaVu Sans", "Noto Sans CJK SC", "AR PL UMing CN"}, "Noto Sans CJK SC"},
        // A WenQuanYi family that cannot draw Chinese is no choice.
        {{"DejaVu Sans", "WenQuanYi Broken", "文泉驿正黑"}, "文泉驿正黑"},
        // Nothing draws Chinese: the list's first family, as before.
        {{"DejaVu Math TeX Gyre", "DejaVu Sans", "WenQuanYi Broken"}, "DejaVu Math TeX Gyre"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultChineseFamily(c.families, supports), c.expected)
            << c.families.join(", ").toStdString();
}

TEST(DefaultFont, TheInstalledCjkFontIsTheDefaultOfBothLists) {
    const FontLists lists = installedFontLists();
    EXPECT_EQ(installedDefaultFamily(lists.sorted), kCjkFont);
    EXPECT_EQ(installedDefaultFamily(lists.threePass), kCjkFont);
    EXPECT_EQ(installedDefaultFamily({"No Such Family", "Another Missing One"}), "No Such Family");
}
