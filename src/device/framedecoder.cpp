/*
 * Turns the bytes the host sends and the replies it gets back into one-line text descriptions.
 * decodeStream splits a byte run into complete frames, runs of stray bytes, frames whose command
 * is unknown, and at most one cut-off frame at the end. describeFrame and describeReply word each
 * piece using the command table's name, mode, details and answer callbacks. FrameDecoder keeps
 * state between calls: an unfinished frame head, the last complete frame, and the reply bytes
 * counted since that frame. Each reply is read against that last frame, and writeTimes and
 * portEvent decide when an unfinished head is dropped.
 */
#include "device/framedecoder.h"

#include "device/commandtable.h"
#include "device/commandwords.h"
#include "device/frameparser.h"

#include <QStringList>

namespace cdesk::device {

namespace {

using namespace wire;
using namespace layout;

QString nameOf(const DeviceCommand& command) {
    return QString::fromUtf8(command.words.name);
}

QString addressText(int address) {
    return address == kAllDevices ? QStringLiteral("广播") : QStringLiteral("地址%1").arg(address);
}

// Where the frame goes: its queue when it has one, else its address byte.
QString targetText(const DeviceCommand& command, const QByteArray& frame) {
    const int address = frameByte(frame, 2);
    // A command with no queue field (countAt below 0), or a queue count of 0, is shown by its
    // address byte alone.
    if (command.queue.countAt < 0)
        return addressText(address);
    const int count = frameByte(frame, command.queue.countAt);
    if (count == 0)
        return addressText(address);
    // A queue sent as a write of its own is not here yet.
    if (frame.size() < command.queue.queueAt + count)
        return QStringLiteral("队列%1台（随后）").arg(count);
    QStringList members;
    for (int i = 0; i < count; ++i)
        members << QString::number(frameByte(frame, command.queue.queueAt + i));
    return QStringLiteral("队列%1台：%2").arg(count).arg(members.join(QStringLiteral("、")));
}

// The index just past the queue's member list. DecodedFrame carries it so the command's wording
// callbacks can find the fields that come after the queue.
int queueEnd(const DeviceCommand& command, const QByteArray& frame) {
    return command.queue.queueAt + frameByte(frame, command.queue.countAt);
}

DecodedFrame decoded(const DeviceCommand& command, const QByteArray& frame) {
    return {frame, queueEnd(command, frame)};
}

QString headline(const DeviceCommand& command, const QByteArray& frame, bool head) {
    const DecodedFrame told = decoded(command, frame);
    QString name = nameOf(command);
    if (command.words.mode)
        name += QStringLiteral("（%1）").arg(command.words.mode(told));
    if (head)
        name += QStringLiteral("头");
    // The target, then the details; a queue, a list of its own, goes last.
    const QString target = targetText(command, frame);
    // A closing bracket stands close to the arrow, as the window writes it.
    const QString arrow = name.endsWith(u'）') ? QStringLiteral("→ ") : QStringLiteral(" → ");
    const QString details = command.words.details ? command.words.details(told) : QString();
    if (details.isEmpty())
        return name + arrow + target;
    // A queue target goes after the details, so the member list is not split from its count.
    if (target.startsWith(QStringLiteral("队列")))
        return name + arrow + details + QStringLiteral("，") + target;
    return name + arrow + target + QStringLiteral("，") + details;
}

// Seen from the head of an unfinished frame: what its following writes are.
QString continuationOf(const QByteArray& head) {
    // A head whose command is unknown still gets the bare continuation label. A known command uses
    // its own continuation wording when it has one, otherwise its name plus the suffix.
    const DeviceCommand* command = commandOf(head);
    if (!command)
        return QStringLiteral("续");
    if (command->words.continued)
        return command->words.continued(decoded(*command, head));
    return nameOf(*command) + QStringLiteral("续");
}

QString garbageText(const QByteArray& bytes) {
    return QStringLiteral("杂字节 %1字节：%2").arg(bytes.size()).arg(words::hexText(bytes));
}

} // namespace

QString describeFrame(const QByteArray& frame) {
    const DeviceCommand* command = commandOf(frame);
    // The command lookup alone is not enough. The two header bytes must also match, or the frame
    // is described as unknown.
    if (!command || frameByte(frame, 0) != kHeader0 || frameByte(frame, 1) != kHeader1)
        return unknownFrameText(frame);
    // The flag is set only when the frame is exactly kServiceFormBytes long; decodeStream passes
    // the same test.
    const int length = FrameParser::frameLength(frame, frame.size() == video::kServiceFormBytes);
    // A frame shorter than its measured length is described as a head. A frame longer than that
    // length is not one frame at all and falls through to the unknown text.
    if (length > frame.size() || length == FrameParser::kNeedMore)
        return headline(*command, frame, true);
    if (length != frame.size())
        return unknownFrameText(frame);
    return headline(*command, frame, false);
}

QString describeReply(const QByteArray& reply, const QByteArray& request, bool head) {
    const DeviceCommand* command = commandOf(request);
    // Without an answering device or answer wording, the reply is only shown as unknown bytes.
    if (!command || command->answer.who == Answerer::Nobody || !command->words.answer)
        return QStringLiteral("← ") + unknownFrameText(reply);
    // A broadcast question is answered by whichever box hears it.
    const int address = frameByte(request, 2);
    const QString from = QStringLiteral("← ") +
                         (address == kAllDevices ? QStringLiteral("设备") : addressText(address)) +
                         QChar(u' ');
    return command->words.answer({reply, request, head, from});
}

QList<StreamPiece> decodeStream(const QByteArray& bytes) {
    QList<StreamPiece> pieces;
    QByteArray garbage;
    auto flushGarbage = [&] {
        if (!garbage.isEmpty())
            pieces.append({StreamPiece::Kind::Garbage, garbage, garbageText(garbage)});
        garbage.clear();
    };
    // A piece owns its bytes: the view below only lends them.
    auto copyOf = [](const QByteArray& view, qsizetype count) { return QByteArray(view.constData(), count); };
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A view of the rest, not a copy: a stream of garbage is looked at once a byte.
        const QByteArray rest = QByteArray::fromRawData(bytes.constData() + at, bytes.size() - at);
        const bool header =
            frameByte(rest, 0) == kHeader0 && (rest.size() == 1 || frameByte(rest, 1) == kHeader1);
        const int length = header ? FrameParser::frameLength(rest, rest.size() == video::kServiceFormBytes)
                                  : FrameParser::kInvalid;
        // This needs at least 4 bytes and both header bytes. The search starts at 2 so it does not
        // find the header this piece begins with.
        if (length == FrameParser::kInvalid && rest.size() >= 4 && frameByte(rest, 1) == kHeader1) {
            // A header with a command nobody knows: an unknown frame up to the next header.
            flushGarbage();
            qsizetype next = rest.indexOf(QByteArray::fromHex("5A5B"), 2);
            if (next < 0)
                next = rest.size();
            const QByteArray unknown = copyOf(rest, next);
            pieces.append({StreamPiece::Kind::Unknown, unknown, unknownFrameText(unknown)});
            at += next;
            continue;
        }
        // Bytes that cannot start a frame collect one at a time, and each run becomes a single
        // Garbage piece.
        if (length == FrameParser::kInvalid) {
            garbage += rest.at(0);
            ++at;
            continue;
        }
        flushGarbage();
        // A cut frame can only be the last thing in the stream, so the pieces are returned at
        // once.
        if (length == FrameParser::kNeedMore || length > rest.size()) {
            const QByteArray cut = copyOf(rest, rest.size());
            QString text = commandOf(cut) ? describeFrame(cut) : unknownFrameText(cut);
            text = QStringLiteral("不完整帧（%1/%2字节）：")
                       .arg(cut.size())
                       .arg(length > 0 ? QString::number(length) : QStringLiteral("?")) +
                   text;
            pieces.append({StreamPiece::Kind::Cut, cut, text});
            return pieces;
        }
        const QByteArray frame = copyOf(rest, length);
        pieces.append({StreamPiece::Kind::Frame, frame, describeFrame(frame)});
        at += length;
    }
    flushGarbage();
    return pieces;
}

QStringList FrameDecoder::describeStream(const QByteArray& bytes) const {
    QStringList texts;
    for (const StreamPiece& piece : decodeStream(bytes))
        texts.append(piece.text);
    return texts;
}

QString FrameDecoder::describeSent(const QByteArray& bytes) {
    QStringList parts;
    QByteArray fresh = bytes;
    // A head left over from an earlier send takes this send's bytes first. For example, with a
    // 6-byte head and a 20-byte frame, a 30-byte send uses 14 bytes to finish it and the other 16
    // are decoded as fresh bytes.
    if (!m_pending.isEmpty()) {
        const int before = static_cast<int>(m_pending.size());
        const QString label = continuationOf(m_pending);
        m_pending += bytes;
        const int length = FrameParser::frameLength(m_pending);
        // Still short, so the whole send is shown as a data block of the frame it continues, and
        // nothing else is decoded.
        if (length == FrameParser::kNeedMore || length > m_pending.size())
            return QStringLiteral("数据块 %1字节（%2）").arg(bytes.size()).arg(label);
        if (length == FrameParser::kInvalid) {
            // The head cannot become a frame, so it is dropped and the whole send is decoded from
            // its first byte.
            m_pending.clear();
        } else {
            const QByteArray frame = m_pending.left(length);
            const int used = length - before;
            parts << QStringLiteral("数据块 %1字节（%2）→ %3").arg(used).arg(label, describeFrame(frame));
            m_lastFrame = frame;
            // A new request restarts the reply count that describeReceived uses to spot a two-part
            // answer's head.
            m_received = 0;
            m_pending.clear();
            fresh = bytes.mid(used);
        }
    }
    for (const StreamPiece& piece : decodeStream(fresh)) {
        switch (piece.kind) {
        case StreamPiece::Kind::Frame:
            parts << piece.text;
            m_lastFrame = piece.bytes;
            m_received = 0;
            break;
        case StreamPiece::Kind::Garbage:
            // When the whole send is one run of stray bytes, it reads as one unknown frame instead
            // of as garbage.
            parts << (piece.bytes == bytes ? unknownFrameText(bytes) : piece.text);
            break;
        case StreamPiece::Kind::Unknown:
            parts << piece.text;
            break;
        case StreamPiece::Kind::Cut:
            // The cut frame waits as the pending head for the next send.
            m_pending = piece.bytes;
            parts << (commandOf(piece.bytes) ? describeFrame(piece.bytes) : unknownFrameText(piece.bytes));
            break;
        }
    }
    return parts.join(QStringLiteral("；"));
}

QString FrameDecoder::describeReceived(const QByteArray& bytes) {
    // A two-part answer's head comes first, read on its own.
    const DeviceCommand* command = commandOf(m_lastFrame);
    // Only the first bytes after a request, and only when their count equals the command's
    // headBytes, are read as the head of a two-part answer.
    const bool head = command && m_received == 0 && bytes.size() == command->answer.headBytes;
    m_received += bytes.size();
    return describeReply(bytes, m_lastFrame, head);
}

void FrameDecoder::writeTimes(qint64 startMs, qint64 endMs) {
    // The boxes drop a frame whose rest does not come within their wait; so does the reading.
    if (startMs - m_lastWriteEndMs > wire::kPartialFrameSilenceMs)
        m_pending.clear();
    m_lastWriteEndMs = endMs;
}

void FrameDecoder::portEvent() {
    m_pending.clear();
}

QList<int> FrameDecoder::addressesReached() const {
    return addressesOf(m_lastFrame);
}

QList<int> addressesOf(const QByteArray& frame) {
    const DeviceCommand* command = commandOf(frame);
    if (!command)
        return {};
    const int address = frameByte(frame, 2);
    const int count = command->queue.countAt >= 0 ? frameByte(frame, command->queue.countAt) : 0;
    // Only a broadcast that carries a whole queue lists its members. Anything else, a broadcast
    // without a queue included, gives just the address byte.
    if (address != kAllDevices || count == 0 || frame.size() < command->queue.queueAt + count)
        return {address};
    QList<int> members;
    for (int i = 0; i < count; ++i)
        members.append(frameByte(frame, command->queue.queueAt + i));
    return members;
}

} // namespace cdesk::device
