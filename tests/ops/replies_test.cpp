// Every read-back takes its reply however the line delivers it: in one piece, in its parts, byte
// by byte. More bytes than the exchange expects is a failure of its own, named in the monitor
// and the log, and the operation then fails as it does without an answer.
#include "addressbook/devicescan.h"
#include "link/linetap.h"
#include "link/replyreader.h"
#include "maintenance/channelprobe.h"
#include "maintenance/fontlibrary.h"
#include "maintenance/statusreport.h"
#include "support/linkfixture.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// Keeps every record the line tap reports, in order, so the test can find the length event and the
// record before it.
struct Recorder final : LineListener {
    void lineRecord(const LineRecord& record) override { records.append(record); }
    QList<LineRecord> records;
};

// The four ways a reply can arrive; Surplus sends the whole reply and then one extra byte.
enum class Way { OnePiece, Split, ByteByByte, Surplus };

// Names the way for failure output.
const char* wayName(Way way) {
    switch (way) {
    case Way::OnePiece:
        return "one piece";
    case Way::Split:
        return "split";
    case Way::ByteByByte:
        return "byte by byte";
    case Way::Surplus:
        return "surplus";
    }
    return "";
}

// Times on the fake clock, counted from the moment the request is written.
constexpr qint64 kFirstByteMs = 3; // after the request
constexpr qint64 kPieceGapMs = 5;  // between the parts of a split reply
constexpr qint64 kByteGapMs = 1;
constexpr qint64 kSurplusAfterMs = 10; // a second answer, after the whole reply
const QByteArray kSurplus = hex("EE");

// The pieces a reply arrives in, as (delay after the request, bytes).
QList<QPair<qint64, QByteArray>> pieces(const QByteArray& reply, const QList<int>& split, Way way) {
    // Worked example for the caption's split {4, 2}: 4 bytes at 3 ms, 2 at 8 ms, the rest at 13
    // ms; byte by byte puts byte i at 3 + i ms; surplus adds EE at 13 ms.
    QList<QPair<qint64, QByteArray>> out;
    switch (way) {
    case Way::OnePiece:
        out.append({kFirstByteMs, reply});
        break;
    case Way::Surplus:
        out.append({kFirstByteMs, reply});
        out.append({kFirstByteMs + kSurplusAfterMs, kSurplus});
        break;
    case Way::Split: {
        qint64 at = kFirstByteMs;
        qsizetype from = 0;
        for (int size : split) {
            out.append({at, reply.mid(from, size)});
            from += size;
            at += kPieceGapMs;
        }
        // The last piece takes whatever the leading sizes left.
        out.append({at, reply.mid(from)});
        break;
    }
    case Way::ByteByByte:
        for (qsizetype i = 0; i < reply.size(); ++i)
            out.append({kFirstByteMs + i * kByteGapMs, reply.mid(i, 1)});
        break;
    }
    return out;
}

// The recorder is added when the fixture is built and removed in its destructor, so the tap keeps
// no pointer to it once the fixture is gone.
struct Fixture : LinkFixture {
    Fixture() { link.tap().addListener(&recorder); }
    ~Fixture() { link.tap().removeListener(&recorder); }
    Recorder recorder;
};

// One kind of exchange: what the device answers to which request, and what the operation shows.
struct Exchange {
    const char* name;
    QList<QPair<QByteArray, QByteArray>> answers; // request → the whole reply
    QList<int> split;                             // sizes of the leading parts of a split reply
    std::function<QString(Fixture&)> run;
    QString good;   // shown for a good reply
    QString failed; // shown when the reply fails
};

// Writes a file of kLibraryBytes bytes and returns its path, to be handed to the operator as the
// chosen file.
QString writeLibrary(Fixture& fx) {
    const QString path = fx.dir.filePath(QStringLiteral("font.bin"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(fontlib::kLibraryBytes, '\x11'));
    return path;
}

QByteArray statusBlock() {
    QByteArray block(protocol::status::kScrollBlockBytes, '\0');
    block[0] = 0x05; // four times
    return block;
}

const QString kPrefix5 = QStringLiteral("(地址码 5 的设备)  ");

QList<Exchange> exchanges() {
    return {
        {"status report: head, then body",
         {{hex("5A5B 05 84 FE"), hex("00 04 00") + hex("B0A1 B0A2") + statusBlock()}},
         {3},
         [](Fixture& fx) {
             fx.addressing.setAddressBox(QStringLiteral("5"));
             const StatusReport report = scrollStatusReport(fx.context);
             return report.outcome == SendOutcome::Sent ? report.lines.value(3)
                                                        : fx.op.messageTexts().join(u'|');
         },
         QStringLiteral("滚动信息：啊阿"),
         QStringLiteral("指定的设备不存在或没连接，请检查指定地址码是否有误或通信通信异常，请重试！2")},
        {"static caption: head, then text",
         {{hex("5A5B 05 90 55 09"), hex("01 20 00 05") + hex("B0A1 FF B0A2")}},
         {4, 2},
         [](Fixture& fx) { return staticCaptionText(fx.context, 5).value_or(QStringLiteral("nothing")); },
         kPrefix5 + QStringLiteral("字幕为32x32点阵,信息内容是：\r\n\r\n啊\r\n阿"),
         kPrefix5 + QStringLiteral("通信错误！")},
        {"static caption: a picture's head alone",
         {{hex("5A5B 05 90 55 09"), hex("02 0A 00 20")}},
         {1, 2},
         [](Fixture& fx) { return staticCaptionText(fx.context, 5).value_or(QStringLiteral("nothing")); },
         kPrefix5 + QStringLiteral("图形格式：80 x 32  总字节数：320"),
         kPrefix5 + QStringLiteral("通信错误！")},
        {"scan poll",
         {{hex("5A5B 05 16 01 02"), hex("05")}},
         {},
         [](Fixture& fx) {
             fx.addRow(QStringLiteral("5"), true);
             return scanDevices(fx.context).connected == QList<int>{5} ? QStringLiteral("connected")
                                                                       : QStringLiteral("not connected");
         },
         QStringLiteral("connected"),
         QStringLiteral("not connected")},
        {"probe: address, then version",
         {{hex("5A5B FF 12 00 00"), hex("0C")}, {hex("5A5B FF 10 00 02"), hex("36")}},
         {},
         [](Fixture& fx) { return probeChannel(fx.context, 0).text; },
         probeSuccessText(0x36, 7, QStringLiteral("12")),
         probeFailureText()},
        {"service read",
         {{hex("5A5B FF 89 01"), hex("01 02 03 04 05 AB")}},
         {2, 1},
         [](Fixture& fx) {
             return serviceRead(fx.context, 1).messageField.value_or(QStringLiteral("nothing"));
         },
         QStringLiteral("0102030405AB"),
         QStringLiteral("Err")},
        {"font library start",
         {{hex("5A5B FF 90 00"), hex("55")}},
         {},
         [](Fixture& fx) {
             fx.op.files = {writeLibrary(fx)};
             return prepareFontLibrary(fx.context).outcome == SendOutcome::Sent
                        ? QStringLiteral("ready")
                        : fx.op.messageTexts().join(u'|');
         },
         QStringLiteral("ready"),
         QStringLiteral("返回错误1")},
    };
}

} // namespace

TEST(Replies, EveryExchangeTakesItsReplyHoweverItComesAndRefusesMore) {
    for (const Exchange& exchange : exchanges()) {
        for (const Way way : {Way::OnePiece, Way::Split, Way::ByteByByte, Way::Surplus}) {
            const std::string what = std::string(exchange.name) + ", " + wayName(way);
            Fixture fx;
            // On each write, every answer whose request matches gets its pieces scheduled relative
            // to the fake clock; other writes get no reply.
            fx.port.onWrite([&](const QByteArray& bytes, FakeSerialPort& p) {
                for (const auto& [request, reply] : exchange.answers) {
                    if (bytes != request)
                        continue;
                    for (const auto& [delayMs, piece] : pieces(reply, exchange.split, way))
                        p.replyAt(p.clock().nowMs() + delayMs, piece);
                }
            });
            const QString shown = exchange.run(fx);
            // Any delivery gives the good text except the surplus one, which must give the failure
            // text.
            EXPECT_EQ(shown, way == Way::Surplus ? exchange.failed : exchange.good) << what;
            // Whether the reply was taken or refused, no input may remain.
            EXPECT_EQ(fx.port.inputCount(), 0) << what;

            // The surplus is named after the bytes that came; a good reply has no such event.
            qsizetype lengthEvent = -1;
            // Finds the index of the last record that reports a wrong reply length.
            for (qsizetype i = 0; i < fx.recorder.records.size(); ++i) {
                const LineRecord& record = fx.recorder.records[i];
                if (record.kind == LineRecord::Kind::Event &&
                    record.text.startsWith(QStringLiteral("应答长度不对")))
                    lengthEvent = i;
            }
            if (way != Way::Surplus) {
                EXPECT_EQ(lengthEvent, -1) << what;
                continue;
            }
            // Greater than 0, so the record before it exists; the text reports one byte more than
            // expected, and that preceding Received record must end with the surplus byte.
            ASSERT_GT(lengthEvent, 0) << what;
            const qsizetype expected = exchange.answers.first().second.size();
            EXPECT_EQ(fx.recorder.records[lengthEvent].text, replyLengthText(expected + 1, expected)) << what;
            const LineRecord& came = fx.recorder.records[lengthEvent - 1];
            EXPECT_EQ(came.kind, LineRecord::Kind::Received) << what;
            EXPECT_TRUE(came.bytes.endsWith(kSurplus)) << what;
        }
    }
}
