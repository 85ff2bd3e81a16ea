// What the host sends, as the boxes on a line hear it: two boxes (channels 0..3 and 8..11), the
// bytes cut into writes with pauses between them where the input says, then time passing. Every
// frame the parser cuts goes through the command table into a box's state, and the boxes' answers
// and state dump are made, as the virtual line does for captionsim and "sim:".
#include "device/captionline.h"
#include "device/frameparser.h"
#include "device/lineoptions.h"
#include "fuzzsupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    cdesk::fuzz::startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cdesk::device::LineOptions options;
    if (!cdesk::device::LineOptions::parse(QStringLiteral("devices=0,8"), options))
        __builtin_trap();
    cdesk::device::CaptionLine line(options);
    cdesk::device::FrameParser parser;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Each write is at most 64 bytes; the byte before it says how long and how much later.
    qint64 now = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const auto control = static_cast<quint8>(bytes.at(at++));
        const qsizetype length = qMin<qsizetype>(control % 64 + 1, bytes.size() - at);
        now += (control >> 6) * 400; // 0, 400, 800 or 1200 ms: settles a frame left hanging
        const QByteArray chunk = bytes.mid(at, length);
        at += length;
        line.receive(chunk, now, 115200);
        for (const QByteArray& frame : parser.feed(chunk, now)) {
            if (!frame.startsWith("\x5A\x5B"))
                __builtin_trap(); // a frame cut out always starts with its two heading bytes
        }
    }
    line.tick(now + 2000);
    parser.tick(now + 2000);
    line.dumpJson();
    // One channel's picture, chosen by the input: drawing all eight would cost most of the time.
    const QList<int> addresses = line.channelAddresses();
    const cdesk::fuzz::FontCacheAllowance fonts;
    if (!addresses.isEmpty() && !bytes.isEmpty())
        line.render(addresses.at(static_cast<quint8>(bytes.at(0)) % addresses.size()));
    return 0;
}
