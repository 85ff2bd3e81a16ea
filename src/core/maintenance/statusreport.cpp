/*
 * Reads two kinds of status back from a single device and turns the answers into text. For the
 * scroll status, readStatusReport sends ReadScrollStatus, takes the 3-byte head, and uses its
 * length word to size the body. decodeScrollStatus then unpacks the head and the 39-byte block at
 * fixed offsets into a ScrollStatus, which scrollStatusLines renders line by line. For the static
 * caption, staticCaptionText sends ReadStaticCaption and staticCaptionDescription builds one text
 * from the head and optional body. Each exchange runs inside a link operation scope, and every
 * path that opened the port closes it again.
 */
#include "maintenance/statusreport.h"

#include "addressbook/addressing.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "link/portchoice.h"
#include "link/replyreader.h"
#include "link/seriallink.h"
#include "maintenance/devicecodes.h"
#include "maintenance/maintenanceprotocol.h"
#include "settings/numbertext.h"

namespace cdesk {

namespace {

namespace ps = protocol::status;

// Used both by reportText and by the static caption description.
const QString kCrLf = QStringLiteral("\r\n");
const QString kReading = QStringLiteral("正在读取...");
const QString kBroadcastRefusal =
    QStringLiteral("这个操作不能为广播地址，只能指定特定设备，请修改指定地址码！");
// The two no-answer texts end in 1 (head missing) and 2 (body missing), so the operator can tell
// which part failed.
const QString kNoAnswerHead =
    QStringLiteral("指定的设备不存在或没连接，请检查指定地址码是否有误或通信异常，请重试！1");
const QString kNoAnswerBody =
    QStringLiteral("指定的设备不存在或没连接，请检查指定地址码是否有误或通信通信异常，请重试！2");
const QString kCommError = QStringLiteral("通信错误！");

constexpr int kFirstInvalidLogoHeight = 481;
// Integer division: a register of 252 is reported as 50.
constexpr int kOffsetDivisor = 5;

int byteAt(const QByteArray& bytes, qsizetype i) {
    // The cast through quint8 makes byte 0xFF read as 255 rather than -1.
    return static_cast<quint8>(bytes.at(i));
}

int wordAt(const QByteArray& bytes, qsizetype i) {
    // Big-endian: the bytes 01 2C give 300.
    return byteAt(bytes, i) * 256 + byteAt(bytes, i + 1);
}

PictureStatus pictureAt(const QByteArray& block, qsizetype i) {
    // Seven bytes starting at i: width in bytes, height (2 bytes), horizontal offset, vertical
    // position (2 bytes), look. The logo sits at block bytes 21 to 27 and the static information
    // at 28 to 34.
    PictureStatus picture;
    picture.widthBytes = byteAt(block, i);
    picture.height = wordAt(block, i + 1);
    picture.hOffset = byteAt(block, i + 3);
    picture.vPosition = wordAt(block, i + 4);
    picture.look = byteAt(block, i + 6);
    return picture;
}

// Indexed 0 to 3, both by the character brightness and by PictureStatus::brightness, whose two-bit
// mask can only give 0 to 3.
const QString kLevels[] = {QStringLiteral("最亮"), QStringLiteral("较亮"), QStringLiteral("较暗"),
                           QStringLiteral("最暗")};

QString pauseLine(const ScrollStatus& s) {
    QString line = QStringLiteral("滚动间歇时间：%1秒").arg(s.pauseSeconds);
    // The checks run in order: zero pause first, then endless scrolling, then cancelled pauses. So
    // a 30-second pause with endless count shows the endless note even when pauses are also
    // cancelled.
    if (s.pauseSeconds == 0)
        line += QStringLiteral("，间歇功能无效");
    else if (s.endless())
        line += QStringLiteral("，但由于滚动次数设置了不停滚动，所以间歇功能无效");
    else if (!s.pausesActive)
        line += QStringLiteral("，但现已被取消了间歇功能");
    return line;
}

QString countLine(const ScrollStatus& s) {
    const auto count = s.scrollCount();
    return QStringLiteral("滚动次数：") + (count ? QString::number(*count) : QStringLiteral("不停滚动"));
}

} // namespace

QByteArray readScrollStatusFrame(quint8 address) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, address, protocol::kReadScrollStatus,
                            ps::kScrollStatusSubCode});
}

QByteArray readStaticCaptionFrame(quint8 address) {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, address, protocol::kFontLibrary,
                            ps::kStaticCaptionSub0, ps::kStaticCaptionSub1});
}

QString backgroundEffectName(int index) {
    // 17 names for indexes 0 to 16. A picture background (look & 0x1F) of 17 to 31 gets the empty
    // text.
    static const QString kNames[] = {
        QStringLiteral(" ⒈蓝透明背景A"), QStringLiteral(" ⒉蓝透明背景B"),  QStringLiteral(" ⒊蓝透明背景C"),
        QStringLiteral(" ⒋蓝透明背景D"), QStringLiteral(" ⒌绿透明背景A"),  QStringLiteral(" ⒍绿透明背景B"),
        QStringLiteral(" ⒎绿透明背景C"), QStringLiteral(" ⒏绿透明背景D"),  QStringLiteral(" ⒐灰透明背景A"),
        QStringLiteral(" ⒑灰透明背景B"), QStringLiteral(" ⒒灰透明背景C"),  QStringLiteral(" ⒓灰透明背景D"),
        QStringLiteral(" ⒔蓝背景覆盖"),  QStringLiteral(" ⒕绿背景覆盖"),   QStringLiteral(" ⒖灰背景覆盖"),
        QStringLiteral(" ⒗黑背景覆盖"),  QStringLiteral(" ⒘无背景全透明"),
    };
    return index >= 0 && index < static_cast<int>(std::size(kNames)) ? kNames[index] : QString();
}

bool PictureStatus::validLogo() const {
    return height < kFirstInvalidLogoHeight;
}

std::optional<int> PictureStatus::brightness() const {
    // For example, look 0x43 has bit 7 clear, so it gives brightness (0x40 >> 5) = 2 and
    // background 3.
    if (look & 0x80)
        return std::nullopt;
    return (look & 0x60) >> 5;
}

std::optional<int> ScrollStatus::scrollCount() const {
    // Codes up to 21 give the code minus 1, so 2 gives 1 and 21 gives 20. Codes 22 to 25 give the
    // fixed counts below, and 26 and above mean endless.
    if (countCode <= 21)
        return countCode - 1;
    switch (countCode) {
    case 22:
        return 30;
    case 23:
        return 40;
    case 24:
        return 50;
    case 25:
        return 100;
    default:
        return std::nullopt;
    }
}

std::optional<ScrollStatus> decodeScrollStatus(const QByteArray& head, const QByteArray& body) {
    // The head must be exactly 3 bytes. The body may be longer than n + 39; anything past that is
    // ignored.
    if (head.size() != ps::kScrollHeadBytes)
        return std::nullopt;
    ScrollStatus s;
    s.textBytes = wordAt(head, 0);
    s.font = byteAt(head, 2);
    if (body.size() < s.textBytes + ps::kScrollBlockBytes)
        return std::nullopt;
    s.text = decodeDeviceCodes(body.left(s.textBytes));
    // Block bytes 10 to 12, 15 to 18 and 35 to 37 are not read.
    const QByteArray block = body.mid(s.textBytes, ps::kScrollBlockBytes);
    s.countCode = byteAt(block, 0);
    s.verticalPosition = wordAt(block, 1);
    s.brightness = byteAt(block, 3);
    s.background = byteAt(block, 4);
    s.barTop = byteAt(block, 5);
    s.barBottom = byteAt(block, 6);
    s.displayItems = byteAt(block, 7);
    s.speed = byteAt(block, 8);
    s.offsetRegister = byteAt(block, 9);
    s.pauseSeconds = wordAt(block, 13);
    s.bootStaticSeconds = wordAt(block, 19);
    s.logo = pictureAt(block, 21);
    s.staticInfo = pictureAt(block, 28);
    s.pausesActive = byteAt(block, 38) != 0;
    return s;
}

QStringList scrollStatusLines(const QString& addressText, const ScrollStatus& s) {
    QStringList lines;
    lines << QStringLiteral("          以下是地址码为 ") + addressText + QStringLiteral(" 的字幕信息")
          << QString();
    // A font byte other than 0 or 1 has no line.
    if (s.font == 0)
        lines << QStringLiteral("滚动字体尺寸：大号");
    else if (s.font == 1)
        lines << QStringLiteral("滚动字体尺寸：小号");
    lines << QStringLiteral("滚动信息：") + s.text;
    // The count is textBytes / 2 as a double, so 7 bytes print as 3.5 and 8 bytes as 4.
    lines << QStringLiteral("滚动字符总数：") + QString::number(s.characters()) << QString();

    lines << countLine(s) << pauseLine(s);
    lines << QStringLiteral("滚动垂直位置：%1").arg(s.verticalPosition);
    // A brightness or display-items byte outside 0 to 3 gets no line at all.
    if (s.brightness >= 0 && s.brightness <= 3)
        lines << QStringLiteral("字符亮度：") + kLevels[s.brightness];
    lines << QStringLiteral("滚动背景条效果：") + backgroundEffectName(s.background);
    lines << QStringLiteral("滚动背景条上端高度：%1").arg(s.barTop);
    lines << QStringLiteral("滚动背景条下端高度：%1").arg(s.barBottom);
    static const QString kItems[] = {QStringLiteral("全部关闭"), QStringLiteral("仅显示滚动"),
                                     QStringLiteral("仅显示静止信息"), QStringLiteral("全部显示")};
    if (s.displayItems >= 0 && s.displayItems <= 3)
        lines << QStringLiteral("字幕显示项：") + kItems[s.displayItems];
    lines << QStringLiteral("滚动速度：%1").arg(s.speed);
    lines << QStringLiteral("滚动条水平偏移：%1").arg(s.offsetRegister / kOffsetDivisor) << QString();

    lines << QStringLiteral("开机显示静止信息时间：") + (s.bootStaticSeconds != 0
                                                             ? QStringLiteral("%1秒").arg(s.bootStaticSeconds)
                                                             : QStringLiteral("保持显示"))
          << QString();

    const PictureStatus& logo = s.logo;
    lines << QStringLiteral("台标图文尺寸：") +
                 (logo.validLogo() ? QStringLiteral("%1 x %2").arg(logo.widthBytes * 8).arg(logo.height)
                                   : QStringLiteral("无效"));
    lines << QStringLiteral("台标水平偏移：%1").arg(logo.hOffset);
    lines << QStringLiteral("台标图文垂直位置：%1").arg(logo.vPosition);
    lines << QStringLiteral("台标图文背景效果：") + backgroundEffectName(logo.background());
    // The blank line that ends the logo section is added together with the brightness line, so it
    // is absent when bit 7 is set.
    if (const auto level = logo.brightness())
        lines << QStringLiteral("台标亮度：") + kLevels[*level] << QString();

    const PictureStatus& info = s.staticInfo;
    // The static information size is printed without the height check used for the logo.
    lines << QStringLiteral("静止信息尺寸（像素）：%1 x %2").arg(info.widthBytes * 8).arg(info.height);
    lines << QStringLiteral("静止信息水平偏移：%1").arg(info.hOffset);
    lines << QStringLiteral("静止信息垂直位置：%1").arg(info.vPosition);
    lines << QStringLiteral("静止信息背景效果：") + backgroundEffectName(info.background());
    if (const auto level = info.brightness())
        lines << QStringLiteral("静止信息亮度：") + kLevels[*level];
    return lines;
}

QStringList scrollStatusLines(const QString& addressText, const QByteArray& head, const QByteArray& body) {
    const auto status = decodeScrollStatus(head, body);
    // Any mismatch between head and body yields an empty list instead of partial lines.
    return status ? scrollStatusLines(addressText, *status) : QStringList();
}

QString reportText(const QStringList& lines) {
    QString text;
    // Every line, the last one included, gets CR LF. An empty list gives empty text.
    for (const QString& line : lines)
        text += line + kCrLf;
    return text;
}

std::optional<quint8> readBackAddress(const QString& addressBox, Operator& op) {
    // The broadcast address passes this check. Only readStatusReport refuses it.
    const auto value = parseRounded(addressBox);
    if (!value || *value < 0 || *value > 255) {
        op.message(QStringLiteral("地址码必须为0-255的十进制数"), QStringLiteral("错误"),
                   Operator::Icon::Error);
        return std::nullopt;
    }
    return static_cast<quint8>(*value);
}

namespace {

// Asks the device at address and decodes its answer, inside a running operation.
StatusReport readStatusReport(DeviceContext& ctx, StatusReport report, quint8 address) {
    SerialLink& link = ctx.link;
    // The refusal happens before address is set, so the report keeps address -1 and the Refused
    // outcome.
    if (address == protocol::kBroadcast) {
        ctx.op.message(kBroadcastRefusal, QString(), Operator::Icon::Error);
        return report;
    }
    report.address = address;
    // Shown before the port opens, and hidden again on every return path after this point.
    link.showStatus(kReading);
    if (!link.openPort()) {
        link.hideStatus();
        return report;
    }
    // Returns a copy of the report as it stands: address set, outcome still Refused, no lines.
    auto fail = [&](const QString& message) {
        link.hideStatus();
        ctx.op.message(message, QString(), Operator::Icon::Error);
        link.closePort();
        return report;
    };
    if (!link.sendBytes(readScrollStatusFrame(address))) {
        // The port's own message has been shown.
        link.hideStatus();
        link.closePort();
        return report;
    }
    ReplyReader reader(link);
    const auto head = reader.take(ps::kScrollHeadBytes, ps::kScrollReplyTimeoutMs);
    if (!head)
        return fail(kNoAnswerHead);
    // Up to 65535 text bytes and the block: the count needs more than 16 bits.
    const int bodyBytes = wordAt(*head, 0) + ps::kScrollBlockBytes;
    // A body that does not come, or more bytes than head and body, is error 2.
    const auto body = reader.takeLast(bodyBytes, ps::kScrollReplyTimeoutMs);
    if (!body)
        return fail(kNoAnswerBody);
    report.status = decodeScrollStatus(*head, *body);
    report.lines = scrollStatusLines(report.addressText, *report.status);
    report.outcome = SendOutcome::Sent;
    link.hideStatus();
    link.closePort();
    return report;
}

} // namespace

StatusReport scrollStatusReport(DeviceContext& ctx) {
    StatusReport report;
    const auto scope = ctx.link.beginOperation();
    if (!scope) {
        report.outcome = scope.refusal();
        return report;
    }
    // The box text is kept as typed, even when the address check below refuses it.
    report.addressText = ctx.addressing.addressBox();
    const auto address = readBackAddress(report.addressText, ctx.op);
    if (!address)
        return report;
    return readStatusReport(ctx, report, *address);
}

StatusReport scrollStatusReport(DeviceContext& ctx, quint8 address) {
    StatusReport report;
    const auto scope = ctx.link.beginOperation();
    if (!scope) {
        report.outcome = scope.refusal();
        return report;
    }
    report.addressText = QString::number(address);
    return readStatusReport(ctx, report, address);
}

QString staticCaptionDescription(int address, const std::optional<QByteArray>& head,
                                 const std::optional<QByteArray>& body) {
    const QString prefix = QStringLiteral("(地址码 %1 的设备)  ").arg(address);
    // The checks run in order: a missing or wrong-sized head, then zero length (before the kind is
    // looked at), then a picture, then a text without its body.
    if (!head || head->size() != ps::kStaticHeadBytes)
        return prefix + kCommError;
    const int kind = byteAt(*head, 0);
    const int fontOrWidth = byteAt(*head, 1);
    const int lengthOrHeight = wordAt(*head, 2);
    if (lengthOrHeight == 0)
        return prefix + QStringLiteral("无静止字幕！");
    // A picture is described from the head alone: width 40 and height 100 give "320 x 100
    // 总字节数：4000".
    if (kind != ps::kStaticKindText)
        return prefix + QStringLiteral("图形格式：%1 x %2  总字节数：%3")
                            .arg(fontOrWidth * 8)
                            .arg(lengthOrHeight)
                            .arg(fontOrWidth * lengthOrHeight);
    if (!body)
        return prefix + kCommError;
    // Font 0x20 means 32x32. Any other font value is shown as 48x48.
    const QString font = fontOrWidth == ps::kStaticFont32 ? QStringLiteral("字幕为32x32点阵,信息内容是：")
                                                          : QStringLiteral("字幕为48x48点阵,信息内容是：");
    return prefix + font + kCrLf + kCrLf + decodeStaticCaptionCodes(*body);
}

std::optional<QString> staticCaptionText(DeviceContext& ctx, quint8 address) {
    SerialLink& link = ctx.link;
    // No message of its own, not even the "关闭" one: the text says it.
    const auto scope = link.beginOperation(false);
    if (!scope)
        return std::nullopt;
    // A port list set to "关闭" sends nothing and gives the "通信错误！" text.
    if (link.choice().isClosed() || !link.openPort())
        return staticCaptionDescription(address, std::nullopt);
    std::optional<QByteArray> head;
    std::optional<QByteArray> body;
    if (link.sendBytes(readStaticCaptionFrame(address))) {
        ReplyReader reader(link);
        head = reader.take(ps::kStaticHeadBytes, ps::kStaticReplyTimeoutMs);
        // A body is read only for a text kind with a nonzero length. For any other head,
        // takeLast(0) checks that nothing follows the head.
        if (head && byteAt(*head, 0) == ps::kStaticKindText && wordAt(*head, 2) != 0)
            body = reader.takeLast(wordAt(*head, 2), ps::kStaticReplyTimeoutMs);
        else if (head && !reader.takeLast(0, ps::kStaticReplyTimeoutMs))
            head.reset(); // more than the head alone
    }
    // Reached on every path after the port opened. A failed send leaves head empty, which gives
    // the "通信错误！" text.
    link.closePort();
    return staticCaptionDescription(address, head, body);
}

std::optional<QString> staticCaptionOfAddressBox(DeviceContext& ctx) {
    // Checked before the address box is read, so no address message appears while another
    // operation is running.
    if (ctx.link.busy())
        return std::nullopt;
    const auto address = readBackAddress(ctx.addressing.addressBox(), ctx.op);
    if (!address)
        return std::nullopt;
    return staticCaptionText(ctx, *address);
}

} // namespace cdesk
