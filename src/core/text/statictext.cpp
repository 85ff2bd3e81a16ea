/*
 * Prepares and sends the static text of modes 2 and 3. measureStaticText normalises line breaks,
 * wraps lines at the mode's width, and derives the scan-line and dot-byte measures.
 * layoutStaticText turns those measures into operator messages and yields the wrapped text or an
 * empty string. sendStaticText then encodes the wrapped text with its breaks kept, fills the frame
 * fields from the parameter row, and writes the frame and codes inside the running operation.
 */
#include "text/statictext.h"

#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "link/seriallink.h"
#include "text/codetext.h"
#include "text/sendmode.h"
#include "text/statictextparams.h"
#include "text/textframes.h"
#include "text/textprotocol.h"

namespace cdesk {

namespace {

namespace tp = protocol::text;

const QString kCrLf = QStringLiteral("\r\n");

// Any mode other than 3 is measured with the large font's limits and sizes.
bool isSmall(int mode) {
    return mode == sendmode::kStaticSmall;
}

} // namespace

bool StaticLayout::fitsScreen() const {
    return scanLines <= tp::kScreenScanLines;
}

bool StaticLayout::fitsBuffer() const {
    return dotBytes <= tp::kDeviceBufferBytes;
}

StaticLayout measureStaticText(const QString& text, int mode, int lineSpacing) {
    QString source = text;
    // Only one trailing CR LF is dropped, so "a\r\n" measures as one line with no break.
    if (source.size() > 1 && source.endsWith(kCrLf))
        source.chop(2);
    // Two passes: up to four breaks in a row become one.
    for (int pass = 0; pass < 2; ++pass)
        source.replace(kCrLf + kCrLf, kCrLf);

    const int lineLimit = isSmall(mode) ? tp::kSmallLineChars : tp::kLargeLineChars;
    StaticLayout layout;
    int count = 0;
    // Records the finished line before count is reset, so longestLine sees every line except the
    // last, which is handled after the loop.
    const auto endLine = [&] {
        layout.wrapped += kCrLf;
        ++layout.lineBreaks;
        layout.longestLine = qMax(layout.longestLine, count);
    };
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // A CR ends the line and swallows a following LF; a bare LF is not a break here and is
        // counted as a character.
        if (c == u'\r') {
            endLine();
            count = 0;
            if (i + 1 < source.size() && source.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        // A character outside the basic plane is one character, never split by a wrap.
        const bool pair = c.isHighSurrogate() && i + 1 < source.size() && source.at(i + 1).isLowSurrogate();
        // The wrap happens before the character that would pass the limit: with a limit of 16, the
        // 17th character starts a new line, adding one break, and count becomes 1.
        if (count + 1 > lineLimit) {
            endLine();
            count = 0;
        }
        ++count;
        layout.wrapped += c;
        if (pair)
            layout.wrapped += source.at(++i);
    }
    // The last line never reaches endLine, so its length is folded in here.
    layout.longestLine = qMax(layout.longestLine, count);

    const int a = layout.lineBreaks;
    const int s = lineSpacing;
    const int rows = isSmall(mode) ? tp::kSmallCharRows : tp::kLargeCharRows;
    const int charBytes = isSmall(mode) ? tp::kSmallCharBytes : tp::kLargeCharBytes;
    const int rowBytes = isSmall(mode) ? tp::kSmallRowBytes : tp::kLargeRowBytes;
    // Example with character height r: three lines (a = 2) and spacing 5 give 3r + 10 scan lines.
    layout.scanLines = (a + 1) * rows + s * a;
    // Every line is costed at the longest line's width: with a = 1 and longestLine 10 the result
    // is 10 × (2 × charBytes + rowBytes × s).
    layout.dotBytes = static_cast<qint64>(layout.longestLine) * ((a + 1) * charBytes + rowBytes * s * a);
    return layout;
}

QString layoutStaticText(const QString& text, int mode, int lineSpacing, Operator& op) {
    const StaticLayout layout = measureStaticText(text, mode, lineSpacing);
    // Too many scan lines only warns; the text is still returned unless the buffer check also
    // fails.
    if (!layout.fitsScreen())
        op.message(QStringLiteral("输入的字符加上行距结果扫描线大于480，请调整输入字符行数或行距"), QString(),
                   Operator::Icon::Error);
    if (!layout.fitsBuffer()) {
        op.message(QStringLiteral("输入的字符加上行距所占的点阵数据超出设备缓存容量，请调整输入字符或行距"),
                   QString(), Operator::Icon::Error);
        // An empty string is the refusal signal to the caller.
        return {};
    }
    return layout.wrapped;
}

SendOutcome sendStaticText(DeviceContext& ctx, const TargetSelection& target, const QString& wrapped,
                           int mode, const StaticTextParams& params, int verticalPosition, bool boot,
                           int autoCloseSeconds) {
    const QByteArray codes = codeTextToBytes(encodeCodeTextKeepBreaks(wrapped));
    StaticTextFrameFields fields;
    fields.font = sendmode::fontOf(mode);
    fields.lineSpacing = params.lineSpacing;
    fields.horizontalOffset = params.horizontalOffset;
    fields.verticalPosition = verticalPosition;
    fields.brightBack = brightBackByte(params.brightness, params.background);
    // codeCount is taken from the encoded bytes, so it matches what the second write sends.
    fields.codeCount = static_cast<int>(codes.size());
    fields.boot = boot;
    fields.autoCloseSeconds = autoCloseSeconds;

    const auto transmit = [&] {
        if (!ctx.link.openPort() || !ctx.link.sendBytes(showStaticTextFrame(target, fields)))
            return false;
        // The only pause is between the frame and the codes.
        ctx.clock.sleepMs(tp::kStaticCodesPauseMs);
        return ctx.link.sendBytes(codes);
    };
    if (!transmit()) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    // "操作完成" only once the bytes have left; a backed-up line is a failure.
    bool done = false;
    {
        const InputHold hold(ctx.op);
        done = ctx.link.flashDone(tp::kTextFlashMs);
    }
    // On a failed flash the function returns without closing the port.
    if (!done)
        return SendOutcome::Refused;
    ctx.link.closePort();
    return SendOutcome::Sent;
}

std::optional<int> verticalPositionForSend(QString& text, Operator& op) {
    // readForSend may rewrite text through the reference; the value is narrowed to int only when
    // the check passed.
    const auto value = readForSend(FieldId::StaticTextPosition, text, op);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

} // namespace cdesk
