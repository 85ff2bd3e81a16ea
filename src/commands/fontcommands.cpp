#include "cli.h"

#include "consoleoperator.h"
#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "maintenance/fontlibrary.h"

#include <QTextStream>
#include <unistd.h>

namespace cdesk {

namespace {

int exitOf(const FontLibraryResult& result) {
    return result.outcome == SendOutcome::Sent ? kExitOk : kExitRefused;
}

// A missing FILE is silent in the window (the dialog chose it); here it is named.
int finish(CommandCall& call, const FontLibraryResult& result, const QString& file) {
    if (result.fileMissing)
        call.ctx.op.message(QStringLiteral("找不到字库文件：") + file, QStringLiteral("错误"),
                            Operator::Icon::Error);
    return exitOf(result);
}

int fontStartCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const QString file = call.args.first();
    const FontLibraryResult result = prepareFontLibrary(call.ctx, file);
    if (result.outcome == SendOutcome::Sent)
        call.ctx.op.message(QStringLiteral("设备已准备好接收字库，现在可以用 font-library 下载"), QString(),
                            Operator::Icon::Information);
    return finish(call, result, file);
}

int fontLibraryCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const QString file = call.args.first();
    const bool terminal = isatty(STDERR_FILENO);
    bool progressShown = false;
    // Ctrl-C reaches the transfer through the link's stop request, between blocks.
    FontDownloadHooks hooks;
    hooks.progress = [&](int k, int) {
        if (!terminal)
            return;
        call.console.err() << '\r' << k << '/' << fontlib::kBlockCount << Qt::flush;
        progressShown = true;
    };
    const FontLibraryResult result = downloadFontLibrary(call.ctx, file, hooks);
    if (progressShown)
        call.console.err() << Qt::endl;
    return finish(call, result, file);
}

int serviceReadCommand(CommandCall& call) {
    expectArgs(call.args, 1, 1);
    const int selector =
        parseIntArg(call.args.first(), 0, fontlib::kServiceSelectors - 1, QStringLiteral("SELECTOR"));
    const FontLibraryResult result = serviceRead(call.ctx, selector);
    if (result.outcome != SendOutcome::Sent)
        return kExitRefused;
    QTextStream(stdout) << result.messageField.value_or(QStringLiteral("Err")) << '\n';
    return result.answered ? kExitOk : kExitRefused;
}

} // namespace

QList<CommandEntry> fontCommands() {
    return {
        {QStringLiteral("font-start"), QStringLiteral("FILE"),
         QStringLiteral("prepare the one device on the line for a font library (FontLibraryStart)"),
         QStringLiteral(
             "  FILE  the font library (.bin), at least 208896 bytes; a shorter or missing file is\n"
             "        refused and nothing is sent\n"
             "Sends 5A 5B FF 90 00 to every device (address 255) and waits up to 58550 ms for\n"
             "0x55; \"返回错误1\" and exit 1 without it.\n"),
         fontStartCommand},
        {QStringLiteral("font-library"), QStringLiteral("FILE"),
         QStringLiteral("download a font library in 51 acknowledged blocks (FontLibraryBlock)"),
         QStringLiteral(
             "  FILE  the font library (.bin); its first 208896 bytes go out as blocks 0..50 of\n"
             "        4096 bytes, each answered 0x55 within 5500 ms; a shorter or missing file is\n"
             "        refused and nothing is sent\n"
             "\"下载完成\" and exit 0; \"返回错误2  b\" and exit 1 when block b is not acknowledged.\n"
             "Progress k/51 goes to stderr when it is a terminal. Ctrl-C stops between blocks,\n"
             "closes the port and names the last acknowledged block (exit 130).\n"),
         fontLibraryCommand},
        {QStringLiteral("service-read"), QStringLiteral("SELECTOR"),
         QStringLiteral("read a fixed-size service block from the device (ServiceRead)"),
         QStringLiteral("  SELECTOR  0..4; the reply is 11, 6, 4096, 4096 or 1 bytes long\n"
                        "Prints the reply as upper-case hex without separators; \"Err\" and exit 1 when no\n"
                        "reply of that length came within 250 ms.\n"),
         serviceReadCommand},
    };
}

} // namespace cdesk
