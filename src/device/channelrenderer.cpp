/*
 * Draws one channel's screen as a still image in layers: a flat colour or checkerboard for the
 * video source, then, only when captions are on, the static picture or text, the logo and the
 * scrolling line, each gated by its bit in the display mask. Later layers paint over earlier ones.
 * Static items turn their look byte into an ink and background colour pair. The scrolling line
 * takes its position, bar, brightness, background and offset from the 13-byte parameter block
 * through ScrollParameterBlock. Bitmaps are expanded bit by bit into ARGB masks, and caption codes
 * are converted from code page 936 and drawn with a font.
 */
#include "device/channelrenderer.h"

#include "device/channelreplies.h"
#include "device/channelstate.h"
#include "device/scrollblock.h"
#include "settings/codepage.h"

#include <QFont>
#include <QPainter>

namespace cdesk::device {

namespace {

// Font family for every caption text; drawText sets its pixel size to the cell height, 48 or 32.
const QString kCjkFont = QStringLiteral("WenQuanYi Micro Hei");

// Pixels per step of a horizontal offset: static text 0..72 steps of 4, pictures and logo
// 0..255 steps of 2; the scrolling line's register counts pixels.
constexpr int kTextOffsetStep = 4;
// Static text hOffset 10 lands at x 40, while a picture or logo hOffset 10 lands at x 20.
constexpr int kPictureOffsetStep = 2;
constexpr int kCheckerSize = 48; // pixels, the external-input test pattern

// Sources 1..8 map to flat colours. Source 0 (external) and any other value return an invalid
// QColor, which drawVideo takes as its cue to draw the checkerboard.
QColor videoColour(int source) {
    switch (source) {
    case 1:
        return Qt::black;
    case 2:
        return QColor(0, 0, 255);
    case 3:
        return QColor(255, 0, 0);
    case 4:
        return QColor(255, 0, 255);
    case 5:
        return QColor(0, 255, 0);
    case 6:
        return QColor(0, 255, 255);
    case 7:
        return QColor(255, 255, 0);
    case 8:
        return Qt::white;
    default:
        return {};
    }
}

// Background effects 0..16: blue, green and gray at four strengths A..D, four covering colours,
// and none.
QColor backgroundColour(int effect) {
    // Opacity for strengths A..D, from most see-through to least; for example, effect 6 is green
    // at alpha 160.
    static const int kAlpha[4] = {64, 112, 160, 208};
    if (effect >= 0 && effect < 4)
        return QColor(0, 0, 255, kAlpha[effect]);
    if (effect >= 4 && effect < 8)
        return QColor(0, 160, 0, kAlpha[effect - 4]);
    if (effect >= 8 && effect < 12)
        return QColor(128, 128, 128, kAlpha[effect - 8]);
    // Effects 12..15 are opaque covers. Effect 16 and any out-of-range value, negative ones
    // included, give a transparent fill.
    switch (effect) {
    case 12:
        return QColor(0, 0, 255);
    case 13:
        return QColor(0, 100, 0);
    case 14:
        return QColor(128, 128, 128);
    case 15:
        return Qt::black;
    default:
        return Qt::transparent;
    }
}

QColor brightnessColour(int level) {
    static const int kGray[4] = {255, 220, 180, 140};
    // The level is clamped to 0..3, so 0 is full white and anything above 3 is the dimmest gray;
    // for example, level 2 gives gray 180.
    const int g = kGray[qBound(0, level, 3)];
    return QColor(g, g, g);
}

constexpr int kDarkGreenCover = 13; // background effect "⒕深绿背景覆盖"

// The ink of the scrolling line. On the dark green cover, brightness 3 and 2 are the two yellow
// looks the parameter list offers ("黄绿字符" sends 03 0D, "黄色字符" 02 0D).
QColor scrollInk(int brightness, int background) {
    // Only these two pairs give yellow. Every other pair falls back to the gray brightness ramp,
    // even on the dark green cover.
    if (background == kDarkGreenCover && brightness == 3)
        return QColor(154, 205, 50);
    if (background == kDarkGreenCover && brightness == 2)
        return QColor(255, 255, 0);
    return brightnessColour(brightness);
}

// The ink and fill colour an item is drawn with.
struct Look {
    QColor ink;
    QColor background;
};

// The brightness and background byte of static items: brightness in bits 5–6 and background in
// bits 0–4, or one of six yellow looks.
Look decodeLook(quint8 look) {
    // Ink for the six yellow looks: light for the 0x6D/0x71/0x72 family and dark for the
    // 0x4D/0x51/0x52 family.
    const QColor light(255, 255, 0);
    const QColor dark(200, 200, 0);
    switch (look) {
    // The six yellow looks are matched before bit decoding. Otherwise, for example, 0x23 gives
    // brightness (0x23 >> 5) & 3 = 1, which is gray 220, over background 3, which is blue D.
    case 0x6D:
        return {light, backgroundColour(15)};
    case 0x4D:
        return {dark, backgroundColour(15)};
    case 0x71:
        return {light, backgroundColour(13)};
    case 0x51:
        return {dark, backgroundColour(13)};
    case 0x72:
        return {light, backgroundColour(16)};
    case 0x52:
        return {dark, backgroundColour(16)};
    default:
        return {brightnessColour((look >> 5) & 0x03), backgroundColour(look & 0x1F)};
    }
}

void drawVideo(QImage& image, int source) {
    QPainter painter(&image);
    const QColor flat = videoColour(source);
    if (flat.isValid()) {
        image.fill(flat);
        return;
    }
    // External input: a neutral gray checkerboard.
    for (int y = 0; y < kScreenHeight; y += kCheckerSize) {
        for (int x = 0; x < kScreenWidth; x += kCheckerSize) {
            // Tile parity picks the shade: x 48, y 0 gives 1, odd, so the lighter 144 gray.
            const bool even = ((x + y) / kCheckerSize) % 2 == 0;
            painter.fillRect(x, y, kCheckerSize, kCheckerSize,
                             even ? QColor(112, 112, 112) : QColor(144, 144, 144));
        }
    }
}

// A one-bit picture, rows top to bottom, the first dot of each byte in bit 7.
void drawBits(QPainter& painter, const QByteArray& bits, int widthBytes, int height, int x, int y,
              const Look& look) {
    // An empty width or height draws nothing, not even the background box.
    if (widthBytes <= 0 || height <= 0)
        return;
    // The whole mask is pre-filled with the background so that only set bits take the ink.
    QImage mask(widthBytes * 8, height, QImage::Format_ARGB32);
    mask.fill(look.background);
    const QRgb ink = look.ink.rgba();
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < widthBytes * 8; ++col) {
            // Rows are widthBytes long. For example, widthBytes 3, row 2, col 17 reads byte 2*3+2
            // = 8 and tests mask 0x80 >> 1.
            const qsizetype index = static_cast<qsizetype>(row) * widthBytes + col / 8;
            // When the bits run short, the rest of the row is skipped, and each later row stops at
            // once too, so the missing area keeps the background colour.
            if (index >= bits.size())
                break;
            if (static_cast<quint8>(bits.at(index)) & (0x80 >> (col % 8)))
                mask.setPixel(col, row, ink);
        }
    }
    painter.drawImage(x, y, mask);
}

// Cells of a graphic message, laid side by side.
void drawCells(QPainter& painter, const QByteArray& data, int cells, int dots, int x, int y,
               const QColor& ink) {
    // Bytes per cell: 48*48/8 = 288 or 32*32/8 = 128. The trailer after the cells is never read.
    const int cellBytes = dots * dots / 8;
    for (int cell = 0; cell < cells; ++cell) {
        QImage mask(dots, dots, QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        for (int row = 0; row < dots; ++row) {
            for (int col = 0; col < dots; ++col) {
                // Each cell row is dots/8 bytes (6 or 4). Bytes past the end of data leave pixels
                // transparent, so a short message shows blank cells.
                const qsizetype index = static_cast<qsizetype>(cell) * cellBytes + row * dots / 8 + col / 8;
                if (index < data.size() && (static_cast<quint8>(data.at(index)) & (0x80 >> (col % 8))))
                    mask.setPixel(col, row, ink.rgba());
            }
        }
        // Cells are placed left to right from x with no gap between them.
        painter.drawImage(x + cell * dots, y, mask);
    }
}

void drawText(QPainter& painter, const QString& text, int pixelSize, int x, int y, const QColor& ink,
              bool outline) {
    QFont font(kCjkFont);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    // The box is four screens wide, so a long scrolling line is laid out on one row instead of
    // being cut at the box edge; its height is the cell so text is centred in it.
    const QRect box(x, y, kScreenWidth * 4, pixelSize);
    // Before the ink pass, the text is drawn in black at all nine offsets within one pixel, which
    // leaves a one-pixel black border around the glyphs.
    if (outline) {
        painter.setPen(Qt::black);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy)
                painter.drawText(box.translated(dx, dy), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void drawStaticText(QPainter& painter, const StaticTextItem& text, bool outline) {
    const Look look = decodeLook(text.look);
    // Font 0 is large; any other value uses the small cell.
    const int dots = text.font == 0 ? wire::kLargeCell : wire::kSmallCell;
    const TextExtent extent = staticTextExtent(text);
    const int x = text.hOffset * kTextOffsetStep;
    // The background box comes from staticTextExtent, which counts two-byte codes, so it follows
    // the character grid rather than the drawn glyph widths.
    painter.fillRect(x, text.vPosition, extent.widthBytes * 8, extent.height, look.background);
    const QList<QByteArray> lines = text.codes.split(static_cast<char>(wire::kLineBreak));
    for (int i = 0; i < lines.size(); ++i)
        drawText(painter, fromCodePage936(lines.at(i)), dots, x,
                 text.vPosition + i * (dots + text.lineSpacing), look.ink, outline);
}

void drawScrollLine(QPainter& painter, const ChannelState& channel) {
    const ScrollParameterBlock block(channel.scrollParameters);
    // shownMessage -1 scrolls the text. A value below kMessageSlots is a large message slot;
    // kMessageSlots and above is a small one.
    const bool message = channel.shownMessage >= 0;
    const bool smallMessage = channel.shownMessage >= wire::kMessageSlots;
    // A message takes its cell size from its own size; text follows scrollFont, where 0 is large.
    const int dots = message ? (smallMessage ? wire::kSmallCell : wire::kLargeCell)
                             : (channel.scrollFont == 0 ? wire::kLargeCell : wire::kSmallCell);
    const int y = block.position();
    const int top = block.barTop();
    const int bottom = block.barBottom();
    // A brightness above 3 forces the dark green cover; scrollInk then clamps that brightness to
    // gray 140 unless it is 2 or 3.
    const int background = block.brightness() <= 3 ? block.background() : kDarkGreenCover;
    // The bar reaches barTop pixels above the line's top and barBottom below its cell.
    painter.fillRect(0, y - top, kScreenWidth, top + dots + bottom, backgroundColour(background));
    const QColor ink = scrollInk(block.brightness(), background);
    // The offset register is used as a pixel x with no scaling.
    const int x = block.offset();
    if (message) {
        const auto& slotList = smallMessage ? channel.smallMessages : channel.largeMessages;
        // The modulo turns the combined index back into a slot within the chosen list.
        const MessageSlot& slot = slotList[channel.shownMessage % wire::kMessageSlots];
        // An empty slot leaves only the bar drawn.
        if (slot.present)
            drawCells(painter, slot.data, slot.cells, dots, x, y, ink);
        return;
    }
    drawText(painter, fromCodePage936(channel.scrollCodes), dots, x, y, ink, channel.outline);
}

} // namespace

QImage renderChannel(const ChannelState& channel) {
    // RGB32 has no alpha, so translucent caption backgrounds blend over the video layer.
    QImage image(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    drawVideo(image, channel.videoSource);
    // With captions off, only the video layer is returned, whatever the display mask says.
    if (!channel.captionsOn)
        return image;
    QPainter painter(&image);
    if (channel.displayMask & wire::kShowStatic) {
        // StaticKind::None draws nothing, even when the static bit is set.
        if (channel.staticKind == StaticKind::Picture) {
            const StaticPicture& pic = channel.staticPicture;
            drawBits(painter, pic.bits, pic.widthBytes, pic.height, pic.hOffset * kPictureOffsetStep,
                     pic.vPosition, decodeLook(pic.look));
        } else if (channel.staticKind == StaticKind::Text) {
            drawStaticText(painter, channel.staticText, channel.outline);
        }
    }
    if ((channel.displayMask & wire::kShowLogo) && channel.logo.present) {
        const StaticPicture& logo = channel.logo;
        drawBits(painter, logo.bits, logo.widthBytes, logo.height, logo.hOffset * kPictureOffsetStep,
                 logo.vPosition, decodeLook(logo.look));
    }
    // The bar is drawn only when there is text or a message to scroll.
    if ((channel.displayMask & wire::kShowScroll) &&
        (!channel.scrollCodes.isEmpty() || channel.shownMessage >= 0))
        drawScrollLine(painter, channel);
    return image;
}

} // namespace cdesk::device
