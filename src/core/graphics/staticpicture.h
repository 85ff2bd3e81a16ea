#pragma once

#include "addressbook/targeting.h"
#include "edges/sendoutcome.h"
#include "graphics/graphicsprotocol.h"
#include "graphics/pictureparams.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace cdesk {
struct DeviceContext;
class Operator;
} // namespace cdesk

// The static picture panel: a picture file or a text drawn in any font sent as the temporary
// picture, the boot picture or the station logo, and the display parameters of a stored image.
namespace cdesk::graphics {

// The three static images a download fills or whose display parameters change.
enum class StaticImageKind { Temporary, Boot, Logo };

// The slot byte and boot flag of an image as the frames carry them.
struct StaticSlot {
    quint8 slot = kSlotLogo;
    quint8 boot = 0;
    bool operator==(const StaticSlot&) const = default;
};
// Temporary → slot 1, Boot → slot 2 with the boot flag, Logo → slot 0.
StaticSlot staticSlot(StaticImageKind kind);

// Where and how an image is shown, as the frames carry it.
struct StaticDisplay {
    int offset = 8;     // horizontal offset, 0..255
    int position = 150; // vertical position (scan line), 0..590
    quint8 brightBack = 0x30;
    StaticSlot slot;
    int seconds = 0; // display time (s), 0..60000
};

// StaticImage header: 5A 5B address 88 W/8 H-high H-low offset pos-high pos-low brightBack slot
// count boot time-high time-low, then the queue (16 + count bytes).
QByteArray staticImageHeader(const TargetSelection& target, int width, int height,
                             const StaticDisplay& display);
// StaticDisplayParams: 5A 5B address 8B offset pos-high pos-low brightBack slot 01 count (11 bytes;
// the queue goes as a second transmission).
QByteArray staticDisplayParamsFrame(const TargetSelection& target, const StaticDisplay& display);

// A packed row image ready to send.
struct StaticImage {
    int width = 0;   // multiple of 16 (px)
    int height = 0;  // (px)
    QByteArray rows; // W·H/8 bytes
    // The image as the devices will show it, black on white, 1 bit a pixel.
    QImage picture() const;
};

// The display fields read for a send with their rules (checkForSend): a refusal shows the
// field's message (title "错误") and puts the field's reset text into fields. withTime adds
// "显示时间".
std::optional<StaticDisplay> readStaticDisplay(Operator& op, PicturePanelFields& fields, StaticImageKind kind,
                                               bool withTime);
// "灰度调整" for a picture download: empty becomes "0", a lone sign reads as 0.
std::optional<int> readGray(Operator& op, PicturePanelFields& fields);
// "字符点阵" for a text download.
std::optional<int> readFontSize(Operator& op, PicturePanelFields& fields);

// A picture file decoded, checked (W > 896, H > 560, W·H > 265216 on the size in its header),
// widened to a multiple of 16 columns and packed with the gray-adjusted ink test. Messages go to op.
std::optional<StaticImage> prepareStaticPicture(Operator& op, const QString& file, int gray);
// fields.text drawn with the panel's style for the fields' screen resolution, checked and packed
// (every pixel not pure white is ink).
std::optional<StaticImage> prepareStaticText(Operator& op, PicturePanelFields& fields);

// The two downloads start the display-time countdown (above 0 seconds) through startCountdown
// while "操作完成" shows, so it runs from the moment the image is complete.
// "图片下载": with an empty file the operator chooses one.
SendOutcome downloadStaticPicture(DeviceContext& ctx, PicturePanelFields& fields, StaticImageKind kind,
                                  const QString& file = {}, const CountdownStarter& startCountdown = {});
// "字符下载": draws fields.text (the vertical layout when that is chosen) and sends it.
SendOutcome downloadStaticText(DeviceContext& ctx, PicturePanelFields& fields, StaticImageKind kind,
                               const CountdownStarter& startCountdown = {});
// "修改显示参数": where and how the stored image is shown.
SendOutcome sendStaticDisplayParams(DeviceContext& ctx, PicturePanelFields& fields, StaticImageKind kind);

// "预览": the exact image the next "图片下载" / "字符下载" would send, after the same checks and
// messages; nothing is sent. With an empty file the operator chooses one.
std::optional<QImage> previewStaticPicture(DeviceContext& ctx, PicturePanelFields& fields,
                                           const QString& file = {});
std::optional<QImage> previewStaticText(DeviceContext& ctx, PicturePanelFields& fields);

// A preview image written as a black-and-white PNG.
bool writePreviewPng(const QImage& picture, const QString& path);

} // namespace cdesk::graphics
