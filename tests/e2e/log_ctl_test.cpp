// captionctl's traffic log: a run on the line appends to today's log in the settings folder and
// lets the old days go; --no-log, help and an unwritable log.
#include "support/programs.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

struct LogCtl : ::testing::Test {
    // Runs with the settings in home and COM1 on the simulator under the virtual clock; each test
    // passes --port itself when it wants the line.
    ProgramRun ctl(const QStringList& arguments) const {
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          {kVirtualClockOnSim, QStringLiteral("CAPTIONDESK_COM1=sim:")});
    }
    // The logs' lines of the days the runs could have seen (captionctl keeps the real date, and a
    // run may cross midnight); every other file in the folder is named too.
    QStringList logLines(const QDate& first, const QDate& last, QStringList* others) const {
        // Lines of the matching logs are gathered in the order entryList gives the files.
        QStringList lines;
        const QDir logs(QDir(home.path()).filePath(QStringLiteral("logs")));
        for (const QString& name : logs.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QDate day = first;
            // For each file, the day moves from first to last until the name matches line-<ISO
            // date>.log; when first and last are the same day only that one name can match, and
            // any other name leaves day past last.
            while (day <= last && name != QStringLiteral("line-%1.log").arg(day.toString(Qt::ISODate)))
                day = day.addDays(1);
            if (day > last) {
                others->append(name);
                continue;
            }
            // Empty parts are skipped, so a file's final newline adds no empty line.
            lines += QString::fromUtf8(fileBytes(logs.filePath(name))).split(u'\n', Qt::SkipEmptyParts);
        }
        return lines;
    }
    bool homeIsEmpty() const {
        // Hidden entries are counted, so even a dot-file written by a run makes the folder not
        // empty.
        return QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir home;
};

TEST_F(LogCtl, ARunOnTheLineWritesTodaysLogAndRemovesOldDays) {
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("logs")));
    // An empty log named for a long-past day is planted before the run, which must delete it.
    QFile old(QDir(home.path()).filePath(QStringLiteral("logs/line-2000-01-01.log")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    // Reading the date on both sides of the run lets a run that crosses midnight still be found.
    const QDate first = QDate::currentDate();
    const ProgramRun run = ctl({"--port", "sim:", "scroll", QStringLiteral("欢迎光临")});
    const QDate last = QDate::currentDate();
    ASSERT_EQ(run.exitCode, 0) << shown(run);

    QStringList others;
    const QStringList lines = logLines(first, last, &others);
    EXPECT_EQ(others, QStringList()) << "line-2000-01-01.log is more than 30 days old";
    // The header, then the text's bytes (code page 936) with what they mean.
    const auto header = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        // The tab, arrow, tab separator marks the header line that opens each send in the log.
        return line.contains(QStringLiteral("\t→\t"));
    });
    ASSERT_NE(header, lines.end()) << lines.join(u'\n').toStdString();
    const QStringList fields = header->split(u'\t');
    // Five fields: a timestamp starting with the date, one field not checked, the port, the
    // command's label, then the frame bytes as hex starting with 5A 5B FF.
    ASSERT_EQ(fields.size(), 5) << header->toStdString();
    EXPECT_TRUE(fields[0].startsWith(first.toString(Qt::ISODate)) ||
                fields[0].startsWith(last.toString(Qt::ISODate)))
        << header->toStdString();
    EXPECT_EQ(fields[2], QStringLiteral("sim:"));
    EXPECT_TRUE(fields[3].startsWith(QStringLiteral("滚动字幕"))) << header->toStdString();
    EXPECT_TRUE(fields[4].startsWith(QStringLiteral("5A 5B FF "))) << header->toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        // The text line gives the character count, the text and its code-page-936 bytes: four
        // characters make eight bytes.
        return line.contains(QStringLiteral("4字：欢迎光临\tBB B6 D3 AD B9 E2 C1 D9"));
    })) << lines.join(u'\n').toStdString();
}

TEST_F(LogCtl, HelpTouchesNothingAndNoLogOrNoLineWritesNoLog) {
    for (const QStringList& arguments :
         {QStringList{"--help"}, QStringList{"--port", "sim:", "scroll", "--help"}}) {
        const ProgramRun run = ctl(arguments);
        EXPECT_EQ(run.exitCode, 0) << shown(run);
        EXPECT_TRUE(homeIsEmpty()) << arguments.join(u' ').toStdString();
        if (arguments.size() == 1) {
            EXPECT_TRUE(run.out.contains("[--no-log]")) << shown(run);
        }
    }
    for (const QStringList& arguments :
         {QStringList{"--port", "sim:", "--no-log", "scroll", QStringLiteral("欢迎光临")},
          QStringList{"book", "list"}}) {
        const ProgramRun run = ctl(arguments);
        EXPECT_EQ(run.exitCode, 0) << shown(run);
        EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(QStringLiteral("logs"))))
            << arguments.join(u' ').toStdString();
    }
}

TEST_F(LogCtl, AnUnwritableLogIsOneLineOnStderrAndTheSendGoesOn) {
    // A plain file named logs keeps the folder from being made, so every write to the log fails.
    QFile blocker(QDir(home.path()).filePath(QStringLiteral("logs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    const ProgramRun run = ctl({"--port", "sim:", "--hex", "scroll", QStringLiteral("欢迎光临")});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    // The failure is reported exactly once per run, naming the native path followed by a
    // full-width colon.
    EXPECT_EQ(run.err.count(QStringLiteral("无法写入线路日志")), 1) << shown(run);
    EXPECT_TRUE(run.err.contains(QStringLiteral("无法写入线路日志 ") +
                                 QDir::toNativeSeparators(blocker.fileName()) + QStringLiteral("：")))
        << shown(run);
    // The send still reaches the line despite the failed log, and the run exits 0.
    EXPECT_FALSE(run.hexWrites().isEmpty()) << shown(run);
}

} // namespace
