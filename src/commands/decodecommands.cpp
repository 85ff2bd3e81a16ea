/*
 * Runs the "decode" command, which turns hex given on the command line, or bytes read from stdin,
 * into one description line per frame. checkHex runs as the entry's check before anything is read,
 * so bad hex on the command line is a usage error with no stdin read. decodeCommand then drops the
 * store's held files and collects the bytes through inputBytes. It hands them to a FrameDescriber
 * built from the station's describer part. With --reply-to, the request is fed in first and the
 * bytes are described as its one answer; otherwise describeStream splits them into frames.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "link/framedescriber.h"
#include "settings/settingsstore.h"
#include "station/station.h"

#include <QRegularExpression>
#include <optional>

namespace cdesk {

namespace {

// Hex with any spaces, colons or line ends between the pairs; nullopt when it is not hex.
std::optional<QByteArray> parseHex(QString text) {
    // Separators are removed before the pair check, so "5A:5B, ff" becomes "5A5Bff". The 0x prefix
    // is stripped once, after that, so "0x 5A" passes too.
    text.remove(QRegularExpression(QStringLiteral("[\\s:,]")));
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    // The whole string must be an even number of hex digits. An empty string matches and gives an
    // empty array, not nullopt.
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// Only a lone "-" means stdin; a "-" among other words goes to the hex check and is refused there.
bool fromStdin(const QStringList& args) {
    return args == QStringList{QStringLiteral("-")};
}

// The bytes given as hex; a usage error when they are not hex.
QByteArray hexBytes(const QString& text, const QString& shown, const QString& what) {
    // text is what gets parsed and shown is what the error quotes, so joined words can be parsed
    // while the message shows them as typed.
    const auto hex = parseHex(text);
    if (!hex)
        throw UsageError{what + shown};
    return *hex;
}

QByteArray requestBytes(const CommandArgs& args) {
    const QString replyTo = args.value(QStringLiteral("reply-to"));
    return hexBytes(replyTo, replyTo, QStringLiteral("--reply-to 不是十六进制字节："));
}

// The words are joined without a separator for parsing, so "5A5" "B" reads as 5A 5B: a pair may
// span two words.
QByteArray givenBytes(const QStringList& hex) {
    return hexBytes(hex.join(QString()), hex.join(u' '), QStringLiteral("不是十六进制字节："));
}

// What can be checked before anything is read: the hex given on the command line.
void checkHex(const CommandArgs& args) {
    // The returned bytes are thrown away; these calls are made only for the UsageError they throw
    // on bad hex.
    if (args.has(QStringLiteral("reply-to")))
        requestBytes(args);
    if (const QStringList hex = args.values(QStringLiteral("hex")); !fromStdin(hex))
        givenBytes(hex);
}

QByteArray inputBytes(const QStringList& hex, const TextSource& input) {
    if (!fromStdin(hex))
        return givenBytes(hex);
    if (!input.readStdin)
        throw UsageError{QStringLiteral("无法读取标准输入")};
    // Without a readStdin reader, "-" is a usage error instead of an empty input.
    const QByteArray raw = input.readStdin();
    // Text that is all hex is hex; anything else is the captured bytes themselves.
    if (const auto bytes = parseHex(QString::fromLatin1(raw)); bytes && !raw.trimmed().isEmpty())
        return *bytes;
    // Latin-1 keeps one character per byte, so hex text with line ends parses, e.g. "5A 5B\n"
    // gives two bytes. Whitespace-only input parses as empty hex but is kept raw, because it fails
    // the trimmed check.
    return raw;
}

int decodeCommand(CommandCall& call) {
    // Decoding touches neither the port nor the settings folder.
    call.ctx.store.dropHeldFiles();
    const QByteArray bytes = inputBytes(call.args.values(QStringLiteral("hex")), call.input);
    // A new describer is made for each run, so no frames from an earlier call affect this one.
    std::unique_ptr<FrameDescriber> describer = FrameDescriber::make(call.station.parts().describer);
    if (call.args.has(QStringLiteral("reply-to"))) {
        // The result is not printed; the call only gives the describer the request, so
        // describeReceived can read the bytes as its reply.
        describer->describeSent(requestBytes(call.args));
        call.out << describer->describeReceived(bytes) << '\n';
        return kExitOk;
    }
    for (const QString& line : describer->describeStream(bytes))
        call.out << line << '\n';
    return kExitOk;
}

} // namespace

// One entry, whose check is checkHex.
QList<CommandEntry> decodeCommands() {
    return {
        {.name = QStringLiteral("decode"),
         .summary = QStringLiteral("explain bytes captured on the line, one line per frame"),
         .params = {Param::option(QStringLiteral("reply-to"), ValueKind::Word)
                        .placeholder(QStringLiteral("HEX"))
                        .describe(QStringLiteral("read the bytes as the answer to this request frame")),
                    Param::argument(QStringLiteral("hex"), QStringLiteral("HEX"), ValueKind::Word)
                        .rest()
                        .describe(QStringLiteral(
                            "the bytes as hex, spaces allowed (\"5A 5B FF 16 00 00\"); - reads\n"
                            "them from stdin: hex text, or else the raw bytes"))},
         .notes = QStringLiteral(
             "Prints one line per frame found; bytes between frames are marked \"杂字节\", a frame\n"
             "the bytes end inside \"不完整帧\", a frame nothing can place \"未知帧\". Needs no port\n"
             "and writes no settings.\n"),
         .check = checkHex,
         .run = decodeCommand},
    };
}

} // namespace cdesk
