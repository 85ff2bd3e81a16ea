/*
 * Implements the status and static-caption read-back commands plus address helpers exported for
 * other command files. A single-device read first puts the address into ctx.addressing's address
 * box through takeAddressBox, then reads the device that box names. status --all instead hands
 * each ticked address straight to scrollStatusReport. Results print either as the report lines or
 * as compact JSON from statusJson and pictureJson. Refused input or an unanswered single read
 * exits with kExitRefused, while silent devices under --all give kExitDevicesDiffer.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "addressbook/targeting.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "maintenance/statusreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cdesk {

namespace {

// The address argument as the window's address box takes it: what the box would reset is refused
// with its message. An empty box passes here and is refused by the read-back itself.
bool takeAddressBox(CommandCall& call, const QString& text) {
    // validateAddressBox returns the text the box would keep, so any difference means the box
    // would have reset it. Its message is already shown by then.
    if (validateAddressBox(text, call.ctx.op) != text)
        return false;
    // The address box is set only after the text passes, and the following read-back targets it.
    call.ctx.addressing.setAddressBox(text);
    return true;
}

QJsonValue orNull(const std::optional<int>& value) {
    // An absent value becomes JSON null instead of being left out, so the key is always present.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject pictureJson(const PictureStatus& picture) {
    return {
        {QStringLiteral("width"), picture.widthBytes * 8},
        {QStringLiteral("height"), picture.height},
        {QStringLiteral("hOffset"), picture.hOffset},
        {QStringLiteral("vPosition"), picture.vPosition},
        {QStringLiteral("background"), picture.background()},
        {QStringLiteral("backgroundName"), backgroundEffectName(picture.background()).trimmed()},
        {QStringLiteral("brightness"), orNull(picture.brightness())},
    };
}

QJsonObject statusJson(int address, const ScrollStatus& s) {
    // An empty scrollCount is written as "endless" in the count field.
    const auto count = s.scrollCount();
    QJsonObject logo = pictureJson(s.logo);
    logo.insert(QStringLiteral("valid"), s.logo.validLogo());
    return {
        {QStringLiteral("address"), address},
        {QStringLiteral("font"), s.font == 0   ? QJsonValue(QStringLiteral("large"))
                                 : s.font == 1 ? QJsonValue(QStringLiteral("small"))
                                               : QJsonValue(s.font)},
        {QStringLiteral("text"), s.text},
        {QStringLiteral("textBytes"), s.textBytes},
        {QStringLiteral("characters"), s.characters()},
        {QStringLiteral("countCode"), s.countCode},
        {QStringLiteral("count"), count ? QJsonValue(*count) : QJsonValue(QStringLiteral("endless"))},
        {QStringLiteral("pauseSeconds"), s.pauseSeconds},
        {QStringLiteral("pausesActive"), s.pausesActive},
        {QStringLiteral("pauseEffective"), s.pauseSeconds > 0 && !s.endless() && s.pausesActive},
        {QStringLiteral("verticalPosition"), s.verticalPosition},
        {QStringLiteral("brightness"),
         orNull(s.brightness >= 0 && s.brightness <= 3 ? std::optional<int>(s.brightness) : std::nullopt)},
        {QStringLiteral("background"), s.background},
        {QStringLiteral("backgroundName"), backgroundEffectName(s.background).trimmed()},
        {QStringLiteral("barTop"), s.barTop},
        {QStringLiteral("barBottom"), s.barBottom},
        {QStringLiteral("displayItems"), s.displayItems},
        {QStringLiteral("scrollSpeed"), s.speed},
        {QStringLiteral("horizontalOffset"), s.offsetRegister / 5},
        {QStringLiteral("bootStaticSeconds"), s.bootStaticSeconds},
        {QStringLiteral("logo"), logo},
        {QStringLiteral("staticInfo"), pictureJson(s.staticInfo)},
    };
}

// status --all: every ticked device in turn, then one summary line.
int statusOfEveryTicked(CommandCall& call, bool json) {
    // An empty list means nothing is ticked or there is no book; the message was already shown.
    const QList<int> addresses = tickedAddresses(call);
    if (addresses.isEmpty())
        return kExitRefused;
    QTextStream& out = call.out;
    QJsonArray devices;
    QList<int> silent;
    for (int address : addresses) {
        const StatusReport report = scrollStatusReport(call.ctx, static_cast<quint8>(address));
        // A device counts as answered only when the send succeeded and a decoded status came back.
        const bool answered = report.outcome == SendOutcome::Sent && report.status;
        if (!answered)
            silent.append(address);
        if (json) {
            devices.append(answered ? statusJson(address, *report.status)
                                    : QJsonObject{{QStringLiteral("address"), address},
                                                  {QStringLiteral("answered"), false}});
            // In JSON mode nothing prints per device; the one object is written after the loop.
            continue;
        }
        out << QStringLiteral("== 地址 %1 ==").arg(address) << '\n';
        for (const QString& line : report.lines)
            out << line << '\n';
        // Each report is flushed as it finishes, so output appears device by device.
        out.flush();
    }
    // Each address is either answered or silent, so the difference is the answered count.
    const int answered = static_cast<int>(addresses.size() - silent.size());
    if (json) {
        out << QJsonDocument(QJsonObject{{QStringLiteral("devices"), devices},
                                         {QStringLiteral("answered"), answered},
                                         {QStringLiteral("silent"), addressArray(silent)}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
    } else {
        // With no silent devices, the summary ends after the answered count.
        out << QStringLiteral("共读取%1个设备：%2个应答").arg(addresses.size()).arg(answered);
        if (!silent.isEmpty())
            out << QStringLiteral("，%1个没有应答（地址 %2）").arg(silent.size()).arg(addressText(silent));
        out << '\n';
    }
    // Any silent device gives kExitDevicesDiffer, even when the others answered.
    return silent.isEmpty() ? kExitOk : kExitDevicesDiffer;
}

int statusCommand(CommandCall& call) {
    const bool json = call.args.flag(QStringLiteral("json"));
    // --all does not use the address box; checkOneOrAll has already rejected an address given with
    // it.
    if (call.args.flag(QStringLiteral("all")))
        return statusOfEveryTicked(call, json);
    if (!takeAddressBox(call, call.args.value(QStringLiteral("address"))))
        return kExitRefused;
    // With no address argument, takeAddressBox got the parser's default text "0".
    const StatusReport report = scrollStatusReport(call.ctx);
    // A refused or undecoded read returns without printing anything to stdout.
    if (report.outcome != SendOutcome::Sent || !report.status)
        return kExitRefused;
    QTextStream& out = call.out;
    if (json) {
        out << QJsonDocument(statusJson(report.address, *report.status)).toJson(QJsonDocument::Compact)
            << '\n';
    } else {
        for (const QString& line : report.lines)
            out << line << '\n';
    }
    return kExitOk;
}

int staticCaptionCommand(CommandCall& call) {
    if (!takeAddressBox(call, call.args.value(QStringLiteral("address"))))
        return kExitRefused;
    // No text at all is refused without printing.
    const auto text = staticCaptionOfAddressBox(call.ctx);
    if (!text)
        return kExitRefused;
    QString printed = *text;
    printed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    call.out << printed << '\n';
    // The text is printed first, so a communication-error text still reaches stdout but exits with
    // kExitRefused.
    return text->endsWith(QStringLiteral("通信错误！")) ? kExitRefused : kExitOk;
}

} // namespace

// checkedAddressText packs each address into three characters, e.g. "001012" gives 1 and 12. A
// trailing piece shorter than three characters is dropped.
QList<int> checkedAddresses(const QList<AddressRow>& rows) {
    QList<int> addresses;
    const QString text = checkedAddressText(rows);
    for (qsizetype at = 0; at + 3 <= text.size(); at += 3)
        addresses.append(text.mid(at, 3).toInt());
    return addresses;
}

QJsonArray addressArray(const QList<int>& addresses) {
    QJsonArray list;
    for (int address : addresses)
        list.append(address);
    return list;
}

QString addressText(const QList<int>& addresses) {
    QStringList texts;
    for (int address : addresses)
        texts.append(QString::number(address));
    // Addresses are joined with 、, as the status --all summary line prints them.
    return texts.join(QStringLiteral("、"));
}

QList<int> tickedAddresses(CommandCall& call) {
    const AddressBook* book = call.ctx.addressing.book();
    // A missing book is treated like a book with nothing ticked.
    const QList<int> addresses = book ? checkedAddresses(book->rows()) : QList<int>();
    // Every caller returns kExitRefused on an empty result, so the error message is shown here
    // once for all of them.
    if (addresses.isEmpty())
        call.ctx.op.message(QStringLiteral("地址簿中没有打勾的设备"), QStringLiteral("错误"),
                            Operator::Icon::Error);
    return addresses;
}

namespace {

// ADDR or --all, not both.
void checkOneOrAll(const CommandArgs& args) {
    // The usage error names the surplus address, as an extra argument.
    if (args.flag(QStringLiteral("all")) && args.has(QStringLiteral("address")))
        throw UsageError{QStringLiteral("多余的参数：") + args.value(QStringLiteral("address"))};
}

} // namespace

// status accepts addresses 0..254, while static-caption also accepts 255. Neither uses --to.
QList<CommandEntry> statusCommands() {
    return {
        {.name = QStringLiteral("status"),
         .summary = QStringLiteral(
             "read back one device's scrolling text and display parameters (ReadScrollStatus)"),
         .params = {Param::option(QStringLiteral("json"))
                        .describe(QStringLiteral(
                            "the decoded fields as one JSON object instead of the report (with --all:\n"
                            "one object with \"devices\", \"answered\" and the \"silent\" addresses)")),
                    Param::option(QStringLiteral("all"))
                        .describe(QStringLiteral(
                            "every ticked row of the address book in turn, each report under a line\n"
                            "\"== 地址 A ==\", then one summary line; exit 0 when every device answered,\n"
                            "else 3")),
                    Param::argument(QStringLiteral("address"), QStringLiteral("ADDR"), ValueKind::Address)
                        .range(0, 254)
                        .addressBox()
                        .optional()
                        .defaultValue(QStringLiteral("0"))
                        .describe(QStringLiteral(
                            "the device, {range} as the address box takes it (default {default});\n"
                            "255 is refused, --to is not used"))},
         .notes = QStringLiteral(
             "The report goes to stdout, one line per report line; a device that does not answer\n"
             "gets the window's message on stderr and exit 1.\n"),
         .check = checkOneOrAll,
         .run = statusCommand},
        {.name = QStringLiteral("static-caption"),
         .summary =
             QStringLiteral("read back one device's static caption or picture size (ReadStaticCaption)"),
         .params = {Param::argument(QStringLiteral("address"), QStringLiteral("ADDR"), ValueKind::Address)
                        .range(0, 255)
                        .addressBox()
                        .describe(QStringLiteral(
                            "the device, {range} as the address box takes it; 255 is sent too, --to is\n"
                            "not used"))},
         .notes =
             QStringLiteral("Prints the text the window shows; exit 1 when it ends in \"通信错误！\".\n"),
         .run = staticCaptionCommand},
    };
}

} // namespace cdesk
