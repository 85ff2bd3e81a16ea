#include "device/statejson.h"

#include "device/captionline.h"
#include "device/channelstate.h"
#include "settings/codepage.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace cdesk::device {

namespace {

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString sha1Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Device codes back to text: FF is a line break, the rest code page 936.
QString decodeCodes(const QByteArray& codes) {
    QStringList lines;
    for (const QByteArray& line : codes.split(static_cast<char>(wire::kLineBreak)))
        lines.append(fromCodePage936(line));
    return lines.join(u'\n');
}

QString staticKindName(StaticKind kind) {
    switch (kind) {
    case StaticKind::Text:
        return QStringLiteral("text");
    case StaticKind::Picture:
        return QStringLiteral("picture");
    case StaticKind::None:
        break;
    }
    return QStringLiteral("none");
}

QJsonObject textToJson(const StaticTextItem& text) {
    if (!text.present)
        return {};
    return QJsonObject{{QStringLiteral("codes"), hexOf(text.codes)},
                       {QStringLiteral("text"), decodeCodes(text.codes)},
                       {QStringLiteral("font"), text.font},
                       {QStringLiteral("lineSpacing"), text.lineSpacing},
                       {QStringLiteral("hOffset"), text.hOffset},
                       {QStringLiteral("vPosition"), text.vPosition},
                       {QStringLiteral("look"), text.look},
                       {QStringLiteral("autoCloseSeconds"), text.autoCloseSeconds}};
}

QJsonObject pictureToJson(const StaticPicture& pic) {
    if (!pic.present)
        return {};
    return QJsonObject{{QStringLiteral("width"), pic.widthBytes * 8},
                       {QStringLiteral("height"), pic.height},
                       {QStringLiteral("hOffset"), pic.hOffset},
                       {QStringLiteral("vPosition"), pic.vPosition},
                       {QStringLiteral("look"), pic.look},
                       {QStringLiteral("slot"), pic.slot},
                       {QStringLiteral("displaySeconds"), pic.displaySeconds},
                       {QStringLiteral("bytes"), static_cast<int>(pic.bits.size())},
                       {QStringLiteral("sha1"), sha1Of(pic.bits)}};
}

QJsonArray slotsToJson(const std::array<MessageSlot, wire::kMessageSlots>& slotList) {
    QJsonArray list;
    for (int i = 0; i < wire::kMessageSlots; ++i) {
        const MessageSlot& slot = slotList[i];
        if (!slot.present)
            continue;
        list.append(QJsonObject{{QStringLiteral("slot"), i + 1},
                                {QStringLiteral("cells"), slot.cells},
                                {QStringLiteral("bytes"), static_cast<int>(slot.data.size())},
                                {QStringLiteral("sha1"), sha1Of(slot.data)}});
    }
    return list;
}

} // namespace

QJsonObject channelToJson(const ChannelState& c) {
    QJsonArray blocks;
    for (auto it = c.fontBlocks.cbegin(); it != c.fontBlocks.cend(); ++it)
        blocks.append(it.key());
    return QJsonObject{
        {QStringLiteral("address"), c.address},
        {QStringLiteral("scroll"),
         QJsonObject{{QStringLiteral("codes"), hexOf(c.scrollCodes)},
                     {QStringLiteral("text"), decodeCodes(c.scrollCodes)},
                     {QStringLiteral("font"), c.scrollFont},
                     {QStringLiteral("parameters"), hexOf(c.scrollParameters)},
                     {QStringLiteral("savedParameters"), hexOf(c.savedScrollParameters)},
                     {QStringLiteral("shownMessage"), c.shownMessage}}},
        {QStringLiteral("displayMask"), c.displayMask},
        {QStringLiteral("savedDisplayMask"), c.savedDisplayMask},
        {QStringLiteral("captionsOn"), c.captionsOn},
        {QStringLiteral("pausesActive"), c.pausesActive},
        {QStringLiteral("videoSource"), c.videoSource},
        {QStringLiteral("outline"), c.outline},
        {QStringLiteral("static"), QJsonObject{{QStringLiteral("kind"), staticKindName(c.staticKind)},
                                               {QStringLiteral("text"), textToJson(c.staticText)},
                                               {QStringLiteral("picture"), pictureToJson(c.staticPicture)}}},
        {QStringLiteral("boot"), QJsonObject{{QStringLiteral("scrollCodes"), hexOf(c.bootScrollCodes)},
                                             {QStringLiteral("scrollText"), decodeCodes(c.bootScrollCodes)},
                                             {QStringLiteral("scrollFont"), c.bootScrollFont},
                                             {QStringLiteral("staticKind"), staticKindName(c.bootStaticKind)},
                                             {QStringLiteral("staticText"), textToJson(c.bootStaticText)},
                                             {QStringLiteral("picture"), pictureToJson(c.bootPicture)}}},
        {QStringLiteral("logo"), pictureToJson(c.logo)},
        {QStringLiteral("largeMessages"), slotsToJson(c.largeMessages)},
        {QStringLiteral("smallMessages"), slotsToJson(c.smallMessages)},
        {QStringLiteral("fontBlocks"), blocks},
        {QStringLiteral("fontLoading"), c.fontLoading},
        {QStringLiteral("autoCloseAtMs"), static_cast<double>(c.autoCloseAtMs)},
        {QStringLiteral("autoCloseKind"), c.autoCloseKind},
    };
}

QJsonObject lineToJson(const CaptionLine& line) {
    QJsonArray boxes;
    for (const CaptionBox& box : line.boxes()) {
        QJsonArray channels;
        for (const ChannelState& channel : box.channels())
            channels.append(channelToJson(channel));
        boxes.append(QJsonObject{{QStringLiteral("base"), box.base()},
                                 {QStringLiteral("speedCode"), box.speedCode()},
                                 {QStringLiteral("baud"), box.baud()},
                                 {QStringLiteral("version"), box.version()},
                                 {QStringLiteral("channels"), channels}});
    }
    return QJsonObject{{QStringLiteral("faults"), QJsonArray::fromStringList(line.options().faults.names())},
                       {QStringLiteral("wireTime"), line.options().wireTime},
                       {QStringLiteral("framesHeard"), static_cast<double>(line.framesHeard())},
                       {QStringLiteral("noiseBytes"), static_cast<double>(line.noiseBytes())},
                       {QStringLiteral("boxes"), boxes}};
}

} // namespace cdesk::device
