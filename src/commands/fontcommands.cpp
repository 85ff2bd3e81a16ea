/*
 * Runs the font-library maintenance commands: font-start prepares the device, font-library sends
 * the blocks, and service-read fetches a service block. Each run passes the link context to one
 * fontlibrary call and turns the FontLibraryResult into an exit code, where only a Sent outcome
 * counts as success. finish adds the missing-file message that the window leaves out. The progress
 * line for the block download goes to stderr only on a terminal.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "edges/operator.h"
#include "maintenance/fontlibrary.h"

#include <unistd.h>

namespace cdesk {

namespace {

int exitOf(const FontLibraryResult& result) {
    // Every outcome other than Sent exits refused.
    return result.outcome == SendOutcome::Sent ? kExitOk : kExitRefused;
}

// A missing FILE is silent in the window (the dialog chose it); here it is named.
int finish(CommandCall& call, const FontLibraryResult& result, const QString& file) {
    // The message comes after whatever the operation itself reported; the exit code still comes
    // from the outcome alone.
    if (result.fileMissing)
        call.ctx.op.message(QStringLiteral("找不到字库文件：") + file, QStringLiteral("错误"),
                            Operator::Icon::Error);
    return exitOf(result);
}

int fontStartCommand(CommandCall& call) {
    const QString file = call.args.value(QStringLiteral("file"));
    const FontLibraryResult result = prepareFontLibrary(call.ctx, file);
    // The follow-up hint is shown only when the prepare request went out.
    if (result.outcome == SendOutcome::Sent)
        call.ctx.op.message(QStringLiteral("设备已准备好接收字库，现在可以用 font-library 下载"), QString(),
                            Operator::Icon::Information);
    return finish(call, result, file);
}

int fontLibraryCommand(CommandCall& call) {
    const QString file = call.args.value(QStringLiteral("file"));
    // Checked once, so redirected stderr never gets carriage-return progress lines.
    const bool terminal = isatty(STDERR_FILENO);
    bool progressShown = false;
    // Ctrl-C reaches the transfer through the link's stop request, between blocks.
    FontDownloadHooks hooks;
    // The callback's second argument is ignored. '\r' redraws one line, showing k over
    // fontlib::kBlockCount, e.g. "7/51", then flushes so it appears at once.
    hooks.progress = [&](int k, int) {
        if (!terminal)
            return;
        call.err << '\r' << k << '/' << fontlib::kBlockCount << Qt::flush;
        progressShown = true;
    };
    const FontLibraryResult result = downloadFontLibrary(call.ctx, file, hooks);
    // The newline is written only if a progress line was drawn, so later messages start on a fresh
    // line and non-terminal stderr gets no blank line.
    if (progressShown)
        call.err << Qt::endl;
    return finish(call, result, file);
}

int serviceReadCommand(CommandCall& call) {
    // The selector's range is already checked by the table, 0..kServiceSelectors − 1.
    const FontLibraryResult result = serviceRead(call.ctx, call.args.number(QStringLiteral("selector")));
    if (result.outcome != SendOutcome::Sent)
        return kExitRefused;
    // A sent request always prints a line, "Err" when there is no message field, and exit depends
    // on whether a reply came.
    call.out << result.messageField.value_or(QStringLiteral("Err")) << '\n';
    return result.answered ? kExitOk : kExitRefused;
}

// The FILE argument shared by font-start and font-library, each with its own help text.
Param libraryFile(const QString& help) {
    return Param::argument(QStringLiteral("file"), QStringLiteral("FILE"), ValueKind::InputFile)
        .describe(help);
}

} // namespace

// All three entries need the Engineer role.
QList<CommandEntry> fontCommands() {
    return {
        {.name = QStringLiteral("font-start"),
         .summary =
             QStringLiteral("prepare the one device on the line for a font library (FontLibraryStart)"),
         .params = {libraryFile(
             QStringLiteral("the font library (.bin), at least 208896 bytes; a shorter or missing file is\n"
                            "refused and nothing is sent"))},
         .notes = QStringLiteral(
             "Sends 5A 5B FF 90 00 to every device (address 255) and waits up to 58550 ms for\n"
             "0x55; \"返回错误1\" and exit 1 without it.\n"),
         .role = Role::Engineer,
         .run = fontStartCommand},
        {.name = QStringLiteral("font-library"),
         .summary = QStringLiteral("download a font library in 51 acknowledged blocks (FontLibraryBlock)"),
         .params = {libraryFile(
             QStringLiteral("the font library (.bin); its first 208896 bytes go out as blocks 0..50 of\n"
                            "4096 bytes, each answered 0x55 within 5500 ms; a shorter or missing file is\n"
                            "refused and nothing is sent"))},
         .notes = QStringLiteral(
             "\"下载完成\" and exit 0; \"返回错误2  b\" and exit 1 when block b is not acknowledged.\n"
             "Progress k/51 goes to stderr when it is a terminal. Ctrl-C stops between blocks,\n"
             "closes the port and names the last acknowledged block (exit 130).\n"),
         .role = Role::Engineer,
         .run = fontLibraryCommand},
        {.name = QStringLiteral("service-read"),
         .summary = QStringLiteral("read a fixed-size service block from the device (ServiceRead)"),
         .params = {Param::argument(QStringLiteral("selector"), QStringLiteral("SELECTOR"),
                                    ValueKind::Integer)
                        .range(0, fontlib::kServiceSelectors - 1)
                        .describe(QStringLiteral("{range}; the reply is 11, 6, 4096, 4096 or 1 bytes long"))},
         .notes = QStringLiteral(
             "Prints the reply as upper-case hex without separators; \"Err\" and exit 1 when no\n"
             "reply of that length came within 250 ms.\n"),
         .role = Role::Engineer,
         .run = serviceReadCommand},
    };
}

} // namespace cdesk
