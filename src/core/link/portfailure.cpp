#include "link/portfailure.h"

#include <QHash>

namespace cdesk {

QString portErrorText(int code, const QString& portName, const QString& fallback) {
    // Only the codes the ports and the port choice give; any other shows the driver's own words.
    static const QHash<int, QString> kTexts = {
        {PortFailure::kOpenWhileOpen, QStringLiteral("Operation not valid while the port is opened")},
        {PortFailure::kNoSuchPort, QStringLiteral("该串口不存在！")},
        {PortFailure::kAlreadyOpen, QStringLiteral("The device is already open")},
        {PortFailure::kNotOpen, QStringLiteral("串口尚未打开!")},
        {PortFailure::kOutputStalled, QStringLiteral("串口发送超时，数据未能发出")},
    };
    if (code == PortFailure::kPortInUse)
        return QStringLiteral("串口") + portName + QStringLiteral("已被其它程序占用");
    return kTexts.value(code, fallback);
}

} // namespace cdesk
