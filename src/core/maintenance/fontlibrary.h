#pragma once

#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace cdesk {

struct DeviceContext;

namespace fontlib {
inline constexpr int kBlockCount = 51;
inline constexpr int kBlockBytes = 4096;
inline constexpr qint64 kLibraryBytes = qint64{kBlockCount} * kBlockBytes; // 208896
inline constexpr int kStartSubCode = 0x00;                                 // byte 4 of FontLibraryStart
inline constexpr quint8 kAcknowledge = 0x55;                               // the device's one-byte yes
inline constexpr qint64 kStartReplyMs = 58550;
inline constexpr qint64 kBlockReplyMs = 5500;
inline constexpr qint64 kBlockPauseMs = 20; // after each acknowledged block
inline constexpr qint64 kServiceReplyMs = 250;
inline constexpr int kServiceSelectors = 5; // Combo6: "0" … "4"
} // namespace fontlib

// 5A 5B FF 90 00.
QByteArray fontLibraryStartFrame();
// 5A 5B FF 91 b, the header in front of block b's 4096 bytes.
QByteArray fontLibraryBlockHeader(int block);
// 5A 5B FF 89 s.
QByteArray serviceReadFrame(int selector);
// The reply length of a selector (11, 6, 4096, 4096, 1); 0 outside 0..4.
int serviceReadLength(int selector);

// "字库文件不完整：应为208896字节，实为N字节".
QString fontLibraryShortText(qint64 size);
// "正在下载字库 第k/51块，剩余约S秒" (k counts from 1).
QString fontDownloadStatusText(int k, int secondsLeft);
// The message after Esc / Ctrl-C: which block the device confirmed last.
QString fontDownloadCancelledText(int acknowledged);

// After a send that the port cut short: the block it stopped in and the blocks acknowledged before.
QString fontDownloadStoppedText(int block, int acknowledged);

// What the caller may plug into a download.
struct FontDownloadHooks {
    // Asked before each block; true stops the transfer there and closes the port.
    std::function<bool()> cancelRequested;
    // When set, gets each block's progress (k of 51, seconds left) in place of the status box.
    std::function<void(int k, int secondsLeft)> progress;
    // Gets the chosen path at once, before the port opens (the window's message field shows it).
    std::function<void(const QString& path)> fileChosen;
};

struct FontLibraryResult {
    // Sent: acknowledged (start, every block) or, for the service read, the frame went out.
    // Refused: a port check, a short file, a missing file or a failed acknowledgement, after its
    // message (a missing file has none). Cancelled: no file chosen, busy, or stopped between blocks.
    SendOutcome outcome = SendOutcome::Refused;
    // The main message field's new text: the chosen path, or the service read's hex / "Err".
    std::optional<QString> messageField;
    bool fileMissing = false; // the chosen file does not exist (the window stops silently)
    int acknowledged = 0;     // blocks the device acknowledged
    bool cancelled = false;   // stopped by the operator between blocks
    bool answered = false;    // the service read got its full reply
};

// Command20: the file (the dialog unless file is given, its path in the message field even when
// the port list stands at "关闭"), the start frame, up to 58550 ms for 0x55. A failure closes the
// port with "返回错误1".
// Only the hooks' fileChosen is used.
FontLibraryResult prepareFontLibrary(DeviceContext& ctx, const QString& file = {},
                                     const FontDownloadHooks& hooks = {});
// Command18: the file as above, the 51 blocks, each acknowledged; "下载完成" at the end. A send
// the port cuts short names its block after the port's message.
FontLibraryResult downloadFontLibrary(DeviceContext& ctx, const QString& file = {},
                                      const FontDownloadHooks& hooks = {});
// Command16: the fixed-length reply of selector 0..4 as hex text, "Err" without it.
FontLibraryResult serviceRead(DeviceContext& ctx, int selector);

} // namespace cdesk
