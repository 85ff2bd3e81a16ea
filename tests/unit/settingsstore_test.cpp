/*
 * Tests a SettingsStore built on a temporary directory, together with the line splitter and number
 * parsers it uses. Saves are checked for their exact bytes on disk, for name lookup that ignores
 * case, and for code page 936 text. A save is expected to replace the file by a rename, so a
 * failed or partial write leaves the old file whole. Stale temporary files left by killed saves
 * should be cleaned up. New files can be held in memory, then written or dropped together. A
 * RecordingOperator collects the messages the store would show, so tests can count and inspect
 * them.
 */
#include "settings/codepage.h"
#include "settings/numbertext.h"
#include "settings/settingsstore.h"
#include "support/recordingoperator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cdesk;

namespace {

// dir and op are declared before store, so both exist when store is built from dir.path() and &op;
// reordering these members would hand the store an unbuilt directory.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    test::RecordingOperator op;
    SettingsStore store{dir.path(), &op};

    // A file that cannot be opened gives "<missing>" rather than empty bytes, so a missing file
    // never passes as one with empty contents.
    QByteArray bytesOf(const QString& name) const {
        QFile file(store.pathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

// writeSavedText adds ".TXT" to the bare name, and line ends inside the text are kept byte for
// byte.
TEST_F(StoreFixture, SavedTextRoundTripsWithoutAddingALineEnd) {
    store.writeSavedText("BTL", "3");
    EXPECT_EQ(bytesOf("BTL.TXT"), QByteArray("3"));
    EXPECT_EQ(store.readSavedText("BTL"), "3");

    store.writeSavedText("Fszk_Gdd", "a\r\nb");
    EXPECT_EQ(bytesOf("Fszk_Gdd.TXT"), QByteArray("a\r\nb"));
    EXPECT_EQ(store.readSavedText("Fszk_Gdd"), "a\r\nb");
}

// A missing file shows up two ways: readSavedText gives an empty string, while readFirstLine gives
// no value at all.
TEST_F(StoreFixture, ReadingDropsTheFinalLineEndAndMissingFilesReadEmpty) {
    store.writeWhole("x.TXT", "a\r\nb\r\n");
    EXPECT_EQ(store.readSavedText("x"), "a\r\nb");
    EXPECT_EQ(store.readSavedText("nothing"), "");
    EXPECT_FALSE(store.readFirstLine("nothing.txt").has_value());
}

// Empty text counts as nothing to save, so the earlier contents stay on disk.
TEST_F(StoreFixture, EmptyTextKeepsThePreviousFile) {
    store.writeSavedText("Fszk_Gdx", "old");
    store.writeSavedText("Fszk_Gdx", "");
    EXPECT_EQ(bytesOf("Fszk_Gdx.TXT"), QByteArray("old"));
}

TEST_F(StoreFixture, NamesAreFoundWhateverTheirCase) {
    store.writeSavedText("Gb_Dl_Dz", "2");
    EXPECT_EQ(store.readFirstLine("Gb_Dl_Dz.txt"), QString("2"));
    EXPECT_EQ(store.readNumber("gb_dl_dz.TXT"), 2);
    // A rewrite under another spelling keeps the one file.
    store.writeWhole("GB_DL_DZ.txt", "1");
    EXPECT_EQ(QDir(store.saveFolder()).entryList(QDir::Files), QStringList{"Gb_Dl_Dz.TXT"});
    EXPECT_EQ(store.readNumber("Gb_Dl_Dz.TXT"), 1);
}

TEST_F(StoreFixture, ChineseTextIsStoredInCodePage936) {
    // Reading the file back must decode the same code page the writer used, so the text
    // round-trips exactly.
    store.writeSavedText("Fszk_jzd", "你好€");
    EXPECT_EQ(bytesOf("Fszk_jzd.TXT"), QByteArray::fromHex("C4E3BAC380"));
    EXPECT_EQ(store.readSavedText("Fszk_jzd"), "你好€");
}

TEST_F(StoreFixture, LineWritesEndEveryLineWithCrLf) {
    // Folder::Program puts the file straight in dir.path(), beside the save folder rather than
    // inside it, and the last line also gets CRLF.
    store.writeLines("data.txt", {"7", "大厅"}, SettingsStore::Folder::Program);
    QFile file(QDir(dir.path()).filePath("data.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("7\r\n") + toCodePage936("大厅") + "\r\n");
}

TEST_F(StoreFixture, AFailedWriteKeepsTheOldFileAndSaysSoOnce) {
    store.writeSavedText("COM", "1");
    // A folder in the file's place makes every write fail.
    const QString blocked = QDir(store.saveFolder()).filePath("Blocked.TXT");
    ASSERT_TRUE(QDir().mkpath(blocked + "/inner"));
    // Two failures in a row must raise only one message, which names the file, uses the error icon
    // and title, and leaves COM.TXT untouched.
    EXPECT_FALSE(store.writeWhole("Blocked.TXT", "x"));
    EXPECT_FALSE(store.writeWhole("Blocked.TXT", "y"));
    ASSERT_EQ(op.messages.size(), 1);
    EXPECT_EQ(op.messages[0].title, "错误");
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Error);
    EXPECT_TRUE(op.messages[0].text.contains("Blocked.TXT"));
    EXPECT_EQ(bytesOf("COM.TXT"), QByteArray("1"));
}

// A full disk: the part of the new file that fitted never replaces the old one.
TEST_F(StoreFixture, AWriteThatDoesNotFitKeepsTheOldFile) {
    ASSERT_TRUE(store.writeWhole("Text1.TXT", "old"));
    // The file-size limit is set only in a forked child, so it cannot hit the parent's own writes.
    // The child exits 0 when writeWhole reports failure, so a false success shows up as exit
    // status 1.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No file may grow past 100 bytes from here on.
        signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is less than the 300 'x' characters being saved, so the write cannot finish.
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(store.writeWhole("Text1.TXT", QString(300, u'x')) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reported success";
    EXPECT_EQ(bytesOf("Text1.TXT"), QByteArray("old"));
}

TEST_F(StoreFixture, AWriteReplacesTheFileInsteadOfWritingIntoIt) {
    ASSERT_TRUE(store.writeWhole("COM.TXT", "2"));
    // Another name for the old file keeps the old contents only when the save renames a new file
    // over the name instead of rewriting the old one in place.
    const QString other = dir.filePath("old-com.txt");
    // A hard link is a second name for the same inode; if the save rewrote that inode in place,
    // old-com.txt would read "3" as well.
    ASSERT_EQ(::link(qPrintable(store.pathOf("COM.TXT")), qPrintable(other)), 0);
    ASSERT_TRUE(store.writeWhole("COM.TXT", "3"));
    EXPECT_EQ(bytesOf("COM.TXT"), QByteArray("3"));
    QFile old(other);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("2"));
}

TEST_F(StoreFixture, AnUnchangedValueIsNotWrittenAgain) {
    ASSERT_TRUE(store.writeWhole("COM.TXT", "2"));
    const QString other = dir.filePath("same-com.txt");
    ASSERT_EQ(::link(qPrintable(store.pathOf("COM.TXT")), qPrintable(other)), 0);
    // The same bytes: the file stays the one both names point to.
    ASSERT_TRUE(store.writeWhole("com.txt", "2"));
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(qPrintable(store.pathOf("COM.TXT")), &a), 0);
    ASSERT_EQ(::stat(qPrintable(other), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_TRUE(op.messages.isEmpty());
}

TEST_F(StoreFixture, StaleTemporaryFilesOfKilledSavesAreRemoved) {
    ASSERT_TRUE(store.ensureSaveFolder());
    auto makeFile = [](const QString& path, qint64 ageSeconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                         QFileDevice::FileModificationTime);
    };
    const QDir save(store.saveFolder());
    // Sixty seconds past kTemporaryFileAgeSeconds puts these files clearly over the age limit,
    // while an age of 0 stays under it.
    const qint64 old = SettingsStore::kTemporaryFileAgeSeconds + 60;
    for (const char* name : {"COM.TXT", "BTL.TXT", "notes.txt", "jz_pic_cs.txt"})
        makeFile(save.filePath(name), old);
    makeFile(dir.filePath("data.txt"), old);
    makeFile(save.filePath("COM.TXT.a1B2c3"), old);   // a killed save: removed
    makeFile(dir.filePath("data.txt.Zz09yY"), old);   // also in the program folder
    makeFile(save.filePath("BTL.TXT.q1w2e3"), 0);     // a save in progress: kept
    makeFile(save.filePath("notes.txt.backup"), old); // a word, not a save's name: kept
    makeFile(save.filePath("gone.txt.X1y2Z3"), old);  // nothing it could replace: kept
    // Removal needs all three: a name that is an existing file's name plus a six-character suffix,
    // an age over the limit, and either the save or the program folder. notes.txt.backup, the
    // fresh BTL file and gone.txt's leftover each miss one.
    store.removeStaleTemporaryFiles();
    EXPECT_FALSE(save.exists("COM.TXT.a1B2c3"));
    EXPECT_FALSE(QDir(dir.path()).exists("data.txt.Zz09yY"));
    EXPECT_TRUE(save.exists("BTL.TXT.q1w2e3"));
    EXPECT_TRUE(save.exists("notes.txt.backup"));
    EXPECT_TRUE(save.exists("gone.txt.X1y2Z3"));
    EXPECT_TRUE(save.exists("jz_pic_cs.txt"));
    EXPECT_TRUE(save.exists("COM.TXT"));
}

TEST_F(StoreFixture, HeldNewFilesAreWrittenOrForgottenAsAWhole) {
    ASSERT_TRUE(store.writeWhole("BTL.TXT", "3"));
    // While holding, only files that do not exist yet are kept in memory. BTL.TXT already exists,
    // so its new value goes to disk at once.
    store.holdNewFiles(true);
    EXPECT_TRUE(store.ensureSaveFolder());
    EXPECT_TRUE(store.writeWhole("COM.TXT", "1"));
    EXPECT_TRUE(store.writeWhole("mode.TXT", "2"));
    EXPECT_TRUE(store.writeWhole("BTL.TXT", "4")); // an existing file is written at once
    store.holdNewFiles(false);
    EXPECT_FALSE(QFile::exists(store.pathOf("COM.TXT")));
    // After the hold ends, the held COM.TXT is still absent from disk, yet exists() and readNumber
    // see its held value.
    EXPECT_TRUE(store.exists("COM.TXT"));
    EXPECT_EQ(store.readNumber("COM.TXT"), 1);
    EXPECT_EQ(bytesOf("BTL.TXT"), QByteArray("4"));

    ASSERT_TRUE(store.writeWhole("mode.TXT", "0")); // written meanwhile: newer than the held value
    // writeHeldFiles puts the held COM.TXT on disk but does not overwrite mode.TXT, which was
    // written after it was held.
    EXPECT_TRUE(store.writeHeldFiles());
    EXPECT_EQ(bytesOf("COM.TXT"), QByteArray("1"));
    EXPECT_EQ(bytesOf("mode.TXT"), QByteArray("0"));

    QTemporaryDir fresh;
    SettingsStore other{fresh.path(), &op};
    other.holdNewFiles(true);
    other.ensureSaveFolder();
    other.writeWhole("COM.TXT", "1");
    other.dropHeldFiles();
    other.holdNewFiles(false);
    EXPECT_FALSE(other.exists("COM.TXT"));
    // The fresh directory must stay empty: under hold, ensureSaveFolder created no folder, and
    // dropHeldFiles forgot COM.TXT.
    EXPECT_TRUE(QDir(fresh.path()).isEmpty());
}

TEST(SplitLines, HandlesEveryLineEnd) {
    // CRLF, LF and CR each end a line. A final line end adds no empty line, but a blank line
    // before it does, so "a\r\n\r\n" gives "a" and "".
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_EQ(splitLines(""), QStringList{});
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0 and -1.5 gives -2. A
// fraction over a half rounds up, so 1.51 gives 2. Surrounding spaces are allowed, but exponents
// and commas give no value.
TEST(NumberText, RoundsHalvesToEven) {
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"12", 12},          {" 7 ", 7},
        {"2.5", 2},          {"3.5", 4},
        {"-0.5", 0},         {"-1.5", -2},
        {"+3", 3},           {".5", 0},
        {"1.51", 2},         {"abc", std::nullopt},
        {"", std::nullopt},  {"1e3", std::nullopt},
        {"-", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRounded(c.text), c.value) << c.text;
}

TEST(NumberText, PlainWholeNumbers) {
    // Only digits count, with no leading zero unless the number is "0", and no sign, space or
    // point. "300" passes, so there is no upper bound here.
    for (const char* yes : {"0", "7", "254", "300"})
        EXPECT_TRUE(isPlainWholeNumber(yes)) << yes;
    for (const char* no : {"", "007", "+3", "1.5", "-1", " 5", "x"})
        EXPECT_FALSE(isPlainWholeNumber(no)) << no;
}
