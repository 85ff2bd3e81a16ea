#include "text/codetext.h"

#include "text/textprotocol.h"

#include <QList>
#include <QStringEncoder>

namespace cdesk {

namespace {

namespace tp = protocol::text;

// A character of the text, or a CR LF pair taken as one line break.
constexpr char32_t kLineBreak = 0xFFFFFFFF;
// A lone surrogate: no character at all, so it is treated as one that the code page lacks.
constexpr char32_t kBrokenChar = 0xFFFFFFFE;

const char* const kCodePage = "windows-936";
const QString kFullWidthQuestion = QStringLiteral("A3BF"); // what an unmappable character becomes

void appendByte(QString& out, quint8 byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    out.append(QLatin1Char(kDigits[byte >> 4]));
    out.append(QLatin1Char(kDigits[byte & 0x0F]));
}

bool isCuttable(char32_t c) {
    return c == U' ' || c == U'\r' || c == U'\n';
}

// Code points of the text; with keepBreaks each CR LF pair is one kLineBreak.
QList<char32_t> characters(const QString& text, bool keepBreaks) {
    QList<char32_t> out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool hasNext = i + 1 < text.size();
        if (keepBreaks && c == u'\r' && hasNext && text.at(i + 1) == u'\n') {
            out.append(kLineBreak);
            ++i;
        } else if (c.isHighSurrogate() && hasNext && text.at(i + 1).isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            out.append(kBrokenChar);
        } else {
            out.append(c.unicode());
        }
    }
    return out;
}

// Drops trailing blanks, CRs and LFs, unless nothing else is left.
qsizetype keptLength(const QList<char32_t>& chars) {
    qsizetype end = chars.size();
    while (end > 0 && isCuttable(chars.at(end - 1)))
        --end;
    return end == 0 ? chars.size() : end;
}

// Appends the device code of one character; false when the devices have none and it becomes
// the full-width "？" instead.
bool appendCharCode(QString& out, char32_t c, QStringEncoder& encoder) {
    if (c == kLineBreak) {
        appendByte(out, tp::kCodeLineBreak);
        return true;
    }
    if (c == U' ') {
        appendByte(out, tp::kCodeRowSymbols);
        appendByte(out, tp::kCodeRowSymbols);
        return true;
    }
    if (c == U'\r' || c == U'\n') {
        appendByte(out, tp::kCodeRowSymbols);
        return true;
    }
    if (c == kBrokenChar) {
        out += kFullWidthQuestion;
        return false;
    }
    const QByteArray bytes = encoder.encode(QString::fromUcs4(&c, 1));
    if (encoder.hasError()) {
        // The error sticks to the converter: the next character needs a fresh one.
        encoder = QStringEncoder(kCodePage);
        out += kFullWidthQuestion;
        return false;
    }
    // A converter made anew after an error writes "?" for what it lacks without saying so.
    if (bytes.isEmpty() || bytes.size() > 2 || (bytes == "?" && c != U'?')) {
        out += kFullWidthQuestion;
        return false;
    }
    if (bytes.size() == 2) {
        appendByte(out, static_cast<quint8>(bytes.at(0)));
        appendByte(out, static_cast<quint8>(bytes.at(1)));
        return true;
    }
    const auto code = static_cast<quint8>(bytes.at(0));
    if (code < tp::kFirstMappedByte)
        return true; // a tab or another control: dropped, nothing shows for it
    if (code > 0x7F) {
        out += kFullWidthQuestion; // the euro sign, the only one-byte code above ASCII
        return false;
    }
    appendByte(out, tp::kCodeRowFullWidth);
    appendByte(out, static_cast<quint8>(code + tp::kFullWidthOffset));
    return true;
}

QString encode(const QString& text, bool keepBreaks) {
    const QList<char32_t> chars = characters(text, keepBreaks);
    const qsizetype end = keptLength(chars);
    QStringEncoder encoder(kCodePage);
    QString out;
    out.reserve(end * 4);
    for (qsizetype i = 0; i < end; ++i)
        appendCharCode(out, chars.at(i), encoder);
    return out;
}

} // namespace

QStringList unshowableCharacters(const QString& text) {
    QStringList found;
    QStringEncoder encoder(kCodePage);
    QString scratch;
    for (const char32_t c : characters(text, false)) {
        scratch.clear();
        if (appendCharCode(scratch, c, encoder))
            continue;
        // A lone surrogate can't be printed: the replacement character stands for it.
        const char32_t shown = c == kBrokenChar ? char32_t(QChar::ReplacementCharacter) : c;
        const QString name = QString::fromUcs4(&shown, 1);
        if (!found.contains(name))
            found.append(name);
    }
    return found;
}

QString encodeCodeText(const QString& text) {
    return encode(text, false);
}

QString encodeCodeTextKeepBreaks(const QString& text) {
    return encode(text, true);
}

QByteArray codeTextToBytes(const QString& codeText) {
    return QByteArray::fromHex(codeText.toLatin1());
}

int codeTextCharCount(const QString& codeText) {
    return static_cast<int>(codeText.size() / 4);
}

} // namespace cdesk
