// The traffic log on the fake port and the virtual clock: its lines, its days, its removal of old
// days, and a log that cannot be written.
#include "device/framedecoder.h"
#include "link/portfailure.h"
#include "records/trafficlog.h"
#include "support/linkfixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace cdesk::test {
namespace {

// ms since 1970 of a local time, so that the days tested do not depend on the machine's zone.
qint64 localMs(int year, int month, int day, int hour, int minute, int second, int ms) {
    // A QDateTime built from a date and a time alone is local time, so the ms count falls on the
    // named local day in any zone, which is what the log's day files go by.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms)).toMSecsSinceEpoch();
}

// The wall clock starts at 2026-12-16 09:30:00.250 local time, so unless a test moves it, every
// record goes to line-2026-12-16.log with that time on its first line.
struct TrafficLogTest : ::testing::Test {
    TrafficLogTest() {
        fx.link.tap().setDescriberFactory([] { return std::make_unique<device::FrameDecoder>(); });
        fx.clock.setWallMs(localMs(2026, 12, 16, 9, 30, 0, 250));
        fx.link.tap().addListener(&log);
    }
    // Members are destroyed in reverse order, log before fx. Removing the log from the tap first
    // means fx's teardown never reaches a destroyed listener.
    ~TrafficLogTest() override { fx.link.tap().removeListener(&log); }

    QString logPath(const QString& day) const {
        return QDir(fx.programFolder()).filePath(QStringLiteral("logs/line-%1.log").arg(day));
    }
    QStringList logLines(const QString& day) const {
        QFile file(logPath(day));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("(missing)")};
        // Split on '\n', a file of N complete lines gives N+1 entries, the last one empty, and the
        // size checks count that entry.
        return QString::fromUtf8(file.readAll()).split(u'\n');
    }
    void touch(const QString& path) const {
        QFile file(path);
        // Opening write-only creates the file empty, or empties it. A failed ASSERT returns only
        // from this helper, but it still fails the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    LinkFixture fx;
    QStringList failures;
    // Declared after fx and failures, so both exist when the log is built. Each failure the log
    // reports is appended for tests to count.
    TrafficLog log{fx.programFolder(), [this](const QString& message) { failures.append(message); }};
};

TEST_F(TrafficLogTest, LogsSendsAnswersTimeOutsAndPortFailures) {
    const QByteArray request = QByteArray::fromHex("5A5B0784FE");
    fx.port.onWrite([&](const QByteArray& bytes, FakeSerialPort& port) {
        if (bytes == request)
            port.replyAt(fx.clock.nowMs() + 5, QByteArray::fromHex("000400"));
    });
    fx.port.failNextOpen(PortFailure::kPortInUse);
    // The failed open is logged too, with the same text as the last message in fx.op, which is
    // kept for checking the first line.
    EXPECT_FALSE(fx.link.openPort());
    const QString failure = fx.op.messages.last().text;
    ASSERT_TRUE(fx.link.openPort());
    ASSERT_TRUE(fx.link.sendBytes(request));
    ASSERT_TRUE(fx.link.readReplyBytes(3, 500));
    ASSERT_TRUE(fx.link.sendBytes(request));
    EXPECT_FALSE(fx.link.readReplyBytes(60, 100));

    const QStringList lines = logLines(QStringLiteral("2026-12-16"));
    ASSERT_EQ(lines.size(), 8) << lines.join(u'\n').toStdString(); // 7 lines and the last line end
    // Fields are time, direction, port, text and hex. Events are marked "·" and have an empty hex
    // field, which leaves the line ending in a tab.
    EXPECT_EQ(lines[0], QStringLiteral("2026-12-16 09:30:00.250\t·\tCOM1\t") + failure + u'\t');
    EXPECT_EQ(lines[1], QStringLiteral("2026-12-16 09:30:00.250\t·\tCOM1\t打开串口 115200,N,8,1\t"));

    const QStringList sent = lines[2].split(u'\t');
    ASSERT_EQ(sent.size(), 5) << lines[2].toStdString();
    EXPECT_EQ(sent[1], QStringLiteral("→"));
    EXPECT_EQ(sent[2], QStringLiteral("COM1"));
    EXPECT_TRUE(sent[3].startsWith(QStringLiteral("读取状态报告"))) << lines[2].toStdString();
    // Bytes are written as upper-case hex pairs separated by single spaces.
    EXPECT_EQ(sent[4], QStringLiteral("5A 5B 07 84 FE"));

    const QStringList answer = lines[3].split(u'\t');
    ASSERT_EQ(answer.size(), 5) << lines[3].toStdString();
    EXPECT_EQ(answer[1], QStringLiteral("←"));
    EXPECT_FALSE(answer[3].isEmpty());
    EXPECT_EQ(answer[4], QStringLiteral("00 04 00"));
    // Times to the ms: the answer came after its request.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^2026-12-16 09:30:00\\.\\d{3}$")).match(sent[0]).hasMatch())
        << lines[2].toStdString();
    // The time format is fixed width, so comparing the strings orders them as times.
    EXPECT_GT(answer[0], sent[0]);

    EXPECT_TRUE(lines[5].contains(QStringLiteral("\t←\tCOM1\t"))) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].endsWith(QStringLiteral("\t·\tCOM1\tErr 等待应答超时（应为60字节）\t")))
        << lines[6].toStdString();
    EXPECT_EQ(lines[7], QString());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(TrafficLogTest, ALongBlockIsOneShortenedLine) {
    ASSERT_TRUE(fx.link.openPort());
    // Only the first 32 bytes are shown. Giving bytes 0, 31 and 32 their own values pins where the
    // cut falls: 5A, thirty 11s and 7F are shown, then the total instead of 55.
    QByteArray block(4096, '\x11');
    block[0] = '\x5A';
    block[31] = '\x7F';
    block[32] = '\x55'; // the first byte not shown
    ASSERT_TRUE(fx.link.sendBytes(block));

    const QStringList lines = logLines(QStringLiteral("2026-12-16"));
    // Three entries: the open event, the one block and the empty end.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    // section with a single index takes the fifth field and everything after it.
    const QString hex = lines[1].section(u'\t', 4);
    EXPECT_EQ(hex, QStringLiteral("5A") + QStringLiteral(" 11").repeated(30) +
                       QStringLiteral(" 7F … （共4096字节）"));
}

// lineLogLine is tested directly on hand-made records, with no port or file.
TEST(TrafficLogLine, HexIsShortenedAfter32BytesAndFieldsStayOnTheirLine) {
    struct Row {
        QString text;
        QByteArray bytes;
        QString textField;
        QString hexField;
    };
    const QString hex32 = QStringLiteral("AB ").repeated(31) + QStringLiteral("AB");
    const QList<Row> rows{
        {QStringLiteral("x"), QByteArray(32, '\xAB'), QStringLiteral("x"), hex32},
        {QStringLiteral("x"), QByteArray(33, '\xAB'), QStringLiteral("x"),
         hex32 + QStringLiteral(" … （共33字节）")},
        {QStringLiteral("x"), QByteArray::fromHex("000aff"), QStringLiteral("x"), QStringLiteral("00 0A FF")},
        {QStringLiteral("一\r\n二\r三\n四\t五\x01六"), {}, QStringLiteral("一↵二↵三↵四 五 六"), QString()},
        // The Unicode line breaks too: next line, line and paragraph separators.
        {QStringLiteral("一\u0085二\u2028三\u2029四"), {}, QStringLiteral("一↵二↵三↵四"), QString()},
    };
    for (const Row& row : rows) {
        LineRecord record;
        record.kind = LineRecord::Kind::Received;
        record.port = QStringLiteral("COM3");
        record.text = row.text;
        record.bytes = row.bytes;
        const QString line = lineLogLine(record);
        const QStringList fields = line.split(u'\t');
        ASSERT_EQ(fields.size(), 5) << line.toStdString();
        // Whatever the text holds, the line keeps exactly five fields and no line break. As the
        // rows show, CRLF, CR, LF and the Unicode breaks each become one ↵, and a tab or other
        // control character becomes a space.
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
        EXPECT_EQ(fields[3], row.textField);
        EXPECT_EQ(fields[4], row.hexField);
    }
}

TEST_F(TrafficLogTest, ARunOverMidnightGoesOnInTheNextDaysFileAndLetsTheOldestDayGo) {
    QDir(fx.programFolder()).mkpath(QStringLiteral("logs"));
    // Written before this run: kept and appended to.
    {
        QFile earlier(logPath(QStringLiteral("2026-12-16")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier\n");
    }
    touch(logPath(QStringLiteral("2026-11-16"))); // the last day kept on the 16th, not on the 17th
    fx.clock.setWallMs(localMs(2026, 12, 16, 23, 59, 59, 0));
    ASSERT_TRUE(fx.link.openPort());
    // The open on the 16th leaves the 30-day-old file in place; it goes only once the day changes
    // below.
    EXPECT_TRUE(QFile::exists(logPath(QStringLiteral("2026-11-16"))));
    ASSERT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
    // Moves the clock exactly to local midnight, one second on from 23:59:59.000 plus whatever the
    // open and the send moved it.
    fx.clock.advance(localMs(2026, 12, 17, 0, 0, 0, 0) - fx.clock.wallMs());
    ASSERT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A102")));

    const QStringList before = logLines(QStringLiteral("2026-12-16"));
    // The entries are the earlier line, the open event, the first send and the empty end.
    ASSERT_EQ(before.size(), 4) << before.join(u'\n').toStdString();
    EXPECT_EQ(before[0], QStringLiteral("earlier"));
    EXPECT_TRUE(before[2].startsWith(QStringLiteral("2026-12-16 23:59:59.")));
    // The text field is copied from the line itself, so only the fields around it are checked.
    EXPECT_TRUE(before[2].endsWith(QStringLiteral("\t→\tCOM1\t") + before[2].section(u'\t', 3, 3) +
                                   QStringLiteral("\t5A 5B 05 A1 01")));
    const QStringList after = logLines(QStringLiteral("2026-12-17"));
    // The 17th's file holds only the second send and the empty end, while the open event stays in
    // the 16th's file.
    ASSERT_EQ(after.size(), 2) << after.join(u'\n').toStdString();
    EXPECT_TRUE(after[0].startsWith(QStringLiteral("2026-12-17 00:00:00.")));
    EXPECT_TRUE(after[0].endsWith(QStringLiteral("5A 5B 05 A1 02")));
    EXPECT_FALSE(QFile::exists(logPath(QStringLiteral("2026-11-16"))));
}

TEST_F(TrafficLogTest, RemovesOnlyLogsOfDaysMoreThanThirtyDaysBack) {
    const QDir logs(lineLogFolder(fx.programFolder()));
    ASSERT_TRUE(logs.mkpath(QStringLiteral(".")));
    struct Row {
        const char* name;
        bool kept;
    };
    const QList<Row> rows{
        {"line-2026-12-16.log", true},  // today
        {"line-2026-12-17.log", true},  // a clock set back
        {"line-2026-11-16.log", true},  // 30 days before
        {"line-2026-11-15.log", false}, // 31 days before
        {"line-2025-12-31.log", false},
        {"line-2026-11-15.log.1", true},
        {"line-2026-11-15.log\n", true}, // not the log's name, though "$" matches before the line feed
        {"Line-2026-11-15.log", true},
        {"line-2026-11-15.txt", true},
        {"line-2026-11-5.log", true},
        {"xline-2026-11-15.log", true},
        {"line-2026-02-30.log", true}, // no such day
        {"notes.txt", true},
    };
    for (const Row& row : rows)
        touch(logs.filePath(QLatin1String(row.name)));
    // A folder is never removed, even when it has a log's name.
    ASSERT_TRUE(logs.mkpath(QStringLiteral("line-2020-01-01.log"))); // a folder, not a log

    // Exactly two files go: line-2026-11-15.log and line-2025-12-31.log. A file is removed only if
    // its whole name is line-YYYY-MM-DD.log with a real date at least 31 days before now's local
    // day.
    EXPECT_EQ(removeOldLineLogs(fx.programFolder(), localMs(2026, 12, 16, 0, 0, 0, 0)), 2);
    for (const Row& row : rows)
        EXPECT_EQ(logs.exists(QLatin1String(row.name)), row.kept) << row.name;
    EXPECT_TRUE(logs.exists(QStringLiteral("line-2020-01-01.log")));
    // The other end of the same day keeps the same files.
    EXPECT_EQ(removeOldLineLogs(fx.programFolder(), localMs(2026, 12, 16, 23, 59, 59, 999)), 0);
}

TEST_F(TrafficLogTest, AnUnwritableLogIsReportedOnceAndTheSendsGoOn) {
    // An empty file named logs leaves no way to create the folder, so the first record already
    // fails.
    touch(QDir(fx.programFolder()).filePath(QStringLiteral("logs"))); // a file where the folder belongs
    ASSERT_TRUE(fx.link.openPort());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
    // A day later the log tries again and fails again, but failures stays at one.
    fx.clock.advance(24 * 3600 * 1000); // the next day tries again, silently
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));

    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_EQ(failures[0], QStringLiteral("无法写入线路日志 ") +
                               QDir::toNativeSeparators(lineLogFolder(fx.programFolder())) +
                               QStringLiteral("：无法创建文件夹"));
    EXPECT_TRUE(log.hasFailed());
    // The failure goes only to the log's own callback, not to fx.op's messages.
    EXPECT_TRUE(fx.op.messages.isEmpty());
}

TEST_F(TrafficLogTest, ADayWhoseFileCannotBeOpenedIsDroppedAndTheNextDayIsLogged) {
    // A folder in place of the day's file makes opening that file fail for all of the 16th.
    ASSERT_TRUE(QDir(fx.programFolder()).mkpath(QStringLiteral("logs/line-2026-12-16.log")));
    ASSERT_TRUE(fx.link.openPort());
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
    // The 17th's file opens normally and holds just the new send, with no line counting the 16th's
    // lost record.
    fx.clock.advance(localMs(2026, 12, 17, 8, 0, 0, 0) - fx.clock.wallMs());
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A102")));

    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("无法写入线路日志 ") +
                                       QDir::toNativeSeparators(logPath(QStringLiteral("2026-12-16"))) +
                                       QStringLiteral("：")))
        << failures[0].toStdString();
    const QStringList lines = logLines(QStringLiteral("2026-12-17"));
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t5A 5B 05 A1 02")));
}

TEST_F(TrafficLogTest, ADiskFullForAMomentCostsOnlyThatMomentsRecordsAndTheGapIsMarked) {
    const QString path = logPath(QStringLiteral("2026-12-16"));
    ASSERT_TRUE(QDir(fx.programFolder()).mkpath(QStringLiteral("logs")));
    // /dev/full can be opened, but every write to it fails for lack of space, and the day's log
    // path is a symbolic link to it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path)); // every write: no space left
    ASSERT_TRUE(fx.link.openPort());                             // its record fails
    fx.clock.advance(500);
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
    // There is room again, but the log does not try again at once.
    ASSERT_TRUE(QFile::remove(path)); // room again
    fx.clock.advance(400);
    // At 400 ms after the last failure the log is still waiting, so this record is counted as
    // missed without a write and the file is not created.
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A102"))); // too soon to try again
    EXPECT_FALSE(QFileInfo::exists(path));
    fx.clock.advance(1000);
    // 1900 ms after the first failure the log writes again, starting with a line that counts three
    // missed records: the open event, A101 and A102.
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A103")));
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A104"))); // the gap is told once

    const QStringList lines = logLines(QStringLiteral("2026-12-16"));
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t·\tCOM1\t线路日志漏记了3条记录\t")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t5A 5B 05 A1 03"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\t5A 5B 05 A1 04"))) << lines[2].toStdString();
    // Several failed writes still produce one reported failure.
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("无法写入线路日志 ") + QDir::toNativeSeparators(path)))
        << failures[0].toStdString();
}

// The file size limit cuts the next write short, as a disk that fills up in the middle of it does.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored because its default action kills the process. Ignored, a write past
    // RLIMIT_FSIZE stops short at the limit instead. Only the soft limit is changed.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit and the handler are restored in the reverse order of setting.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Copying is forbidden so that the old limit is restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(TrafficLogTest, HalfALineLeftByAFailedWriteIsEndedBeforeTheNextRecord) {
    ASSERT_TRUE(fx.link.openPort());
    // The open event has already written one line, so allowing 10 bytes over that size lets
    // exactly 10 bytes of the next line in.
    const qint64 opened = QFileInfo(logPath(QStringLiteral("2026-12-16"))).size();
    ASSERT_GT(opened, 0);
    {
        // The limit ends with this block, before the next send.
        const FileSizeLimit limit(static_cast<rlim_t>(opened + 10));
        EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
    }
    // A second later the log tries again.
    fx.clock.advance(1000);
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A102")));
    EXPECT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A103"))); // follows on its own line

    const QStringList lines = logLines(QStringLiteral("2026-12-16"));
    ASSERT_EQ(lines.size(), 6) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("打开串口"))) << lines[0].toStdString();
    // The 10 bytes that fitted are ended with a line break before the gap line, so the next
    // records start on lines of their own.
    EXPECT_EQ(lines[1].toUtf8().size(), 10) << lines[1].toStdString(); // what fitted, ended
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\t线路日志漏记了1条记录\t"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\t5A 5B 05 A1 02"))) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("\t5A 5B 05 A1 03"))) << lines[4].toStdString();
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(TrafficLogTest, ADisabledLogWritesNothingUntilEnabled) {
    log.setEnabled(false);
    ASSERT_TRUE(fx.link.openPort());
    // While the log is disabled, even opening the port creates no logs folder.
    EXPECT_FALSE(QFileInfo::exists(lineLogFolder(fx.programFolder())));
    log.setEnabled(true);
    ASSERT_TRUE(fx.link.sendBytes(QByteArray::fromHex("5A5B05A101")));
    const QStringList lines = logLines(QStringLiteral("2026-12-16"));
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    // The open event happened while the log was disabled and is not written afterwards.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t5A 5B 05 A1 01")));
}

TEST(LineLogSwitch, IsOnUnlessStoredOff) {
    LinkFixture fx;
    EXPECT_TRUE(lineLogEnabled(fx.store));
    ASSERT_TRUE(storeLineLogEnabled(fx.store, false));
    // LineLog.TXT holds "0" or "1".
    EXPECT_EQ(fx.saveFile(QStringLiteral("LineLog.TXT")), QByteArray("0"));
    EXPECT_FALSE(lineLogEnabled(fx.store));
    ASSERT_TRUE(storeLineLogEnabled(fx.store, true));
    EXPECT_EQ(fx.saveFile(QStringLiteral("LineLog.TXT")), QByteArray("1"));
    EXPECT_TRUE(lineLogEnabled(fx.store));
    // Content it does not recognise, such as "abc", reads as on.
    ASSERT_TRUE(fx.store.writeWhole(QStringLiteral("LineLog.TXT"), QStringLiteral("abc")));
    EXPECT_TRUE(lineLogEnabled(fx.store));
}

} // namespace
} // namespace cdesk::test
