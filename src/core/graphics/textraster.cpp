/*
 * Draws text into white RGB32 canvases and trims them to a width step, for both the static picture
 * text and the one-cell-high graphic message strip. Each renderer splits the text with textLines,
 * draws black unsmoothed glyphs with canvasFont, then hands the canvas to trimToMultiple, which
 * finds the rightmost ink through trimRightMargin under that renderer's TrimRule. The file also
 * holds vertical-layout and full/half-width helpers, builds the font lists from platform family
 * names, and picks a default family that can draw Simplified Chinese.
 */
#include "graphics/textraster.h"

#include "settings/codepage.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace cdesk::graphics {

namespace {

// The canvas is as wide as the widest line plus a margin of 10 twips (1/1440 inch) a character.
// The line is measured in pixels of a standard screen (15 twips each) and the sum turned into
// pixels of the requested resolution, so a denser screen only gives a wider margin to trim.
constexpr int kTwipsPerInch = 1440;
constexpr int kMeasureTwipsPerPixel = 15;
constexpr int kMarginTwipsPerChar = 10;

const QString kCrLf = QStringLiteral("\r\n");

// NotWhite counts every value other than kWhite as ink, while PureBlack counts only value 0.
bool isInk(QRgb rgb, TrimRule rule) {
    const qint32 value = pixelValue(rgb);
    return rule == TrimRule::NotWhite ? value != kWhite : value == 0;
}

// Rounds up to the next multiple of step, e.g. 37 with step 16 gives 48; a value already on a
// multiple stays.
int roundUp(int value, int step) {
    return (value + step - 1) / step * step;
}

// 1440 / dots per inch, rounded; a resolution that is not positive counts as a standard screen.
int twipsPerPixel(double dotsPerInch) {
    // The negated test also sends NaN to the standard 15. For 192 dpi, 1440/192 = 7.5 rounds to 8;
    // the max keeps a very high resolution from giving 0 and dividing by zero later.
    if (!(dotsPerInch > 0))
        return kMeasureTwipsPerPixel;
    return std::max(1, static_cast<int>(std::lround(kTwipsPerInch / dotsPerInch)));
}

// A character that takes two bytes in the GB2312 code page.
bool isDoubleByte(QChar c) {
    // Any character below 0x80 is single byte, so no conversion is needed for it.
    if (c.unicode() < 0x80)
        return false;
    return toCodePage936(QString(c)).size() == 2;
}

} // namespace

// Red sits in the low byte, so pure red gives 255 and pure blue gives 16711680.
qint32 pixelValue(QRgb rgb) {
    return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16);
}

QFont canvasFont(const QString& face, int pixelSize, bool bold) {
    QFont font(face);
    // A size of 0 or less is raised to 1 pixel.
    font.setPixelSize(std::max(1, pixelSize));
    font.setBold(bold);
    // Crisp dots: every pixel is either the pen or the canvas, never a grey guess.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

QImage whiteCanvas(int width, int height) {
    // Negative sizes are clamped to 0, which gives an empty image rather than a failure.
    QImage canvas(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    return canvas;
}

QImage withWidth(const QImage& canvas, int width) {
    // Same width returns the canvas itself; otherwise the left part is copied onto fresh white, so
    // widening adds white columns and narrowing drops the right ones.
    if (width == canvas.width())
        return canvas;
    QImage out = whiteCanvas(width, canvas.height());
    QPainter(&out).drawImage(0, 0, canvas, 0, 0, std::min(width, canvas.width()), canvas.height());
    return out;
}

QStringList textLines(const QString& text) {
    static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
    return text.split(kBreak);
}

WidestLine measureWidestLine(const QStringList& lines, const QString& face, int size, bool bold) {
    // The 1×1 canvas is only the paint device, so the metrics use that image's resolution, the
    // same as the drawing canvases.
    QImage device = whiteCanvas(1, 1);
    const QFontMetrics metrics(canvasFont(face, size, bold), &device);
    WidestLine widest;
    int widestPixels = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const int pixels = metrics.horizontalAdvance(lines.at(i));
        // Strict comparison keeps the first of equally wide lines, and the −1 start lets a
        // zero-width first line be chosen; an empty list leaves index −1 and width 0.
        if (pixels > widestPixels) {
            widestPixels = pixels;
            widest.index = i;
        }
    }
    widest.width = std::max(0, widestPixels);
    return widest;
}

int trimRightMargin(const QImage& canvas, TrimRule rule) {
    // Other formats are converted so that pixel() returns plain RGB values for the ink test.
    const QImage image = canvas.format() == QImage::Format_RGB32 || canvas.format() == QImage::Format_ARGB32
                             ? canvas
                             : canvas.convertToFormat(QImage::Format_RGB32);
    // Scans columns from the right; the first column holding any ink ends the search.
    for (int x = image.width() - 1; x >= 0; --x) {
        for (int y = 0; y < image.height(); ++y) {
            if (isInk(image.pixel(x, y), rule))
                return x + 1;
        }
    }
    return 0;
}

QImage trimToMultiple(const QImage& canvas, TrimRule rule, int step, int blankWidth) {
    const int inked = trimRightMargin(canvas, rule);
    // A canvas with no ink takes blankWidth; with 0 the result is a null image.
    const int width = inked == 0 ? blankWidth : roundUp(inked, step);
    if (width <= 0)
        return {};
    return withWidth(canvas, width);
}

QImage renderStaticText(const QString& text, const StaticTextStyle& style) {
    // A null text gives a null image. An empty but non-null text gives one empty line, whose width
    // of 0 returns null below.
    if (text.isNull())
        return {};
    const QStringList lines = textLines(text);
    const int size = std::max(1, style.size);
    const WidestLine widest = measureWidestLine(lines, style.font, size, style.bold);
    const int chars = widest.index >= 0 ? static_cast<int>(lines.at(widest.index).size()) : 0;
    const int width = (widest.width * kMeasureTwipsPerPixel + kMarginTwipsPerChar * chars) /
                      twipsPerPixel(style.dotsPerInch);
    const int count = static_cast<int>(lines.size());
    // Spacing falls only between lines: 2 lines of size 32 with spacing 5 and extra 0 give 2·37 −
    // 5 = 69 rows.
    const int height = count * (size + style.spacing) + style.extra - style.spacing;
    if (width <= 0 || height <= 0)
        return {};

    QImage canvas = whiteCanvas(width, height);
    {
        QPainter painter(&canvas);
        const QFont font = canvasFont(style.font, size, style.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText takes a baseline, so the ascent is added to put each line's top at its row plus
        // shift.
        const int ascent = QFontMetrics(font, &canvas).ascent();
        for (int i = 0; i < count; ++i)
            painter.drawText(0, i * (size + style.spacing) + style.shift + ascent, lines.at(i));
    }
    return trimToMultiple(canvas, TrimRule::NotWhite, kStaticWidthStep, 0);
}

int messageFontSize(int lines, int cell, int zoom) {
    // Example: 2 lines in a 48 px cell with zoom 0 give 24; a zoom of −30 would go below 1 and is
    // held at 1.
    return std::max(1, zoom + cell / std::max(1, lines));
}

QImage renderMessageText(const QString& text, const MessageTextStyle& style) {
    const QStringList lines = textLines(text);
    const int cell = style.cell;
    qsizetype longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    // One cell per character of the longest line; an empty text still gets a canvas one cell wide.
    QImage canvas = whiteCanvas(static_cast<int>(std::max<qsizetype>(1, longest)) * cell, cell);
    {
        QPainter painter(&canvas);
        const QFont font = canvasFont(
            style.font, messageFontSize(static_cast<int>(lines.size()), cell, style.zoom), style.bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font, &canvas);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(0, style.shift + i * metrics.height() + metrics.ascent(), lines.at(i));
    }
    // Only pure black counts as ink here, and a canvas with none keeps one blank cell.
    return trimToMultiple(canvas, TrimRule::PureBlack, cell, cell);
}

QString toFullWidth(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char(' '))
            c = QChar(0x3000);
        else if (c.unicode() >= 0x21 && c.unicode() <= 0x7E)
            c = QChar(c.unicode() + 0xFEE0);
    }
    return out;
}

QString toHalfWidthAlnum(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Only full-width digits and Latin letters are shifted back; full-width punctuation and
        // U+3000 stay.
        if ((u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A))
            c = QChar(u - 0xFEE0);
    }
    return out;
}

QString makeVerticalText(const QStringList& lines) {
    qsizetype longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, line.size());
    QStringList columns;
    for (QString line : lines) {
        line = line.leftJustified(longest, QLatin1Char(' '));
        // A line holding any double-byte character is made full width, spaces included, so its
        // characters take the same width as the others in the grid. Example: "ab" and "c" are
        // padded to "ab" and "c ", and the rows become "ca" and " b".
        if (std::any_of(line.cbegin(), line.cend(), isDoubleByte))
            line = toFullWidth(line);
        columns.append(line);
    }
    QStringList rows;
    for (qsizetype c = 0; c < longest; ++c) {
        QString row;
        // Reading columns from the last line to the first puts the first line in the rightmost
        // column.
        for (auto it = columns.crbegin(); it != columns.crend(); ++it)
            row += it->at(c);
        rows.append(row);
    }
    return rows.join(kCrLf);
}

FontLists fontLists(const QStringList& families) {
    const QChar tilde = QLatin1Char('~');
    const QChar at = QLatin1Char('@');
    FontLists lists;
    for (const QString& name : families) {
        // Three passes: names starting above '~', then the others except those starting with '@',
        // then the '@' names; empty names are dropped.
        if (!name.isEmpty() && name.front() > tilde)
            lists.threePass.append(name);
    }
    for (const QString& name : families) {
        if (!name.isEmpty() && name.front() <= tilde && name.front() != at)
            lists.threePass.append(name);
    }
    for (const QString& name : families) {
        if (!name.isEmpty() && name.front() == at)
            lists.threePass.append(name);
    }
    lists.sorted = lists.threePass;
    // A stable, case-insensitive sort, so names equal apart from case keep their three-pass order.
    std::stable_sort(lists.sorted.begin(), lists.sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return lists;
}

FontLists installedFontLists() {
    return fontLists(QFontDatabase::families());
}

QString defaultChineseFamily(const QStringList& families, const ChineseSupport& supportsChinese) {
    const QString preferred = QStringLiteral("WenQuanYi");
    QString firstChinese;
    // One walk: a name starting with "WenQuanYi" (any case) that can draw Chinese returns at once;
    // otherwise the first Chinese-capable name is kept for the end.
    for (const QString& name : families) {
        if (!supportsChinese(name))
            continue;
        if (name.startsWith(preferred, Qt::CaseInsensitive))
            return name;
        if (firstChinese.isEmpty())
            firstChinese = name;
    }
    // value(0) gives an empty name for an empty list instead of failing.
    return firstChinese.isEmpty() ? families.value(0) : firstChinese;
}

QString installedDefaultFamily(const QStringList& families) {
    return defaultChineseFamily(families, [](const QString& family) {
        return QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese);
    });
}

} // namespace cdesk::graphics
