/*
 * Parses the "key=value;…" setup text of a virtual line into LineOptions and maps baud rates to
 * speed codes. Every item is checked as it is read, and the first bad one stops the parse with a
 * reason.
 */
#include "device/lineoptions.h"

#include "device/deviceprotocol.h"

namespace cdesk::device {

// The speed code is the index of the baud rate in the eight-entry table. A rate not in the table
// gives -1.
int speedCodeOfBaud(int baud) {
    for (int code = 0; code < 8; ++code) {
        if (wire::kBaudBySpeedCode[code] == baud)
            return code;
    }
    return -1;
}

// The result is built in a local copy and written to out only at the end, so a failed parse leaves
// out untouched.
bool LineOptions::parse(const QString& setup, LineOptions& out, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    LineOptions options;
    // Empty items from doubled or trailing semicolons are skipped. The key is the text before the
    // first '=', lowercased. The value is everything after that first '=', with its case kept.
    const QStringList items = setup.split(u';', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QString key = item.section(u'=', 0, 0).trimmed().toLower();
        const QString value = item.section(u'=', 1).trimmed();
        bool ok = false;
        // The default base list is cleared first, so a later "devices" item replaces an earlier
        // one instead of adding to it. A repeated address or one above wire::kMaxBase fails.
        // "devices=" with no numbers fails too.
        if (key == u"devices") {
            options.bases.clear();
            for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
                const int base = part.trimmed().toInt(&ok);
                if (!ok || base < 0 || base > wire::kMaxBase || options.bases.contains(base))
                    return fail(QStringLiteral("bad base address: %1 (each a different number 0..%2)")
                                    .arg(part)
                                    .arg(wire::kMaxBase));
                options.bases.append(base);
            }
            if (options.bases.isEmpty())
                return fail(QStringLiteral("no devices"));
        } else if (key == u"speed") {
            // The check rests only on the table lookup: any value that is not a listed baud rate
            // fails.
            options.speedCode = speedCodeOfBaud(value.toInt(&ok));
            if (options.speedCode < 0)
                return fail(QStringLiteral("bad speed: %1").arg(value));
        } else if (key == u"version") {
            // Base 0, so both "54" and "0x36" give the same version.
            options.version = value.toInt(&ok, 0);
            if (!ok || options.version < 0 || options.version > 255)
                return fail(QStringLiteral("bad version: %1").arg(value));
        } else if (key == u"wiretime") {
            // Any value other than exactly "0" turns wire time on, an empty value included.
            options.wireTime = value != u"0";
        } else if (key == u"delay" || key == u"fontstart" || key == u"fontblock") {
            // All three delay keys share one check: a non-negative whole number of milliseconds.
            const int ms = value.toInt(&ok);
            if (!ok || ms < 0)
                return fail(QStringLiteral("bad delay: %1").arg(value));
            (key == u"delay"       ? options.timing.replyMs
             : key == u"fontstart" ? options.timing.fontStartMs
                                   : options.timing.fontBlockMs) = ms;
        } else if (key == u"fault") {
            // Faults are applied in order to one LineFaults. "fault=late;fault=nak:7" switches on
            // both, and a later "fault=off" clears everything set before it.
            if (!options.faults.apply(value))
                return fail(QStringLiteral("unknown fault: %1").arg(value));
        } else {
            return fail(QStringLiteral("unknown option: %1").arg(key));
        }
    }
    out = options;
    return true;
}

} // namespace cdesk::device
