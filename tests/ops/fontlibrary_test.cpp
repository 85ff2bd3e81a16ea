// Font library: the start frame and its long wait, the 51 acknowledged blocks, the refusals
// before anything is sent, the operator's cancel between blocks and the service read.
#include "link/portfailure.h"
#include "maintenance/fontlibrary.h"
#include "support/linkfixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// 208896 bytes, which is 51 blocks of 4096 bytes, going by the messages and counts checked below.
constexpr qint64 kLibrary = fontlib::kLibraryBytes;

// Byte i of a library file: blocks differ from each other and from their neighbours' offsets.
QByteArray libraryBytes(qint64 size) {
    // Left uninitialized because the loop below fills every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    return bytes;
}

struct FontLibraryTest : ::testing::Test, LinkFixture {
    // Writes the pattern into the fixture's directory and returns the path, which tests queue as
    // the file dialog's answer.
    QString writeLibrary(qint64 size, const QString& name = QStringLiteral("font.bin")) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // Truncate lets a test rewrite a name with a new size without stale bytes left over.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(libraryBytes(size));
        return path;
    }

    // A device that answers each block 50 ms after its 4096th data byte: 0x55, or `nakAnswer`
    // for block `nakBlock`. Blocks whose header has gone out are counted in `headers`.
    void acknowledgeBlocks(int nakBlock = -1, const QByteArray& nakAnswer = hex("00")) {
        // `=` copies nakBlock and nakAnswer into the hook, which outlives this call. `this` gives
        // the hook access to the counters and the clock.
        port.onWrite([=, this](const QByteArray& bytes, FakeSerialPort& p) {
            // A 5-byte write starting with the block prefix is a header, and its last byte is the
            // block number. Every other write is counted as data.
            if (bytes.size() == 5 && bytes.startsWith(hex("5A5B FF 91"))) {
                currentBlock = static_cast<quint8>(bytes[4]);
                dataLeft = fontlib::kBlockBytes;
                ++headers;
                return;
            }
            // Data chunks are counted down from one block's size. The acknowledgement is scheduled
            // only when exactly 4096 data bytes have gone out.
            dataLeft -= static_cast<int>(bytes.size());
            if (dataLeft == 0)
                p.replyAt(clock.nowMs() + 50, currentBlock == nakBlock ? nakAnswer : hex("55"));
        });
    }

    // -1 matches no block number before the first header.
    int currentBlock = -1;
    int dataLeft = 0;
    int headers = 0;
};

} // namespace

TEST_F(FontLibraryTest, Frames) {
    // 5A 5B, broadcast FF, FontLibraryStart 90, sub-code 00.
    EXPECT_EQ(fontLibraryStartFrame(), hex("5A5B FF 90 00"));
    // FontLibraryBlock 91, block number.
    EXPECT_EQ(fontLibraryBlockHeader(0), hex("5A5B FF 91 00"));
    // Block 50, hex 32, is the last of the 51 blocks.
    EXPECT_EQ(fontLibraryBlockHeader(50), hex("5A5B FF 91 32"));
    // ServiceRead 89, selector.
    EXPECT_EQ(serviceReadFrame(3), hex("5A5B FF 89 03"));
    // Expected reply length for selectors 0 to 5. Selector 5 expects nothing.
    const int lengths[] = {11, 6, 4096, 4096, 1, 0};
    for (int s = 0; s <= 5; ++s)
        EXPECT_EQ(serviceReadLength(s), lengths[s]) << s;
    // A selector outside the table also gives length 0.
    EXPECT_EQ(serviceReadLength(-1), 0);
}

TEST_F(FontLibraryTest, PrepareWaitsForTheAcknowledgement) {
    const struct {
        const char* what;
        // -1 schedules no reply, so the wait runs to its end.
        qint64 replyAtMs; // -1: no answer
        char answer;
        bool ok;
    } cases[] = {
        {"0x55 after 40 s", 40000, 0x55, true},
        {"0x55 just inside 58550 ms", 58000, 0x55, true},
        {"no answer", -1, 0, false},
        {"0x00", 100, 0x00, false},
    };
    const QString path = writeLibrary(kLibrary);
    for (const auto& c : cases) {
        op.clear();
        // Clears the written bytes, so each case checks only its own start frame.
        port.clearRecord();
        op.files = {path};
        if (c.replyAtMs >= 0)
            port.replyAt(clock.nowMs() + c.replyAtMs, QByteArray(1, c.answer));
        const qint64 start = clock.nowMs();
        const FontLibraryResult result = prepareFontLibrary(context);
        // The chosen path is returned in every case, whether the device acknowledged or not.
        EXPECT_EQ(result.messageField, path) << c.what;
        // Prepare sends only the start frame. The file is chosen but none of its bytes are
        // written.
        EXPECT_EQ(port.written(), hex("5A5B FF 90 00")) << c.what;
        EXPECT_FALSE(port.isOpen()) << c.what;
        if (c.ok) {
            EXPECT_EQ(result.outcome, SendOutcome::Sent) << c.what;
            EXPECT_TRUE(op.messages.isEmpty()) << c.what;
        } else {
            EXPECT_EQ(result.outcome, SendOutcome::Refused) << c.what;
            ASSERT_EQ(op.messages.size(), 1) << c.what;
            // A missing acknowledgement and a wrong byte produce the same message.
            EXPECT_EQ(op.messages[0].text, "返回错误1") << c.what;
            EXPECT_EQ(op.messages[0].title, "错误") << c.what;
            EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error) << c.what;
        }
        if (c.replyAtMs < 0) {
            // With no answer the wait lasts at least 58550 ms on the fake clock, which is why a
            // reply at 58000 ms still counts.
            EXPECT_GE(clock.nowMs() - start, 58550) << c.what;
        }
    }
}

TEST_F(FontLibraryTest, DownloadSendsFiftyOneAcknowledgedBlocks) {
    // Longer than a library: only the first 208896 bytes go out.
    const QString path = writeLibrary(kLibrary + 5000);
    op.files = {path};
    acknowledgeBlocks();
    const FontLibraryResult result = downloadFontLibrary(context);
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    EXPECT_EQ(result.acknowledged, 51);
    EXPECT_EQ(result.messageField, path);

    const QByteArray file = libraryBytes(kLibrary);
    const QByteArray written = port.written();
    // Each block costs 4101 bytes: a 5-byte header plus 4096 data bytes, for 209151 bytes in all.
    ASSERT_EQ(written.size(), 51 * (5 + 4096));
    // Block 1: its header, then file bytes 4096 … 8191.
    EXPECT_EQ(written.mid(4101, 5), hex("5A5B FF 91 01"));
    EXPECT_EQ(written.mid(4106, 4096), file.mid(4096, 4096));
    for (int b = 0; b < 51; ++b) {
        ASSERT_EQ(written.mid(b * 4101, 5), fontLibraryBlockHeader(b)) << b;
        ASSERT_EQ(written.mid(b * 4101 + 5, 4096), file.mid(b * 4096, 4096)) << b;
    }
    // The data leaves in 64-byte chunks.
    int largest = 0;
    for (const auto& w : port.writes())
        largest = qMax(largest, static_cast<int>(w.bytes.size()));
    EXPECT_EQ(largest, 64);

    // Exactly one message at the end: the completion notice.
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].text, "下载完成");
    EXPECT_EQ(op.messages[0].title, "ok");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Information);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(op.statusVisible);

    // Each block shows its number and a remaining time that falls to the last block's.
    QStringList shown;
    // Only the download lines are kept from the status log. Other status entries are ignored.
    for (const QString& s : op.statusLog)
        if (s.contains("正在下载字库"))
            shown.append(s);
    ASSERT_EQ(shown.size(), 51);
    // Block numbers in the status are one-based: block 0 is shown as 第1/51块.
    EXPECT_TRUE(shown.first().startsWith("\r\n正在下载字库 第1/51块，剩余约")) << shown.first().toStdString();
    EXPECT_EQ(shown.last(), "\r\n" + fontDownloadStatusText(51, 1));
    // More event passes than blocks means queued events run several times per block, not only at
    // block ends.
    EXPECT_GT(op.eventPasses, 51);
}

TEST_F(FontLibraryTest, AFailedAcknowledgementStopsAtItsBlock) {
    const QString path = writeLibrary(kLibrary);
    const struct {
        int block;
        QByteArray answer;
    } cases[] = {{7, hex("00")}, {0, hex("54")}, {50, hex("00")}, {7, hex("55 55")}}; // two acknowledge
    for (const auto& c : cases) {
        op.clear();
        port.clearRecord();
        // The shared counters are reset because the hook keeps adding to them across cases.
        headers = 0;
        op.files = {path};
        acknowledgeBlocks(c.block, c.answer);
        const FontLibraryResult result = downloadFontLibrary(context);
        EXPECT_EQ(result.outcome, SendOutcome::Refused) << c.block;
        // The failing block's number equals the count of blocks acknowledged before it.
        EXPECT_EQ(result.acknowledged, c.block) << c.block;
        // The failing block's header and data were sent, but nothing after it was.
        EXPECT_EQ(headers, c.block + 1) << c.block;
        EXPECT_EQ(port.written().size(), (c.block + 1) * 4101) << c.block;
        ASSERT_EQ(op.messages.size(), 1) << c.block;
        // The message is the text followed by two spaces and the failing block's number.
        EXPECT_EQ(op.messages[0].text, "返回错误2  " + QString::number(c.block));
        EXPECT_EQ(op.messages[0].title, "错误");
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
        EXPECT_FALSE(port.isOpen());
    }
}

// No hook answers here, so block 0 times out and only its 4101 bytes are written.
TEST_F(FontLibraryTest, ASilentDeviceTimesOutAfterTheData) {
    op.files = {writeLibrary(kLibrary)};
    const FontLibraryResult result = downloadFontLibrary(context);
    EXPECT_EQ(result.outcome, SendOutcome::Refused);
    EXPECT_EQ(op.messageTexts(), QStringList{"返回错误2  0"});
    EXPECT_EQ(port.written().size(), 4101);
}

TEST_F(FontLibraryTest, NothingIsSentWithoutAFullFileOrAPort) {
    const QString shortPath = writeLibrary(kLibrary - 1, "short.bin");
    const QString emptyPath = writeLibrary(0, "empty.bin");
    const QString fullPath = writeLibrary(kLibrary);
    enum class Op { Prepare, Download };
    const struct {
        const char* what;
        QString file;
        bool closedPort;
        bool missingPort;
        // nullptr means no message is expected. An empty string means one message whose text is
        // not checked, because it comes from the port failure.
        const char* message; // nullptr: no message
        SendOutcome outcome;
    } cases[] = {
        {"one byte short", shortPath, false, false, "字库文件不完整：应为208896字节，实为208895字节",
         SendOutcome::Refused},
        {"empty file", emptyPath, false, false, "字库文件不完整：应为208896字节，实为0字节",
         SendOutcome::Refused},
        {"no such file", dir.filePath("none.bin"), false, false, nullptr, SendOutcome::Refused},
        {"dialog cancelled", QString(), false, false, nullptr, SendOutcome::Cancelled},
        {"port list at 关闭", fullPath, true, false, "串口关闭，先选择串口", SendOutcome::Refused},
        {"port missing", fullPath, false, true, "", SendOutcome::Refused},
    };
    // Every case is run through both prepare and download, so both share the same checks before
    // anything is sent.
    for (const Op which : {Op::Prepare, Op::Download}) {
        for (const auto& c : cases) {
            const std::string what =
                std::string(c.what) + (which == Op::Prepare ? " (prepare)" : " (download)");
            op.clear();
            port.clearRecord();
            ports.showPort(c.closedPort ? 0 : 1);
            // The open fails as if the port did not exist. This is the only case that gets past
            // the file and port-list checks.
            if (c.missingPort)
                port.failNextOpen(PortFailure::kNoSuchPort);
            // An empty queue makes the file dialog come back with nothing chosen.
            op.files = c.file.isEmpty() ? QStringList() : QStringList{c.file};
            const FontLibraryResult result =
                which == Op::Prepare ? prepareFontLibrary(context) : downloadFontLibrary(context);
            EXPECT_EQ(result.outcome, c.outcome) << what;
            EXPECT_TRUE(port.written().isEmpty()) << what;
            EXPECT_FALSE(port.isOpen()) << what;
            if (!c.message) {
                EXPECT_TRUE(op.messages.isEmpty()) << what;
            } else {
                ASSERT_EQ(op.messages.size(), 1) << what;
                if (*c.message) {
                    EXPECT_EQ(op.messages[0].text, c.message) << what;
                }
                EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error) << what;
            }
            // The path is returned whenever one was chosen, even for a missing or short file.
            if (c.file.isEmpty()) {
                EXPECT_FALSE(result.messageField.has_value()) << what;
            } else {
                EXPECT_EQ(result.messageField, c.file) << what;
            }
            // `fileMissing` is set only when the chosen file does not exist.
            EXPECT_EQ(result.fileMissing, QString(c.what) == "no such file") << what;
        }
    }
    // Checked once after all twelve runs, including the run whose open was made to fail.
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(FontLibraryTest, OnTheClosedPortListThePathIsShownBeforeTheRefusal) {
    const QString path = writeLibrary(kLibrary);
    enum class Op { Prepare, Download };
    for (const Op which : {Op::Prepare, Op::Download}) {
        op.clear();
        ports.showPort(0);
        op.files = {path};
        QStringList shownFirst; // the path, and the messages shown before it
        FontDownloadHooks hooks;
        // Captures the messages already shown at the moment the path is reported. If this equals
        // just the path, the refusal came later.
        hooks.fileChosen = [&](const QString& chosen) { shownFirst = op.messageTexts() << chosen; };
        const FontLibraryResult result = which == Op::Prepare ? prepareFontLibrary(context, {}, hooks)
                                                              : downloadFontLibrary(context, {}, hooks);
        // The queued answer was used up, so the file dialog ran even though the port list is at
        // the closed entry.
        EXPECT_TRUE(op.files.isEmpty()); // the dialog was shown
        EXPECT_EQ(shownFirst, QStringList{path});
        EXPECT_EQ(result.messageField, path);
        EXPECT_EQ(result.outcome, SendOutcome::Refused);
        EXPECT_EQ(op.messageTexts(), QStringList{"串口关闭，先选择串口"});
    }
    EXPECT_EQ(port.openCount(), 0);
}

TEST_F(FontLibraryTest, ASendCutShortNamesItsBlock) {
    const QString path = writeLibrary(kLibrary);
    const struct {
        const char* what;
        bool stall; // the output stops leaving the port, or the next write fails
        const char* portMessage;
    } cases[] = {{"write fails", false, nullptr}, {"output stalls", true, "串口发送超时，数据未能发出"}};
    for (const auto& c : cases) {
        op.clear();
        port.clearRecord();
        // Turns off a stall left over from the previous case.
        port.setStuckOutput(0);
        op.files = {path};
        // Blocks 0..2 go through; block 3's header is the last write that works.
        int left = 0;
        port.onWrite([&](const QByteArray& bytes, FakeSerialPort& p) {
            if (bytes.size() == 5 && bytes.startsWith(hex("5A5B FF 91"))) {
                left = fontlib::kBlockBytes;
                // Block 3's header arms the failure, so the stall or the failed write hits block
                // 3's first data chunk.
                if (bytes[4] == 3 && c.stall)
                    p.setStuckOutput(10);
                else if (bytes[4] == 3)
                    p.failNextWrite(PortFailure::kOther);
                return;
            }
            left -= static_cast<int>(bytes.size());
            if (left == 0)
                p.replyAt(clock.nowMs() + 50, hex("55"));
        });
        const FontLibraryResult result = downloadFontLibrary(context);
        EXPECT_EQ(result.outcome, SendOutcome::Refused) << c.what;
        // Blocks 0 to 2 were acknowledged before block 3 broke.
        EXPECT_EQ(result.acknowledged, 3) << c.what;
        // The port's message comes first, then one stating how far the download got.
        ASSERT_EQ(op.messages.size(), 2) << c.what; // the port's, then where the download stands
        // The text of a failed write comes from the port and is not checked.
        if (c.portMessage) {
            EXPECT_EQ(op.messages[0].text, c.portMessage) << c.what;
        }
        EXPECT_EQ(op.messages[1].text, fontDownloadStoppedText(3, 3)) << c.what;
        EXPECT_EQ(op.messages[1].icon, Operator::Icon::Error) << c.what;
        EXPECT_FALSE(port.isOpen()) << c.what;
        EXPECT_FALSE(op.statusVisible) << c.what;
    }
    // The first argument is the block that broke and the second is the acknowledged count.
    EXPECT_EQ(fontDownloadStoppedText(3, 3), "字库下载中断：块3未能发完（设备已确认3/51块），请重新下载字库");
}

TEST_F(FontLibraryTest, CancelStopsBetweenBlocksAndNamesTheLastAcknowledged) {
    const QString path = writeLibrary(kLibrary);
    for (const int stopBefore : {0, 3, 50}) {
        op.clear();
        port.clearRecord();
        headers = 0;
        op.files = {path};
        acknowledgeBlocks();
        int asked = 0;
        FontDownloadHooks hooks;
        // Returns true on call number stopBefore + 1. Because `headers` ends equal to stopBefore,
        // the check runs before each header: 0 sends nothing, and 50 stops before the last block.
        hooks.cancelRequested = [&] { return asked++ == stopBefore; };
        const FontLibraryResult result = downloadFontLibrary(context, {}, hooks);
        EXPECT_EQ(result.outcome, SendOutcome::Cancelled) << stopBefore;
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.acknowledged, stopBefore);
        EXPECT_EQ(headers, stopBefore) << stopBefore;
        EXPECT_FALSE(port.isOpen());
        // The port is closed after a cancel, and nothing happens on it after the close.
        EXPECT_EQ(port.events().last().kind, FakeSerialPort::Event::Close);
        ASSERT_EQ(op.messages.size(), 1);
        EXPECT_EQ(op.messages[0].text, fontDownloadCancelledText(stopBefore));
    }
    EXPECT_EQ(fontDownloadCancelledText(0), "字库下载已取消，设备尚未确认任何块");
    // With 4 blocks acknowledged, the last one named is block 3: the count minus one.
    EXPECT_EQ(fontDownloadCancelledText(4), "字库下载已取消，设备最后确认的是块3（已确认4/51块）");
}

TEST_F(FontLibraryTest, HooksTakeTheProgressAndThePath) {
    const QString path = writeLibrary(kLibrary);
    op.files = {path};
    acknowledgeBlocks();
    QList<int> blocks;
    int lastSeconds = -1;
    FontDownloadHooks hooks;
    // Gets the one-based block number and a remaining time for each block. The last time reported
    // is at least 1.
    hooks.progress = [&](int k, int s) {
        blocks.append(k);
        lastSeconds = s;
    };
    QStringList chosen;
    hooks.fileChosen = [&](const QString& path) { chosen.append(path); };
    const FontLibraryResult result = downloadFontLibrary(context, {}, hooks);
    EXPECT_EQ(chosen, QStringList{path});
    EXPECT_EQ(result.outcome, SendOutcome::Sent);
    ASSERT_EQ(blocks.size(), 51);
    EXPECT_EQ(blocks.first(), 1);
    EXPECT_EQ(blocks.last(), 51);
    EXPECT_GE(lastSeconds, 1);
    // When a progress hook is given, the download lines go to it instead of the status log.
    for (const QString& s : op.statusLog)
        EXPECT_FALSE(s.contains("正在下载字库"));
}

TEST_F(FontLibraryTest, ServiceReadShowsTheReplyAsHex) {
    const struct {
        int selector;
        QByteArray reply;
        const char* shown;
    } cases[] = {
        {1, hex("01 02 03 04 05 AB"), "0102030405AB"},
        {4, hex("7F"), "7F"},
        {0, hex("01 02 03"), "Err"}, // 3 of 11 bytes
        {1, QByteArray(), "Err"},
    };
    for (const auto& c : cases) {
        op.clear();
        port.clearRecord();
        // An empty reply is modelled by scheduling nothing.
        if (!c.reply.isEmpty())
            port.replyAt(clock.nowMs() + 20, c.reply);
        const FontLibraryResult result = serviceRead(context, c.selector);
        // The outcome is Sent even for "Err". Only `answered` tells a good reply from a bad one.
        EXPECT_EQ(result.outcome, SendOutcome::Sent) << c.shown;
        EXPECT_EQ(result.messageField, QString(c.shown)) << c.shown;
        EXPECT_EQ(result.answered, QString(c.shown) != "Err") << c.shown;
        EXPECT_EQ(port.written(), serviceReadFrame(c.selector)) << c.shown;
        EXPECT_FALSE(port.isOpen()) << c.shown;
        EXPECT_TRUE(op.messages.isEmpty()) << c.shown;
    }
    // A full 4096-byte block.
    port.clearRecord();
    // Selector 2 expects 4096 bytes, shown as 8192 uppercase hex digits with no spaces.
    port.replyAt(clock.nowMs() + 20, libraryBytes(4096));
    EXPECT_EQ(serviceRead(context, 2).messageField,
              QString::fromLatin1(libraryBytes(4096).toHex().toUpper()));
}

TEST_F(FontLibraryTest, ServiceReadGoesThroughThePortChecks) {
    for (const bool closed : {true, false}) {
        op.clear();
        port.clearRecord();
        ports.showPort(closed ? 0 : 1);
        if (!closed)
            port.failNextOpen(PortFailure::kNoSuchPort);
        const FontLibraryResult result = serviceRead(context, 0);
        // The closed port-list entry gives PortClosed, while a failed open gives Refused. No field
        // text is returned in either case.
        EXPECT_EQ(result.outcome, closed ? SendOutcome::PortClosed : SendOutcome::Refused);
        EXPECT_FALSE(result.messageField.has_value());
        EXPECT_TRUE(port.written().isEmpty());
        ASSERT_EQ(op.messages.size(), 1);
        if (closed) {
            EXPECT_EQ(op.messages[0].text, "串口关闭，先选择串口");
        }
    }
}
