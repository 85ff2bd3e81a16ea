// captiond.ini: a table of good files and what they give, and of bad ones and the exact error each
// one gets.
#include "service/serviceconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::service {
namespace {

// "HOST:PORT | NAME PORT SPEED HOME | …", empty fields shown as "-".
QString describe(const ServiceConfig& config) {
    // Empty fields print as "-", so a missing port, speed or home keeps its place in the line.
    const auto shown = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // The host is printed as stored, so an IPv6 listen address appears without brackets, as in
    // "::1:65535".
    QStringList parts{QStringLiteral("%1:%2").arg(config.listenHost).arg(config.listenPort)};
    for (const LineConfig& line : config.lines)
        parts.append(
            QStringList{line.name, shown(line.port), shown(line.speed), shown(line.home)}.join(u' '));
    return parts.join(QStringLiteral(" | "));
}

// A labelled good file: the label for failure output, the raw bytes, and the expected describe()
// text.
struct GoodFile {
    const char* what;
    QByteArray bytes;
    const char* expected;
};

TEST(ServiceConfig, GoodFilesGiveTheirLinesInFileOrder) {
    const GoodFile cases[] = {
        {"the documented form",
         "[server]\nlisten=127.0.0.1:8750\n\n[line.hall]\nport=/dev/ttyUSB0\nspeed=115200\nhome=/srv/"
         "captions/hall\n",
         "127.0.0.1:8750 | hall /dev/ttyUSB0 115200 /srv/captions/hall"},
        {"no server section: the defaults; lines keep file order",
         "[line.b-2]\nport=COM3\nspeed=9600\n[line.a_1]\nport=sim:\nspeed=1200\n",
         "127.0.0.1:8750 | b-2 COM3 9600 - | a_1 sim: 1200 -"},
        {"BOM, CR LF, comments and spaces around keys and values",
         "\xEF\xBB\xBF; site\r\n# lines\r\n[server]\r\n  listen = localhost:9000  \r\n[ line.lobby ]\r\n"
         "port = tcp://127.0.0.1:4001\r\nspeed= 57600\r\n",
         "localhost:9000 | lobby tcp://127.0.0.1:4001 57600 -"},
        {"an IPv6 listen address and a UTF-8 path",
         "[server]\nlisten=[::1]:65535\n[line.x]\nport=/dev/ttyUSB1\nspeed=19200\nhome=/srv/字幕//x/\n",
         "::1:65535 | x /dev/ttyUSB1 19200 /srv/字幕/x"},
    };
    for (const GoodFile& c : cases) {
        // The second argument is the name that error messages start with.
        const LoadedConfig loaded = ServiceConfig::parse(c.bytes, QStringLiteral("captiond.ini"));
        ASSERT_TRUE(loaded.config) << c.what << ": " << loaded.error.toStdString();
        EXPECT_TRUE(loaded.error.isEmpty()) << c.what;
        EXPECT_TRUE(loaded.config->fromFile) << c.what;
        EXPECT_EQ(describe(*loaded.config).toStdString(), c.expected) << c.what;
    }
}

// A bad file and its whole expected message, compared exactly.
struct BadFile {
    QByteArray bytes;
    const char* error;
};

TEST(ServiceConfig, EveryMistakeIsNamedWithItsLine) {
    // A valid line section, so each bad file fails only for its own mistake; line numbers in the
    // messages count the text placed before it.
    const QByteArray line = "[line.a]\nport=COM1\nspeed=9600\n";
    const BadFile cases[] = {
        {"[server]\nlisten=127.0.0.1:8750\nfoo=1\n" + line, "captiond.ini 第3行：未知的键 foo"},
        {"port=COM1\n" + line, "captiond.ini 第1行：键 port 不在任何节中"},
        {line + "[fleets]\nbroker=x\n", "captiond.ini 第4行：未知的节 [fleets]"},
        {line + "[line.a]\nport=COM2\nspeed=9600\n", "captiond.ini 第4行：重复的线路 a"},
        {"[line.a]\nport=COM1\nport=COM2\nspeed=9600\n", "captiond.ini 第3行：重复的键 port"},
        {"[server]\n[server]\n" + line, "captiond.ini 第2行：重复的节 [server]"},
        {"[line.a b]\nport=COM1\nspeed=9600\n",
         "captiond.ini 第1行：线路名只能含字母、数字、- 和 _：[line.a b]"},
        {"[line.]\nport=COM1\nspeed=9600\n", "captiond.ini 第1行：线路名只能含字母、数字、- 和 _：[line.]"},
        {"[line.a]\nport=COM1\n\n[line.b]\nport=COM2\nspeed=9600\n", "captiond.ini 第1行：线路 a 缺少 speed"},
        {"[line.a]\nspeed=9600\n", "captiond.ini 第1行：线路 a 缺少 port"},
        {"[line.a]\nport=\nspeed=9600\n", "captiond.ini 第2行：port 不能为空"},
        {"[line.a]\nport=COM1\nspeed=1234\n",
         "captiond.ini 第3行：speed 应为 1200、2400、4800、9600、19200、38400、57600、115200 之一：1234"},
        {"[line.a]\nport=COM1\nspeed=9600\nhome=srv/hall\n",
         "captiond.ini 第4行：home 应为绝对路径：srv/hall"},
        {"[line.a]\njunk\n", "captiond.ini 第2行：应为 键=值 或 [节]：junk"},
        {"[line.a\n", "captiond.ini 第1行：节的名称缺少 ]：[line.a"},
        {"[line.a]\nport=COM1\xFF\nspeed=9600\n", "captiond.ini 第2行：不是有效的 UTF-8"},
        {"[server]\nlisten=127.0.0.1:8750\n", "captiond.ini：没有线路，至少要有一个 [line.名称] 节"},
        {"", "captiond.ini：没有线路，至少要有一个 [line.名称] 节"},
    };
    for (const BadFile& c : cases) {
        const LoadedConfig loaded = ServiceConfig::parse(c.bytes, QStringLiteral("captiond.ini"));
        EXPECT_FALSE(loaded.config) << c.error;
        EXPECT_EQ(loaded.error.toStdString(), c.error);
    }
}

// The bad list covers a missing port, ports 0 and 65536, a signed port, an octet above 255, a
// three-part address, any host name but localhost, unbracketed IPv6, a missing colon after the
// bracket, IPv4 in brackets, an empty host and a space before the port.
TEST(ServiceConfig, ListenTakesIpv4LocalhostOrBracketedIpv6WithAPortFrom1To65535) {
    const char* const good[] = {"127.0.0.1:8750", "0.0.0.0:1", "localhost:65535", "[::1]:80",
                                "[fe80::1]:8080"};
    for (const char* text : good)
        EXPECT_TRUE(ServiceConfig::parseListen(QString::fromUtf8(text))) << text;
    const char* const bad[] = {"127.0.0.1",      "127.0.0.1:0",  "127.0.0.1:65536",
                               "127.0.0.1:+80",  "256.0.0.1:80", "1.2.3:80",
                               "captionhost:80", "::1:80",       "[::1]80",
                               "[127.0.0.1]:80", ":80",          "127.0.0.1: 80"};
    for (const char* text : bad)
        EXPECT_FALSE(ServiceConfig::parseListen(QString::fromUtf8(text))) << text;

    // A bad listen inside a file names its line and the file name given to parse.
    const LoadedConfig loaded = ServiceConfig::parse(
        "[server]\nlisten=captionhost:80\n[line.a]\nport=COM1\nspeed=9600\n", QStringLiteral("site.ini"));
    EXPECT_EQ(loaded.error.toStdString(), "site.ini 第2行：listen 应为 主机:端口（IPv4 地址、localhost 或 "
                                          "[IPv6 地址]，端口 1–65535）：captionhost:80");

    ServiceConfig config;
    for (const auto& [host, loopback] : {std::pair{"127.0.0.1", true},
                                         {"127.1.2.3", true},
                                         {"localhost", true},
                                         {"::1", true},
                                         {"0.0.0.0", false},
                                         {"::", false}}) {
        config.listenHost = QString::fromUtf8(host);
        EXPECT_EQ(config.listensOnLoopbackOnly(), loopback) << host;
    }
}

// With no file at the path, read still gives a config, marked not from a file: the default listen
// address and one line "default" with no port or speed whose home is the folder itself; speedIndex
// is -1 when no speed is set.
TEST(ServiceConfig, AMissingFileGivesTheFolderItselfAsTheLineDefault) {
    QTemporaryDir folder;
    const LoadedConfig loaded =
        ServiceConfig::read(folder.filePath(QString::fromLatin1(ServiceConfig::kFileName)), folder.path());
    ASSERT_TRUE(loaded.config) << loaded.error.toStdString();
    EXPECT_FALSE(loaded.config->fromFile);
    EXPECT_EQ(describe(*loaded.config), QStringLiteral("127.0.0.1:8750 | default - - %1").arg(folder.path()));
    const LineConfig& line = loaded.config->lines.at(0);
    EXPECT_EQ(line.lineFolder(folder.path()), folder.path());
    EXPECT_EQ(line.speedIndex(), -1);
}

// A line without home resolves to <folder>/lines/<name>, while a given home is used as it is.
// speedIndex is the position in the allowed speed list: 115200 is 7, 9600 is 3.
TEST(ServiceConfig, AFileIsReadFromDiskAndALineWithoutHomeLivesUnderLines) {
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("captiond.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[line.hall]\nport=COM2\nspeed=115200\n[line.bar]\nport=COM3\nspeed=9600\nhome=/srv/bar\n");
    file.close();
    const LoadedConfig loaded = ServiceConfig::read(file.fileName(), folder.path());
    ASSERT_TRUE(loaded.config) << loaded.error.toStdString();
    ASSERT_EQ(loaded.config->lines.size(), 2);
    EXPECT_EQ(loaded.config->lines.at(0).lineFolder(folder.path()),
              folder.path() + QStringLiteral("/lines/hall"));
    EXPECT_EQ(loaded.config->lines.at(0).speedIndex(), 7);
    EXPECT_EQ(loaded.config->lines.at(1).lineFolder(folder.path()), QStringLiteral("/srv/bar"));
    EXPECT_EQ(loaded.config->lines.at(1).speedIndex(), 3);

    // A folder in the file's place cannot be read: an error naming the file, never the defaults.
    QTemporaryDir other;
    // A directory where the file should be makes read fail with a message starting with the file
    // name, unlike a missing file, which gives defaults.
    ASSERT_TRUE(QDir(other.path()).mkdir(QStringLiteral("captiond.ini")));
    const LoadedConfig unreadable =
        ServiceConfig::read(other.filePath(QStringLiteral("captiond.ini")), other.path());
    EXPECT_FALSE(unreadable.config);
    EXPECT_TRUE(unreadable.error.startsWith(QStringLiteral("captiond.ini：无法读取：")))
        << unreadable.error.toStdString();
}

} // namespace
} // namespace cdesk::service
