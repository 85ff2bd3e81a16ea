// tokens.txt: tokens shown once and stored only as hashes, owner-only, and a damaged file that is
// refused rather than read as "no tokens".
#include "service/tokenstore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace cdesk::service {
namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper ends only this helper on failure, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct TokenStoreTest : ::testing::Test {
    // Reports the store's error text as the failure message and still returns the empty optional,
    // so callers can ASSERT on it.
    std::optional<QString> add(TokenStore& store, const QString& name, Role role) {
        QString error;
        std::optional<QString> token = store.add(name, role, &error);
        EXPECT_TRUE(token) << error.toStdString();
        return token;
    }

    // Each test gets its own empty folder, deleted when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(TokenStoreTest, ATokenAuthenticatesItsOwnerUntilRemoved) {
    TokenStore store(folder.path());
    const std::optional<QString> desk = add(store, QStringLiteral("front-desk"), Role::Operator);
    const std::optional<QString> tech = add(store, QStringLiteral("tech.1"), Role::Engineer);
    ASSERT_TRUE(desk && tech);
    // Exactly 43 characters from letters, digits, underscore and hyphen must follow the cdt_
    // prefix.
    static const QRegularExpression kForm(QStringLiteral("^cdt_[A-Za-z0-9_-]{43}$"));
    EXPECT_TRUE(kForm.match(*desk).hasMatch()) << desk->toStdString();
    EXPECT_NE(*desk, *tech);

    // Another process's view: a store that only loads the file.
    TokenStore reader(folder.path());
    // This second store has never added anything, so whatever it authenticates can only have come
    // from the file.
    QString error;
    ASSERT_TRUE(reader.load(&error)) << error.toStdString();
    const std::optional<TokenStore::Identity> who = reader.authenticate(*desk);
    ASSERT_TRUE(who);
    EXPECT_EQ(who->name, QStringLiteral("front-desk"));
    EXPECT_EQ(who->role, Role::Operator);
    EXPECT_EQ(reader.authenticate(*tech)->role, Role::Engineer);
    QString wrong = *desk;
    // Only the last character changes: A becomes B, anything else becomes A, so the result always
    // differs from the real token.
    wrong.back() = wrong.back() == u'A' ? u'B' : u'A';
    EXPECT_FALSE(reader.authenticate(wrong));
    EXPECT_FALSE(reader.authenticate(QString()));
    // mid(4) drops the four-character cdt_ prefix; the bare secret must not be accepted.
    EXPECT_FALSE(reader.authenticate(desk->mid(4))); // without its prefix

    const QList<TokenStore::Entry> entries = reader.list();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).name, QStringLiteral("front-desk"));
    EXPECT_EQ(entries.at(1).role, Role::Engineer);
    // The creation time is stored in UTC and must be within 60 seconds of now.
    EXPECT_LE(qAbs(entries.at(0).created.secsTo(QDateTime::currentDateTimeUtc())), 60);

    ASSERT_TRUE(store.remove(QStringLiteral("front-desk"), &error)) << error.toStdString();
    // The store that removed the token stops accepting it at once; the reader only sees the
    // removal after the load below.
    EXPECT_FALSE(store.authenticate(*desk));
    ASSERT_TRUE(reader.load(&error));
    EXPECT_FALSE(reader.authenticate(*desk));
    EXPECT_TRUE(reader.authenticate(*tech));
    EXPECT_FALSE(store.remove(QStringLiteral("front-desk"), &error));
    EXPECT_EQ(error, QStringLiteral("没有名为 front-desk 的令牌"));
    // The last token removed leaves the file: the service still requires a token.
    ASSERT_TRUE(store.remove(QStringLiteral("tech.1"), &error));
    // exists() stays true while isEmpty() is true: an empty file is kept rather than deleted.
    EXPECT_TRUE(store.exists());
    EXPECT_TRUE(store.isEmpty());
}

TEST_F(TokenStoreTest, TheFileHoldsOnlyHashesAndOnlyItsOwnerMayReadIt) {
    TokenStore store(folder.path());
    const std::optional<QString> token = add(store, QStringLiteral("room-system"), Role::Viewer);
    ASSERT_TRUE(token);
    // The file is tokens.txt in the folder the store was built with.
    EXPECT_EQ(store.path(), folder.filePath(QStringLiteral("tokens.txt")));
    const QByteArray bytes = fileBytes(store.path());
    // Neither the whole secret part nor its first 16 characters may appear in the file.
    EXPECT_FALSE(bytes.contains(token->mid(4).toLatin1()));
    EXPECT_FALSE(bytes.contains(token->mid(4, 16).toLatin1()));
    // The stored hash is SHA-256 over the whole token, prefix included, in lowercase hex.
    const QByteArray hash = QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex();
    // The whole file must be this one line: name, role, UTC time to the second ending in Z, and a
    // 64-digit hash, separated by tabs and ended by a newline.
    static const QRegularExpression kLine(
        QStringLiteral("^room-system\tviewer\t\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\t[0-9a-f]{64}\n$"));
    EXPECT_TRUE(kLine.match(QString::fromUtf8(bytes)).hasMatch()) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(hash));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.path()).constData(), &info), 0);
    // Only the permission bits are compared: 0600 means read and write for the owner and nothing
    // for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TokenStoreTest, AMalformedOrTakenNameIsRefusedAndTheFileIsLeftAlone) {
    TokenStore store(folder.path());
    ASSERT_TRUE(add(store, QStringLiteral("desk"), Role::Operator));
    // Kept so the end of the test can check that no refused add changed what was already written.
    const QByteArray before = fileBytes(store.path());
    struct Case {
        QString name;
        QString error;
    };
    // The offending name follows the colon, so an empty name yields just this text.
    const QString formRule = QStringLiteral("令牌名称只能含字母、数字、-、_ 和 .，长 1 到 64 个字符：");
    // The cases are a taken name, an empty name, a space, a tab, non-ASCII letters and 65
    // characters, one more than the limit.
    const Case cases[] = {
        {QStringLiteral("desk"), QStringLiteral("已有名为 desk 的令牌；要换新令牌，先删除它")},
        {QString(), formRule},
        {QStringLiteral("a b"), formRule + QStringLiteral("a b")},
        {QStringLiteral("a\tb"), formRule + QStringLiteral("a\tb")},
        {QStringLiteral("前台"), formRule + QStringLiteral("前台")},
        {QString(65, u'x'), formRule + QString(65, u'x')},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(store.add(c.name, Role::Engineer, &error)) << c.name.toStdString();
        EXPECT_EQ(error, c.error);
    }
    // 64 characters, the upper limit, is accepted.
    EXPECT_TRUE(add(store, QString(64, u'x'), Role::Viewer));
    // The new line is appended, so the earlier bytes must still open the file unchanged.
    EXPECT_TRUE(fileBytes(store.path()).startsWith(before));
}

TEST_F(TokenStoreTest, ADamagedFileIsRefusedNamingItsLineAndIsNeverOverwritten) {
    const QByteArray good = "desk\toperator\t2026-01-02T03:04:05Z\t" + QByteArray(64, 'a') + "\n";
    struct Case {
        QByteArray line;
        const char* error;
    };
    const Case cases[] = {
        {"desk\toperator\t2026-01-02T03:04:05Z\n",
         "tokens.txt 第2行已损坏：应为 名称、角色、创建时间、SHA-256 四项，以制表符分隔"},
        {"tech\tadmin\t2026-01-02T03:04:05Z\t" + QByteArray(64, 'b'),
         "tokens.txt 第2行已损坏：未知的角色 admin"},
        {"tech\tviewer\tyesterday\t" + QByteArray(64, 'b'), "tokens.txt 第2行已损坏：创建时间无效"},
        {"tech\tviewer\t2026-01-02T03:04:05Z\t" + QByteArray(63, 'b'), "tokens.txt 第2行已损坏：散列值无效"},
        {"tech\tviewer\t2026-01-02T03:04:05Z\t" + QByteArray(64, 'B'), "tokens.txt 第2行已损坏：散列值无效"},
        {"te ch\tviewer\t2026-01-02T03:04:05Z\t" + QByteArray(64, 'b'), "tokens.txt 第2行已损坏：名称不合规"},
        {good.trimmed(), "tokens.txt 第2行已损坏：名称 desk 重复"},
        {"tech\xFF\tviewer\t2026-01-02T03:04:05Z\t" + QByteArray(64, 'b'),
         "tokens.txt 第2行已损坏：不是有效的 UTF-8"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = good + c.line + "\n";
        writeFile(folder.filePath(QStringLiteral("tokens.txt")), bytes);
        TokenStore store(folder.path());
        QString error;
        EXPECT_FALSE(store.load(&error)) << c.error;
        EXPECT_EQ(error.toStdString(), c.error);
        // A failed load leaves no tokens at all; it does not keep the good first line.
        EXPECT_TRUE(store.isEmpty()) << c.error;
        EXPECT_FALSE(store.add(QStringLiteral("new"), Role::Viewer, &error)) << c.error;
        EXPECT_FALSE(store.remove(QStringLiteral("desk"), &error)) << c.error;
        // After the failed load, both add and remove are refused, and the file keeps its exact
        // bytes.
        EXPECT_EQ(fileBytes(store.path()), bytes) << c.error;
    }

    // The good line alone loads; a missing file loads as no tokens.
    writeFile(folder.filePath(QStringLiteral("tokens.txt")), good);
    TokenStore store(folder.path());
    QString error;
    ASSERT_TRUE(store.load(&error)) << error.toStdString();
    EXPECT_EQ(store.list().size(), 1);
    // With the file deleted, load succeeds and gives no tokens, and exists() reports the absence.
    ASSERT_TRUE(QFile::remove(store.path()));
    EXPECT_TRUE(store.load(&error));
    EXPECT_TRUE(store.isEmpty());
    EXPECT_FALSE(store.exists());
}

// Each role's name parses back to the same role. Matching is case-sensitive, so Engineer and the
// empty string are refused. The roles order Viewer < Operator < Engineer.
TEST(Role, NamesReadBackAndOnlyTheThreeAreKnown) {
    for (const Role role : {Role::Viewer, Role::Operator, Role::Engineer})
        EXPECT_EQ(parseRole(roleName(role)), role);
    EXPECT_EQ(roleName(Role::Operator), QStringLiteral("operator"));
    EXPECT_FALSE(parseRole(QStringLiteral("Engineer")));
    EXPECT_FALSE(parseRole(QString()));
    EXPECT_LT(Role::Viewer, Role::Operator);
    EXPECT_LT(Role::Operator, Role::Engineer);
}

} // namespace
} // namespace cdesk::service
