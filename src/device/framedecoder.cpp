#include "device/framedecoder.h"

#include "device/commandtable.h"
#include "device/frameparser.h"
#include "settings/codepage.h"

#include <QStringList>

namespace cdesk::device {

namespace {

using namespace wire;
using namespace layout;

struct CommandWords {
    const char* name;
    const char* words;
};

// The window's name of each command of the table.
constexpr CommandWords kWords[] = {
    {"QueryVersion", "查询版本"},
    {"WriteDeviceAddress", "写设备地址"},
    {"QueryChannelAddress", "查询通道地址"},
    {"DisplayControl", "显示控制"},
    {"SelectVideoSource", "选择视频源"},
    {"RebootDevice", "重启设备"},
    {"DeleteBootCaptions", "删除开机字幕"},
    {"PollDevice", "巡检设备"},
    {"SetLinkSpeed", "设置波特率"},
    {"SwitchCaptions", "字幕开关"},
    {"SetScrollParameters", "设置滚动参数"},
    {"WriteScrollText", "滚动字幕"},
    {"ShowStaticText", "静止字幕"},
    {"SetAutoClose", "定时关闭"},
    {"SaveBootScrollText", "开机滚动字幕"},
    {"GraphicMessage", "图文信息"},
    {"ReadScrollStatus", "读取状态报告"},
    {"StaticImage", "静止图片"},
    {"ServiceRead", "维护读取"},
    {"StaticDisplayParams", "静止显示参数"},
    {"FontLibraryStart", "字库下载开始"},
    {"ReadStaticCaption", "读取静止字幕"},
    {"FontLibraryBlock", "字库块"},
};

QString wordsOf(const DeviceCommand& command) {
    for (const CommandWords& w : kWords)
        if (qstrcmp(w.name, command.name) == 0)
            return QString::fromUtf8(w.words);
    return QString::fromLatin1(command.name);
}

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString addressText(int address) {
    return address == kAllDevices ? QStringLiteral("广播") : QStringLiteral("地址%1").arg(address);
}

// Where the frame goes: its queue when it has one, else its address byte.
QString targetText(const DeviceCommand& command, const QByteArray& frame) {
    const int address = frameByte(frame, 2);
    if (command.queue.countAt < 0)
        return addressText(address);
    const int count = frameByte(frame, command.queue.countAt);
    if (count == 0)
        return addressText(address);
    // A queue sent as a write of its own is not here yet.
    if (frame.size() < command.queue.queueAt + count)
        return QStringLiteral("队列%1台（随后）").arg(count);
    QStringList members;
    for (int i = 0; i < count; ++i)
        members << QString::number(frameByte(frame, command.queue.queueAt + i));
    return QStringLiteral("队列%1台：%2").arg(count).arg(members.join(QStringLiteral("、")));
}

int queueEnd(const DeviceCommand& command, const QByteArray& frame) {
    return command.queue.queueAt + frameByte(frame, command.queue.countAt);
}

// "12字：欢迎光临…": the number of characters and the first few.
QString textOf(const QByteArray& codes) {
    QString text = fromCodePage936(codes);
    text.replace(QChar(u'\r'), QString()).replace(QChar(u'\n'), QChar(u'/'));
    const qsizetype count = text.size();
    constexpr int kShown = 4;
    const QString shown = count > kShown ? text.left(kShown) + QStringLiteral("…") : text;
    return QStringLiteral("%1字：%2").arg(count).arg(shown);
}

QString fontText(int font) {
    return font == 0 ? QStringLiteral("大号字") : QStringLiteral("小号字");
}

QString slotText(int slot) {
    switch (slot) {
    case kSlotLogo:
        return QStringLiteral("台标");
    case kSlotTemporary:
        return QStringLiteral("临时图文");
    case kSlotBoot:
        return QStringLiteral("开机图文");
    default:
        return QStringLiteral("位置%1").arg(slot);
    }
}

QString displayText(const QByteArray& frame) {
    const int first = frameByte(frame, display::kFirst);
    const int second = frameByte(frame, display::kSecond);
    if (first == 0 && second >= kOpCancelPauses) {
        switch (second) {
        case kOpCancelPauses:
            return QStringLiteral("取消暂停");
        case kOpScrollAndPausesOff:
            return QStringLiteral("关滚动和暂停");
        case kOpRestorePauses:
            return QStringLiteral("恢复暂停");
        case kOpStaticOff:
            return QStringLiteral("关静止");
        case kOpStaticOn:
            return QStringLiteral("开静止");
        case kOpLogoOff:
            return QStringLiteral("关台标");
        case kOpLogoOn:
            return QStringLiteral("开台标");
        case kOpScrollOn:
            return QStringLiteral("开滚动");
        case kOpEndlessScroll:
            return QStringLiteral("不停滚动");
        default:
            return QStringLiteral("操作%1").arg(second);
        }
    }
    QStringList items;
    if (second & kShowScroll)
        items << QStringLiteral("滚动");
    if (second & kShowStatic)
        items << QStringLiteral("静止");
    if (second & kShowLogo)
        items << QStringLiteral("台标");
    QString text =
        QStringLiteral("显示项：%1").arg(items.isEmpty() ? QStringLiteral("无") : items.join(u'、'));
    if (first == 1)
        text += QStringLiteral("（保存）");
    return text;
}

QString scrollBlockText(const QByteArray& block) {
    const int speed = frameByte(block, 0);
    QStringList parts;
    parts << (speed == kEndlessScrollCode ? QStringLiteral("不停滚动") : QStringLiteral("速度%1").arg(speed));
    parts << QStringLiteral("位置%1").arg(frameWord(block, 1));
    parts << QStringLiteral("亮度%1").arg(frameByte(block, 3));
    parts << QStringLiteral("背景%1").arg(frameByte(block, 4));
    parts << QStringLiteral("上边%1").arg(frameByte(block, 5));
    parts << QStringLiteral("下边%1").arg(frameByte(block, 6));
    parts << QStringLiteral("起点%1").arg(frameByte(block, 8));
    parts << QStringLiteral("视频%1").arg(frameByte(block, 9) & 0x07);
    if (frameByte(block, 10) & 0x01)
        parts << QStringLiteral("保存");
    return parts.join(u'、');
}

// What follows "→ target" for each command; empty when the target says it all.
QString detailsOf(const DeviceCommand& command, const QByteArray& frame) {
    const int end = queueEnd(command, frame);
    switch (command.code) {
    case kQueryVersion:
    case kQueryChannelAddress:
        return QStringLiteral("通道%1").arg(frameByte(frame, 4));
    case kWriteBaseAddress:
        return QStringLiteral("基地址%1").arg(frameByte(frame, 5));
    case kDisplayControl:
        return displayText(frame);
    case kVideoSource:
        if (frame.size() == video::kServiceFormBytes)
            return QStringLiteral("维护选项%1").arg(frameByte(frame, video::kChoice));
        return QStringLiteral("视频%1").arg(frameByte(frame, video::kChoice));
    case kLinkSpeed: {
        const int code = frameByte(frame, 5);
        return code <= 7 ? QStringLiteral("%1 bps").arg(kBaudBySpeedCode[code])
                         : QStringLiteral("速度码%1").arg(code);
    }
    case kCaptionsOnOff:
        return frameByte(frame, captions::kOn) ? QStringLiteral("开") : QStringLiteral("关");
    case kScrollParameters:
        return scrollBlockText(frame.mid(end, kScrollParameterBytes));
    case kScrollText: {
        const int codes = frameWord(frame, end + 1);
        if (frame.size() < end + scrolltext::kHeaderBytes)
            return {};
        return textOf(frame.mid(end + scrolltext::kHeaderBytes, codes));
    }
    case kStaticText: {
        using namespace statictext;
        QString text = textOf(frame.mid(end, frameWord(frame, kLength)));
        text += QStringLiteral("，%1，位置%2")
                    .arg(fontText(frameByte(frame, kFont)))
                    .arg(frameWord(frame, kPosition));
        if (frameWord(frame, kSeconds) > 0)
            text += QStringLiteral("，%1秒").arg(frameWord(frame, kSeconds));
        if (frameByte(frame, kBoot) == 1)
            text += QStringLiteral("，开机保存");
        return text;
    }
    case kAutoClose: {
        const int seconds = frameWord(frame, autoclose::kSeconds);
        return seconds > 0 ? QStringLiteral("%1秒后关闭").arg(seconds) : QStringLiteral("取消定时");
    }
    case kBootScrollText: {
        const QByteArray block = frame.mid(end);
        QString text = fontText(frameByte(frame, bootscroll::kFont));
        if (block.size() > bootscroll::kBlockCodes)
            text += QStringLiteral("，") +
                    textOf(block.mid(bootscroll::kBlockCodes, frameWord(block, bootscroll::kBlockLengthAt)));
        return text;
    }
    case kGraphicMessage: {
        QString text =
            QStringLiteral("%1，%2格，第%3条")
                .arg(frameByte(frame, message::kSize) == 0 ? QStringLiteral("大格") : QStringLiteral("小格"))
                .arg(frameByte(frame, message::kCells))
                .arg(frameByte(frame, message::kSlot));
        if (frameByte(frame, message::kShow) == 1)
            text += QStringLiteral("，立即显示");
        return text;
    }
    case kStaticImage: {
        using namespace image;
        QString text = QStringLiteral("%1，%2×%3")
                           .arg(slotText(frameByte(frame, kSlot)))
                           .arg(frameByte(frame, kWidth) * 8)
                           .arg(frameWord(frame, kHeight));
        if (frameWord(frame, kSeconds) > 0)
            text += QStringLiteral("，%1秒").arg(frameWord(frame, kSeconds));
        return text;
    }
    case kStaticImageParams:
        return QStringLiteral("%1，起点%2、位置%3")
            .arg(slotText(frameByte(frame, placement::kSlot)))
            .arg(frameByte(frame, placement::kOffset))
            .arg(frameWord(frame, placement::kPosition));
    case kServiceRead:
        return QStringLiteral("项%1").arg(frameByte(frame, 4));
    case kFontBlock:
        return QStringLiteral("第%1块").arg(frameByte(frame, fontblock::kBlock));
    default:
        return {};
    }
}

QString headline(const DeviceCommand& command, const QByteArray& frame, bool head) {
    QString name = wordsOf(command);
    if (command.code == kScrollText) {
        name += QStringLiteral("（%1").arg(frameByte(frame, scrolltext::kMode) == scrolltext::kAppend
                                               ? QStringLiteral("追加")
                                               : QStringLiteral("刷新"));
        const int end = queueEnd(command, frame);
        if (frame.size() > end)
            name += QStringLiteral("，") + fontText(frameByte(frame, end));
        name += QStringLiteral("）");
    }
    if (head)
        name += QStringLiteral("头");
    // The target, then the details; a queue, a list of its own, goes last.
    const QString target = targetText(command, frame);
    // A closing bracket stands close to the arrow, as the window writes it.
    const QString arrow = name.endsWith(u'）') ? QStringLiteral("→ ") : QStringLiteral(" → ");
    const QString details = detailsOf(command, frame);
    if (details.isEmpty())
        return name + arrow + target;
    if (target.startsWith(QStringLiteral("队列")))
        return name + arrow + details + QStringLiteral("，") + target;
    return name + arrow + target + QStringLiteral("，") + details;
}

// Seen from the head of an unfinished frame: what its following writes are.
QString continuationOf(const QByteArray& head) {
    const DeviceCommand* command = commandOf(head);
    if (!command)
        return QStringLiteral("续");
    if (command->code == kFontBlock)
        return QStringLiteral("字库第%1块").arg(frameByte(head, fontblock::kBlock));
    return wordsOf(*command) + QStringLiteral("续");
}

QString garbageText(const QByteArray& bytes) {
    return QStringLiteral("杂字节 %1字节：%2").arg(bytes.size()).arg(hexOf(bytes));
}

} // namespace

QString describeFrame(const QByteArray& frame) {
    const DeviceCommand* command = commandOf(frame);
    if (!command || frameByte(frame, 0) != kHeader0 || frameByte(frame, 1) != kHeader1)
        return unknownFrameText(frame);
    const int length = FrameParser::frameLength(frame, frame.size() == video::kServiceFormBytes);
    if (length > frame.size() || length == FrameParser::kNeedMore)
        return headline(*command, frame, true);
    if (length != frame.size())
        return unknownFrameText(frame);
    return headline(*command, frame, false);
}

QString describeReply(const QByteArray& reply, const QByteArray& request, bool head) {
    const DeviceCommand* command = commandOf(request);
    if (!command || command->answer.who == Answerer::Nobody)
        return QStringLiteral("← ") + unknownFrameText(reply);
    // A broadcast question is answered by whichever box hears it.
    const int address = frameByte(request, 2);
    const QString from = QStringLiteral("← ") +
                         (address == kAllDevices ? QStringLiteral("设备") : addressText(address)) +
                         QChar(u' ');
    const QString size = QStringLiteral(" %1字节").arg(reply.size());
    switch (command->code) {
    case kPoll: {
        QStringList addresses;
        for (char c : reply)
            addresses << QString::number(static_cast<quint8>(c));
        return QStringLiteral("← 巡检应答：地址%1").arg(addresses.join(u'、'));
    }
    case kQueryChannelAddress:
        return from + QStringLiteral("通道地址 %1").arg(frameByte(reply, 0));
    case kQueryVersion:
        return from + QStringLiteral("版本 ") + hexOf(reply);
    case kScrollStatus:
        return from + QStringLiteral("状态报告") + (head ? QStringLiteral("头") : QString()) + size;
    case kServiceRead:
        return from + QStringLiteral("维护读取（项%1）").arg(frameByte(request, 4)) + size;
    case kFontOrStaticRead:
        if (command->subCode == kStaticReadSub)
            return from + QStringLiteral("静止字幕回读") + (head ? QStringLiteral("头") : QString()) + size;
        [[fallthrough]];
    case kFontBlock: {
        QString what = reply == QByteArray(1, static_cast<char>(kAck)) ? QStringLiteral("确认")
                       : reply == QByteArray(1, static_cast<char>(kNak))
                           ? QStringLiteral("拒绝")
                           : QStringLiteral("应答 ") + hexOf(reply);
        if (command->code == kFontBlock)
            what += QStringLiteral("（字库第%1块）").arg(frameByte(request, fontblock::kBlock));
        return from + what;
    }
    default:
        return from + wordsOf(*command) + QStringLiteral("应答") + size;
    }
}

QList<StreamPiece> decodeStream(const QByteArray& bytes) {
    QList<StreamPiece> pieces;
    QByteArray garbage;
    auto flushGarbage = [&] {
        if (!garbage.isEmpty())
            pieces.append({StreamPiece::Kind::Garbage, garbage, garbageText(garbage)});
        garbage.clear();
    };
    // A piece owns its bytes: the view below only lends them.
    auto copyOf = [](const QByteArray& view, qsizetype count) { return QByteArray(view.constData(), count); };
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A view of the rest, not a copy: a stream of garbage is looked at once a byte.
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + at, bytes.size() - at);
        const bool header =
            frameByte(rest, 0) == kHeader0 && (rest.size() == 1 || frameByte(rest, 1) == kHeader1);
        const int length = header ? FrameParser::frameLength(rest, rest.size() == video::kServiceFormBytes)
                                  : FrameParser::kInvalid;
        if (length == FrameParser::kInvalid && rest.size() >= 4 && frameByte(rest, 1) == kHeader1) {
            // A header with a command nobody knows: an unknown frame up to the next header.
            flushGarbage();
            qsizetype next = rest.indexOf(QByteArray::fromHex("5A5B"), 2);
            if (next < 0)
                next = rest.size();
            const QByteArray unknown = copyOf(rest, next);
            pieces.append({StreamPiece::Kind::Unknown, unknown, unknownFrameText(unknown)});
            at += next;
            continue;
        }
        if (length == FrameParser::kInvalid) {
            garbage += rest.at(0);
            ++at;
            continue;
        }
        flushGarbage();
        if (length == FrameParser::kNeedMore || length > rest.size()) {
            const QByteArray cut = copyOf(rest, rest.size());
            QString text = commandOf(cut) ? describeFrame(cut) : unknownFrameText(cut);
            text = QStringLiteral("不完整帧（%1/%2字节）：")
                       .arg(cut.size())
                       .arg(length > 0 ? QString::number(length) : QStringLiteral("?")) +
                   text;
            pieces.append({StreamPiece::Kind::Cut, cut, text});
            return pieces;
        }
        const QByteArray frame = copyOf(rest, length);
        pieces.append({StreamPiece::Kind::Frame, frame, describeFrame(frame)});
        at += length;
    }
    flushGarbage();
    return pieces;
}

QString FrameDecoder::describeSent(const QByteArray& bytes) {
    QStringList parts;
    QByteArray fresh = bytes;
    if (!m_pending.isEmpty()) {
        const int before = static_cast<int>(m_pending.size());
        const QString label = continuationOf(m_pending);
        m_pending += bytes;
        const int length = FrameParser::frameLength(m_pending);
        if (length == FrameParser::kNeedMore || length > m_pending.size())
            return QStringLiteral("数据块 %1字节（%2）").arg(bytes.size()).arg(label);
        if (length == FrameParser::kInvalid) {
            m_pending.clear();
        } else {
            const QByteArray frame = m_pending.left(length);
            const int used = length - before;
            parts << QStringLiteral("数据块 %1字节（%2）→ %3").arg(used).arg(label, describeFrame(frame));
            m_lastFrame = frame;
            m_received = 0;
            m_pending.clear();
            fresh = bytes.mid(used);
        }
    }
    for (const StreamPiece& piece : decodeStream(fresh)) {
        switch (piece.kind) {
        case StreamPiece::Kind::Frame:
            parts << piece.text;
            m_lastFrame = piece.bytes;
            m_received = 0;
            break;
        case StreamPiece::Kind::Garbage:
            parts << (piece.bytes == bytes ? unknownFrameText(bytes) : piece.text);
            break;
        case StreamPiece::Kind::Unknown:
            parts << piece.text;
            break;
        case StreamPiece::Kind::Cut:
            m_pending = piece.bytes;
            parts << (commandOf(piece.bytes) ? describeFrame(piece.bytes) : unknownFrameText(piece.bytes));
            break;
        }
    }
    return parts.join(QStringLiteral("；"));
}

QString FrameDecoder::describeReceived(const QByteArray& bytes) {
    // A two-part answer's head comes first, read on its own.
    const DeviceCommand* command = commandOf(m_lastFrame);
    const bool head = command && m_received == 0 && bytes.size() == command->answer.headBytes;
    m_received += bytes.size();
    return describeReply(bytes, m_lastFrame, head);
}

void FrameDecoder::writeTimes(qint64 startMs, qint64 endMs) {
    // The boxes drop a frame whose rest does not come within their wait; so does the reading.
    if (startMs - m_lastWriteEndMs > wire::kPartialFrameSilenceMs)
        m_pending.clear();
    m_lastWriteEndMs = endMs;
}

void FrameDecoder::portEvent() {
    m_pending.clear();
}

QList<int> FrameDecoder::addressesReached() const {
    return addressesOf(m_lastFrame);
}

QList<int> addressesOf(const QByteArray& frame) {
    const DeviceCommand* command = commandOf(frame);
    if (!command)
        return {};
    const int address = frameByte(frame, 2);
    const int count = command->queue.countAt >= 0 ? frameByte(frame, command->queue.countAt) : 0;
    if (address != kAllDevices || count == 0 || frame.size() < command->queue.queueAt + count)
        return {address};
    QList<int> members;
    for (int i = 0; i < count; ++i)
        members.append(frameByte(frame, command->queue.queueAt + i));
    return members;
}

} // namespace cdesk::device
