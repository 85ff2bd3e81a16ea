#pragma once

#include <QByteArray>
#include <QString>

namespace cdesk {

// Device character codes read back from a device, the reverse of encodeCodeText. Each code is
// two bytes, high byte first: high byte 0 is the one-byte character of the low byte, any other
// is a code page 936 (GB2312) character, lead byte = high byte. A code the code page cannot show
// reads as "?".

// The codes of a scrolling text; a trailing odd byte is no code and is ignored.
QString decodeDeviceCodes(const QByteArray& codes);

// A static caption's bytes: an FF where a code would start is a line break (CR LF), the rest are
// codes as above. A trailing odd byte is ignored.
QString decodeStaticCaptionCodes(const QByteArray& bytes);

} // namespace cdesk
