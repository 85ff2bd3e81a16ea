/*
 * Turns frames and their answers into the short phrases the decoder window shows after a command's
 * target. Local helpers format text runs, fonts, image slots, display operations, answer sizes and
 * one-byte acknowledgements. The detail functions read fields at the layout positions through
 * DecodedFrame::at and word, which give 0 past the end, so a frame still arriving yields zeros
 * rather than failing. The answer functions mostly start with answer.from and read the reply,
 * sometimes the request's own bytes too.
 */
#include "device/commandwords.h"

#include "device/scrollblock.h"
#include "settings/codepage.h"

#include <QStringList>

namespace cdesk::device::words {

namespace {

using namespace wire;
using namespace layout;

// "12字：欢迎光临…": the number of characters and the first few.
QString textOf(const QByteArray& codes) {
    // Carriage returns are dropped and newlines shown as "/", so the phrase stays on one line; the
    // count is taken after this, so "\r\n" counts as one character.
    QString text = fromCodePage936(codes);
    text.replace(QChar(u'\r'), QString()).replace(QChar(u'\n'), QChar(u'/'));
    const qsizetype count = text.size();
    constexpr int kShown = 4;
    // With more than four characters only the first four are shown: six decoded characters
    // "欢迎光临本台" give "6字：欢迎光临…".
    const QString shown = count > kShown ? text.left(kShown) + QStringLiteral("…") : text;
    return QStringLiteral("%1字：%2").arg(count).arg(shown);
}

QString fontText(int font) {
    // Font 0 is large; every other value reads as small.
    return font == 0 ? QStringLiteral("大号字") : QStringLiteral("小号字");
}

QString slotText(int slot) {
    // Slots 0, 1 and 2 have names; any other number is shown as "位置n".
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

QString operationText(int op) {
    // Operation numbers with no case, such as 11, fall through to "操作11".
    switch (op) {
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
        return QStringLiteral("操作%1").arg(op);
    }
}

// " 57字节": the size of an answer.
QString sizeText(const QByteArray& reply) {
    return QStringLiteral(" %1字节").arg(reply.size());
}

// An answer of one byte that confirms or refuses.
QString ackText(const QByteArray& reply) {
    // The whole reply is compared, so only exactly one 0x55 byte confirms and exactly one 0x00
    // byte refuses; an empty or longer reply is shown as hex.
    if (reply == QByteArray(1, static_cast<char>(kAck)))
        return QStringLiteral("确认");
    if (reply == QByteArray(1, static_cast<char>(kNak)))
        return QStringLiteral("拒绝");
    return QStringLiteral("应答 ") + hexText(reply);
}

QString headText(const DecodedAnswer& answer) {
    // Marks an answer read as the head of a two-part answer; empty otherwise.
    return answer.head ? QStringLiteral("头") : QString();
}

} // namespace

QString hexText(const QByteArray& bytes) {
    // Bytes 0x0A 0xFF give "0A FF"; an empty array gives an empty string.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// --- Details -------------------------------------------------------------------------------------

QString channelNamed(const DecodedFrame& frame) {
    // Reads byte 4 directly rather than through a layout position.
    return QStringLiteral("通道%1").arg(frame.at(4));
}

QString baseAddress(const DecodedFrame& frame) {
    return QStringLiteral("基地址%1").arg(frame.at(5));
}

QString displayControl(const DecodedFrame& frame) {
    const int first = frame.at(display::kFirst);
    const int second = frame.at(display::kSecond);
    // With first byte 0, a second byte of 8 or more is an operation, not a mask: 13 00 09 reads
    // "关滚动和暂停". Otherwise the second byte is a mask, so 5 gives "滚动、台标", and first byte 1 adds
    // "（保存）".
    if (first == 0 && second >= kOpCancelPauses)
        return operationText(second);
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

QString videoSource(const DecodedFrame& frame) {
    // Only the frame's size tells the five-byte service form from the ordinary one.
    if (frame.frame.size() == video::kServiceFormBytes)
        return QStringLiteral("维护选项%1").arg(frame.at(video::kChoice));
    return QStringLiteral("视频%1").arg(frame.at(video::kChoice));
}

QString linkSpeed(const DecodedFrame& frame) {
    const int code = frame.at(5);
    // Codes 0 to 7 index the baud table, so code 3 gives "9600 bps"; larger codes are shown raw.
    return code <= 7 ? QStringLiteral("%1 bps").arg(kBaudBySpeedCode[code])
                     : QStringLiteral("速度码%1").arg(code);
}

QString captionsOnOff(const DecodedFrame& frame) {
    return frame.at(captions::kOn) ? QStringLiteral("开") : QStringLiteral("关");
}

QString scrollParameters(const DecodedFrame& frame) {
    using Block = ScrollParameterBlock;
    // The block is taken from the bytes after the queue; mid gives fewer bytes when the frame is
    // shorter.
    const Block block(frame.frame.mid(frame.dataAt, Block::kBytes));
    QStringList parts;
    // Count code 26 means endless scrolling; any other code is shown as a speed.
    parts << (block.countCode() == kEndlessScrollCode ? QStringLiteral("不停滚动")
                                                      : QStringLiteral("速度%1").arg(block.countCode()));
    parts << QStringLiteral("位置%1").arg(block.position());
    parts << QStringLiteral("亮度%1").arg(block.brightness());
    parts << QStringLiteral("背景%1").arg(block.background());
    parts << QStringLiteral("上边%1").arg(block.barTop());
    parts << QStringLiteral("下边%1").arg(block.barBottom());
    parts << QStringLiteral("起点%1").arg(block.offset());
    parts << QStringLiteral("视频%1").arg(block.videoSource());
    if (block.saved())
        parts << QStringLiteral("保存");
    return parts.join(u'、');
}

QString scrollTextMode(const DecodedFrame& frame) {
    QString mode =
        frame.at(scrolltext::kMode) == scrolltext::kAppend ? QStringLiteral("追加") : QStringLiteral("刷新");
    // The header with the font may still be on its way.
    if (frame.frame.size() > frame.dataAt)
        mode += QStringLiteral("，") + fontText(frame.at(frame.dataAt));
    return mode;
}

QString scrollText(const DecodedFrame& frame) {
    const int header = frame.dataAt;
    // Until all three header bytes are present nothing is said but the target. The codes start
    // right after the header, with their count in header bytes 2 and 3; mid clips to the codes
    // that have arrived.
    if (frame.frame.size() < header + scrolltext::kHeaderBytes)
        return {};
    return textOf(frame.frame.mid(header + scrolltext::kHeaderBytes, frame.word(header + 1)));
}

QString staticText(const DecodedFrame& frame) {
    using namespace statictext;
    // The codes start after the queue, with their count in the two-byte length field; seconds are
    // said only when above 0, and the boot mark only for a byte of exactly 1.
    QString text = textOf(frame.frame.mid(frame.dataAt, frame.word(kLength)));
    text += QStringLiteral("，%1，位置%2").arg(fontText(frame.at(kFont))).arg(frame.word(kPosition));
    if (frame.word(kSeconds) > 0)
        text += QStringLiteral("，%1秒").arg(frame.word(kSeconds));
    if (frame.at(kBoot) == 1)
        text += QStringLiteral("，开机保存");
    return text;
}

QString autoClose(const DecodedFrame& frame) {
    const int seconds = frame.word(autoclose::kSeconds);
    // Zero seconds cancels the timer instead of setting one.
    return seconds > 0 ? QStringLiteral("%1秒后关闭").arg(seconds) : QStringLiteral("取消定时");
}

QString bootScrollText(const DecodedFrame& frame) {
    // The block after the queue is FE, a spare byte, a two-byte length and the codes; text is
    // added only once bytes past the four head bytes exist.
    const QByteArray block = frame.frame.mid(frame.dataAt);
    QString text = fontText(frame.at(bootscroll::kFont));
    if (block.size() > bootscroll::kBlockCodes)
        text += QStringLiteral("，") +
                textOf(block.mid(bootscroll::kBlockCodes, frameWord(block, bootscroll::kBlockLengthAt)));
    return text;
}

QString graphicMessage(const DecodedFrame& frame) {
    // Size byte 0 means large cells and any other value small; "立即显示" appears only for a show byte
    // of exactly 1.
    QString text = QStringLiteral("%1，%2格，第%3条")
                       .arg(frame.at(message::kSize) == 0 ? QStringLiteral("大格") : QStringLiteral("小格"))
                       .arg(frame.at(message::kCells))
                       .arg(frame.at(message::kSlot));
    if (frame.at(message::kShow) == 1)
        text += QStringLiteral("，立即显示");
    return text;
}

QString staticImage(const DecodedFrame& frame) {
    using namespace image;
    // The width byte counts groups of 8 dots, so width 4 gives 32; the height is a two-byte word.
    QString text = QStringLiteral("%1，%2×%3")
                       .arg(slotText(frame.at(kSlot)))
                       .arg(frame.at(kWidth) * 8)
                       .arg(frame.word(kHeight));
    if (frame.word(kSeconds) > 0)
        text += QStringLiteral("，%1秒").arg(frame.word(kSeconds));
    return text;
}

QString staticDisplayParams(const DecodedFrame& frame) {
    // The offset is one byte, the position a two-byte word.
    return QStringLiteral("%1，起点%2、位置%3")
        .arg(slotText(frame.at(placement::kSlot)))
        .arg(frame.at(placement::kOffset))
        .arg(frame.word(placement::kPosition));
}

QString serviceRead(const DecodedFrame& frame) {
    return QStringLiteral("项%1").arg(frame.at(4));
}

QString fontBlock(const DecodedFrame& frame) {
    return QStringLiteral("第%1块").arg(frame.at(fontblock::kBlock));
}

// Names a write that continues a font-block frame by the block number from that frame's head.
QString fontBlockContinued(const DecodedFrame& head) {
    return QStringLiteral("字库第%1块").arg(head.at(fontblock::kBlock));
}

// --- Answers -------------------------------------------------------------------------------------

QString answerToVersion(const DecodedAnswer& answer) {
    return answer.from + QStringLiteral("版本 ") + hexText(answer.reply);
}

QString answerToChannelAddress(const DecodedAnswer& answer) {
    // The first byte of the reply, 0 when the reply is empty.
    return answer.from + QStringLiteral("通道地址 %1").arg(frameByte(answer.reply, 0));
}

QString answerToPoll(const DecodedAnswer& answer) {
    // Every channel reached answers its own address.
    QStringList addresses;
    // Each byte is read unsigned; this phrase has its own fixed prefix instead of answer.from.
    for (char c : answer.reply)
        addresses << QString::number(static_cast<quint8>(c));
    return QStringLiteral("← 巡检应答：地址%1").arg(addresses.join(u'、'));
}

QString answerToScrollStatus(const DecodedAnswer& answer) {
    return answer.from + QStringLiteral("状态报告") + headText(answer) + sizeText(answer.reply);
}

QString answerToServiceRead(const DecodedAnswer& answer) {
    // The item number comes from the request's byte 4, not the reply; only the reply's size is
    // said.
    return answer.from + QStringLiteral("维护读取（项%1）").arg(frameByte(answer.request, 4)) +
           sizeText(answer.reply);
}

QString answerToStaticRead(const DecodedAnswer& answer) {
    return answer.from + QStringLiteral("静止字幕回读") + headText(answer) + sizeText(answer.reply);
}

QString answerToFontStart(const DecodedAnswer& answer) {
    return answer.from + ackText(answer.reply);
}

QString answerToFontBlock(const DecodedAnswer& answer) {
    // The block number is taken from the request, since the reply is only the acknowledgement.
    return answer.from + ackText(answer.reply) +
           QStringLiteral("（字库第%1块）").arg(frameByte(answer.request, fontblock::kBlock));
}

} // namespace cdesk::device::words
