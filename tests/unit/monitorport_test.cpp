// The monitor of --hex: each write and read is followed by its meaning from the station's
// describer, and core alone shows every write as an unknown frame.
#include "link/framedescriber.h"
#include "records/monitorport.h"
#include "support/fakeserialport.h"

#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::test;

namespace {

// Names each write by its size and each read by the write before it.
class SizeDescriber final : public FrameDescriber {
public:
    QString describeSent(const QByteArray& bytes) override {
        m_last = bytes;
        return QStringLiteral("写%1").arg(bytes.size());
    }
    QString describeReceived(const QByteArray& bytes) override {
        return QStringLiteral("答%1对%2").arg(bytes.size()).arg(m_last.size());
    }

private:
    QByteArray m_last;
};

QStringList monitorLines(const std::function<void(MonitorPort&, FakeSerialPort&)>& run,
                         const FrameDescriber::Factory& describers = {}) {
    VirtualClock clock;
    FakeSerialPort port(clock);
    QString text;
    QTextStream out(&text);
    MonitorPort monitor(port, clock, out, describers);
    run(monitor, port);
    out.flush();
    return text.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(MonitorPort, WithoutADecoderEveryWriteIsAnUnknownFrame) {
    const QStringList lines = monitorLines([](MonitorPort& monitor, FakeSerialPort&) {
        monitor.open(QStringLiteral("COM1"), QStringLiteral("115200,n,8,1"));
        monitor.write(QByteArray::fromHex("5A5B16"));
    });
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("→    3 5A 5B 16"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("= 未知帧 5A 5B 16"));
}

TEST(MonitorPort, ReadsAreToldAgainstTheWriteBefore) {
    const QStringList lines = monitorLines(
        [](MonitorPort& monitor, FakeSerialPort& port) {
            monitor.open(QStringLiteral("COM1"), QStringLiteral("115200,n,8,1"));
            port.replyAt(5, QByteArray::fromHex("0405"));
            monitor.write(QByteArray::fromHex("5A5BFF160000"));
            port.clock().advance(10);
            monitor.readAll();
        },
        [] { return std::make_unique<SizeDescriber>(); });
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("= 写6"));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("←    2 04 05"))) << lines[3].toStdString();
    EXPECT_EQ(lines[4].trimmed(), QStringLiteral("= 答2对6"));
}

// A frame's rest that comes late or after the port closed is no rest: the describer hears when
// each write leaves and when the port opens or closes.
TEST(MonitorPort, TellsTheDescriberWhenWritesLeaveAndThePortOpensOrCloses) {
    static QStringList heard;
    heard.clear();
    class TimedDescriber final : public FrameDescriber {
    public:
        QString describeSent(const QByteArray&) override { return {}; }
        QString describeReceived(const QByteArray&) override { return {}; }
        void writeTimes(qint64 startMs, qint64 endMs) override {
            heard << QStringLiteral("写%1-%2").arg(startMs).arg(endMs);
        }
        void portEvent() override { heard << QStringLiteral("端口"); }
    };
    monitorLines(
        [](MonitorPort& monitor, FakeSerialPort& port) {
            monitor.open(QStringLiteral("COM1"), QStringLiteral("115200,n,8,1"));
            port.clock().advance(7);
            monitor.write(QByteArray::fromHex("5A5B"));
            port.clock().advance(1500);
            monitor.write(QByteArray::fromHex("16"));
            monitor.close();
        },
        [] { return std::make_unique<TimedDescriber>(); });
    EXPECT_EQ(heard, (QStringList{"端口", "写7-7", "写1507-1507", "端口"}));
}
