/*
 * Turns port failure codes into the texts the operator sees, adding what the driver or a lock
 * lookup knew about a port that refused to open.
 */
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
    // The in-use text is the only one built around the port name, and it never falls back to the
    // driver's words.
    if (code == PortFailure::kPortInUse)
        return QStringLiteral("串口") + portName + QStringLiteral("已被其它程序占用");
    return kTexts.value(code, fallback);
}

QString portHeldText(const QString& target, const QString& holder) {
    QString text = QStringLiteral("串口已被占用：") + target;
    // The holder's name is added in full-width parentheses only when one was found.
    if (!holder.isEmpty())
        text += QStringLiteral("（") + holder + QStringLiteral("）");
    return text;
}

QString portPermissionText(const QString& target, const QString& group, const QString& user) {
    // The arguments fill %1 with the target, %2 with the user and %3 with the group, each wherever
    // it appears.
    return QStringLiteral("没有权限打开串口：%1\n"
                          "用户 %2 要在 %3 组里才能读写它。请运行\n"
                          "    sudo usermod -aG %3 %2\n"
                          "然后注销并重新登录，新的组才会生效。")
        .arg(target, user, group);
}

QString portFailureMessage(int code, const QString& portName, const QString& driverText,
                           PortRefusal refusal) {
    // With no driver text, or a refusal whose cause is unknown, control falls through and the
    // in-use text stands alone.
    if (code == PortFailure::kPortInUse && !driverText.isEmpty()) {
        if (refusal == PortRefusal::NoPermission)
            return driverText;
        // The empty fallback is never used here, since kPortInUse has its own text.
        if (refusal == PortRefusal::Held)
            return portErrorText(code, portName, {}) + u'\n' + driverText;
    }
    return portErrorText(code, portName, driverText);
}

} // namespace cdesk
