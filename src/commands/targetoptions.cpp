#include "targetoptions.h"

#include "commandargs.h"
#include "commandentry.h"

#include "addressbook/addressing.h"
#include "addressbook/groupbook.h"
#include "link/portchoice.h"

#include <QRegularExpression>

namespace cdesk {

void checkPortOption(const QString& port) {
    static const QRegularExpression kCom(QStringLiteral("^COM(\\d+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://(.*)$"));
    // The host is either a bracketed name or text without colon, slash or brackets, followed by an
    // optional ":port" and an optional trailing slash.
    static const QRegularExpression kHostPort(
        QStringLiteral("^(\\[[^\\]]+\\]|[^:/\\[\\]]+)(?::([^/]*))?/?$"));
    const QString forms = QStringLiteral(
        "（COM1..COM12、设备路径如 /dev/ttyUSB0、tcp://主机:端口、rfc2217://主机:端口 或 sim:）");
    if (const auto com = kCom.match(port); com.hasMatch()) {
        // The highest accepted COM number is one less than the entry count, e.g. 13 entries allow
        // COM1..COM12.
        const int last = static_cast<int>(PortChoice::portEntries().size()) - 1;
        const int n = com.captured(1).toInt();
        // Comparing against the reprinted number rejects forms such as COM01 or COM007.
        if (n < 1 || n > last || com.captured(1) != QString::number(n))
            throw UsageError{QStringLiteral("--port %1：端口列表只有 COM1..COM%2").arg(port).arg(last)};
        return;
    }
    if (port.startsWith(QStringLiteral("sim:")))
        return;
    if (const auto scheme = kScheme.match(port); scheme.hasMatch()) {
        const QString name = scheme.captured(1);
        if (name != QStringLiteral("tcp") && name != QStringLiteral("rfc2217"))
            throw UsageError{QStringLiteral("--port %1：未知的端口类型 %2://").arg(port, scheme.captured(1)) +
                             forms};
        const auto hostPort = kHostPort.match(scheme.captured(2));
        if (!hostPort.hasMatch())
            throw UsageError{QStringLiteral("--port %1：缺少主机名（%2://主机:端口）").arg(port, name)};
        if (!hostPort.hasCaptured(2))
            throw UsageError{QStringLiteral("--port %1：缺少端口号（%2://主机:端口）").arg(port, name)};
        bool ok = false;
        const int number = hostPort.captured(2).toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            throw UsageError{
                QStringLiteral("--port %1：端口号应为 1..65535 的整数：%2").arg(port, hostPort.captured(2))};
        return;
    }
    // Device paths are accepted as given without checking that they exist.
    if (port.contains(u'/') || port.contains(u'\\'))
        return;
    throw UsageError{QStringLiteral("--port %1：不是端口名").arg(port) + forms};
}

TargetOption parseTarget(const QString& to) {
    TargetOption target;
    if (to.startsWith(QStringLiteral("group:"))) {
        target.kind = TargetOption::Kind::Group;
        // The text after "group:" must be a valid group name, so "group:" alone is refused.
        target.group = to.mid(6);
        if (!GroupBook::isValidName(target.group))
            throw UsageError{QStringLiteral("--to group: 后应为分组名（字母、数字、- 和 _）：") + to};
        return target;
    }
    // "all" returns the TargetOption unchanged, with its default kind.
    if (to == QStringLiteral("all"))
        return target;
    if (to == QStringLiteral("queue")) {
        target.kind = TargetOption::Kind::BookQueue;
        return target;
    }
    // Any comma makes a queue, so "5," is refused for its empty item rather than read as address
    // 5.
    if (to.contains(u',')) {
        target.kind = TargetOption::Kind::Queue;
        for (const QString& part : to.split(u',')) {
            if (part.trimmed().isEmpty())
                throw UsageError{QStringLiteral("--to 的地址队列有空项：") + to};
            // Queue items allow 0..254, while a single address below also allows 255.
            target.queue.append(parseIntArg(part.trimmed(), 0, 254, QStringLiteral("--to 的每个地址")));
        }
        return target;
    }
    target.kind = TargetOption::Kind::OneAddress;
    target.address = parseIntArg(to, 0, 255, QStringLiteral("--to"));
    return target;
}

QList<int> groupAddresses(const QString& name, const QString& folder) {
    GroupBook groups(folder);
    QString error;
    // The group book's own load error text is passed through unchanged.
    if (!groups.load(&error))
        throw UsageError{error};
    const auto group = groups.find(name);
    if (!group)
        throw UsageError{QStringLiteral("没有这个分组：%1（captionctl group list 列出全部分组）").arg(name)};
    return group->addresses;
}

void applyTarget(const TargetOption& target, Addressing& addressing, const QString& folder) {
    // A queue given for an earlier run of the same station (a job before) is not this one's.
    addressing.dropQueueForThisRun();
    switch (target.kind) {
    case TargetOption::Kind::Broadcast:
        addressing.setMode(AddressingMode::Broadcast);
        break;
    case TargetOption::Kind::BookQueue:
        addressing.setMode(AddressingMode::Queue);
        break;
    case TargetOption::Kind::Queue:
        // An explicit queue or a group's addresses apply to this run only, without setting a
        // stored mode.
        addressing.useQueueForThisRun(target.queue);
        break;
    case TargetOption::Kind::Group:
        addressing.useQueueForThisRun(groupAddresses(target.group, folder));
        break;
    case TargetOption::Kind::OneAddress:
        addressing.setMode(AddressingMode::OneAddress);
        // The address is written as plain decimal text into the address box that OneAddress mode
        // reads.
        addressing.setAddressBox(QString::number(target.address));
        break;
    }
}

} // namespace cdesk
