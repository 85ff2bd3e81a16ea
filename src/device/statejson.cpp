/*
 * Renders a caption line's simulated state as JSON. JsonDump is the visitor that the fields::
 * visit functions drive: each callback turns one field into a JSON value. put then files that
 * value at the top level or in a sub-object named by the field's group, and drops fields not
 * marked for dumping. Nested texts, pictures and message slots each get a fresh JsonDump, so their
 * groups stay inside their own object. lineToJson wraps the per-channel dumps in per-box objects
 * next to the line's faults and counters.
 */
#include "device/statejson.h"

#include "device/captionline.h"
#include "device/channelfields.h"
#include "settings/codepage.h"

#include <QCryptographicHash>
#include <QJsonArray>

namespace cdesk::device {

namespace {

QString hexOf(const QByteArray& bytes) {
    // Upper-case hex with a space between bytes: 0x0a, 0xff gives "0A FF".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString sha1Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Device codes back to text: FF is a line break, the rest code page 936.
QString decodeCodes(const QByteArray& codes) {
    QStringList lines;
    // n line-break bytes give n+1 lines, so a trailing break ends the text with an empty line, and
    // empty codes give an empty string.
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
    // Reached by None and by any value outside the listed kinds.
    return QStringLiteral("none");
}

// Builds the dump of a channel (or of a text, a picture, a message slot) from its field list.
class JsonDump {
public:
    using Field = fields::Field;

    // The range arguments are ignored; the dumped value is the stored number times the field's
    // dumpFactor.
    void number(const Field& f, int value, int, int) { put(f, value * f.dumpFactor); }
    void byte(const Field& f, quint8 value) { put(f, value); }
    void flag(const Field& f, bool value) { put(f, value); }
    void kind(const Field& f, StaticKind value) { put(f, staticKindName(value)); }
    void codes(const Field& f, const char* textKey, const QByteArray& codes, qsizetype) {
        put(f, hexOf(codes));
        // A code field yields two keys: the hex under its own key and the decoded text under
        // textKey, in the same group.
        put(Field{textKey, f.group}, decodeCodes(codes));
    }
    void bytes(const Field& f, const QByteArray& bytes, qsizetype) { put(f, hexOf(bytes)); }
    // Bits by their size and SHA-1.
    void bits(const Field& f, const QByteArray& bits) {
        // The bit content itself is left out; only the fixed keys "bytes" and "sha1" go into the
        // field's group.
        put(Field{"bytes", f.group}, static_cast<int>(bits.size()));
        put(Field{"sha1", f.group}, sha1Of(bits));
    }
    // A missing text or picture is an empty object.
    void text(const Field& f, const StaticTextItem& text) {
        JsonDump inner;
        if (text.present)
            fields::visitText(text, inner);
        put(f, inner.result());
    }
    void picture(const Field& f, const StaticPicture& pic) {
        JsonDump inner;
        if (pic.present)
            fields::visitPicture(pic, inner);
        put(f, inner.result());
    }
    // The slots in use, numbered from 1.
    void messages(const Field& f, const std::array<MessageSlot, wire::kMessageSlots>& slotList, int) {
        QJsonArray list;
        for (int i = 0; i < wire::kMessageSlots; ++i) {
            if (!slotList[i].present)
                continue;
            JsonDump inner;
            // The slot number goes in first, under "slot"; i counts from 0, so the first slot
            // shows as 1.
            inner.put(Field{"slot"}, i + 1);
            fields::visitMessage(slotList[i], inner);
            list.append(inner.result());
        }
        put(f, list);
    }
    // Stored as a double, the number type JSON values carry.
    void timer(const Field& f, qint64 atMs) { put(f, static_cast<double>(atMs)); }
    // The numbers of the blocks received.
    void blocks(const Field& f, const QMap<int, QByteArray>& blocks) {
        QJsonArray list;
        // QMap iterates in ascending key order, so the block numbers come out sorted.
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
            list.append(it.key());
        put(f, list);
    }

    QJsonObject result() const {
        QJsonObject all = m_object;
        // Groups are merged last, so a group whose name equals a top-level key replaces that key's
        // value.
        for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
            all.insert(it.key(), it.value());
        return all;
    }

private:
    void put(const Field& f, const QJsonValue& value) {
        // Fields not marked for dumping are dropped here, so the callbacks need not check.
        if (!f.dumped())
            return;
        // m_groups[...] creates a group's object the first time one of its fields is put.
        QJsonObject& target = f.group ? m_groups[QString::fromLatin1(f.group)] : m_object;
        target.insert(QString::fromLatin1(f.key), value);
    }

    QJsonObject m_object;
    QMap<QString, QJsonObject> m_groups;
};

} // namespace

QJsonObject channelToJson(const ChannelState& c) {
    JsonDump dump;
    fields::visitChannel(c, dump);
    return dump.result();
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
    // The frame and noise counters are stored as JSON doubles.
    return QJsonObject{{QStringLiteral("faults"), QJsonArray::fromStringList(line.options().faults.names())},
                       {QStringLiteral("wireTime"), line.options().wireTime},
                       {QStringLiteral("framesHeard"), static_cast<double>(line.framesHeard())},
                       {QStringLiteral("noiseBytes"), static_cast<double>(line.noiseBytes())},
                       {QStringLiteral("boxes"), boxes}};
}

} // namespace cdesk::device
