#include "link/portfailure.h"

#include <QHash>

namespace cdesk {

QString portErrorText(int code, const QString& portName, const QString& fallback) {
    static const QHash<int, QString> kTexts = {
        {1, QStringLiteral("发送字符")},
        {7, QStringLiteral("EOF")},
        {1006, QStringLiteral("端口溢出")},
        {1008, QStringLiteral("接收缓冲区溢出")},
        {8000, QStringLiteral("Operation not valid while the port is opened")},
        {8001, QStringLiteral("Timeout value must be greater than zero")},
        {8002, QStringLiteral("该串口不存在！")},
        {8003, QStringLiteral("Property available only at run time")},
        {8004, QStringLiteral("Property is read only at runtime")},
        {8006, QStringLiteral("The device identifier is invalid or unsupported")},
        {8007, QStringLiteral("The Device 's baud rate is unsupported")},
        {8008, QStringLiteral("The specified byte size is invalid")},
        {8009, QStringLiteral("The default parameters are in error")},
        {8010, QStringLiteral("The hardware is not available (locked by another device)")},
        {8011, QStringLiteral("The function cannot allocate the queues")},
        {8012, QStringLiteral("串口还没打开，先选好波特率！")},
        {8013, QStringLiteral("The device is already open")},
        {8014, QStringLiteral("Could not enable comm notification")},
        {8015, QStringLiteral("Could not set comm state")},
        {8016, QStringLiteral("Could not set comm event mask")},
        {8018, QStringLiteral("串口尚未打开!")},
        {8019, QStringLiteral("Device busy")},
        {8020, QStringLiteral("Error reading comm device")},
        {PortFailure::kOutputStalled, QStringLiteral("串口发送超时，数据未能发出")},
    };
    if (code == PortFailure::kPortInUse)
        return QStringLiteral("串口") + portName + QStringLiteral("已被其它程序占用");
    return kTexts.value(code, fallback);
}

} // namespace cdesk
