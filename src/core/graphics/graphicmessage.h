#pragma once

#include "addressbook/targeting.h"
#include "edges/sendoutcome.h"
#include "graphics/graphicsprotocol.h"
#include "graphics/messageslots.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace cdesk {
struct DeviceContext;
class Operator;
} // namespace cdesk

// The graphic message panel: text in any font or a small picture stored in one of the 30 slots
// of the large or small cells.
namespace cdesk::graphics {

// The fields of the graphic message panel as the window holds them (list choices as indexes).
struct MessagePanelFields {
    QString text = QStringLiteral("编辑滚动图文短信\r\n"); // the message text
    bool small = false; // "字符大小": "大号" (48 px cells) or "小号" (32 px cells)
    int shift = 20;     // "字符垂直调整" index: V = index − 20 (px)
    int zoom = 20;      // "缩放" index: Z = index − 20 (px)
    int slot = 1;       // "保存位置", 1..30
    QString font;       // "字体"
    bool bold = false;  // "粗体"
    bool show = true;   // "下载完毕立即显示"

    int cell() const { return small ? kSmallCell : kLargeCell; }
    MessageSlotKind kind() const { return small ? MessageSlotKind::Small : MessageSlotKind::Large; }
};

// GraphicMessage header: 5A 5B address 81 01 n size slot-index show count n, then the queue.
QByteArray graphicMessageHeader(const TargetSelection& target, int cells, quint8 sizeByte, int slotIndex,
                                bool show);

// A packed cell image ready to send, with its slot record description.
struct MessageImage {
    int cell = kLargeCell;
    int cells = 0;
    QByteArray data; // the cells followed by the trailer
    QString description;
    // The strip as the devices will show it, black on white, 1 bit a pixel.
    QImage picture() const;
};

// The message text without its trailing CR and LF characters.
QString trimMessageText(const QString& text);

// The text drawn (six trailing spaces added), cut to the ink, checked for the cell count, packed.
std::optional<MessageImage> prepareMessageText(Operator& op, const MessagePanelFields& fields);
// A picture file checked (height and area from its header), padded with white to whole cells,
// checked for the cell count, packed.
std::optional<MessageImage> prepareMessagePicture(Operator& op, const MessagePanelFields& fields,
                                                  const QString& file);

struct MessageResult {
    SendOutcome outcome = SendOutcome::Refused;
    // The text that passed the checks ("下载字符" only): the window's last message text.
    std::optional<QString> lastText;
    // Set when the slot was recorded: the window shows it in the message box when the send mode
    // is "静止—大号字" (large) or "静止—小号字" (small).
    std::optional<QString> slotList;
};

// "下载字符".
MessageResult downloadMessageText(DeviceContext& ctx, const MessagePanelFields& fields);
// "下载图片": with an empty file the operator chooses one.
MessageResult downloadMessagePicture(DeviceContext& ctx, const MessagePanelFields& fields,
                                     const QString& file = {});

// "预览": the exact strip the next download would send, after the same checks; nothing is sent.
std::optional<QImage> previewMessageText(DeviceContext& ctx, const MessagePanelFields& fields);
std::optional<QImage> previewMessagePicture(DeviceContext& ctx, const MessagePanelFields& fields,
                                            const QString& file = {});

} // namespace cdesk::graphics
