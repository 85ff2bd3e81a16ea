#include "device/expectedline.h"

#include "device/channelfields.h"
#include "device/channelrenderer.h"
#include "device/channelreplies.h"
#include "device/commandtable.h"
#include "device/lineoptions.h"
#include "device/simport.h"
#include "edges/clock.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QtNumeric>
#include <limits>

namespace cdesk::device {

namespace {

const QString kSimScheme = QStringLiteral("sim:");

CaptionBox freshBox(int base) {
    const LineOptions defaults;
    return CaptionBox(base, defaults.speedCode, static_cast<quint8>(defaults.version));
}

bool isFontLoad(const DeviceCommand& command) {
    return command.code == wire::kFontBlock ||
           (command.code == wire::kFontOrStaticRead && command.subCode == wire::kFontStartSub);
}

// a − b and a + b held at the ends of the range instead of wrapping round.
qint64 saturatingSub(qint64 a, qint64 b) {
    qint64 result = 0;
    if (qSubOverflow(a, b, &result))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 result = 0;
    if (qAddOverflow(a, b, &result))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return result;
}

// Byte arrays of equal contents made one: every channel a frame reached holds the frame's text or
// picture once, not a copy a box or a channel.
class SharedCopies {
public:
    void share(QByteArray& bytes) {
        if (bytes.isEmpty())
            return;
        // The channels of one box often share a copy already: its contents are compared once.
        if (const auto it = m_byData.constFind(bytes.constData());
            it != m_byData.cend() && it->size() == bytes.size()) {
            bytes = *it;
            return;
        }
        for (const QByteArray& kept : std::as_const(m_kept)) {
            if (kept.size() == bytes.size() && kept == bytes) {
                m_byData.insert(bytes.constData(), kept);
                bytes = kept;
                return;
            }
        }
        m_kept.append(bytes);
        m_byData.insert(bytes.constData(), bytes);
    }
    // The texts, pictures and messages of a channel; the small parameter blocks are not worth it.
    void share(ChannelState& c) { fields::visitChannel(c, *this); }

    void codes(const fields::Field&, const char*, QByteArray& codes, qsizetype) { share(codes); }
    void bits(const fields::Field&, QByteArray& bits) { share(bits); }
    void text(const fields::Field&, StaticTextItem& text) { fields::visitText(text, *this); }
    void picture(const fields::Field&, StaticPicture& pic) { fields::visitPicture(pic, *this); }
    void messages(const fields::Field&, std::array<MessageSlot, wire::kMessageSlots>& list, int) {
        for (MessageSlot& slot : list)
            fields::visitMessage(slot, *this);
    }
    template <class... Rest> void number(Rest&&...) {}
    template <class... Rest> void byte(Rest&&...) {}
    template <class... Rest> void flag(Rest&&...) {}
    template <class... Rest> void kind(Rest&&...) {}
    template <class... Rest> void bytes(Rest&&...) {}
    template <class... Rest> void timer(Rest&&...) {}
    template <class... Rest> void blocks(Rest&&...) {}

private:
    QList<QByteArray> m_kept;
    QHash<const char*, QByteArray> m_byData;
};

// --- The state file ------------------------------------------------------------------------------
//
// "CDXD", format 1, then (Qt 6.4 stream) the wall time of saving, a table of the distinct byte
// arrays (pictures, texts, slots: a picture sent to every channel is stored once), and the boxes
// that differ from a fresh one, each with the channels that differ. A pending timer is stored as
// the ms it had left.

constexpr quint32 kMagic = 0x43445844; // "CDXD"
constexpr quint16 kFormat = 1;
constexpr auto kStreamVersion = QDataStream::Qt_6_4;

class BlobWriter {
public:
    qint32 ref(const QByteArray& bytes) {
        if (bytes.isEmpty())
            return -1;
        // Copies of one picture share their data; the pointer finds them before the contents.
        if (const auto it = m_byData.constFind(bytes.constData()); it != m_byData.cend())
            return it.value();
        auto it = m_byContent.constFind(bytes);
        const qint32 index = it != m_byContent.cend() ? it.value() : static_cast<qint32>(m_blobs.size());
        if (index == m_blobs.size()) {
            m_blobs.append(bytes);
            m_byContent.insert(bytes, index);
        }
        m_byData.insert(bytes.constData(), index);
        return index;
    }
    const QList<QByteArray>& blobs() const { return m_blobs; }

private:
    QList<QByteArray> m_blobs;
    QHash<QByteArray, qint32> m_byContent;
    QHash<const char*, qint32> m_byData;
};

// Writes a channel's stored fields in the order of their list: whole numbers as qint32, bytes
// and flags as they are, byte arrays as references to the table of blobs, a timer as the ms left.
struct ChannelWriter {
    using Field = fields::Field;

    QDataStream& out;
    BlobWriter& blobs;
    qint64 nowMs = 0;

    void number(const Field& f, int value, int, int) {
        if (f.stored())
            out << qint32(value);
    }
    void byte(const Field& f, quint8 value) {
        if (f.stored())
            out << value;
    }
    void flag(const Field& f, bool value) {
        if (f.stored())
            out << value;
    }
    void kind(const Field& f, StaticKind kind) {
        if (f.stored())
            out << quint8(kind);
    }
    void codes(const Field& f, const char*, const QByteArray& codes, qsizetype) { bits(f, codes); }
    void bytes(const Field& f, const QByteArray& bytes, qsizetype) { bits(f, bytes); }
    void bits(const Field& f, const QByteArray& bits) {
        if (f.stored())
            out << blobs.ref(bits);
    }
    void text(const Field&, const StaticTextItem& text) { fields::visitText(text, *this); }
    void picture(const Field&, const StaticPicture& pic) { fields::visitPicture(pic, *this); }
    // The number of slots in use, then each one's index and fields.
    void messages(const Field&, const std::array<MessageSlot, wire::kMessageSlots>& list, int) {
        quint8 present = 0;
        for (const MessageSlot& slot : list)
            present += slot.present ? 1 : 0;
        out << present;
        for (int i = 0; i < wire::kMessageSlots; ++i) {
            if (!list[i].present)
                continue;
            out << quint8(i);
            fields::visitMessage(list[i], *this);
        }
    }
    void timer(const Field& f, qint64 atMs) {
        if (!f.stored())
            return;
        const qint64 remaining = atMs < 0 ? -1 : qMax<qint64>(0, atMs - nowMs);
        out << remaining;
    }
    void blocks(const Field&, const QMap<int, QByteArray>&) {}

    void channel(const ChannelState& c) { fields::visitChannel(c, *this); }
};

// Reads what ChannelWriter wrote; any value out of its range makes the whole file unreadable.
struct ChannelReader {
    using Field = fields::Field;

    QDataStream& in;
    const QList<QByteArray>& blobs;
    qint64 nowMs = 0;
    qint64 elapsedMs = 0; // wall time between saving and loading
    bool ok = true;

    QByteArray blob() {
        qint32 index = -1;
        in >> index;
        if (index == -1)
            return {};
        if (index < 0 || index >= blobs.size()) {
            ok = false;
            return {};
        }
        return blobs.at(index);
    }
    // A length the device could never hold makes the file unreadable, before anything is drawn.
    void fits(const QByteArray& b, qsizetype most) { ok = ok && b.size() <= most; }

    void number(const Field& f, int& value, int min, int max) {
        if (!f.stored())
            return;
        qint32 read = 0;
        in >> read;
        ok = ok && read >= min && read <= max;
        value = read;
    }
    void byte(const Field& f, quint8& value) {
        if (f.stored())
            in >> value;
    }
    void flag(const Field& f, bool& value) {
        if (f.stored())
            in >> value;
    }
    void kind(const Field& f, StaticKind& kind) {
        if (!f.stored())
            return;
        quint8 value = 0;
        in >> value;
        ok = ok && value <= static_cast<quint8>(StaticKind::Picture);
        kind = static_cast<StaticKind>(value);
    }
    void codes(const Field& f, const char*, QByteArray& codes, qsizetype most) { bytes(f, codes, most); }
    void bytes(const Field& f, QByteArray& bytes, qsizetype most) {
        if (!f.stored())
            return;
        bytes = blob();
        fits(bytes, most);
    }
    void bits(const Field& f, QByteArray& bits) {
        if (f.stored())
            bits = blob();
    }
    void text(const Field&, StaticTextItem& text) { fields::visitText(text, *this); }
    void picture(const Field&, StaticPicture& pic) {
        fields::visitPicture(pic, *this);
        // The rows hold exactly the dots the picture declares.
        ok = ok && pic.bits.size() == static_cast<qsizetype>(pic.widthBytes) * pic.height;
    }
    void messages(const Field&, std::array<MessageSlot, wire::kMessageSlots>& list, int dots) {
        quint8 present = 0;
        in >> present;
        ok = ok && present <= wire::kMessageSlots;
        for (int n = 0; ok && n < present; ++n) {
            quint8 index = 0;
            in >> index;
            if (index >= wire::kMessageSlots) {
                ok = false;
                return;
            }
            MessageSlot& slot = list[index];
            slot.present = true;
            fields::visitMessage(slot, *this);
            // The cells, then a trailer of 5 bytes and 2 a cell.
            ok = ok && slot.data.size() == qsizetype(slot.cells) * dots * dots / 8 + 5 + 2 * slot.cells;
        }
    }
    void timer(const Field& f, qint64& atMs) {
        if (!f.stored())
            return;
        qint64 remaining = -1;
        in >> remaining;
        ok = ok && remaining >= -1;
        // Both are at least 0 here; a time beyond the clock's range waits for ever.
        atMs = remaining < 0 ? -1 : saturatingAdd(nowMs, qMax<qint64>(0, remaining - elapsedMs));
    }
    void blocks(const Field&, QMap<int, QByteArray>&) {}

    void channel(ChannelState& c) { fields::visitChannel(c, *this); }
};

QByteArray channelBytes(const ChannelState& channel, BlobWriter& blobs, qint64 nowMs) {
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    ChannelWriter{out, blobs, nowMs}.channel(channel);
    return chunk;
}

} // namespace

ExpectedLine::ExpectedLine(Clock& clock, std::shared_ptr<SimLines> lines)
    : m_clock(clock)
    , m_lines(std::move(lines)) {
    m_boxes.reserve(kBoxes);
    for (int base = 0; base < kBoxes; ++base)
        m_boxes.push_back(freshBox(base));
}

const ChannelState* ExpectedLine::channel(int address) const {
    if (address < 0 || address > kLastDeviceAddress)
        return nullptr;
    return &box(address / wire::kChannelsPerBox).channels()[address % wire::kChannelsPerBox];
}

void ExpectedLine::lineRecord(const LineRecord& record) {
    switch (record.kind) {
    case LineRecord::Kind::Sent: {
        // The link tells a send once its last chunk is out; it paced the chunks from startMs.
        feed(record.bytes, record.startMs, record.clockMs);
        break;
    }
    case LineRecord::Kind::Event:
        quietAfterLastSend(record.clockMs);
        break;
    case LineRecord::Kind::Received:
        break;
    }
}

void ExpectedLine::sendingEnded() {
    quietAfterLastSend(m_clock.nowMs());
}

void ExpectedLine::quietAfterLastSend(qint64 atMs) {
    // Complete a frame that ends by silence, then drop what is left unfinished.
    const quint64 before = revisionSum();
    for (const QByteArray& frame : m_parser.tick(m_parserMs + wire::kPartialFrameSilenceMs + 1))
        handle(frame, atMs);
    if (revisionSum() != before)
        ++m_changes;
}

void ExpectedLine::feed(const QByteArray& bytes, qint64 startMs, qint64 endMs) {
    const quint64 before = revisionSum();
    runTimers(endMs);
    // The parser hears each send whole at its start; its clock leaves out the time sends took,
    // so the silence it measures runs from the end of one send to the start of the next.
    m_parserMs = startMs - m_sendingMs;
    m_sendingMs += qMax<qint64>(0, endMs - startMs);
    for (const QByteArray& frame : m_parser.feed(bytes, m_parserMs))
        handle(frame, endMs);
    if (revisionSum() != before)
        ++m_changes;
}

void ExpectedLine::tick(qint64 nowMs) {
    const quint64 before = revisionSum();
    for (const QByteArray& frame : m_parser.tick(nowMs - m_sendingMs))
        handle(frame, nowMs);
    runTimers(nowMs);
    if (revisionSum() != before)
        ++m_changes;
}

void ExpectedLine::runTimers(qint64 nowMs) {
    for (CaptionBox& box : m_boxes) {
        for (ChannelState& channel : box.channels())
            CaptionBox::runAutoClose(channel, nowMs);
    }
}

quint64 ExpectedLine::revisionSum() const {
    quint64 sum = 0;
    for (const CaptionBox& box : m_boxes) {
        for (const ChannelState& channel : box.channels())
            sum += channel.revision;
    }
    return sum;
}

void ExpectedLine::handle(const QByteArray& frame, qint64 atMs) {
    const DeviceCommand* command = commandOf(frame);
    // Questions change nothing; a font library would cost 200 KB a channel and shows nothing.
    if (!command || !command->act || isFontLoad(*command))
        return;
    if (command->code == wire::kWriteBaseAddress) {
        moveBox(frame);
        return;
    }
    std::array<quint64, kBoxes * wire::kChannelsPerBox> before{};
    for (int a = 0; a <= kLastDeviceAddress; ++a)
        before[static_cast<size_t>(a)] = channel(a)->revision;
    for (CaptionBox& box : m_boxes)
        box.handleFrame(frame, atMs, m_timing);
    // Each box cut its own copy of a picture, a message or a text from the frame, some a copy a
    // channel: the channels that took it share one copy instead.
    SharedCopies shared;
    for (CaptionBox& box : m_boxes) {
        for (ChannelState& c : box.channels()) {
            if (c.revision != before[static_cast<size_t>(c.address)])
                shared.share(c);
        }
    }
}

void ExpectedLine::moveBox(const QByteArray& frame) {
    const int address = frameByte(frame, 2);
    const int to = frameByte(frame, 5);
    if (frameByte(frame, 4) != 0x00 || to > wire::kMaxBase || address > kLastDeviceAddress)
        return;
    const int from = address / wire::kChannelsPerBox;
    if (from == to)
        return;
    m_boxes[static_cast<size_t>(to)] = std::move(m_boxes[static_cast<size_t>(from)]);
    m_boxes[static_cast<size_t>(to)].setBase(to);
    m_boxes[static_cast<size_t>(from)] = freshBox(from);
    ++m_generation[static_cast<size_t>(to)];
    ++m_generation[static_cast<size_t>(from)];
    ++m_changes;
}

const ChannelState* ExpectedLine::simChannel(int address, const QString& portTarget) const {
    if (!portTarget.startsWith(kSimScheme))
        return nullptr;
    // A virtual line lives as long as its station: until it has heard something, the model
    // (restored from the last run) knows more than the line does.
    const std::shared_ptr<CaptionLine> line = m_lines ? m_lines->line(portTarget) : nullptr;
    if (!line || line->framesHeard() == 0)
        return nullptr;
    return line->channel(address);
}

QImage ExpectedLine::picture(int address, const QString& portTarget) {
    const qint64 now = m_clock.nowMs();
    if (const ChannelState* simulated = simChannel(address, portTarget)) {
        // The line's timers run when its port is used; a copy shows them due without touching it.
        ChannelState copy = *simulated;
        CaptionBox::runAutoClose(copy, now);
        return renderChannel(copy);
    }
    tick(now);
    const ChannelState* own = channel(address);
    return own ? renderChannel(*own) : QImage();
}

quint64 ExpectedLine::pictureRevision(int address, const QString& portTarget) {
    const qint64 now = m_clock.nowMs();
    if (const ChannelState* simulated = simChannel(address, portTarget)) {
        const bool closing = simulated->autoCloseAtMs >= 0 && now >= simulated->autoCloseAtMs;
        return (quint64(1) << 63) | (simulated->revision * 2 + (closing ? 1 : 0));
    }
    tick(now);
    const ChannelState* own = channel(address);
    if (!own)
        return 0;
    return (quint64(m_generation[static_cast<size_t>(address / wire::kChannelsPerBox)]) << 32) +
           own->revision;
}

QByteArray ExpectedLine::scrollStatusAnswer(int address) {
    tick(m_clock.nowMs());
    const ChannelState* own = channel(address);
    if (!own)
        return {};
    const CaptionBox& owner = box(address / wire::kChannelsPerBox);
    return scrollStatusReply(*own, owner.speedCode(), owner.version());
}

QByteArray ExpectedLine::saveState() {
    const qint64 now = m_clock.nowMs();
    tick(now);
    BlobWriter blobs;
    const LineOptions defaults;
    const QByteArray fresh = channelBytes(freshBox(0).channels()[0], blobs, now);

    QByteArray boxes;
    QDataStream body(&boxes, QIODevice::WriteOnly);
    body.setVersion(kStreamVersion);
    qint32 boxCount = 0;
    for (const CaptionBox& box : m_boxes) {
        QList<QPair<quint8, QByteArray>> changed;
        for (int c = 0; c < wire::kChannelsPerBox; ++c) {
            QByteArray chunk = channelBytes(box.channels()[c], blobs, now);
            if (chunk != fresh)
                changed.append({quint8(c), chunk});
        }
        if (changed.isEmpty() && box.speedCode() == defaults.speedCode && box.version() == defaults.version)
            continue;
        ++boxCount;
        body << quint8(box.base()) << quint8(box.speedCode()) << box.version() << quint8(changed.size());
        for (const auto& [index, chunk] : changed)
            body << index << chunk;
    }

    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    out << kMagic << kFormat;
    out.setVersion(kStreamVersion);
    out << m_clock.wallMs() << qint32(blobs.blobs().size());
    for (const QByteArray& blob : blobs.blobs())
        out << blob;
    out << boxCount;
    out.writeRawData(boxes.constData(), static_cast<int>(boxes.size()));
    return state;
}

bool ExpectedLine::loadState(const QByteArray& bytes) {
    QDataStream in(bytes);
    quint32 magic = 0;
    quint16 format = 0;
    in >> magic >> format;
    if (in.status() != QDataStream::Ok || magic != kMagic || format != kFormat)
        return false;
    in.setVersion(kStreamVersion);
    qint64 savedWallMs = 0;
    qint32 blobCount = 0;
    in >> savedWallMs >> blobCount;
    // Each array takes at least its 4-byte length: a count beyond that is no count.
    if (blobCount < 0 || blobCount > bytes.size() / 4)
        return false;
    QList<QByteArray> blobs;
    blobs.reserve(blobCount);
    for (qint32 i = 0; i < blobCount && in.status() == QDataStream::Ok; ++i) {
        QByteArray blob;
        in >> blob;
        blobs.append(blob);
    }
    qint32 boxCount = 0;
    in >> boxCount;
    if (in.status() != QDataStream::Ok || boxCount < 0 || boxCount > kBoxes)
        return false;

    const qint64 now = m_clock.nowMs();
    const qint64 elapsedMs = qMax<qint64>(0, saturatingSub(m_clock.wallMs(), savedWallMs));
    std::vector<CaptionBox> boxes;
    boxes.reserve(kBoxes);
    for (int base = 0; base < kBoxes; ++base)
        boxes.push_back(freshBox(base));
    std::array<bool, kBoxes> seen{};
    for (qint32 b = 0; b < boxCount; ++b) {
        quint8 base = 0, speedCode = 0, version = 0, channels = 0;
        in >> base >> speedCode >> version >> channels;
        if (in.status() != QDataStream::Ok || base >= kBoxes || seen[base] || speedCode > 7 ||
            channels > wire::kChannelsPerBox)
            return false;
        seen[base] = true;
        CaptionBox& box = boxes[base];
        box.setSpeedCode(speedCode);
        box.setVersion(version);
        for (int n = 0; n < channels; ++n) {
            quint8 index = 0;
            QByteArray chunk;
            in >> index >> chunk;
            if (in.status() != QDataStream::Ok || index >= wire::kChannelsPerBox)
                return false;
            QDataStream channelIn(chunk);
            channelIn.setVersion(kStreamVersion);
            ChannelState& state = box.channels()[index];
            ChannelReader reader{channelIn, blobs, now, elapsedMs};
            reader.channel(state);
            if (!reader.ok || channelIn.status() != QDataStream::Ok || !channelIn.atEnd())
                return false;
        }
    }
    if (!in.atEnd())
        return false;

    m_boxes = std::move(boxes);
    m_parser = FrameParser();
    for (quint32& generation : m_generation)
        ++generation;
    ++m_changes;
    return true;
}

} // namespace cdesk::device
