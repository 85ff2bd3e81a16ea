#include "maintenance/devicecodes.h"

#include <QStringDecoder>

namespace cdesk {

namespace {

constexpr quint8 kLineBreak = 0xFF;
const char* const kCodePage = "windows-936";

// Decodes one code at a time, so a broken code never swallows the one after it.
class CodeDecoder {
public:
    void append(QString& out, quint8 high, quint8 low) {
        if (high == 0 && low < 0x80) {
            out.append(QChar(low));
            return;
        }
        QByteArray bytes;
        if (high != 0)
            bytes.append(static_cast<char>(high));
        bytes.append(static_cast<char>(low));
        const QString decoded = m_decoder.isValid() ? m_decoder.decode(bytes) : QString();
        // One character of the code page: no private-use stand-in for a byte it does not define.
        const bool oneCharacter = decoded.size() == 1 &&
                                  decoded.at(0) != QChar(QChar::ReplacementCharacter) &&
                                  decoded.at(0).category() != QChar::Other_PrivateUse;
        if (!m_decoder.hasError() && oneCharacter) {
            out += decoded;
            return;
        }
        // The error stays with the converter: the next code needs a fresh one.
        m_decoder = QStringDecoder(kCodePage, kFlags);
        out.append(u'?');
    }

private:
    // Each code on its own: half a code is an error, never the start of the next one.
    static constexpr auto kFlags = QStringConverter::Flag::Stateless;
    QStringDecoder m_decoder{kCodePage, kFlags};
};

} // namespace

QString decodeDeviceCodes(const QByteArray& codes) {
    CodeDecoder decoder;
    QString out;
    out.reserve(codes.size() / 2);
    for (qsizetype i = 0; i + 1 < codes.size(); i += 2)
        decoder.append(out, static_cast<quint8>(codes.at(i)), static_cast<quint8>(codes.at(i + 1)));
    return out;
}

QString decodeStaticCaptionCodes(const QByteArray& bytes) {
    CodeDecoder decoder;
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (static_cast<quint8>(bytes.at(i)) == kLineBreak) {
            out += QStringLiteral("\r\n");
            ++i;
            continue;
        }
        if (i + 1 >= bytes.size())
            break; // half a code at the end
        decoder.append(out, static_cast<quint8>(bytes.at(i)), static_cast<quint8>(bytes.at(i + 1)));
        i += 2;
    }
    return out;
}

} // namespace cdesk
