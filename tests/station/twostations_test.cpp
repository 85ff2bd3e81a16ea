// Two stations in one process, each on its own virtual line and virtual clock, driven from two
// threads at once: nothing of one reaches the other.
#include "device/captionline.h"
#include "device/simport.h"
#include "device/virtualline.h"
#include "edges/clock.h"
#include "expected/expecteddisplay.h"
#include "link/linetap.h"
#include "link/portchoice.h"
#include "link/seriallink.h"
#include "records/trafficlog.h"
#include "station/requestoperator.h"
#include "station/station.h"
#include "support/guiapplication.h"
#include "text/messagesend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace cdesk::test {
namespace {

struct Rows final : LineListener {
    void lineRecord(const LineRecord& record) override {
        const std::lock_guard lock(mutex);
        texts.append(record.text);
    }
    std::mutex mutex;
    QStringList texts;
};

// One line's station, built and driven on the thread that runs it.
struct Side {
    explicit Side(QString name)
        : name(std::move(name)) {}

    // The devices show digits full width; characters of their own come back as they went.
    QString text(int round) const {
        return name + QStringLiteral("第") + QStringLiteral("一二三四五六七八九十甲乙").at(round) + u'条';
    }

    void run(int rounds) {
        RequestOperator op(true);
        Station station(nullptr, clock, op, dir.path(), device::virtualLineParts(lines));
        station.restore();
        station.ports().usePortForThisRun(QStringLiteral("sim:"));
        station.link().tap().addListener(&rows);
        for (int round = 0; round < rounds; ++round) {
            MessageSendRequest request;
            request.text = text(round);
            if (sendMessageText(station.context(), request).outcome != SendOutcome::Sent)
                failures.append(op.messageTexts().join(u'\n'));
        }
        station.link().tap().removeListener(&rows);
        if (ExpectedDisplay* expected = station.expectedDisplay())
            expectedAnswer = expected->scrollStatusAnswer(0);
        station.save();
    }

    QString logText() const {
        QString all;
        const QDir logs(dir.filePath(QStringLiteral("logs")));
        for (const QString& file : logs.entryList(QDir::Files)) {
            QFile log(logs.filePath(file));
            if (log.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(log.readAll());
        }
        return all;
    }

    QString name;
    QTemporaryDir dir;
    VirtualClock clock;
    std::shared_ptr<device::SimLines> lines = std::make_shared<device::SimLines>();
    Rows rows;
    QStringList failures;
    QByteArray expectedAnswer;
};

TEST(TwoStations, DrivenFromTwoThreadsEachKeepsToItsOwnLine) {
    ensureGuiApplication();
    constexpr int kRounds = 12;
    Side east(QStringLiteral("东"));
    Side west(QStringLiteral("西"));
    std::thread first([&] { east.run(kRounds); });
    std::thread second([&] { west.run(kRounds); });
    first.join();
    second.join();

    for (Side* side : {&east, &west}) {
        Side* other = side == &east ? &west : &east;
        SCOPED_TRACE(side->name.toStdString());
        EXPECT_TRUE(side->failures.isEmpty()) << side->failures.join(u'\n').toStdString();

        // The line holds the last text sent to it, and nothing of the other's.
        const std::shared_ptr<device::CaptionLine> line = side->lines->line(QStringLiteral("sim:"));
        const std::shared_ptr<device::CaptionLine> otherLine = other->lines->line(QStringLiteral("sim:"));
        EXPECT_EQ(line->framesHeard(), otherLine->framesHeard());
        const QString lastText = side->text(kRounds - 1);
        const QStringList rows = side->rows.texts;
        EXPECT_EQ(rows.filter(lastText).size(), 1) << rows.join(u'\n').toStdString();
        EXPECT_TRUE(rows.filter(other->name + QStringLiteral("第")).isEmpty())
            << rows.join(u'\n').toStdString();

        const QString log = side->logText();
        EXPECT_EQ(log.count(side->name + QStringLiteral("第")), kRounds);
        EXPECT_FALSE(log.contains(other->name + QStringLiteral("第")));

        // The expected display holds the text this line's device holds: the answer to a status
        // request is the length (2 bytes), the font, then the text's codes.
        const QByteArray codes = line->channel(0)->scrollCodes;
        EXPECT_FALSE(codes.isEmpty());
        EXPECT_EQ(side->expectedAnswer.mid(3, codes.size()), codes);
    }
    EXPECT_NE(east.expectedAnswer, west.expectedAnswer);
    EXPECT_NE(east.lines->line(QStringLiteral("sim:"))->channel(0)->scrollCodes,
              west.lines->line(QStringLiteral("sim:"))->channel(0)->scrollCodes);
}

} // namespace
} // namespace cdesk::test
