/*
 * Sends a font library and reads service data over the serial link. Both downloads go through
 * loadLibrary, which picks the file, reports its path through the result and the fileChosen hook,
 * and reads exactly kLibraryBytes. prepareFontLibrary then sends only the start frame and waits
 * for the one-byte acknowledgement. downloadFontLibrary sends the 51 header-plus-block pairs,
 * waits for an acknowledgement after each, and reports progress and cancellation through the
 * hooks. serviceRead sends one selector frame and returns the fixed-length reply as text. Each
 * entry point keeps its outcome at Refused until it has fully succeeded.
 */
#include "maintenance/fontlibrary.h"

#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "link/portchoice.h"
#include "link/portfailure.h"
#include "link/replyreader.h"
#include "link/seriallink.h"
#include "link/serialport.h"
#include "maintenance/maintenanceprotocol.h"
#include "settings/settingsstore.h"

#include <QFile>
#include <QFileInfo>

namespace cdesk {

namespace {

namespace fl = fontlib;

const QString kErrorTitle = QStringLiteral("错误");
const QString kFilter = QStringLiteral("All files (*.bin)");

void showError(Operator& op, const QString& text) {
    op.message(text, kErrorTitle, Operator::Icon::Error);
}

// The first steps of both downloads: the file, its path into the message field, its bytes.
// Nothing is sent before a file of full length is in memory.
std::optional<QByteArray> loadLibrary(DeviceContext& ctx, const QString& given,
                                      const FontDownloadHooks& hooks, FontLibraryResult& result) {
    // The file dialog opens only when no path is given, starting in the program folder and
    // filtered to .bin files.
    const QString path =
        given.isEmpty() ? ctx.op.chooseFile(QString(), ctx.store.programFolder(), kFilter) : given;
    // Choosing no file counts as Cancelled, not Refused.
    if (path.isEmpty()) {
        result.outcome = SendOutcome::Cancelled;
        return std::nullopt;
    }
    // Set before the file checks, so the field shows even a path that turns out not to exist.
    result.messageField = path;
    if (hooks.fileChosen)
        hooks.fileChosen(path);
    QFile file(path);
    // A missing or unopenable file leaves the outcome Refused and shows no message; fileMissing
    // tells the caller.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        result.fileMissing = true;
        return std::nullopt;
    }
    // Bytes beyond the 51 blocks are never sent, so they are not read either.
    const QByteArray bytes = file.read(fl::kLibraryBytes);
    // A 100000-byte file is refused with "应为208896字节，实为100000字节", and nothing is sent.
    if (bytes.size() < fl::kLibraryBytes) {
        showError(ctx.op, fontLibraryShortText(bytes.size()));
        return std::nullopt;
    }
    return bytes;
}

// Only a reply of exactly one byte equal to 0x55 counts. No reply, a longer reply, or any other
// byte is a failure.
bool acknowledged(const std::optional<QByteArray>& reply) {
    return reply && reply->size() == 1 && static_cast<quint8>(reply->at(0)) == fl::kAcknowledge;
}

// What one block costs at least: both writes on the line, their pacing, the pause after it.
qint64 blockFloorMs(const PortChoice& choice) {
    // qMax keeps a zero or unknown baud from dividing by zero. At 9600 baud, the line time is
    // (5+4096)*10*1000/9600 = 4271 ms, before pacing and the 20 ms pause are added.
    const qint64 baud = qMax(1, baudFromSettings(choice.settings()));
    const qint64 lineMs = (5 + fl::kBlockBytes) * 10 * 1000 / baud;
    const qint64 pacingMs = (2 + fl::kBlockBytes / protocol::kChunkBytes + 1) * protocol::kChunkPauseMs;
    return lineMs + pacingMs + fl::kBlockPauseMs;
}

} // namespace

QByteArray fontLibraryStartFrame() {
    return protocol::frame({protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast,
                            protocol::kFontLibrary, fl::kStartSubCode});
}

QByteArray fontLibraryBlockHeader(int block) {
    return protocol::frame(
        {protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast, protocol::kFontLibraryBlock, block});
}

QByteArray serviceReadFrame(int selector) {
    return protocol::frame(
        {protocol::kHeader0, protocol::kHeader1, protocol::kBroadcast, protocol::kServiceRead, selector});
}

// Selector 2 gives 4096, while -1 or 5 give 0, which serviceRead refuses before claiming the link.
int serviceReadLength(int selector) {
    static constexpr int kLengths[fl::kServiceSelectors] = {11, 6, 4096, 4096, 1};
    return selector >= 0 && selector < fl::kServiceSelectors ? kLengths[selector] : 0;
}

QString fontLibraryShortText(qint64 size) {
    return QStringLiteral("字库文件不完整：应为%1字节，实为%2字节").arg(fl::kLibraryBytes).arg(size);
}

QString fontDownloadStatusText(int k, int secondsLeft) {
    return QStringLiteral("正在下载字库 第%1/%2块，剩余约%3秒").arg(k).arg(fl::kBlockCount).arg(secondsLeft);
}

// Blocks are numbered from 0, so acknowledged = 5 names block 4 as the last one confirmed, with
// 5/51 confirmed.
QString fontDownloadCancelledText(int acknowledged) {
    if (acknowledged == 0)
        return QStringLiteral("字库下载已取消，设备尚未确认任何块");
    return QStringLiteral("字库下载已取消，设备最后确认的是块%1（已确认%2/%3块）")
        .arg(acknowledged - 1)
        .arg(acknowledged)
        .arg(fl::kBlockCount);
}

QString fontDownloadStoppedText(int block, int acknowledged) {
    return QStringLiteral("字库下载中断：块%1未能发完（设备已确认%2/%3块），请重新下载字库")
        .arg(block)
        .arg(acknowledged)
        .arg(fl::kBlockCount);
}

FontLibraryResult prepareFontLibrary(DeviceContext& ctx, const QString& file,
                                     const FontDownloadHooks& hooks) {
    FontLibraryResult result;
    // The file comes first, also on "关闭": the port's refusal follows the path in the field.
    const auto scope = ctx.link.beginOperation(false);
    if (!scope) {
        result.outcome = scope.refusal();
        return result;
    }
    if (!loadLibrary(ctx, file, hooks, result))
        return result;
    // Opened without the settling pause; the device gets the start frame at once.
    if (ctx.link.tryOpenPort() != PortFailure::kNone)
        return result;
    if (!ctx.link.sendBytes(fontLibraryStartFrame()))
        return result;
    ctx.op.processEvents();
    // Waits up to 58550 ms for the acknowledgement. Only a failure closes the port here.
    if (!acknowledged(ReplyReader(ctx.link).takeLast(1, fl::kStartReplyMs))) {
        ctx.link.closePort();
        showError(ctx.op, QStringLiteral("返回错误1"));
        return result;
    }
    result.outcome = SendOutcome::Sent;
    return result;
}

FontLibraryResult downloadFontLibrary(DeviceContext& ctx, const QString& file,
                                      const FontDownloadHooks& hooks) {
    FontLibraryResult result;
    const auto scope = ctx.link.beginOperation(false);
    if (!scope) {
        result.outcome = scope.refusal();
        return result;
    }
    const auto library = loadLibrary(ctx, file, hooks, result);
    if (!library)
        return result;
    SerialLink& link = ctx.link;
    ctx.op.processEvents();
    if (!link.openPort())
        return result;

    // Computed once, at the speed the port opened with. It serves only as the estimate for block
    // 0.
    const qint64 floorMs = blockFloorMs(link.choice());
    const qint64 startMs = ctx.clock.nowMs();
    for (int block = 0; block < fl::kBlockCount; ++block) {
        // Checked only between blocks, so a block already on the line is finished or fails before
        // the stop takes effect.
        if ((hooks.cancelRequested && hooks.cancelRequested()) || link.stopRequested()) {
            link.hideStatus();
            link.closePort();
            ctx.op.message(fontDownloadCancelledText(result.acknowledged), QStringLiteral("警告！"),
                           Operator::Icon::Warning);
            result.outcome = SendOutcome::Cancelled;
            result.cancelled = true;
            return result;
        }
        // The blocks left, at the pace so far (the line's own pace before the first answer).
        const qint64 perBlockMs = block == 0 ? floorMs : (ctx.clock.nowMs() - startMs) / block;
        // Rounded up to whole seconds. At 4300 ms per block with block = 10, the estimate is
        // (4300*41+999)/1000 = 177 s.
        const int secondsLeft = static_cast<int>((perBlockMs * (fl::kBlockCount - block) + 999) / 1000);
        if (hooks.progress)
            hooks.progress(block + 1, secondsLeft);
        else
            link.showStatus(fontDownloadStatusText(block + 1, secondsLeft));

        // The device answers once the data is in, so its time-out counts from there.
        const bool sent = link.sendBytes(fontLibraryBlockHeader(block)) && link.waitOutputDrained() &&
                          link.sendBytes(library->mid(qsizetype{block} * fl::kBlockBytes, fl::kBlockBytes)) &&
                          link.waitOutputDrained();
        if (!sent) {
            // After the port's own message: where the library stands on the device.
            link.hideStatus();
            link.closePort();
            // acknowledged still holds the count before this block, so the message says how far
            // the device got.
            showError(ctx.op, fontDownloadStoppedText(block, result.acknowledged));
            return result;
        }
        ReplyReader reader(link);
        if (!acknowledged(reader.takeLast(1, fl::kBlockReplyMs))) {
            link.hideStatus();
            link.closePort();
            showError(ctx.op, QStringLiteral("返回错误2  ") + QString::number(block));
            return result;
        }
        // Raised only after the acknowledgement, so a cancel or failure never counts a block the
        // device did not confirm.
        result.acknowledged = block + 1;
        reader.pauseAfterReply(fl::kBlockPauseMs);
    }
    link.hideStatus();
    link.closePort();
    ctx.op.message(QStringLiteral("下载完成"), QStringLiteral("ok"), Operator::Icon::Information);
    result.outcome = SendOutcome::Sent;
    return result;
}

FontLibraryResult serviceRead(DeviceContext& ctx, int selector) {
    FontLibraryResult result;
    const int length = serviceReadLength(selector);
    // Refused without touching the link or showing any message.
    if (length == 0)
        return result;
    const auto scope = ctx.link.beginOperation();
    if (!scope) {
        result.outcome = scope.refusal();
        return result;
    }
    if (ctx.link.tryOpenPort() != PortFailure::kNone)
        return result;
    if (!ctx.link.sendBytes(serviceReadFrame(selector)))
        return result;
    const auto reply = ctx.link.readReplyBytes(length, fl::kServiceReplyMs);
    // Closed at once: the reply is in, there is nothing left to wait for.
    ctx.link.closeAtOnce();
    // The outcome is Sent whether or not the reply came. answered and the "Err" text show a
    // missing reply.
    result.answered = reply.has_value();
    result.messageField = reply ? toReplyText(*reply) : QStringLiteral("Err");
    ctx.op.processEvents();
    result.outcome = SendOutcome::Sent;
    return result;
}

} // namespace cdesk
