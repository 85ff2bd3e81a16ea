// Named groups of addresses in groups.txt: the file's round trip and its refusals.
#include "addressbook/groupbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk {
namespace {

QByteArray fileOf(const QTemporaryDir& dir) {
    QFile file(dir.filePath(QStringLiteral("groups.txt")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(GroupBook, GroupsSurviveTheFileAndReplaceTheirAddresses) {
    QTemporaryDir dir;
    GroupBook groups(dir.path());
    QString error;
    ASSERT_TRUE(groups.load(&error)) << "a missing file is no groups";
    ASSERT_TRUE(groups.set(QStringLiteral("七楼"), {71, 72, 9}, &error)) << error.toStdString();
    ASSERT_TRUE(groups.set(QStringLiteral("lobby_2"), {3}, &error));
    ASSERT_TRUE(groups.set(QStringLiteral("七楼"), {9, 71}, &error));
    EXPECT_EQ(fileOf(dir), QStringLiteral("七楼\t9,71\nlobby_2\t3\n").toUtf8());

    GroupBook again(dir.path());
    ASSERT_TRUE(again.load(&error));
    ASSERT_EQ(again.groups().size(), 2);
    EXPECT_EQ(again.find(QStringLiteral("七楼"))->addresses, (QList<int>{9, 71}));
    ASSERT_TRUE(again.remove(QStringLiteral("lobby_2"), &error));
    EXPECT_FALSE(again.find(QStringLiteral("lobby_2")).has_value());
    EXPECT_FALSE(again.remove(QStringLiteral("lobby_2"), &error));
    EXPECT_EQ(error, QStringLiteral("没有这个分组：lobby_2"));
}

TEST(GroupBook, BadNamesAddressesAndFilesAreRefusedAndNothingIsLost) {
    QTemporaryDir dir;
    GroupBook groups(dir.path());
    QString error;
    ASSERT_TRUE(groups.set(QStringLiteral("hall"), {1, 2}, &error));
    const QByteArray before = fileOf(dir);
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

} // namespace
} // namespace cdesk
