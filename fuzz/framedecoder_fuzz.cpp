// Host bytes as the line monitor and `captionctl decode` read them: split into pieces, and every
// piece explained as a frame and as the answer to one.
#include "device/framedecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const cdesk::device::StreamPiece& piece : cdesk::device::decodeStream(bytes)) {
        cdesk::device::describeFrame(piece.bytes);
        cdesk::device::addressesOf(piece.bytes);
    }
    cdesk::device::describeReply(bytes, bytes.left(16));
    cdesk::device::describeReply(bytes, bytes.left(16), true);
    return 0;
}
