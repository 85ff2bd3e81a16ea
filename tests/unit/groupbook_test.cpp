// Named groups of addresses in groups.txt: the file's round trip and its refusals.
#include "addressbook/groupbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cdesk {
namespace {

// Reads groups.txt as raw bytes. If the file cannot be opened, for example because it is missing,
// the result is an empty array, so an untouched folder still compares equal to an earlier
// snapshot.
QByteArray fileOf(const QTemporaryDir& dir) {
    QFile file(dir.filePath(QStringLiteral("groups.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(GroupBook, GroupsSurviveTheFileAndReplaceTheirAddresses) {
    QTemporaryDir dir;
    GroupBook groups(dir.path());
    QString error;
    // The fresh temporary folder has no groups.txt, and load still succeeds with no groups.
    ASSERT_TRUE(groups.load(&error)) << "a missing file is no groups";
    ASSERT_TRUE(groups.set(QStringLiteral("七楼"), {71, 72, 9}, &error)) << error.toStdString();
    ASSERT_TRUE(groups.set(QStringLiteral("lobby_2"), {3}, &error));
    // Setting an existing name replaces its addresses instead of merging them: 72 is gone. The
    // group keeps its place ahead of lobby_2, which was added after it.
    ASSERT_TRUE(groups.set(QStringLiteral("七楼"), {9, 71}, &error));
    // One line per group: the name, a tab, then the addresses joined by commas in the order given,
    // each line ending in LF.
    EXPECT_EQ(fileOf(dir), QStringLiteral("七楼\t9,71\nlobby_2\t3\n").toUtf8());

    // A second book on the same folder sees only what the first one wrote to the file.
    GroupBook again(dir.path());
    ASSERT_TRUE(again.load(&error));
    ASSERT_EQ(again.groups().size(), 2);
    EXPECT_EQ(again.find(QStringLiteral("七楼"))->addresses, (QList<int>{9, 71}));
    ASSERT_TRUE(again.remove(QStringLiteral("lobby_2"), &error));
    EXPECT_FALSE(again.find(QStringLiteral("lobby_2")).has_value());
    // Removing a name that is no longer there fails, and the error names the group.
    EXPECT_FALSE(again.remove(QStringLiteral("lobby_2"), &error));
    EXPECT_EQ(error, QStringLiteral("没有这个分组：lobby_2"));
}

TEST(GroupBook, BadNamesAddressesAndFilesAreRefusedAndNothingIsLost) {
    QTemporaryDir dir;
    GroupBook groups(dir.path());
    QString error;
    ASSERT_TRUE(groups.set(QStringLiteral("hall"), {1, 2}, &error));
    // This snapshot is compared after the refused calls below, to prove that none of them touched
    // the file.
    const QByteArray before = fileOf(dir);
    // Each case is refused: a name with a space, an empty name, a name with a comma, no addresses,
    // 255 (the third test takes 0 to 254 as every address), a repeated address and a negative one.
    const struct {
        QString name;
        QList<int> addresses;
    } bad[] = {
        {QStringLiteral("a b"), {1}},    {QStringLiteral(""), {1}},     {QStringLiteral("x,y"), {1}},
        {QStringLiteral("ok"), {}},      {QStringLiteral("ok"), {255}}, {QStringLiteral("ok"), {4, 4}},
        {QStringLiteral("ok"), {-1, 3}},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(groups.set(c.name, c.addresses, &error)) << c.name.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(fileOf(dir), before);

    // The damaged files are a line without a tab, an address that is not a number, the same group
    // twice, and bytes that are not valid UTF-8. Load must refuse the whole file and keep no
    // groups, not even the good first line.
    for (const QByteArray& damaged : {QByteArray("hall\t1,2\nbroken\n"), QByteArray("hall\t1,x\n"),
                                      QByteArray("hall\t1\nhall\t2\n"), QByteArray("\xff\xfe\t1\n")}) {
        QFile file(dir.filePath(QStringLiteral("groups.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        GroupBook reread(dir.path());
        EXPECT_FALSE(reread.load(&error)) << damaged.toStdString();
        EXPECT_TRUE(reread.groups().isEmpty());
    }
}

// A full disk: the write fails, says so, and the file keeps the groups it held.
TEST(GroupBook, AWriteThatFailsIsToldAndTheFileKeepsItsGroups) {
    QTemporaryDir dir;
    GroupBook groups(dir.path());
    QString error;
    ASSERT_TRUE(groups.set(QStringLiteral("hall"), {1, 2}, &error));
    // A group of all 255 addresses makes a line of about 920 bytes, far past the child's 200-byte
    // limit.
    QList<int> every;
    for (int address = 0; address <= 254; ++address)
        every.append(address);
    // Forking confines the file size limit to the child, so the test runner itself can still write
    // freely.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No file may grow past 200 bytes: the lock file fits, the new groups do not.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        GroupBook full(dir.path());
        QString why;
        const bool written = full.set(QStringLiteral("every"), every, &why);
        // Exit code 0 means the write failed with the expected message, 1 means it wrongly
        // succeeded, and 2 means it failed with another message. _exit skips the atexit handlers
        // the child inherited.
        _exit(written ? 1 : why.startsWith(QStringLiteral("无法写入")) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    // The failed write neither truncated nor partly replaced the file: the hall line is intact.
    EXPECT_EQ(fileOf(dir), QByteArray("hall\t1,2\n")) << fileOf(dir).size();
}

} // namespace
} // namespace cdesk
