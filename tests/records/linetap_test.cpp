/*
 * Checks the records the link's tap gives its listeners while a LinkFixture's fake port and clock
 * are opened, written, answered, timed out and failed. Each test decodes with a FrameDecoder from
 * the tap's factory and keeps every record in a Recorder in arrival order, so assertions pick
 * records by position. The tests establish four things: one send is one record however many writes
 * carry it, answers and timeouts carry their request's addresses, port failures are records of
 * their own, and no describer is made while nobody listens.
 */
#include "device/framedecoder.h"
#include "link/linetap.h"
#include "link/portfailure.h"
#include "support/linkfixture.h"

#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

struct Recorder final : LineListener {
    void lineRecord(const LineRecord& record) override { records.append(record); }
    QList<LineRecord> records;
};

struct LineTapTest : ::testing::Test {
    LineTapTest() {
        fx.link.tap().setDescriberFactory([] { return std::make_unique<device::FrameDecoder>(); });
        fx.link.tap().addListener(&recorder);
    }

    LinkFixture fx;
    Recorder recorder;
};

TEST_F(LineTapTest, AChunkedSendIsOneRecordAndItsAnswerFollows) {
    // A 1000-byte picture row block goes out in 64-byte writes, but is one record.
    const QByteArray request = QByteArray::fromHex("5A5B0784FE");
    // The port answers only this exact request, 5 ms after it arrives on the fixture's clock.
    fx.port.onWrite([&](const QByteArray& bytes, FakeSerialPort& port) {
        if (bytes == request)
            port.replyAt(fx.clock.nowMs() + 5, QByteArray::fromHex("000400"));
    });
    ASSERT_TRUE(fx.link.openPort());
    ASSERT_TRUE(fx.link.sendBytes(QByteArray(1000, '\x11')));
    // More than ten writes shows the block was split (1000 bytes at 64 per write makes 16), yet
    // records[1] holds all 1000 bytes.
    EXPECT_GT(fx.port.writes().size(), 10);
    ASSERT_TRUE(fx.link.sendBytes(request));
    ASSERT_TRUE(fx.link.readReplyBytes(3, 500));

    ASSERT_EQ(recorder.records.size(), 4);
    EXPECT_EQ(recorder.records[0].kind, LineRecord::Kind::Event);
    EXPECT_EQ(recorder.records[0].text, QStringLiteral("打开串口 115200,N,8,1"));
    EXPECT_EQ(recorder.records[1].bytes.size(), 1000);
    // It went out from its first write to its last.
    EXPECT_EQ(recorder.records[1].startMs, fx.port.writes().first().atMs);
    // The last write is the request, so the block's last write is the one before it, and the
    // block's clockMs must be that write's time.
    EXPECT_EQ(recorder.records[1].clockMs, fx.port.writes()[fx.port.writes().size() - 2].atMs);
    const LineRecord& sent = recorder.records[2];
    EXPECT_EQ(sent.kind, LineRecord::Kind::Sent);
    EXPECT_EQ(sent.port, QStringLiteral("COM1"));
    EXPECT_EQ(sent.addresses, QList<int>{7});
    EXPECT_TRUE(sent.text.startsWith(QStringLiteral("读取状态报告"))) << sent.text.toStdString();
    const LineRecord& answer = recorder.records[3];
    EXPECT_EQ(answer.kind, LineRecord::Kind::Received);
    EXPECT_EQ(answer.bytes, QByteArray::fromHex("000400"));
    EXPECT_EQ(answer.addresses, QList<int>{7});
    // Wall time and clock time move together, so the answer's delay is the same on both.
    EXPECT_EQ(answer.wallMs - sent.wallMs, answer.clockMs - sent.clockMs);
}

TEST_F(LineTapTest, ATimeOutShowsWhatCameAndBelongsToItsRequest) {
    ASSERT_TRUE(fx.link.openPort());
    ASSERT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5BFF0301020304") + QByteArray::fromHex("0509")));
    fx.port.replyAt(fx.clock.nowMs() + 1, QByteArray::fromHex("05"));
    EXPECT_FALSE(fx.link.readReplyBytes(2, 100));

    ASSERT_GE(recorder.records.size(), 3);
    // The one byte that came is recorded just before the timeout event. The event carries the
    // addresses of the request at records[1], since records[0] is the open event.
    const LineRecord& part = recorder.records[recorder.records.size() - 2];
    EXPECT_EQ(part.kind, LineRecord::Kind::Received);
    EXPECT_EQ(part.bytes, QByteArray::fromHex("05"));
    const LineRecord& timeout = recorder.records.last();
    EXPECT_EQ(timeout.kind, LineRecord::Kind::Event);
    EXPECT_TRUE(timeout.text.startsWith(QStringLiteral("Err"))) << timeout.text.toStdString();
    EXPECT_EQ(timeout.addresses, recorder.records[1].addresses);
    // None of the partial answer is left waiting on the port.
    EXPECT_EQ(fx.port.inputCount(), 0);
}

TEST_F(LineTapTest, PortFailuresAreRecordsOfTheirOwn) {
    fx.port.failNextOpen(PortFailure::kPortInUse);
    EXPECT_FALSE(fx.link.openPort());
    ASSERT_EQ(recorder.records.size(), 1);
    EXPECT_EQ(recorder.records[0].kind, LineRecord::Kind::Event);
    EXPECT_EQ(recorder.records[0].text, fx.op.messages.last().text);
    EXPECT_TRUE(recorder.records[0].addresses.isEmpty());

    // A write that fails halfway: the part that went, then the failure.
    ASSERT_TRUE(fx.link.openPort());
    recorder.records.clear();
    // Every write arms a failure for the next one, so the first 64 bytes go out and the second
    // write fails. The result is a record of the 64 sent bytes, then the failure event.
    fx.port.onWrite([](const QByteArray&, FakeSerialPort& port) { port.failNextWrite(PortFailure::kOther); });
    EXPECT_FALSE(fx.link.sendBytes(QByteArray(200, '\x22')));
    ASSERT_EQ(recorder.records.size(), 2);
    EXPECT_EQ(recorder.records[0].bytes, QByteArray(64, '\x22'));
    EXPECT_EQ(recorder.records[1].kind, LineRecord::Kind::Event);

    // A write that fails at once: the failure alone, no empty send before it.
    ASSERT_TRUE(fx.link.openPort());
    recorder.records.clear();
    // Clearing the callback and arming one failure directly makes the very first write fail, so no
    // empty send record comes before the failure.
    fx.port.onWrite({});
    fx.port.failNextWrite(PortFailure::kOther);
    EXPECT_FALSE(fx.link.sendBytes(QByteArray(200, '\x22')));
    ASSERT_EQ(recorder.records.size(), 1);
    EXPECT_EQ(recorder.records[0].kind, LineRecord::Kind::Event);
}

// The devices drop a frame whose rest does not come within a second, and a port event ends any
// frame: the monitor's reading does the same, so what follows is read as frames of its own.
TEST_F(LineTapTest, AFrameWhoseRestNeverComesIsForgotten) {
    // A static picture's head to every device: 16 × 2 dots, 4 data bytes to follow.
    const QByteArray header = QByteArray::fromHex("5A5BFF880200020A0064100100000000");
    const QByteArray poll = QByteArray::fromHex("5A5BFF160000");
    ASSERT_TRUE(fx.link.openPort());
    ASSERT_TRUE(fx.link.sendBytes(header));
    ASSERT_TRUE(fx.link.sendBytes(QByteArray::fromHex("FF")));
    // 1500 ms is past the one-second wait, so the header's rest is dropped and the poll is decoded
    // as a frame of its own.
    fx.clock.advance(1500);
    ASSERT_TRUE(fx.link.sendBytes(poll));
    ASSERT_TRUE(fx.link.sendBytes(header));
    // Closing the port ends the second header's frame, so the poll after reopening starts a new
    // frame too.
    fx.link.closePort();
    ASSERT_TRUE(fx.link.openPort());
    ASSERT_TRUE(fx.link.sendBytes(poll));

    QStringList texts;
    for (const LineRecord& record : recorder.records) {
        if (record.kind == LineRecord::Kind::Sent)
            texts << record.text;
    }
    // Five sends: the header, its one-byte rest, a poll, the second header and a poll.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("静止图片头"))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QStringLiteral("数据块 1字节（静止图片续）")); // within the wait: its rest
    EXPECT_EQ(texts[2], QStringLiteral("巡检设备 → 广播"));
    EXPECT_EQ(texts[4], QStringLiteral("巡检设备 → 广播"));
}

TEST_F(LineTapTest, NobodyListeningCostsNoDescription) {
    int made = 0;
    fx.link.tap().setDescriberFactory([&made] {
        ++made;
        return std::make_unique<device::FrameDecoder>();
    });
    fx.link.tap().removeListener(&recorder);
    ASSERT_TRUE(fx.link.openPort());
    ASSERT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
    // A factory that counts its calls shows none after an open and a send once the only listener
    // is gone.
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(recorder.records.isEmpty());
}

} // namespace
} // namespace cdesk::test
