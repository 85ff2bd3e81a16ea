/*
 * Supplies the fallback describer that reports every sent or received write as an unknown frame in
 * upper-case hex. make uses the given factory when there is one, or this fallback when there is
 * none.
 */
#include "link/framedescriber.h"

namespace cdesk {

namespace {

class UnknownDescriber final : public FrameDescriber {
public:
    QString describeSent(const QByteArray& bytes) override { return unknownFrameText(bytes); }
    QString describeReceived(const QByteArray& bytes) override { return unknownFrameText(bytes); }
};

} // namespace

std::unique_ptr<FrameDescriber> FrameDescriber::make(const Factory& factory) {
    if (factory)
        return factory();
    return std::make_unique<UnknownDescriber>();
}

QString unknownFrameText(const QByteArray& bytes) {
    // Example: bytes 5A 5B give "未知帧 5A 5B".
    return QStringLiteral("未知帧 ") + QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace cdesk
