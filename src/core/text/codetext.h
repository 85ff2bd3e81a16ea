#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cdesk {

// A CodeText is the device character codes of a text as upper-case hex digits, two a byte.

// Scroll text, boot text and graphic message text: trailing blanks and line breaks are cut,
// each CR and each LF becomes A1, a blank A1A1, ASCII its full-width form (A3, c + 0x80).
QString encodeCodeText(const QString& text);
// Static text: as encodeCodeText, but a CR LF pair is the line break FF and is never cut.
QString encodeCodeTextKeepBreaks(const QString& text);
// The characters of the text the devices have no code for, each different one once in the order
// they first appear. Both conversions send each of them as the full-width "？" (A3BF).
QStringList unshowableCharacters(const QString& text);
// Two digits a byte, high nibble first.
QByteArray codeTextToBytes(const QString& codeText);
// Characters as the send limits count them: digits / 4, rounded down.
int codeTextCharCount(const QString& codeText);

} // namespace cdesk
