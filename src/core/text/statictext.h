#pragma once

#include "addressbook/targeting.h"
#include "edges/sendoutcome.h"

#include <QString>
#include <optional>

namespace cdesk {

class Operator;
struct DeviceContext;
struct StaticTextParams;

// The wrapped static text and the measures its two checks rest on.
struct StaticLayout {
    QString wrapped;     // lines joined by CR LF
    int lineBreaks = 0;  // lines − 1
    int scanLines = 0;   // lines × character height + spacing × breaks
    int longestLine = 0; // characters of the longest line
    qint64 dotBytes = 0; // dot data the devices must hold

    bool fitsScreen() const;
    bool fitsBuffer() const;
};

// Wraps the message box text for static mode 2 or 3: a final CR LF dropped, runs of up to four
// line breaks made one, lines cut at 16 (large) or 24 (small) characters. No messages.
StaticLayout measureStaticText(const QString& text, int mode, int lineSpacing);

// measureStaticText with its messages: the scan-line warning (the layout goes on) and the
// buffer refusal, which returns "".
QString layoutStaticText(const QString& text, int mode, int lineSpacing, Operator& op);

// Sends ShowStaticText inside a running operation: opens the port if needed, the 16-byte frame
// with the queue at its end, 5 ms, the codes of the wrapped text (line breaks as FF), then
// "操作完成" for 2000 ms with the window disabled, and closes. verticalPosition is the checked
// value (sendable); autoCloseSeconds 0 for none. Refused when the port failed.
SendOutcome sendStaticText(DeviceContext& ctx, const TargetSelection& target, const QString& wrapped,
                           int mode, const StaticTextParams& params, int verticalPosition, bool boot,
                           int autoCloseSeconds);

// The vertical position at the moment of a send (FieldId::StaticTextPosition): a whole
// number 0..590 (a fraction rounds, halves to even). Otherwise its message, and nullopt; text
// then holds what the box must show.
std::optional<int> verticalPositionForSend(QString& text, Operator& op);

} // namespace cdesk
