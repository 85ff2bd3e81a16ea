/*
 * Converts between QString and code page 936 through Qt's string codecs, falling back to Latin-1
 * both ways when Qt has no such codec.
 */
#include "settings/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace cdesk {

QByteArray toCodePage936(const QString& text) {
    QStringEncoder encoder("windows-936");
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString fromCodePage936(const QByteArray& bytes) {
    QStringDecoder decoder("windows-936");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace cdesk
