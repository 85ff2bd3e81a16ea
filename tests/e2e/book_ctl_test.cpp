// captionctl book: what lands in "data.txt" and "Lv1Checked.TXT", and the exit code when they
// can't be written.
#include "settings/codepage.h"
#include "support/programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Every port the program might look up leads to the virtual line.
struct BookCtl : ::testing::Test {
    // Runs captionctl with its home in the temporary folder, so each run of one test reads and
    // writes the same data.txt and savefiles.
    ProgramRun ctl(const QStringList& arguments) const {
        QStringList environment;
        // Points CAPTIONDESK_COM1 to CAPTIONDESK_COM12 at "sim:", so no run reaches a real port.
        for (int n = 1; n <= 12; ++n)
            environment.append(QStringLiteral("CAPTIONDESK_COM%1=sim:").arg(n));
        return runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + arguments, {},
                          environment);
    }
    QString programFile(const QString& name) const { return home.filePath(name); }
    QString saveFile(const QString& name) const { return home.filePath(QStringLiteral("savefiles/") + name); }
    // A folder in a file's place makes every write of it fail.
    static void block(const QString& path) {
        // Removing first matters once the file exists, as mkpath would not replace a file; the
        // inner folder keeps the folder from being empty.
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(BookCtl, AChangeThatCannotBeSavedExitsOne) {
    // One row, address 5, ticked, so both the uncheck and the delete below have a tick to write
    // back.
    ASSERT_EQ(ctl({"book", "add", "5", "大厅"}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "check", "1"}).exitCode, 0);
    const QByteArray book = fileBytes(programFile("data.txt"));

    // Only the tick file is blocked: data.txt itself could still be written, which is what the
    // check on its bytes relies on.
    block(saveFile("Lv1Checked.TXT"));
    for (const QStringList& args :
         {QStringList{"book", "uncheck", "1"}, QStringList{"--yes", "book", "delete", "1"}}) {
        const ProgramRun run = ctl(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString() << '\n' << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("无法保存文件"))) << run.err.toStdString();
    }
    EXPECT_EQ(fileBytes(programFile("data.txt")), book) << "a delete whose ticks can't follow keeps its row";
    // Unblocks the tick file before blocking the book, so the add below fails on data.txt alone.
    ASSERT_TRUE(QDir(saveFile("Lv1Checked.TXT")).removeRecursively());

    block(programFile("data.txt"));
    const ProgramRun run = ctl({"book", "add", "7"});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("无法保存文件"))) << run.err.toStdString();
}

TEST_F(BookCtl, ALineBreakInADescriptionStaysOnItsRow) {
    ASSERT_EQ(ctl({"book", "add", "5", "大厅"}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "add", "30", "二楼"}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "check", "2"}).exitCode, 0);
    ASSERT_EQ(ctl({"book", "modify", "1", "1", QStringLiteral("一楼\n东侧")}).exitCode, 0);
    // Row 1's address becomes 1 and the line break becomes a space; every line ends in CR LF and
    // the text is in code page 936.
    EXPECT_EQ(fileBytes(programFile("data.txt")),
              QByteArray("1\r\n") + cdesk::toCodePage936(QStringLiteral("一楼 东侧")) + "\r\n30\r\n" +
                  cdesk::toCodePage936(QStringLiteral("二楼")) + "\r\n");
    const ProgramRun list = ctl({"book", "list"});
    // Each listed row is its number, tick mark, address and description, split by tabs.
    EXPECT_EQ(QString::fromUtf8(list.out), QStringLiteral("1\t[ ]\t1\t一楼 东侧\n2\t[x]\t30\t二楼\n"));
}

TEST_F(BookCtl, MoreTicksThanRowsTickNothingWithOneWarning) {
    QFile book(programFile("data.txt"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    // Two rows, each an address line followed by a description line.
    book.write("5\r\na\r\n30\r\nb\r\n");
    book.close();
    ASSERT_TRUE(QDir().mkpath(home.filePath("savefiles")));
    QFile ticks(saveFile("Lv1Checked.TXT"));
    ASSERT_TRUE(ticks.open(QIODevice::WriteOnly));
    // Three tick characters for two rows.
    ticks.write("011");
    ticks.close();

    const ProgramRun list = ctl({"book", "list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_FALSE(list.out.contains("[x]")) << list.out.toStdString();
    EXPECT_EQ(list.err.count(QStringLiteral("Lv1Checked.TXT")), 1) << list.err.toStdString();
    // The tick line was made to fit: the next run is quiet.
    EXPECT_EQ(fileBytes(saveFile("Lv1Checked.TXT")), QByteArray("00"));
    const ProgramRun again = ctl({"book", "list"});
    EXPECT_TRUE(again.err.isEmpty()) << again.err.toStdString();

    // With no row ticked, sending to the ticked targets exits 1 and prints nothing.
    const ProgramRun target = ctl({"--to", "queue", "target"});
    EXPECT_EQ(target.exitCode, 1);
    EXPECT_TRUE(target.out.isEmpty()) << target.out.toStdString();
}

TEST_F(BookCtl, RowsWithoutAUsableAddressAreListedMarkedAndCannotBeTicked) {
    // The second row's address is unreadable bytes and the third's is "abc"; both rows are still
    // listed, marked "[!]".
    const QByteArray damaged = "5\r\na\r\n\x01\x02\xFF\r\n\x80\r\nabc\r\nb\r\n";
    QFile book(programFile("data.txt"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(damaged);
    book.close();

    const ProgramRun list = ctl({"book", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList lines = QString::fromUtf8(list.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << list.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("1\t[ ]\t5\ta"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2\t[!]\t"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("3\t[!]\tabc\tb"));
    // The warning names the row by number and its address text, and is given once per run.
    EXPECT_EQ(list.err.count(QStringLiteral("第3行“abc”")), 1) << list.err.toStdString();

    // Ticking a valid and an invalid row together exits 1, yet row 1 still ends up ticked and the
    // book's bytes stay as written.
    const ProgramRun tick = ctl({"book", "check", "1", "3"});
    EXPECT_EQ(tick.exitCode, 1);
    EXPECT_TRUE(tick.err.contains(QStringLiteral("第3行“abc”的地址码不是0-254的数字，不能勾选")))
        << tick.err.toStdString();
    EXPECT_EQ(ctl({"book", "list"}).out.count("[x]"), 1);
    EXPECT_EQ(fileBytes(programFile("data.txt")), damaged);
}
