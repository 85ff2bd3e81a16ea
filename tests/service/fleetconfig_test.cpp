// The [fleet] section of captiond.ini: what a good one gives, the exact error each bad one gets,
// and the password taken from its file or variable when the file is read.
#include "service/serviceconfig.h"
#include "support/envguard.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace cdesk::service {
namespace {

const QByteArray kLine = "[line.a]\nport=COM1\nspeed=9600\n";

// "BROKER SITE GROUPS ROLE USER FILE ENV CA CERT KEY", empty fields shown as "-".
std::string describe(const FleetConfig& fleet) {
    const auto shown = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    return QStringList{fleet.broker,
                       fleet.site,
                       shown(fleet.groups.join(u',')),
                       fleet.role,
                       shown(fleet.username),
                       shown(fleet.passwordFile),
                       shown(fleet.passwordEnv),
                       shown(fleet.ca),
                       shown(fleet.cert),
                       shown(fleet.key)}
        .join(u' ')
        .toStdString();
}

TEST(FleetConfig, GoodSectionsGiveTheirSettings) {
    const struct {
        const char* what;
        QByteArray bytes;
        const char* expected;
    } cases[] = {
        {"every key",
         "[fleet]\nbroker=mqtts://broker.example:8883\nsite=hall-1\ngroups=north, hotels\nrole=engineer\n"
         "username=hall-1\npassword_file=/etc/captiond//broker-password\nca=/etc/captiond/ca.pem\n"
         "cert=/etc/captiond/site.pem\nkey=/etc/captiond/site.key\n",
         "mqtts://broker.example:8883 hall-1 north,hotels engineer hall-1 /etc/captiond/broker-password - "
         "/etc/captiond/ca.pem /etc/captiond/site.pem /etc/captiond/site.key"},
        {"the least: no role means operator, no login", "[fleet]\nbroker=mqtt://127.0.0.1:1883\nsite=S_2\n",
         "mqtt://127.0.0.1:1883 S_2 - operator - - - - - -"},
        {"a password from a variable, an IPv6 broker",
         "[fleet]\nbroker=mqtt://[::1]:1883/"
         "\nsite=x\nusername=x\npassword_env=CAPTIOND_BROKER_PW\nrole=viewer\n",
         "mqtt://[::1]:1883/ x - viewer x - CAPTIOND_BROKER_PW - - -"},
    };
    for (const auto& c : cases) {
        const LoadedConfig loaded = ServiceConfig::parse(kLine + c.bytes, QStringLiteral("captiond.ini"));
        ASSERT_TRUE(loaded.config) << c.what << ": " << loaded.error.toStdString();
        ASSERT_TRUE(loaded.config->fleet) << c.what;
        EXPECT_EQ(describe(*loaded.config->fleet), c.expected) << c.what;
        EXPECT_TRUE(loaded.config->fleet->password.isEmpty()) << c.what;
        EXPECT_EQ(loaded.config->lines.size(), 1) << c.what;
    }
    const LoadedConfig without = ServiceConfig::parse(kLine, QStringLiteral("captiond.ini"));
    ASSERT_TRUE(without.config);
    EXPECT_FALSE(without.config->fleet);
}

TEST(FleetConfig, EveryMistakeIsNamedWithItsLine) {
    const QByteArray head = "[fleet]\nbroker=mqtt://127.0.0.1:1883\nsite=hall\n"; // lines 4-6
    const struct {
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {head + "password=secret\n",
         "captiond.ini 第7行：密码不能写在配置文件中：请把它放进文件并用 password_file "
         "指明，或用 password_env 指明环境变量"},
        {"[fleet]\nbroker=http://127.0.0.1:1883\n", "captiond.ini 第5行：MQTT 代理地址应为 mqtt://主机:端口 "
                                                    "或 mqtts://主机:端口：http://127.0.0.1:1883"},
        {"[fleet]\nbroker=mqtt://127.0.0.1\n",
         "captiond.ini 第5行：MQTT 代理地址应为 mqtt://主机:端口 或 mqtts://主机:端口：mqtt://127.0.0.1"},
        {"[fleet]\nbroker=mqtt://127.0.0.1:0\n",
         "captiond.ini 第5行：MQTT 代理地址应为 mqtt://主机:端口 或 mqtts://主机:端口：mqtt://127.0.0.1:0"},
        {"[fleet]\nbroker=mqtt://u:secret@127.0.0.1:1883\n",
         "captiond.ini 第5行：MQTT 代理地址应为 mqtt://主机:端口 或 "
         "mqtts://主机:端口（地址中不能含用户名或密码）"},
        {"[fleet]\nsite=a+b\n", "captiond.ini 第5行：site 只能含字母、数字、- 和 _，且不能为空：a+b"},
        {"[fleet]\nsite=a/b\n", "captiond.ini 第5行：site 只能含字母、数字、- 和 _，且不能为空：a/b"},
        {"[fleet]\nsite=#\n", "captiond.ini 第5行：site 只能含字母、数字、- 和 _，且不能为空：#"},
        {"[fleet]\nsite=\n", "captiond.ini 第5行：site 只能含字母、数字、- 和 _，且不能为空："},
        {head + "groups=north,,south\n",
         "captiond.ini 第7行：groups 应为逗号分隔的组名，组名只能含字母、数字、- 和 _：north,,south"},
        {head + "groups=north/east\n",
         "captiond.ini 第7行：groups 应为逗号分隔的组名，组名只能含字母、数字、- 和 _：north/east"},
        {head + "groups=a,b,a\n", "captiond.ini 第7行：groups 中重复的组 a"},
        {head + "role=admin\n", "captiond.ini 第7行：role 应为 viewer、operator、engineer 之一：admin"},
        {head + "username=\n", "captiond.ini 第7行：username 不能为空"},
        {head + "password_env=MY-PW\n", "captiond.ini 第7行：password_env 应为环境变量名：MY-PW"},
        {head + "username=u\npassword_file=secret.txt\n",
         "captiond.ini 第8行：password_file 应为绝对路径：secret.txt"},
        {head + "site=other\n", "captiond.ini 第7行：重复的键 site"},
        {head + "colour=red\n", "captiond.ini 第7行：未知的键 colour"},
        {head + "[fleet]\n", "captiond.ini 第7行：重复的节 [fleet]"},
        {"[fleet]\nsite=hall\n[server]\n", "captiond.ini 第4行：[fleet] 缺少 broker"},
        {"[fleet]\nbroker=mqtt://127.0.0.1:1883\n", "captiond.ini 第4行：[fleet] 缺少 site"},
        {head + "username=u\npassword_file=/p\npassword_env=P\n",
         "captiond.ini 第4行：[fleet] 的 password_file 和 password_env 只能用一个"},
        {head + "password_file=/p\n", "captiond.ini 第4行：[fleet] 有密码却没有 username"},
        {"[fleet]\nbroker=mqtts://h:8883\nsite=s\ncert=/c.pem\n",
         "captiond.ini 第4行：[fleet] 的 cert 和 key 要一起给出"},
        {head + "ca=/ca.pem\n", "captiond.ini 第4行：[fleet] 的 ca、cert 和 key 只用于 mqtts:// 代理"},
    };
    for (const auto& c : cases) {
        const LoadedConfig loaded = ServiceConfig::parse(kLine + c.bytes, QStringLiteral("captiond.ini"));
        EXPECT_FALSE(loaded.config) << c.error;
        EXPECT_EQ(loaded.error.toStdString(), c.error);
    }
}

// Writes captiond.ini with a [fleet] section whose last lines are passwordLines, and reads it.
LoadedConfig readWithPassword(const QTemporaryDir& folder, const QByteArray& passwordLines) {
    QFile file(folder.filePath(QStringLiteral("captiond.ini")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kLine + "[fleet]\nbroker=mqtt://127.0.0.1:1883\nsite=hall\nusername=hall\n" + passwordLines);
    file.close();
    return ServiceConfig::read(file.fileName(), folder.path());
}

TEST(FleetConfig, ThePasswordComesFromItsFileOrVariableWhenTheFileIsRead) {
    QTemporaryDir folder;
    const QString passwordPath = folder.filePath(QStringLiteral("broker-password"));
    QFile password(passwordPath);
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("s3cret word\n\n"); // only the last newline is the file's end
    password.close();

    LoadedConfig loaded = readWithPassword(folder, "password_file=" + passwordPath.toUtf8() + "\n");
    ASSERT_TRUE(loaded.config) << loaded.error.toStdString();
    EXPECT_EQ(loaded.config->fleet->password.toStdString(), "s3cret word\n");

    {
        const test::EnvGuard env("CAPTIOND_TEST_BROKER_PW", "from-the-environment");
        loaded = readWithPassword(folder, "password_env=CAPTIOND_TEST_BROKER_PW\n");
        ASSERT_TRUE(loaded.config) << loaded.error.toStdString();
        EXPECT_EQ(loaded.config->fleet->password.toStdString(), "from-the-environment");
    }

    loaded = readWithPassword(folder, "password_env=CAPTIOND_TEST_BROKER_PW\n");
    EXPECT_FALSE(loaded.config);
    EXPECT_EQ(loaded.error.toStdString(),
              "captiond.ini：[fleet] 的 password_env 指明的环境变量 CAPTIOND_TEST_BROKER_PW 没有设置");

    const QString missing = folder.filePath(QStringLiteral("no-such-file"));
    loaded = readWithPassword(folder, "password_file=" + missing.toUtf8() + "\n");
    EXPECT_FALSE(loaded.config);
    EXPECT_TRUE(loaded.error.startsWith(
        QStringLiteral("captiond.ini：[fleet] 的密码文件 %1 无法读取：").arg(missing)))
        << loaded.error.toStdString();
}

} // namespace
} // namespace cdesk::service
