/*
 * Holds the table of every command the caption box understands. Each entry gives the command's
 * code and sub-code, a rule for the frame's full length, where its address queue sits, an action
 * on the channels, an optional answer rule, and its words. commandOf picks an entry from byte 3
 * and, for sub-coded entries, byte 4; the length rule then says when the frame is complete.
 * Actions reach channels only through eachChannel, which bumps each one's revision, while answers
 * read the box and change nothing. Length rules report kFrameNeedsMore until the bytes that fix
 * the length have arrived.
 */
#include "device/commandtable.h"

#include "device/captionbox.h"
#include "device/channelreplies.h"
#include "device/commandwords.h"
#include "device/scrollblock.h"

#include <array>

namespace cdesk::device {

namespace {

using namespace wire;
using namespace layout;

// Runs change on every channel the frame reaches; each one's revision grows.
template <class Change> void eachChannel(const HeardFrame& heard, Change change) {
    // heard.acting lists channel indexes; an index listed twice would be changed and bumped twice.
    for (int c : heard.acting) {
        ChannelState& channel = heard.box.channels()[c];
        change(channel);
        // The revision grows even when the change returns early and alters nothing.
        ++channel.revision;
    }
}

// --- Length rules --------------------------------------------------------------------------------

template <int N> int fixedLength(const QByteArray&, bool) {
    return N;
}

// Fixed bytes plus the queue whose count is at countAt.
template <int Fixed, int CountAt> int queuedLength(const QByteArray& buf, bool) {
    // The total is known only once the count byte at CountAt is in; for example, Fixed 7 and a
    // count of 2 give 9 bytes.
    return buf.size() > CountAt ? Fixed + frameByte(buf, CountAt) : kFrameNeedsMore;
}

int videoSourceLength(const QByteArray& buf, bool serviceFormDue) {
    // An exact-size frame sent to all devices is held as more-needed until serviceFormDue and then
    // taken at that length; otherwise the queued form's rule applies.
    if (buf.size() == video::kServiceFormBytes && frameByte(buf, 2) == kAllDevices)
        return serviceFormDue ? video::kServiceFormBytes : kFrameNeedsMore;
    return queuedLength<6, video::kCount>(buf, false);
}

int scrollTextLength(const QByteArray& buf, bool) {
    if (buf.size() <= scrolltext::kCount)
        return kFrameNeedsMore;
    // The header starts after the queue. Its first byte is the font and the word after it is the
    // text length, so the total is header + kHeaderBytes + that length.
    const int header = scrolltext::kQueue + frameByte(buf, scrolltext::kCount);
    if (buf.size() < header + scrolltext::kHeaderBytes)
        return kFrameNeedsMore;
    return header + scrolltext::kHeaderBytes + frameWord(buf, header + 1);
}

int staticTextLength(const QByteArray& buf, bool) {
    // The whole fixed part through kQueue must be present before the count and length word can be
    // read.
    if (buf.size() < statictext::kQueue)
        return kFrameNeedsMore;
    return statictext::kQueue + frameByte(buf, statictext::kCount) + frameWord(buf, statictext::kLength);
}

int bootScrollLength(const QByteArray& buf, bool) {
    if (buf.size() < bootscroll::kQueue)
        return kFrameNeedsMore;
    return bootscroll::kQueue + frameByte(buf, bootscroll::kCount) + frameWord(buf, bootscroll::kBlockLength);
}

int cellDots(int size) {
    return size == 0 ? kLargeCell : kSmallCell;
}

int graphicMessageLength(const QByteArray& buf, bool) {
    if (buf.size() < message::kQueue)
        return kFrameNeedsMore;
    const int cells = frameByte(buf, message::kCells);
    const int dots = cellDots(frameByte(buf, message::kSize));
    // Cell bitmaps plus 5 bytes plus 2 per cell; for example, 3 large cells with count 1 give
    // kQueue + 1 + 864 + 5 + 6.
    return message::kQueue + frameByte(buf, message::kCount) + cells * dots * dots / 8 + 5 + 2 * cells;
}

int staticImageLength(const QByteArray& buf, bool) {
    if (buf.size() < image::kQueue)
        return kFrameNeedsMore;
    // The picture bits take width bytes times rows.
    return image::kQueue + frameByte(buf, image::kCount) +
           frameByte(buf, image::kWidth) * frameWord(buf, image::kHeight);
}

// --- Handlers ------------------------------------------------------------------------------------

void writeBaseAddress(const HeardFrame& heard) {
    // Ignored unless byte 4 is 0 and the new base is at most kMaxBase.
    if (heard.at(4) == 0x00 && heard.at(5) <= kMaxBase)
        heard.box.setBase(heard.at(5));
}

void setLinkSpeed(const HeardFrame& heard) {
    // Only speed codes 0..7 are taken; others leave the speed unchanged.
    if (heard.at(5) <= 7)
        heard.box.setSpeedCode(heard.at(5));
}

// The operations of 0x13 00 op (8..17).
void displayOperation(ChannelState& channel, int op) {
    switch (op) {
    case kOpCancelPauses:
        channel.pausesActive = false;
        break;
    case kOpScrollAndPausesOff:
        channel.displayMask &= ~kShowScroll;
        channel.pausesActive = false;
        break;
    case kOpRestorePauses:
        channel.displayMask |= kShowScroll;
        channel.pausesActive = true;
        break;
    case kOpStaticOff:
        channel.displayMask &= ~kShowStatic;
        break;
    case kOpStaticOn:
        channel.displayMask |= kShowStatic;
        break;
    case kOpLogoOff:
        channel.displayMask &= ~kShowLogo;
        break;
    case kOpLogoOn:
        channel.displayMask |= kShowLogo;
        break;
    case kOpScrollOn:
        channel.displayMask |= kShowScroll;
        break;
    case kOpEndlessScroll:
        // A channel with no parameter block yet is left as it is; otherwise only the count code
        // byte changes.
        if (!channel.scrollParameters.isEmpty())
            channel.scrollParameters[ScrollParameterBlock::kCountCode] =
                static_cast<char>(kEndlessScrollCode);
        break;
    default:
        break; // 11 and above 17: no such operation
    }
}

void displayControl(const HeardFrame& heard) {
    const int first = heard.at(display::kFirst);
    const int second = heard.at(display::kSecond);
    eachChannel(heard, [&](ChannelState& channel) {
        // First 0 with second at or above kOpCancelPauses is an operation. First 0 or 1 with
        // second 0..7 sets the mask, and first 1 also saves it; for example, 01 05 sets and saves
        // mask 5. Every other pair changes nothing.
        if (first == 0 && second >= kOpCancelPauses) {
            displayOperation(channel, second);
        } else if (first <= 1 && second <= 7) {
            // Display items: first is the save flag, second the mask.
            channel.displayMask = static_cast<quint8>(second);
            if (first == 1)
                channel.savedDisplayMask = static_cast<quint8>(second);
        }
    });
}

void selectVideoSource(const HeardFrame& heard) {
    const int choice = heard.at(video::kChoice);
    // The service form is told apart purely by frame length.
    const bool service = heard.frame.size() == video::kServiceFormBytes;
    eachChannel(heard, [&](ChannelState& channel) {
        if (service) {
            // Service list: 0..8 screens (8 internal white), 9 no outline, 10 outline.
            if (choice <= 8)
                channel.videoSource = static_cast<quint8>(choice);
            else if (choice <= 10)
                channel.outline = choice == 10;
        } else if (choice <= 7) {
            channel.videoSource = static_cast<quint8>(choice);
        }
    });
}

void rebootDevice(const HeardFrame& heard) {
    // Each acting channel restarts at the frame's time.
    eachChannel(heard, [&](ChannelState& channel) { CaptionBox::restart(channel, heard.nowMs); });
}

void deleteBootCaptions(const HeardFrame& heard) {
    eachChannel(heard, [](ChannelState& channel) {
        channel.bootScrollCodes.clear();
        channel.bootStaticKind = StaticKind::None;
        // The boot text and picture go back to their defaults; the boot scroll font is left as it
        // was.
        channel.bootStaticText = {};
        channel.bootPicture = {};
    });
}

void switchCaptions(const HeardFrame& heard) {
    const bool on = heard.at(captions::kOn) != 0;
    eachChannel(heard, [on](ChannelState& channel) { channel.captionsOn = on; });
}

void setScrollParameters(const HeardFrame& heard) {
    // The block starts right after the address queue, whose length is the count byte.
    const QByteArray bytes =
        heard.frame.mid(scrollparams::kQueue + heard.at(scrollparams::kCount), ScrollParameterBlock::kBytes);
    const ScrollParameterBlock block(bytes);
    eachChannel(heard, [&](ChannelState& channel) {
        // The whole block replaces the one in force and is copied to the saved block only when its
        // saved flag is set. The video source is also taken from the block, overriding any earlier
        // choice.
        channel.scrollParameters = bytes;
        if (block.saved())
            channel.savedScrollParameters = bytes;
        channel.videoSource = static_cast<quint8>(block.videoSource());
    });
}

void writeScrollText(const HeardFrame& heard) {
    const int header = scrolltext::kQueue + heard.at(scrolltext::kCount);
    // The codes run from the end of the header to the end of the frame.
    const QByteArray codes = heard.frame.mid(header + scrolltext::kHeaderBytes);
    const auto font = static_cast<quint8>(heard.at(header));
    const bool append = heard.at(scrolltext::kMode) == scrolltext::kAppend;
    eachChannel(heard, [&](ChannelState& channel) {
        channel.scrollFont = font;
        // Append mode adds the new codes to the current text; either way the result is cut to
        // kScrollBufferBytes.
        channel.scrollCodes = (append ? channel.scrollCodes + codes : codes).left(kScrollBufferBytes);
        // Writing text stops any graphic message, so the text is what scrolls.
        channel.shownMessage = -1;
    });
}

void showStaticText(const HeardFrame& heard) {
    using namespace statictext;
    StaticTextItem text;
    text.present = true;
    text.font = static_cast<quint8>(heard.at(kFont));
    text.lineSpacing = heard.at(kSpacing);
    text.hOffset = heard.at(kOffset);
    text.vPosition = heard.word(kPosition);
    text.look = static_cast<quint8>(heard.at(kLook));
    text.autoCloseSeconds = heard.word(kSeconds);
    // The codes sit after the queue and are limited to the declared length.
    text.codes = heard.frame.mid(kQueue + heard.at(kCount), heard.word(kLength));
    const bool boot = heard.at(kBoot) == 1;
    eachChannel(heard, [&](ChannelState& channel) {
        channel.staticText = text;
        channel.staticKind = StaticKind::Text;
        if (boot) {
            channel.bootStaticText = text;
            channel.bootStaticKind = StaticKind::Text;
        }
        // A zero time leaves any earlier auto-close in force.
        if (text.autoCloseSeconds > 0) {
            channel.autoCloseAtMs = heard.nowMs + text.autoCloseSeconds * 1000LL;
            channel.autoCloseKind = 0;
        }
    });
}

void setAutoClose(const HeardFrame& heard) {
    const int seconds = heard.word(autoclose::kSeconds);
    const auto kind = static_cast<quint8>(heard.at(autoclose::kKind));
    eachChannel(heard, [&](ChannelState& channel) {
        // Zero seconds cancels auto-close (-1); otherwise the deadline is counted from the frame's
        // time.
        channel.autoCloseAtMs = seconds > 0 ? heard.nowMs + seconds * 1000LL : -1;
        channel.autoCloseKind = kind;
    });
}

void saveBootScrollText(const HeardFrame& heard) {
    using namespace bootscroll;
    const QByteArray block = heard.frame.mid(kQueue + heard.at(kCount));
    // Without the mark on the block's first byte nothing is saved, though each channel's revision
    // still grows.
    const bool marked = frameByte(block, 0) == kBootBlockMark;
    // One copy for the box: its channels share it.
    const QByteArray codes = block.mid(kBlockCodes, frameWord(block, kBlockLengthAt));
    eachChannel(heard, [&](ChannelState& channel) {
        if (!marked)
            return;
        channel.bootScrollCodes = codes;
        channel.bootScrollFont = static_cast<quint8>(heard.at(kFont));
    });
}

void storeGraphicMessage(const HeardFrame& heard) {
    const int slot = heard.at(message::kSlot);
    const bool small = heard.at(message::kSize) != 0;
    const bool show = heard.at(message::kShow) == 1;
    eachChannel(heard, [&](ChannelState& channel) {
        // A slot outside the lists is ignored.
        if (slot >= kMessageSlots)
            return;
        MessageSlot& target = small ? channel.smallMessages[slot] : channel.largeMessages[slot];
        target.present = true;
        target.cells = heard.at(message::kCells);
        // The stored data runs to the end of the frame, trailer included.
        target.data = heard.frame.mid(message::kQueue + heard.at(message::kCount));
        if (show)
            channel.shownMessage = (small ? kMessageSlots : 0) + slot;
    });
}

StaticPicture pictureOf(const HeardFrame& heard) {
    using namespace image;
    StaticPicture pic;
    pic.present = true;
    pic.widthBytes = heard.at(kWidth);
    pic.height = heard.word(kHeight);
    pic.hOffset = heard.at(kOffset);
    pic.vPosition = heard.word(kPosition);
    pic.look = static_cast<quint8>(heard.at(kLook));
    pic.slot = static_cast<quint8>(heard.at(kSlot));
    pic.displaySeconds = heard.word(kSeconds);
    // The bits run from after the queue to the end of the frame.
    pic.bits = heard.frame.mid(kQueue + heard.at(kCount));
    return pic;
}

void storeStaticImage(const HeardFrame& heard) {
    const StaticPicture pic = pictureOf(heard);
    eachChannel(heard, [&](ChannelState& channel) {
        // A logo is stored first and the channel then restarts. Slots other than logo, temporary
        // and boot change nothing.
        if (pic.slot == kSlotLogo) {
            channel.logo = pic;
            // Storing a logo restarts the machine: the temporary items are lost.
            CaptionBox::restart(channel, heard.nowMs);
        } else if (pic.slot == kSlotTemporary || pic.slot == kSlotBoot) {
            channel.staticPicture = pic;
            channel.staticKind = StaticKind::Picture;
            if (pic.slot == kSlotBoot) {
                channel.bootPicture = pic;
                channel.bootStaticKind = StaticKind::Picture;
            }
            // A zero display time leaves any earlier auto-close in force.
            if (pic.displaySeconds > 0) {
                channel.autoCloseAtMs = heard.nowMs + pic.displaySeconds * 1000LL;
                channel.autoCloseKind = 0;
            }
        }
    });
}

void placeStaticImage(const HeardFrame& heard) {
    const int slot = heard.at(placement::kSlot);
    // Moves and recolours a picture, keeping its size and bits.
    auto place = [&heard](StaticPicture& pic) {
        pic.hOffset = heard.at(placement::kOffset);
        pic.vPosition = heard.word(placement::kPosition);
        pic.look = static_cast<quint8>(heard.at(placement::kLook));
    };
    eachChannel(heard, [&](ChannelState& channel) {
        if (slot == kSlotLogo && channel.logo.present)
            place(channel.logo);
        // For the boot slot, both the kept boot picture and, if it came from the boot slot, the
        // picture on screen move.
        if (slot == kSlotBoot && channel.bootPicture.present)
            place(channel.bootPicture);
        if ((slot == kSlotTemporary || slot == kSlotBoot) && channel.staticKind == StaticKind::Picture &&
            channel.staticPicture.slot == slot)
            place(channel.staticPicture);
    });
}

void startFontLibrary(const HeardFrame& heard) {
    eachChannel(heard, [](ChannelState& channel) {
        // Blocks from any earlier load are dropped before the new load begins.
        channel.fontBlocks.clear();
        channel.fontLoading = true;
    });
}

void storeFontBlock(const HeardFrame& heard) {
    const int block = heard.at(fontblock::kBlock);
    // An out-of-range block is dropped before any channel is touched, so no revision grows.
    if (block >= kFontBlocks)
        return; // answered 0x00, nothing kept
    const QByteArray data = heard.frame.mid(fontblock::kData, kFontBlockBytes);
    eachChannel(heard, [&](ChannelState& channel) {
        channel.fontBlocks.insert(block, data);
        // Loading ends when the last block number arrives, whether or not every earlier block did.
        if (block == kFontBlocks - 1)
            channel.fontLoading = false;
    });
}

// --- Answers -------------------------------------------------------------------------------------

QByteArray oneByte(int value) {
    // Only the low byte of value is kept.
    return QByteArray(1, static_cast<char>(value));
}

QByteArray versionAnswer(const CaptionBox& box, int, const QByteArray&) {
    return oneByte(box.version());
}

QByteArray channelAddressAnswer(const CaptionBox& box, int channel, const QByteArray&) {
    // channel is an index into the box's channels; the answer is that channel's address.
    return oneByte(box.channels()[channel].address);
}

QByteArray scrollStatusAnswer(const CaptionBox& box, int channel, const QByteArray&) {
    return scrollStatusReply(box.channels()[channel], box.speedCode(), box.version());
}

QByteArray staticCaptionAnswer(const CaptionBox& box, int channel, const QByteArray&) {
    return staticCaptionReply(box.channels()[channel]);
}

QByteArray serviceReadAnswer(const CaptionBox& box, int, const QByteArray& frame) {
    // The service read uses channel 0's state, with the selector at byte 4.
    return serviceReadReply(box.channels()[0], box.base(), box.speedCode(), box.version(),
                            frameByte(frame, 4));
}

QByteArray ackAnswer(const CaptionBox&, int, const QByteArray&) {
    return oneByte(kAck);
}

QByteArray fontBlockAnswer(const CaptionBox&, int, const QByteArray& frame) {
    // Uses the same range test as storeFontBlock, so ACK means the block was kept.
    return oneByte(frameByte(frame, fontblock::kBlock) < kFontBlocks ? kAck : kNak);
}

// --- The table -----------------------------------------------------------------------------------

using LengthRule = int (*)(const QByteArray& buf, bool serviceFormDue);
using Action = void (*)(const HeardFrame& heard);

// A sub-code of -1 matches on the command code alone.
constexpr int kAnySub = -1;
// Used by entries whose frames carry no address queue.
constexpr QueuePlace kNoQueue{};

// A command the channels act on without answering.
constexpr DeviceCommand order(quint8 code, int sub, const char* name, LengthRule length, QueuePlace queue,
                              Action act, CommandWords words) {
    DeviceCommand command;
    command.code = code;
    command.subCode = sub;
    command.name = name;
    command.length = length;
    command.queue = queue;
    command.act = act;
    command.words = words;
    return command;
}

// A command that is answered and changes nothing.
constexpr DeviceCommand question(quint8 code, int sub, const char* name, LengthRule length, AnswerRule answer,
                                 CommandWords words) {
    // A question has no action, so answering it never bumps a revision.
    DeviceCommand command = order(code, sub, name, length, kNoQueue, nullptr, words);
    command.answer = answer;
    return command;
}

// A command that changes the channels and is answered.
constexpr DeviceCommand answeredOrder(quint8 code, int sub, const char* name, LengthRule length, Action act,
                                      AnswerRule answer, CommandWords words) {
    DeviceCommand command = order(code, sub, name, length, kNoQueue, act, words);
    command.answer = answer;
    return command;
}

constexpr auto kReply = AnswerDelay::Reply;

// commandOf returns the first entry whose code and sub-code match. An entry with kAnySub is
// returned on its code alone, so a later entry with the same code would never be reached.
const std::array kCommands{
    question(kQueryVersion, kAnySub, "QueryVersion", fixedLength<6>,
             {Answerer::NamedChannel, versionAnswer, kReply, kHostWaitVersionMs, 0},
             {.name = "查询版本", .details = words::channelNamed, .answer = words::answerToVersion}),
    order(kWriteBaseAddress, kAnySub, "WriteDeviceAddress", fixedLength<6>, kNoQueue, writeBaseAddress,
          {.name = "写设备地址", .details = words::baseAddress}),
    question(
        kQueryChannelAddress, kAnySub, "QueryChannelAddress", fixedLength<6>,
        {Answerer::NamedChannel, channelAddressAnswer, kReply, kHostWaitVersionMs, 0},
        {.name = "查询通道地址", .details = words::channelNamed, .answer = words::answerToChannelAddress}),
    order(kDisplayControl, kAnySub, "DisplayControl", queuedLength<display::kQueue, display::kCount>,
          {display::kCount, display::kQueue}, displayControl,
          {.name = "显示控制", .details = words::displayControl}),
    order(kVideoSource, kAnySub, "SelectVideoSource", videoSourceLength, {video::kCount, video::kQueue},
          selectVideoSource, {.name = "选择视频源", .details = words::videoSource}),
    order(kRebootOrDelete, kRebootSub, "RebootDevice", queuedLength<reboot::kQueue, reboot::kCount>,
          {reboot::kCount, reboot::kQueue}, rebootDevice, {.name = "重启设备"}),
    order(kRebootOrDelete, kDeleteBootSub, "DeleteBootCaptions", fixedLength<6>, kNoQueue, deleteBootCaptions,
          {.name = "删除开机字幕"}),
    question(kPoll, kAnySub, "PollDevice", fixedLength<6>,
             {Answerer::EachChannel, channelAddressAnswer, kReply, kHostWaitPollMs, 0},
             {.name = "巡检设备", .answer = words::answerToPoll}),
    order(kLinkSpeed, kSpeedSub, "SetLinkSpeed", fixedLength<6>, kNoQueue, setLinkSpeed,
          {.name = "设置波特率", .details = words::linkSpeed}),
    order(kCaptionsOnOff, kAnySub, "SwitchCaptions", queuedLength<captions::kQueue, captions::kCount>,
          {captions::kCount, captions::kQueue}, switchCaptions,
          {.name = "字幕开关", .details = words::captionsOnOff}),
    order(kScrollParameters, kAnySub, "SetScrollParameters",
          queuedLength<scrollparams::kQueue + ScrollParameterBlock::kBytes, scrollparams::kCount>,
          {scrollparams::kCount, scrollparams::kQueue}, setScrollParameters,
          {.name = "设置滚动参数", .details = words::scrollParameters}),
    order(kScrollText, kAnySub, "WriteScrollText", scrollTextLength, {scrolltext::kCount, scrolltext::kQueue},
          writeScrollText, {.name = "滚动字幕", .mode = words::scrollTextMode, .details = words::scrollText}),
    order(kStaticText, kAnySub, "ShowStaticText", staticTextLength, {statictext::kCount, statictext::kQueue},
          showStaticText, {.name = "静止字幕", .details = words::staticText}),
    order(kAutoClose, kAnySub, "SetAutoClose", queuedLength<autoclose::kQueue, autoclose::kCount>,
          {autoclose::kCount, autoclose::kQueue}, setAutoClose,
          {.name = "定时关闭", .details = words::autoClose}),
    order(kBootScrollText, bootscroll::kSub, "SaveBootScrollText", bootScrollLength,
          {bootscroll::kCount, bootscroll::kQueue}, saveBootScrollText,
          {.name = "开机滚动字幕", .details = words::bootScrollText}),
    order(kGraphicMessage, kGraphicMessageSub, "GraphicMessage", graphicMessageLength,
          {message::kCount, message::kQueue}, storeGraphicMessage,
          {.name = "图文信息", .details = words::graphicMessage}),
    question(
        kScrollStatus, kScrollStatusSub, "ReadScrollStatus", fixedLength<5>,
        {Answerer::EachChannel, scrollStatusAnswer, kReply, kHostWaitScrollStatusMs, kScrollStatusHeadBytes},
        {.name = "读取状态报告", .answer = words::answerToScrollStatus}),
    order(kStaticImage, kAnySub, "StaticImage", staticImageLength, {image::kCount, image::kQueue},
          storeStaticImage, {.name = "静止图片", .details = words::staticImage}),
    question(kServiceRead, kAnySub, "ServiceRead", fixedLength<5>,
             {Answerer::Box, serviceReadAnswer, kReply, kHostWaitServiceReadMs, 0},
             {.name = "维护读取", .details = words::serviceRead, .answer = words::answerToServiceRead}),
    order(kStaticImageParams, kAnySub, "StaticDisplayParams",
          queuedLength<placement::kQueue, placement::kCount>, {placement::kCount, placement::kQueue},
          placeStaticImage, {.name = "静止显示参数", .details = words::staticDisplayParams}),
    answeredOrder(kFontOrStaticRead, kFontStartSub, "FontLibraryStart", fixedLength<5>, startFontLibrary,
                  {Answerer::Box, ackAnswer, AnswerDelay::FontStart, kHostWaitFontStartMs, 0},
                  {.name = "字库下载开始", .answer = words::answerToFontStart}),
    question(
        kFontOrStaticRead, kStaticReadSub, "ReadStaticCaption", fixedLength<6>,
        {Answerer::EachChannel, staticCaptionAnswer, kReply, kHostWaitStaticReadMs, kStaticCaptionHeadBytes},
        {.name = "读取静止字幕", .answer = words::answerToStaticRead}),
    answeredOrder(kFontBlock, kAnySub, "FontLibraryBlock", fixedLength<fontblock::kData + kFontBlockBytes>,
                  storeFontBlock,
                  {Answerer::Box, fontBlockAnswer, AnswerDelay::FontBlock, kHostWaitFontBlockMs, 0},
                  {.name = "字库块",
                   .details = words::fontBlock,
                   .continued = words::fontBlockContinued,
                   .answer = words::answerToFontBlock}),
};

} // namespace

const DeviceCommand* commandOf(const QByteArray& buf, bool* needsMore) {
    if (needsMore)
        *needsMore = false;
    // With fewer than four bytes there is no code yet: the result is null and *needsMore stays
    // false.
    if (buf.size() < 4)
        return nullptr;
    const int code = frameByte(buf, 3);
    for (const DeviceCommand& command : kCommands) {
        if (command.code != code)
            continue;
        if (command.subCode < 0)
            return &command;
        // A sub-coded entry matches the code but byte 4 has not arrived, so the caller is told to
        // wait.
        if (buf.size() < 5) {
            if (needsMore)
                *needsMore = true;
            return nullptr;
        }
        // On a sub-code mismatch the search goes on to the next entry with the same code.
        if (frameByte(buf, 4) == command.subCode)
            return &command;
    }
    // Null for an unknown code, or a known code whose every sub-code failed to match.
    return nullptr;
}

std::span<const DeviceCommand> commandTable() {
    // A view over the static table, valid for the whole program.
    return kCommands;
}

} // namespace cdesk::device
