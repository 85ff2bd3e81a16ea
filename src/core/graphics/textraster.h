#pragma once

#include "graphics/graphicsprotocol.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

// Drawing text into a white canvas: the static picture text and the graphic message text.
// A canvas is a QImage in Format_RGB32, created white; text is drawn black without smoothing.
namespace cdesk::graphics {

// How the static picture panel draws its text.
struct StaticTextStyle {
    QString font;
    int size = 32;   // em height (px)
    int spacing = 5; // extra rows between lines (px), 0..16
    int extra = 0;   // extra rows added to the canvas height (px), 0..60
    int shift = 0;   // vertical shift of every line (px), −120..120; negative moves up
    bool bold = true;
    // The logical resolution of the screen the text is drawn for: it turns the measuring margin,
    // a length in inches, into pixels.
    double dotsPerInch = kStandardDotsPerInch;
};

// How a graphic message text is drawn into one strip of cells.
struct MessageTextStyle {
    QString font;
    int cell = kLargeCell; // 48 or 32 (px)
    int zoom = 0;          // added to the font size (px), −20..20
    int shift = 0;         // vertical shift (px), −20..20; negative moves up
    bool bold = false;
};

struct WidestLine {
    int width = 0;  // rendered width of the widest line (px)
    int index = -1; // the first line wider than every earlier one; −1 with no lines
};

// The two ink rules of trimming: any pixel that is not pure white, or pure black only.
enum class TrimRule { NotWhite, PureBlack };

// The two font lists: three-pass order (the static picture font list) and sorted (the message
// font list and the static text font list).
struct FontLists {
    QStringList threePass;
    QStringList sorted;
};

// R + 256·G + 65536·B, the colour value every ink rule compares.
qint32 pixelValue(QRgb rgb);

// The drawing font: face, em height in pixels, weight, no smoothing.
QFont canvasFont(const QString& face, int pixelSize, bool bold);
// A white canvas of the given size.
QImage whiteCanvas(int width, int height);
// The canvas cut or widened (with white columns) to the given width.
QImage withWidth(const QImage& canvas, int width);

// Lines of a text: split at CR LF, lone CR or lone LF; a final line break gives a last empty line.
QStringList textLines(const QString& text);

// Rendered width and index of the widest line at size N.
WidestLine measureWidestLine(const QStringList& lines, const QString& face, int size, bool bold);

// Width up to and including the rightmost column holding an inked pixel; 0 with no ink.
int trimRightMargin(const QImage& canvas, TrimRule rule);

// The canvas set to its inked width rounded up to a multiple of step (columns beyond are dropped,
// columns added are white); a canvas without ink takes blankWidth, and 0 gives a null image.
QImage trimToMultiple(const QImage& canvas, TrimRule rule, int step, int blankWidth);

// The static text raster: height k·(N + L) + E − L, width the inked width rounded up to a multiple
// of 16. A null image when nothing was inked (or the text has no lines).
QImage renderStaticText(const QString& text, const StaticTextStyle& style);

// Font size (px) of a message of `lines` lines: zoom + cell div lines, at least 1.
int messageFontSize(int lines, int cell, int zoom);
// The message raster: one cell high, the inked width rounded up to a multiple of the cell (one
// blank cell when nothing is pure black). The caller appends the six trailing spaces.
QImage renderMessageText(const QString& text, const MessageTextStyle& style);

// Vertical layout: the first line becomes the rightmost column; rows joined by CR LF.
QString makeVerticalText(const QStringList& lines);
// Half-width ASCII to full width (space to U+3000); other characters stay.
QString toFullWidth(const QString& text);
// Full-width letters and digits to half width; other characters stay.
QString toHalfWidthAlnum(const QString& text);

// The font lists from the platform's family names in the platform's order.
FontLists fontLists(const QStringList& families);
// The font lists of the installed fonts (needs a QGuiApplication).
FontLists installedFontLists();

// Whether a family can draw Simplified Chinese.
using ChineseSupport = std::function<bool(const QString& family)>;
// The family new text is drawn in where no stored choice applies: the first family of the list
// that can draw Simplified Chinese, a "WenQuanYi" family before any other; the list's first family
// when none can (an empty name for an empty list).
QString defaultChineseFamily(const QStringList& families, const ChineseSupport& supportsChinese);
// The same, asking the installed fonts which of them can (needs a QGuiApplication).
QString installedDefaultFamily(const QStringList& families);

} // namespace cdesk::graphics
