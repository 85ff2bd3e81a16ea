/*
 * Prepares graphic-message strips and sends them to a selected target. Text is drawn by
 * renderMessageText and a picture file is loaded under messagePictureSizeError and padded to whole
 * cells; both then pass through checkedCells, which counts the cells, refuses too many with a
 * message and packs them. Each download holds the link's operation scope for its whole run,
 * prepares the image, and only then lets send select a target, open the port, write header and
 * cells as one frame and record the slot. Previews run the same preparation without a scope and
 * return the strip decoded back from the packed bytes.
 */
#include "graphics/graphicmessage.h"

#include "addressbook/addressing.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "graphics/dotmatrix.h"
#include "graphics/textraster.h"
#include "link/seriallink.h"
#include "settings/settingsstore.h"

namespace cdesk::graphics {

namespace {

const QString kDone = QStringLiteral("操作完成！");
const QString kPictureFilter = QStringLiteral("All files (*.bmp;*.gif;*.jpg;*.ico;*.jpeg)");

// The cell count is the canvas width divided by the cell; a refusal shows its message with an
// empty title and the error icon, and nothing is packed.
std::optional<MessageImage> checkedCells(Operator& op, const QImage& canvas, const MessagePanelFields& fields,
                                         CellSource source) {
    const int cell = fields.cell();
    const int cells = canvas.width() / cell;
    if (const auto error = messageCellCountError(cells, cell)) {
        op.message(*error, QString(), Operator::Icon::Error);
        return std::nullopt;
    }
    MessageImage image;
    image.cell = cell;
    image.cells = cells;
    image.data = packCellImage(canvas, cell, source);
    return image;
}

// A given file is used as it is; otherwise the chooser opens in the program folder, and an empty
// answer means the operator cancelled.
QString chooseFile(DeviceContext& ctx, const QString& file) {
    if (!file.isEmpty())
        return file;
    return ctx.op.chooseFile(QString(), ctx.store.programFolder(), kPictureFilter);
}

// Only the outcome changes; a slot list already set is kept.
MessageResult stopped(MessageResult result) {
    result.outcome = SendOutcome::Cancelled;
    return result;
}

// Target, open, header, drain, data, drain; then the slot is recorded (only now that the data has
// gone out), "操作完成！" shows and the port closes. Header and data are one frame: a stop is
// taken before it (nothing sent) or after it (the slot is recorded, "操作完成！" is not shown).
MessageResult send(DeviceContext& ctx, const MessagePanelFields& fields, const MessageImage& image,
                   MessageResult result) {
    const auto target = ctx.addressing.selectTarget(ctx.op);
    // Without a target or an open port the result goes back unchanged, its outcome still the
    // default Refused.
    if (!target)
        return result;
    if (!ctx.link.openPort())
        return result;
    if (ctx.link.stopRequested())
        return stopped(result);
    const QByteArray header = graphicMessageHeader(
        *target, image.cells, fields.small ? kSmallSizeByte : kLargeSizeByte, fields.slot - 1, fields.show);
    // The frame length covers the header with its queue and the cell data together, since both go
    // out as one frame.
    ctx.link.beginFrame(header.size() + image.data.size());
    // On any failed write or drain the slot is not recorded; a pending stop turns the result into
    // Cancelled.
    if (!ctx.link.sendBytes(header) || !ctx.link.waitOutputDrained() || !ctx.link.sendBytes(image.data) ||
        !ctx.link.waitOutputDrained())
        return ctx.link.stopRequested() ? stopped(result) : result;
    // Recorded only after both drains succeeded, so a slot is never listed for data that did not
    // leave.
    result.slotList = recordMessageSlot(ctx.store, fields.kind(), fields.slot, image.description);
    if (ctx.link.stopRequested())
        return stopped(result);
    result.outcome = SendOutcome::Sent;
    ctx.op.message(kDone, QString(), Operator::Icon::None);
    ctx.link.closePort();
    return result;
}

} // namespace

QByteArray graphicMessageHeader(const TargetSelection& target, int cells, quint8 sizeByte, int slotIndex,
                                bool show) {
    // The cell count is placed twice, before the size byte and again after the queue count, and
    // the queue bytes are appended after the frame.
    QByteArray out = protocol::frame({protocol::kHeader0, protocol::kHeader1, target.addressByte,
                                      kGraphicMessage, kGraphicMessageSubCode, cells, sizeByte, slotIndex,
                                      show ? 1 : 0, target.queueCount, cells});
    out.append(target.queue);
    return out;
}

QImage MessageImage::picture() const {
    // Decoded from the packed bytes rather than from the canvas, so a preview shows exactly the
    // bits that would be sent.
    return cellImageToPicture(data, cell);
}

QString trimMessageText(const QString& text) {
    qsizetype end = text.size();
    // Only trailing CR and LF are removed; spaces and inner line breaks stay. The default text
    // loses its final "\r\n".
    while (end > 0 && (text.at(end - 1) == QLatin1Char('\r') || text.at(end - 1) == QLatin1Char('\n')))
        --end;
    return text.left(end);
}

std::optional<MessageImage> prepareMessageText(Operator& op, const MessagePanelFields& fields) {
    const QString text = trimMessageText(fields.text);
    MessageTextStyle style;
    style.font = fields.font;
    style.cell = fields.cell();
    // A list index of 20 means no change: index 15 gives −5 px, index 0 gives −20.
    style.zoom = fields.zoom - 20;
    style.shift = fields.shift - 20;
    style.bold = fields.bold;
    // The six spaces are added only to what is drawn; the slot description and lastText use the
    // text without them.
    const QImage canvas = renderMessageText(text + QString(kMessageTrailingSpaces, QLatin1Char(' ')), style);
    auto image = checkedCells(op, canvas, fields, CellSource::Text);
    if (image)
        image->description = textSlotDescription(text);
    return image;
}

std::optional<MessageImage> prepareMessagePicture(Operator& op, const MessagePanelFields& fields,
                                                  const QString& file) {
    const int cell = fields.cell();
    const LoadedPicture loaded =
        loadPicture(file, [cell](QSize size) { return messagePictureSizeError(size, cell); });
    // A decoding failure gets the "无法读取图片：" prefix, the "错误" title and the error icon; a size
    // failure shows its message with neither.
    if (loaded.failure == LoadedPicture::Failure::Decode) {
        op.message(QStringLiteral("无法读取图片：") + loaded.message, QStringLiteral("错误"),
                   Operator::Icon::Error);
        return std::nullopt;
    }
    if (loaded.failure == LoadedPicture::Failure::Size) {
        op.message(loaded.message, QString(), Operator::Icon::None);
        return std::nullopt;
    }
    // Padding comes before the count, so a partial last cell counts as whole: 100 columns with
    // 48-pixel cells become 144, three cells.
    const QImage padded = padMessagePicture(loaded.canvas, cell);
    auto image = checkedCells(op, padded, fields, CellSource::Picture);
    if (image)
        image->description = pictureSlotDescription(padded.width(), cell, file);
    return image;
}

MessageResult downloadMessageText(DeviceContext& ctx, const MessagePanelFields& fields) {
    MessageResult result;
    const auto scope = ctx.link.beginOperation();
    // The scope is held until the function returns; a link that refuses a new operation gives its
    // own outcome and nothing is prepared.
    if (!scope) {
        result.outcome = scope.refusal();
        return result;
    }
    // The text is checked before any target is selected, so a refused text sends nothing and opens
    // no port.
    const auto image = prepareMessageText(ctx.op, fields);
    if (!image)
        return result;
    // Set once the checks pass, even when the send is later refused or stopped.
    result.lastText = trimMessageText(fields.text);
    return send(ctx, fields, *image, result);
}

MessageResult downloadMessagePicture(DeviceContext& ctx, const MessagePanelFields& fields,
                                     const QString& file) {
    MessageResult result;
    const auto scope = ctx.link.beginOperation();
    if (!scope) {
        result.outcome = scope.refusal();
        return result;
    }
    const QString path = chooseFile(ctx, file);
    if (path.isEmpty()) {
        result.outcome = SendOutcome::Cancelled;
        return result;
    }
    const auto image = prepareMessagePicture(ctx.op, fields, path);
    if (!image) {
        // The link's status is hidden after a failed picture preparation, and the outcome stays
        // Refused.
        ctx.link.hideStatus();
        return result;
    }
    return send(ctx, fields, *image, result);
}

// No operation scope and no link are used; only the check messages can appear.
std::optional<QImage> previewMessageText(DeviceContext& ctx, const MessagePanelFields& fields) {
    const auto image = prepareMessageText(ctx.op, fields);
    return image ? std::optional<QImage>(image->picture()) : std::nullopt;
}

std::optional<QImage> previewMessagePicture(DeviceContext& ctx, const MessagePanelFields& fields,
                                            const QString& file) {
    const QString path = chooseFile(ctx, file);
    // A cancelled choice gives nullopt, the same as a failed check.
    if (path.isEmpty())
        return std::nullopt;
    const auto image = prepareMessagePicture(ctx.op, fields, path);
    return image ? std::optional<QImage>(image->picture()) : std::nullopt;
}

} // namespace cdesk::graphics
