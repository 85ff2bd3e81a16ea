// What a serial server sends back, Telnet commands and data mixed: decoded in two reads cut where
// the first byte says, so that a command split across reads is met too.
#include "link/telnetcodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = bytes.isEmpty() ? 0 : static_cast<quint8>(bytes.at(0)) % (bytes.size() + 1);
    cdesk::TelnetCodec codec;
    codec.start();
    QByteArray out = codec.decode(bytes.left(cut));
    out += codec.decode(bytes.mid(cut));
    codec.takeAnswers();
    codec.takeComPortReplies();
    // Data that went out escaped comes back as it was.
    const QByteArray escaped = cdesk::TelnetCodec::escape(bytes);
    cdesk::TelnetCodec back;
    if (back.decode(escaped) != bytes)
        __builtin_trap();
    return 0;
}
