/*
 * Builds the static image and display-parameter frames and runs the download, parameter and
 * preview operations of the static picture panel. Each download first takes an operation scope
 * from the link. It then reads and corrects panel fields and prepares the packed image before
 * selecting a target and opening the port. After that it sends header and rows as one frame and
 * ends through complete. Field reads write corrected text back into PicturePanelFields. Previews
 * reuse the same preparation without the link, the port or a target.
 */
#include "graphics/staticpicture.h"

#include "addressbook/addressing.h"
#include "edges/clock.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "fields/numberfield.h"
#include "graphics/dotmatrix.h"
#include "graphics/textraster.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"
#include "text/textframes.h"

namespace cdesk::graphics {

namespace {

const QString kErrorTitle = QStringLiteral("错误");
const QString kSending = QStringLiteral("正在发送 …");
const QString kDone = QStringLiteral("操作完成");
const QString kNoInk = QStringLiteral("输入信息不能为空");
// Dialog filter used only when no file path is passed in.
const QString kPictureFilter = QStringLiteral("All files (*.bmp;*.gif;*.jpg;*.ico;*.jpeg)");

// Keeps the low 8 bits: 300 appends 0x2C.
void appendByte(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
}

// High byte first: 600 appends 0x02 then 0x58. Values up to 65535 fit.
void appendWord(QByteArray& out, int value) {
    appendByte(out, value / 256);
    appendByte(out, value % 256);
}

void showError(Operator& op, const QString& text) {
    op.message(text, kErrorTitle, Operator::Icon::Error);
}

// The field text may be corrected in place. The result is nullopt when the field does not pass its
// check.
std::optional<int> readField(Operator& op, FieldId id, QString& field) {
    const auto value = readForSend(id, field, op);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// Turns the vertical adjustment index into pixels: index 0 gives −120, 60 gives 0 and 120 gives
// +120.
StaticTextStyle styleOf(const PicturePanelFields& fields, int size) {
    StaticTextStyle style;
    style.font = fields.font;
    style.size = size;
    style.spacing = fields.spacing;
    style.extra = fields.extra;
    style.shift = 2 * fields.shift - 120;
    style.bold = fields.bold;
    style.dotsPerInch = fields.dotsPerInch;
    return style;
}

// A given path wins. Otherwise the operator picks one in the program folder, and an empty answer
// means the choice was abandoned.
QString chooseFile(DeviceContext& ctx, const QString& file) {
    if (!file.isEmpty())
        return file;
    return ctx.op.chooseFile(QString(), ctx.store.programFolder(), kPictureFilter);
}

// Header, pause, data, drain: the two transmissions of an image, one frame.
bool sendImage(DeviceContext& ctx, const QByteArray& header, const StaticImage& image, int pauseMs) {
    // The frame is announced with the total of header and row bytes, so both transmissions count
    // as one.
    ctx.link.beginFrame(header.size() + image.rows.size());
    if (!ctx.link.sendBytes(header))
        return false;
    ctx.clock.sleepMs(pauseMs);
    // The rows must have left the port before the frame counts as sent.
    return ctx.link.sendBytes(image.rows) && ctx.link.waitOutputDrained();
}

// The end of a download that did not complete: stopped by the operator, or refused.
SendOutcome notSent(DeviceContext& ctx) {
    ctx.link.hideStatus();
    // A failed send without a stop request counts as a refusal.
    return ctx.link.stopRequested() ? SendOutcome::Cancelled : SendOutcome::Refused;
}

// Before the image's frame and after it, where the devices are between frames, a stop ends the
// download: the scope closes the port, and "操作完成" is not shown.
SendOutcome sendImageUnlessStopped(DeviceContext& ctx, const QByteArray& header, const StaticImage& image,
                                   int pauseMs) {
    // Stops are checked only at the frame's edges, not between header and rows.
    if (ctx.link.stopRequested() || !sendImage(ctx, header, image, pauseMs) || ctx.link.stopRequested())
        return notSent(ctx);
    return SendOutcome::Sent;
}

// The end of a download: the window is held while "操作完成" shows, then the port closes. The
// countdown starts before the flash, so it ticks while the box shows.
SendOutcome complete(DeviceContext& ctx, int seconds, const CountdownStarter& startCountdown) {
    // Holding input keeps the window from acting while the completion box shows. The hold ends
    // before the port closes.
    ctx.op.moment(Operator::Moment::PictureAnswer);
    {
        const InputHold hold(ctx.op);
        if (seconds > 0 && startCountdown)
            startCountdown(seconds);
        ctx.link.flashStatus(kDone, kStaticFlashMs);
    }
    ctx.link.closePort();
    return SendOutcome::Sent;
}

} // namespace

StaticSlot staticSlot(StaticImageKind kind) {
    // Temporary uses boot flag 0 and Boot uses 1. Logo, and any value not listed, falls through to
    // the logo slot with flag 0.
    switch (kind) {
    case StaticImageKind::Temporary:
        return {kSlotTemporary, 0};
    case StaticImageKind::Boot:
        return {kSlotBoot, 1};
    case StaticImageKind::Logo:
        break;
    }
    return {kSlotLogo, 0};
}

QByteArray staticImageHeader(const TargetSelection& target, int width, int height,
                             const StaticDisplay& display) {
    QByteArray out =
        protocol::frame({protocol::kHeader0, protocol::kHeader1, target.addressByte, kStaticImage});
    // Width goes as whole bytes: 256 pixels send 32, and a remainder below 8 is dropped.
    appendByte(out, width / 8);
    appendWord(out, height);
    appendByte(out, display.offset);
    appendWord(out, display.position);
    appendByte(out, display.brightBack);
    appendByte(out, display.slot.slot);
    appendByte(out, target.queueCount);
    appendByte(out, display.slot.boot);
    appendWord(out, display.seconds);
    // The target's queue bytes follow the fixed fields inside the same header.
    out.append(target.queue);
    return out;
}

QByteArray staticDisplayParamsFrame(const TargetSelection& target, const StaticDisplay& display) {
    // Unlike the image header, this frame carries no size, boot flag or display time. It holds a
    // fixed byte in their place, and its queue is sent separately after it.
    QByteArray out =
        protocol::frame({protocol::kHeader0, protocol::kHeader1, target.addressByte, kStaticDisplayParams});
    appendByte(out, display.offset);
    appendWord(out, display.position);
    appendByte(out, display.brightBack);
    appendByte(out, display.slot.slot);
    appendByte(out, kDisplayParamsFixed);
    appendByte(out, target.queueCount);
    return out;
}

QImage StaticImage::picture() const {
    return rowImageToPicture(rows, width, height);
}

std::optional<StaticDisplay> readStaticDisplay(Operator& op, PicturePanelFields& fields, StaticImageKind kind,
                                               bool withTime) {
    // When withTime is false, seconds keeps its default value.
    StaticDisplay display;
    // Fields are read in order and the first failure stops the rest, so only one refusal reaches
    // the operator.
    const auto offset = readField(op, FieldId::PictureOffset, fields.offset);
    if (!offset)
        return std::nullopt;
    const auto position = readField(op, FieldId::PicturePosition, fields.position);
    if (!position)
        return std::nullopt;
    if (withTime) {
        const auto seconds = readField(op, FieldId::PictureDisplayTime, fields.time);
        if (!seconds)
            return std::nullopt;
        display.seconds = *seconds;
    }
    display.offset = *offset;
    display.position = *position;
    // Brightness and background indexes are combined into the single byte the header carries.
    display.brightBack = brightBackByte(fields.brightness, fields.background);
    display.slot = staticSlot(kind);
    return display;
}

std::optional<int> readGray(Operator& op, PicturePanelFields& fields) {
    return readField(op, FieldId::PictureGray, fields.gray);
}

std::optional<int> readFontSize(Operator& op, PicturePanelFields& fields) {
    return readField(op, FieldId::PictureFontSize, fields.fontSize);
}

std::optional<StaticImage> prepareStaticPicture(Operator& op, const QString& file, int gray) {
    // The picture is decoded and size-checked against the static limits. The failure kind decides
    // which message follows.
    const LoadedPicture loaded = loadPicture(file, staticPictureSizeError);
    // The status box goes before a refusal shows (a preview has none up; hiding is harmless).
    if (loaded.failure != LoadedPicture::Failure::None)
        op.hideStatus();
    if (loaded.failure == LoadedPicture::Failure::Decode) {
        showError(op, QStringLiteral("无法读取图片：") + loaded.message);
        return std::nullopt;
    }
    if (loaded.failure == LoadedPicture::Failure::Size) {
        op.moment(Operator::Moment::PictureAnswer);
        op.message(loaded.message, QString(), Operator::Icon::None);
        return std::nullopt;
    }
    // The canvas is widened before packing, and the gray value steers which pixels become ink.
    const QImage widened = widenStaticPicture(loaded.canvas);
    return StaticImage{widened.width(), widened.height(),
                       packRowImage(widened, InkRule::StaticPicture, gray)};
}

std::optional<StaticImage> prepareStaticText(Operator& op, PicturePanelFields& fields) {
    const auto size = readFontSize(op, fields);
    if (!size)
        return std::nullopt;
    const QImage raster = renderStaticText(fields.text, styleOf(fields, *size));
    // A null raster means the text drew no ink at all.
    if (raster.isNull()) {
        op.hideStatus();
        showError(op, kNoInk);
        return std::nullopt;
    }
    if (const auto error = staticTextSizeError(raster.size())) {
        op.hideStatus();
        op.message(*error, QString(), Operator::Icon::None);
        op.moment(Operator::Moment::PictureAnswer);
        return std::nullopt;
    }
    return StaticImage{raster.width(), raster.height(), packRowImage(raster, InkRule::StaticText)};
}

SendOutcome downloadStaticPicture(DeviceContext& ctx, PicturePanelFields& fields, StaticImageKind kind,
                                  const QString& file, const CountdownStarter& startCountdown) {
    const auto scope = ctx.link.beginOperation();
    // When another operation is running, or the link refuses, the scope supplies the outcome.
    if (!scope)
        return scope.refusal();
    // Gray is read before the display fields, so a bad gray is the first thing reported.
    const auto gray = readGray(ctx.op, fields);
    if (!gray)
        return SendOutcome::Refused;
    const auto display = readStaticDisplay(ctx.op, fields, kind, true);
    if (!display)
        return SendOutcome::Refused;
    const QString path = chooseFile(ctx, file);
    if (path.isEmpty())
        return SendOutcome::Cancelled;

    // The file is read whole before anything shows: a refusal comes first and alone.
    const auto image = prepareStaticPicture(ctx.op, path, *gray);
    if (!image)
        return SendOutcome::Refused;
    // The status box appears only once the picture is ready, after any refusal has shown.
    ctx.link.showStatus(kSending);
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    if (!ctx.link.openPort()) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    // The same pause is used before the header after opening the port, and again between header
    // and rows.
    ctx.clock.sleepMs(kPictureHeaderPauseMs);
    if (const SendOutcome sent =
            sendImageUnlessStopped(ctx, staticImageHeader(*target, image->width, image->height, *display),
                                   *image, kPictureHeaderPauseMs);
        sent != SendOutcome::Sent)
        return sent;
    return complete(ctx, display->seconds, startCountdown);
}

SendOutcome downloadStaticText(DeviceContext& ctx, PicturePanelFields& fields, StaticImageKind kind,
                               const CountdownStarter& startCountdown) {
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    // The port opens first; the scope closes it again on every early exit.
    if (!ctx.link.openPort())
        return SendOutcome::Refused;
    // Text ink ignores the gray, yet an empty gray box shows its 0 as after a picture download.
    if (const FieldCheck gray = checkForSend(FieldId::PictureGray, fields.gray); gray.passed)
        fields.gray = gray.shown;
    ctx.link.showStatus(kSending);
    const auto display = readStaticDisplay(ctx.op, fields, kind, true);
    // Text is rendered only when the display fields passed.
    const auto image = display ? prepareStaticText(ctx.op, fields) : std::nullopt;
    if (!image) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    // The status is set again before target selection, whatever the reads and rendering did to it.
    ctx.link.showStatus(kSending);
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target) {
        ctx.link.hideStatus();
        return SendOutcome::Refused;
    }
    if (const SendOutcome sent = sendImageUnlessStopped(
            ctx, staticImageHeader(*target, image->width, image->height, *display), *image, kTextDataPauseMs);
        sent != SendOutcome::Sent)
        return sent;
    return complete(ctx, display->seconds, startCountdown);
}

// Sends only the display parameters, with no image, no status box during sending and no countdown.
SendOutcome sendStaticDisplayParams(DeviceContext& ctx, PicturePanelFields& fields, StaticImageKind kind) {
    const auto scope = ctx.link.beginOperation();
    if (!scope)
        return scope.refusal();
    const auto display = readStaticDisplay(ctx.op, fields, kind, false);
    if (!display)
        return SendOutcome::Refused;
    const auto target = ctx.addressing.selectTarget(ctx.op);
    if (!target)
        return SendOutcome::Refused;
    if (!ctx.link.openPort())
        return SendOutcome::Refused;
    // A stop after opening returns Cancelled, and the scope closes the port.
    if (ctx.link.stopRequested())
        return SendOutcome::Cancelled;
    // The parameters and the queue after them are one frame.
    const QByteArray frame = staticDisplayParamsFrame(*target, *display);
    // The announced length counts the queue only when the target has one.
    ctx.link.beginFrame(frame.size() + (target->queueCount > 0 ? target->queue.size() : 0));
    if (!ctx.link.sendBytes(frame) || !ctx.link.waitOutputDrained())
        return notSent(ctx);
    // The queue is drained separately, after the parameter bytes have left.
    if (target->queueCount > 0 && (!ctx.link.sendBytes(target->queue) || !ctx.link.waitOutputDrained()))
        return notSent(ctx);
    if (ctx.link.stopRequested())
        return SendOutcome::Cancelled;
    // Here the port closes before the flash, whereas complete closes it after.
    ctx.link.closePort();
    ctx.link.flashStatus(kDone, kParamsFlashMs);
    return SendOutcome::Sent;
}

// No scope and no port: only the gray field and a file are needed to show the packed result.
std::optional<QImage> previewStaticPicture(DeviceContext& ctx, PicturePanelFields& fields,
                                           const QString& file) {
    const auto gray = readGray(ctx.op, fields);
    if (!gray)
        return std::nullopt;
    const QString path = chooseFile(ctx, file);
    if (path.isEmpty())
        return std::nullopt;
    const auto image = prepareStaticPicture(ctx.op, path, *gray);
    return image ? std::optional<QImage>(image->picture()) : std::nullopt;
}

std::optional<QImage> previewStaticText(DeviceContext& ctx, PicturePanelFields& fields) {
    const auto image = prepareStaticText(ctx.op, fields);
    return image ? std::optional<QImage>(image->picture()) : std::nullopt;
}

bool writePreviewPng(const QImage& picture, const QString& path) {
    // The picture is reduced to one bit per pixel before being saved as PNG.
    return picture.convertToFormat(QImage::Format_Mono).save(path, "PNG");
}

} // namespace cdesk::graphics
