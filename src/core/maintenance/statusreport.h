#pragma once

#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace cdesk {

class Operator;
struct DeviceContext;

namespace protocol::status {

// ReadScrollStatus: 5A 5B a 84 FE. The answer is a head of 3 bytes (text length n, high byte
// first, and the scroll font), then n text bytes and the 39-byte status block.
inline constexpr quint8 kScrollStatusSubCode = 0xFE;
inline constexpr int kScrollHeadBytes = 3;
inline constexpr int kScrollBlockBytes = 39;
inline constexpr qint64 kScrollReplyTimeoutMs = 500;

// ReadStaticCaption: 5A 5B a 90 55 09. The answer is a head of 4 bytes (kind, font or width,
// length or height), then for a text its bytes.
inline constexpr quint8 kStaticCaptionSub0 = 0x55;
inline constexpr quint8 kStaticCaptionSub1 = 0x09;
inline constexpr int kStaticHeadBytes = 4;
inline constexpr qint64 kStaticReplyTimeoutMs = 3000;
inline constexpr quint8 kStaticKindText = 0x01;
inline constexpr quint8 kStaticFont32 = 0x20;

} // namespace protocol::status

QByteArray readScrollStatusFrame(quint8 address);
QByteArray readStaticCaptionFrame(quint8 address);

// The background effects of the bar, the logo and the static picture, by index 0..16; each name
// begins with a blank. Any other index: the empty text.
QString backgroundEffectName(int index);

// Where a logo or the static information stands, as the status block holds it.
struct PictureStatus {
    int widthBytes = 0;
    int height = 0; // a logo 481 or more high is no valid logo
    int hOffset = 0;
    int vPosition = 0;
    int look = 0; // bits 0–4 background effect, 5–6 brightness, bit 7: no brightness

    bool validLogo() const;
    int background() const { return look & 0x1F; }
    // 0 brightest … 3 dimmest; nullopt when bit 7 says there is none.
    std::optional<int> brightness() const;
};

// The answer to ReadScrollStatus, decoded.
struct ScrollStatus {
    int font = 0;      // head byte 2: 0 large, 1 small
    int textBytes = 0; // n
    QString text;      // the n / 2 codes decoded
    int countCode = 0; // block byte 0
    int verticalPosition = 0;
    int brightness = 0; // 0..3, others have no line
    int background = 0;
    int barTop = 0;
    int barBottom = 0;
    int displayItems = 0; // 0 all off, 1 scroll only, 2 static only, 3 all on
    int speed = 0;
    int offsetRegister = 0; // byte 9; the report shows it div 5
    int pauseSeconds = 0;
    int bootStaticSeconds = 0; // 0: kept on screen
    PictureStatus logo;
    PictureStatus staticInfo;
    bool pausesActive = true; // byte 38 ≠ 0

    // Times a text scrolls; nullopt for endless.
    std::optional<int> scrollCount() const;
    bool endless() const { return !scrollCount(); }
    double characters() const { return textBytes / 2.0; }
};

// nullopt when the head is not 3 bytes or the body is shorter than n + 39.
std::optional<ScrollStatus> decodeScrollStatus(const QByteArray& head, const QByteArray& body);
// The report's lines ("" for an empty line); addressText is the address box as typed.
QStringList scrollStatusLines(const QString& addressText, const ScrollStatus& status);
// Both at once: the report from the two answers, or no lines when they do not fit.
QStringList scrollStatusLines(const QString& addressText, const QByteArray& head, const QByteArray& body);
// The lines as the viewer shows them: each ends with CR LF.
QString reportText(const QStringList& lines);

// The address box read for a read-back: a whole number 0..255 (rounded as typed numbers are);
// empty or anything else is refused with "地址码必须为0-255的十进制数".
std::optional<quint8> readBackAddress(const QString& addressBox, Operator& op);

struct StatusReport {
    SendOutcome outcome = SendOutcome::Refused;
    QString addressText; // the address box as typed
    int address = -1;    // the device asked
    std::optional<ScrollStatus> status;
    QStringList lines;
};

// The status report of the device in the address box: refuses 255 and an empty box, shows
// "正在读取...", asks with ReadScrollStatus (head, then body, 500 ms of silence each) and
// decodes the report. A missing answer is error 1 (head) or error 2 (body). The window shows the
// lines in its viewer titled "字幕信息".
StatusReport scrollStatusReport(DeviceContext& ctx);
// The same for a device the caller names (the title shows the address as a number); 255 is
// refused with the same message.
StatusReport scrollStatusReport(DeviceContext& ctx, quint8 address);
inline const QString kStatusReportTitle = QStringLiteral("字幕信息");

// Get_JzZm's text from the answer: the prefix "(地址码 a 的设备)  " and the caption with its
// font, the picture's size, "无静止字幕！" or "通信错误！" (no head, or a text without its body).
QString staticCaptionDescription(int address, const std::optional<QByteArray>& head,
                                 const std::optional<QByteArray>& body = std::nullopt);

// The static caption read-back (the window design names it Get_JzZm): asks the device at
// address with ReadStaticCaption (3000 ms of silence per part) and returns the description.
// Shows no message of its own: the port list at "关闭" (nothing sent), a port that does not
// open (after the port's message) and a reply longer than the caption give the "通信错误！"
// text. nullopt when another operation runs.
std::optional<QString> staticCaptionText(DeviceContext& ctx, quint8 address);
// The menu entry's read-back: the address box checked as readBackAddress does, then the above.
std::optional<QString> staticCaptionOfAddressBox(DeviceContext& ctx);
inline const QString kStaticCaptionTitle = QStringLiteral("获得指定地址的静止字幕信息");

} // namespace cdesk
