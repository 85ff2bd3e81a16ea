#include "link/framedescriber.h"

namespace cdesk {

namespace {

FrameDescriber::Factory& factorySlot() {
    static FrameDescriber::Factory factory;
    return factory;
}

class UnknownDescriber final : public FrameDescriber {
public:
    QString describeSent(const QByteArray& bytes) override { return unknownFrameText(bytes); }
    QString describeReceived(const QByteArray& bytes) override { return unknownFrameText(bytes); }
};

} // namespace

void FrameDescriber::registerFactory(Factory factory) {
    factorySlot() = std::move(factory);
}

std::unique_ptr<FrameDescriber> FrameDescriber::make() {
    if (factorySlot())
        return factorySlot()();
    return std::make_unique<UnknownDescriber>();
}

QString unknownFrameText(const QByteArray& bytes) {
    return QStringLiteral("未知帧 ") + QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace cdesk
