#include "cli.h"

#include "edges/devicecontext.h"
#include "link/framedescriber.h"
#include "settings/settingsstore.h"
#include "station/station.h"

#ifdef CAPTIONDESK_HAVE_SIM
#include "device/framedecoder.h"
#endif

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <optional>

namespace cdesk {

namespace {

// Hex with any spaces, colons or line ends between the pairs; nullopt when it is not hex.
std::optional<QByteArray> parseHex(QString text) {
    text.remove(QRegularExpression(QStringLiteral("[\\s:,]")));
    if (text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    static const QRegularExpression hex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

QByteArray inputBytes(const QStringList& args) {
    if (args == QStringList{QStringLiteral("-")}) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            throw UsageError{QStringLiteral("无法读取标准输入")};
        const QByteArray raw = in.readAll();
        // Text that is all hex is hex; anything else is the captured bytes themselves.
        if (const auto hex = parseHex(QString::fromLatin1(raw)); hex && !raw.trimmed().isEmpty())
            return *hex;
        return raw;
    }
    const auto hex = parseHex(args.join(QString()));
    if (!hex)
        throw UsageError{QStringLiteral("不是十六进制字节：") + args.join(u' ')};
    return *hex;
}

int decodeCommand(CommandCall& call) {
    // Decoding touches neither the port nor the settings folder.
    call.ctx.store.dropHeldFiles();
    QStringList args = call.args;
    const QString replyTo = takeOption(args, QStringLiteral("--reply-to"));
    if (args.isEmpty())
        throw UsageError{QStringLiteral("缺少要解释的字节（十六进制，或 - 读标准输入）")};
    const QByteArray bytes = inputBytes(args);
    QTextStream out(stdout);
    if (!replyTo.isEmpty()) {
        const auto request = parseHex(replyTo);
        if (!request)
            throw UsageError{QStringLiteral("--reply-to 不是十六进制字节：") + replyTo};
        std::unique_ptr<FrameDescriber> describer = FrameDescriber::make(call.station.parts().describer);
        describer->describeSent(*request);
        out << describer->describeReceived(bytes) << '\n';
        return kExitOk;
    }
#ifdef CAPTIONDESK_HAVE_SIM
    for (const device::StreamPiece& piece : device::decodeStream(bytes))
        out << piece.text << '\n';
#else
    out << unknownFrameText(bytes) << '\n';
#endif
    return kExitOk;
}

} // namespace

QList<CommandEntry> decodeCommands() {
    return {
        {QStringLiteral("decode"), QStringLiteral("[--reply-to HEX] HEX…|-"),
         QStringLiteral("explain bytes captured on the line, one line per frame"),
         QStringLiteral(
             "  HEX…           the bytes as hex, spaces allowed (\"5A 5B FF 16 00 00\")\n"
             "  -              read them from stdin: hex text, or else the raw bytes\n"
             "  --reply-to HEX read the bytes as the answer to this request frame\n"
             "Prints one line per frame found; bytes between frames are marked \"杂字节\", a frame\n"
             "the bytes end inside \"不完整帧\", a frame nothing can place \"未知帧\". Needs no port\n"
             "and writes no settings."),
         decodeCommand},
    };
}

} // namespace cdesk
