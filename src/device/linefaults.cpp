/*
 * Turns fault names into the switches of LineFaults and back. names() writes the same forms that
 * apply() reads, so a list of names can be applied again.
 */
#include "device/linefaults.h"

namespace cdesk::device {

// The name is trimmed and lowercased first, so " Late " works. "off" resets every field, including
// nakBlock and onlyCommand back to -1. The other names only switch faults on, so they add up.
bool LineFaults::apply(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == u"off") {
        *this = LineFaults{};
        return true;
    }
    if (n == u"no-answer")
        noAnswer = true;
    else if (n == u"late")
        lateAnswer = true;
    else if (n == u"wrong-address")
        wrongAddress = true;
    else if (n == u"corrupt")
        corruptByte = true;
    else if (n == u"short")
        shortReply = true;
    else if (n.startsWith(u"nak:") || n.startsWith(u"only:")) {
        // The number is read in base 0, so "only:0x14" gives 20 and "nak:7" gives 7. A value that
        // does not parse or lies outside 0..255 returns false and leaves the field unchanged.
        bool ok = false;
        const int value = n.section(u':', 1).toInt(&ok, 0);
        if (!ok || value < 0 || value > 255)
            return false;
        (n.startsWith(u"nak:") ? nakBlock : onlyCommand) = value;
    } else
        return false;
    return true;
}

QStringList LineFaults::names() const {
    QStringList list;
    if (noAnswer)
        list << QStringLiteral("no-answer");
    if (lateAnswer)
        list << QStringLiteral("late");
    if (wrongAddress)
        list << QStringLiteral("wrong-address");
    if (corruptByte)
        list << QStringLiteral("corrupt");
    if (shortReply)
        list << QStringLiteral("short");
    if (nakBlock >= 0)
        list << QStringLiteral("nak:%1").arg(nakBlock);
    // The code is printed as two hex digits, so 20 comes out as "only:0x14", which apply() reads
    // back as 20.
    if (onlyCommand >= 0)
        list << QStringLiteral("only:0x%1").arg(onlyCommand, 2, 16, QLatin1Char('0'));
    return list;
}

// onlyCommand is left out because it only narrows the other faults and does nothing on its own.
bool LineFaults::any() const {
    return noAnswer || lateAnswer || wrongAddress || corruptByte || shortReply || nakBlock >= 0;
}

} // namespace cdesk::device
