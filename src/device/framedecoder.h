#pragma once

#include "link/framedescriber.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace cdesk::device {

// Explains frames in the window's words, from the command table's layouts: one whole frame (or
// the head of one whose data follows), one answer read against its request, or a captured stream
// cut into frames with the garbage between them marked.
QString describeFrame(const QByteArray& frame);
// head: the reply is the head of a two-part answer (a status report, a static caption).
QString describeReply(const QByteArray& reply, const QByteArray& request, bool head = false);

struct StreamPiece {
    enum class Kind { Frame, Garbage, Unknown, Cut };
    Kind kind = Kind::Frame;
    QByteArray bytes;
    QString text;
};
// Cuts bytes into frames as a box would; bytes that cannot start a frame become garbage, a header
// with a command no row knows an unknown frame up to the next header, a frame the bytes end
// inside a cut frame.
QList<StreamPiece> decodeStream(const QByteArray& bytes);

// The describer of the monitor: follows the host's writes, so a write that continues a frame
// (the codes after a scroll text's header, a queue sent on its own, a picture's rows, a font
// block's data) is told as a data block of that frame, and an answer as the answer to the last
// whole frame sent.
class FrameDecoder final : public FrameDescriber {
public:
    QString describeSent(const QByteArray& bytes) override;
    QString describeReceived(const QByteArray& bytes) override;
    QList<int> addressesReached() const override;
    void writeTimes(qint64 startMs, qint64 endMs) override;
    void portEvent() override;
    QStringList describeStream(const QByteArray& bytes) const override;

private:
    QByteArray m_pending; // a frame whose head was sent and whose rest is still to come
    qint64 m_lastWriteEndMs = 0;
    QByteArray m_lastFrame;
    qsizetype m_received = 0; // answer bytes read since m_lastFrame went out
};

// The addresses a whole frame is meant for: its address byte, or the members of its queue.
QList<int> addressesOf(const QByteArray& frame);

} // namespace cdesk::device
