// captionctl show, status --all and expected-status --all: the settings a run uses without
// touching the port, and every ticked device of the address book read in turn.
#include "support/programs.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

struct BookRuns : ::testing::Test {
    ProgramRun ctl(const QStringList& arguments) const {
        // The global --home comes before the test's own arguments, so every call in a test shares
        // one folder and the address book carries over. COM1 is mapped through CAPTIONDESK_COM1 to
        // whatever port holds at the moment of the call, so reassigning port redirects only the
        // later runs.
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          {kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=") + port});
    }
    // Rows 1, 2 and 9 (nobody answers at 9 on the in-process line, whose one box has 0..3).
    void bookOfThree() const {
        // The book gets three rows in this order: row 1 is address 1, row 2 is address 2, row 3 is
        // address 9. A failed ASSERT here leaves only this helper, and the calling test carries
        // on.
        for (const char* address : {"1", "2", "9"})
            ASSERT_EQ(ctl({"book", "add", address}).exitCode, 0);
        // book check takes row numbers, not addresses, so this ticks all three rows, including the
        // one for address 9.
        ASSERT_EQ(ctl({"book", "check", "1", "2", "3"}).exitCode, 0);
    }
    static std::string shown(const ProgramRun& run) {
        // Used as the failure message: stderr first, then stdout, so a refusal and any partial
        // output show together.
        return run.err.toStdString() + "\n" + run.out.toStdString();
    }
    static QString lastLine(const ProgramRun& run) {
        // trimmed() drops the final newline, so section(-1) gives the last non-empty line of
        // stdout. Empty output gives an empty string.
        return QString::fromUtf8(run.out).trimmed().section(u'\n', -1);
    }

    // The in-process line by default. A test may reassign it before the next ctl call.
    QString port = QStringLiteral("sim:");
    // A fresh folder for each test, removed when the fixture is destroyed.
    QTemporaryDir home;
};

// Lists names directly below path, without . and .. and without hidden files. A folder that does
// not exist gives an empty list, so a missing savefiles folder compares equal to itself.
QStringList entriesBelow(const QString& path) {
    QStringList entries;
    for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        entries.append(entry);
    return entries;
}

} // namespace

TEST_F(BookRuns, ShowPrintsTheSettingsWithoutTouchingPortOrFolder) {
    // Two rows, addresses 5 and 9. Only row 2 (address 9) is ticked, so the queue below is [9]
    // while the book has 2 rows.
    ASSERT_EQ(ctl({"book", "add", "5"}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "add", "9"}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "check", "2"}).exitCode, 0);
    ASSERT_EQ(ctl({"mode", "queue"}).exitCode, 0);
    // COM1 leads nowhere: any open would say so.
    port = home.filePath(QStringLiteral("no-such-tty"));
    // Taken after the book and mode commands, so only what show itself might change is compared at
    // the end.
    const QStringList before = entriesBelow(home.filePath(QStringLiteral("savefiles")));
    // The expected paths use native separators because show prints them that way.
    const QString folder = QDir::toNativeSeparators(home.path());
    const QString logs = QDir::toNativeSeparators(home.filePath(QStringLiteral("logs")));

    // --hex is given, yet stderr must stay empty: show writes no bytes to the port and does not
    // open it, so the missing COM1 target goes unnoticed.
    const ProgramRun run = ctl({"--hex", "--speed", "9600", "show"});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    EXPECT_TRUE(run.err.isEmpty()) << shown(run);
    // Without --to, the run's target prints as all. The queue comes from the ticked rows, not from
    // --to.
    EXPECT_EQ(QString::fromUtf8(run.out),
              QStringLiteral("端口：COM1 → ") + port +
                  "\n波特率：9600\n发送方式：queue（本次 --to：all）\n地址队列：9\n"
                  "地址簿：2行\n设置文件夹：" +
                  folder + "\n日志文件夹：" + logs + "\n");

    // This run has no --speed, so the 9600 of the previous run was not stored and the default
    // 115200 is shown. --to is reported as the text given, beside the book's queue.
    const ProgramRun json = ctl({"--to", "4,6", "show", "--json"});
    ASSERT_EQ(json.exitCode, 0) << shown(json);
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(object.value("port").toString(), "COM1");
    EXPECT_EQ(object.value("portTarget").toString(), port);
    EXPECT_EQ(object.value("speed").toInt(), 115200);
    EXPECT_EQ(object.value("addressing").toString(), "queue");
    EXPECT_EQ(object.value("to").toString(), "4,6");
    EXPECT_EQ(object.value("queue").toArray(), QJsonArray({9}));
    EXPECT_EQ(object.value("bookRows").toInt(), 2);
    EXPECT_EQ(object.value("settingsFolder").toString(), folder);
    EXPECT_EQ(object.value("logFolder").toString(), logs);

    // show neither changes the saved settings nor creates the log folder.
    EXPECT_EQ(entriesBelow(home.filePath(QStringLiteral("savefiles"))), before);
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("logs"))).exists());
}

TEST_F(BookRuns, StatusAllReadsEveryTickedDeviceAndSumsUp) {
    bookOfThree();
    // --port sim: overrides the fixture's COM1 mapping for this run only.
    ProgramRun run = ctl({"--port", "sim:", "--hex", "status", "--all"});
    // Exit 3 means at least one ticked device did not answer. It is 0 when all answer and 1 when
    // none are ticked.
    EXPECT_EQ(run.exitCode, 3) << shown(run);
    // ReadScrollStatus to 1, 2 and 9 in list order, whatever --to says.
    EXPECT_EQ(run.hexWrites(),
              QList<QByteArray>({QByteArray::fromHex("5A5B0184FE"), QByteArray::fromHex("5A5B0284FE"),
                                 QByteArray::fromHex("5A5B0984FE")}));
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.startsWith("== 地址 1 ==\n          以下是地址码为 1 的字幕信息\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("\n== 地址 2 ==\n          以下是地址码为 2 的字幕信息\n")) << out.toStdString();
    // The block for the silent address 9 is followed directly by the summary: nothing is printed
    // for a device that gives no answer.
    EXPECT_TRUE(out.contains("\n== 地址 9 ==\n共读取")) << out.toStdString();
    EXPECT_EQ(lastLine(run), "共读取3个设备：2个应答，1个没有应答（地址 9）");

    run = ctl({"--port", "sim:", "status", "--all", "--json"});
    EXPECT_EQ(run.exitCode, 3) << shown(run);
    const QJsonObject object = QJsonDocument::fromJson(run.out).object();
    const QJsonArray devices = object.value("devices").toArray();
    ASSERT_EQ(devices.size(), 3) << run.out.toStdString();
    // Devices come in book order, so index 1 is address 2 and index 2 is the silent address 9.
    EXPECT_EQ(devices.at(1).toObject().value("address").toInt(), 2);
    EXPECT_EQ(devices.at(1).toObject().value("font").toString(), "large");
    EXPECT_EQ(devices.at(2).toObject().value("answered"), QJsonValue(false));
    EXPECT_EQ(object.value("answered").toInt(), 2);
    // silent lists addresses, not row numbers.
    EXPECT_EQ(object.value("silent").toArray(), QJsonArray({9}));

    // Only devices that answer: exit 0.
    ASSERT_EQ(ctl({"book", "uncheck", "3"}).exitCode, 0);
    // Row 3 (address 9) is unticked, so both remaining devices answer: exit 0, and the summary has
    // no silent clause.
    run = ctl({"--port", "sim:", "status", "--all"});
    EXPECT_EQ(run.exitCode, 0) << shown(run);
    EXPECT_EQ(lastLine(run), "共读取2个设备：2个应答");

    ASSERT_EQ(ctl({"book", "uncheck", "1", "2"}).exitCode, 0);
    run = ctl({"--port", "sim:", "--hex", "status", "--all"});
    // With no ticked rows, nothing is sent even with --hex, and the run is refused with exit 1.
    EXPECT_EQ(run.exitCode, 1) << shown(run);
    EXPECT_TRUE(run.err.contains("地址簿中没有打勾的设备")) << shown(run);
    EXPECT_TRUE(run.hexWrites().isEmpty());
    // --all together with an explicit address is a usage error.
    EXPECT_EQ(ctl({"--port", "sim:", "status", "--all", "3"}).exitCode, 2);
}

TEST_F(BookRuns, ExpectedStatusAllChecksEveryTickedDeviceAndSumsUp) {
    bookOfThree();
    // What goes to device 1 in one run is expected of it in the next, while the new in-process line
    // starts empty.
    ASSERT_EQ(ctl({"--port", "sim:", "--to", "1", "scroll", "Hi"}).exitCode, 0);

    // Exit 3 again: address 1 differs and address 9 is silent.
    ProgramRun run = ctl({"--port", "sim:", "expected-status", "--all"});
    EXPECT_EQ(run.exitCode, 3) << shown(run);
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.startsWith("== 地址 1 ==\n")) << out.toStdString();
    // ≠ marks the item that differs. The expectation recorded from the scroll run shows its text
    // as full-width Ｈｉ.
    EXPECT_TRUE(out.contains(QStringLiteral("≠ 滚动信息：\n  └ 预计：滚动信息：Ｈｉ\n")))
        << out.toStdString();
    // Address 2 agrees because nothing was sent to it and the fresh in-process line starts empty,
    // as expected.
    EXPECT_EQ(lastLine(run), "共检查3个设备：1个一致，1个不一致（地址 1），1个没有应答（地址 9）");

    run = ctl({"--port", "sim:", "expected-status", "--all", "--json"});
    EXPECT_EQ(run.exitCode, 3) << shown(run);
    const QJsonObject object = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(object.value("agree").toInt(), 1);
    // differ and silent list addresses. agree is only a count.
    EXPECT_EQ(object.value("differ").toArray(), QJsonArray({1}));
    EXPECT_EQ(object.value("silent").toArray(), QJsonArray({9}));
    EXPECT_EQ(object.value("devices").toArray().size(), 3);

    // Unticking rows 1 and 3 leaves address 2, which agrees, so the run exits 0.
    ASSERT_EQ(ctl({"book", "uncheck", "1", "3"}).exitCode, 0);
    run = ctl({"--port", "sim:", "expected-status", "--all"});
    EXPECT_EQ(run.exitCode, 0) << shown(run);
    EXPECT_EQ(lastLine(run), "共检查1个设备：1个一致");
}
