// A device's answers as the reply readers hand them on: the head of a two-part answer (its first
// bytes, as many as the first byte says) and the body after it, read as a status report and as a
// static caption; and the whole as device character codes.
#include "maintenance/devicecodes.h"
#include "maintenance/statusreport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = bytes.isEmpty() ? 0 : static_cast<quint8>(bytes.at(0)) % (bytes.size() + 1);
    const QByteArray head = bytes.mid(1, cut > 0 ? cut - 1 : 0);
    const QByteArray body = bytes.mid(cut);
    if (const auto status = cdesk::decodeScrollStatus(head, body))
        cdesk::scrollStatusLines(QStringLiteral("0"), *status);
    cdesk::scrollStatusLines(QStringLiteral("0"), head, body);
    cdesk::staticCaptionDescription(0, head, body);
    cdesk::staticCaptionDescription(0, head);
    cdesk::decodeDeviceCodes(bytes);
    cdesk::decodeStaticCaptionCodes(bytes);
    return 0;
}
