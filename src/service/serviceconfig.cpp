/*
 * Reads the service's INI-style file into a ServiceConfig, one line at a time, and stops at the
 * first mistake. Reader strips a byte order mark, splits the bytes into lines, decodes each line
 * and passes it on trimmed. A header closes the previous section by running its end check, then
 * picks a row of sectionKinds() by name. A key=value line is checked against that row's keys and
 * against the keys already seen in the section before its value handler runs. ServiceConfig::read
 * wraps the parse: a missing file gives one default line, and a parsed [fleet] then gets its
 * password from a variable or a file.
 */
#include "serviceconfig.h"

#include "fleet/brokerurl.h"
#include "link/portchoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace cdesk::service {
using fleet::BrokerUrl;

namespace {

// Line, site and group names; the last two become topic levels, which this keeps free of + # /.
bool isLineName(const QString& name) {
    // The + quantifier refuses an empty name, so "[line.]", "site=" and an empty group all fail
    // here.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return kName.match(name).hasMatch();
}

// A letter or underscore first, then letters, digits or underscores: "_PASS1" passes, "1PASS" and
// "MY-PASS" fail.
bool isVariableName(const QString& name) {
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return kName.match(name).hasMatch();
}

// The pattern allows at most five digits and no sign, so toInt cannot overflow. "99999" passes the
// pattern and is then refused by the 65535 bound. lowest is 0 only when any free port may be asked
// for.
std::optional<quint16> parsePortNumber(const QString& text, int lowest) {
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,5}$"));
    if (!kDigits.match(text).hasMatch())
        return std::nullopt;
    const int port = text.toInt();
    if (port < lowest || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

bool isIpv4(const QString& text) {
    static const QRegularExpression kQuad(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = kQuad.match(text);
    if (!match.hasMatch())
        return false;
    for (int part = 1; part <= 4; ++part) {
        if (match.captured(part).toInt() > 255)
            return false;
    }
    return true;
}

// Reads the file one line at a time and stops at the first mistake, so the error always points
// at the earliest line at fault. Each section kind is one entry of sectionKinds().
class Reader {
public:
    // The file name is used only in error texts.
    explicit Reader(QString fileName)
        : m_fileName(std::move(fileName)) {}

    // A trailing newline leaves one last empty piece after the split, which readLine skips. A CR
    // is dropped from each line, so a CRLF file reads the same as an LF file. After the last line,
    // endSection runs the last section's checks, because no later header closes it.
    LoadedConfig read(QByteArray bytes) {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        const QList<QByteArray> rawLines = bytes.split('\n');
        for (int index = 0; index < rawLines.size(); ++index) {
            m_lineNumber = index + 1;
            QByteArray raw = rawLines.at(index);
            if (raw.endsWith('\r'))
                raw.chop(1);
            // A fresh stateless decoder per line, so a bad byte sequence is reported on its own
            // line and cannot carry into the next one.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            const QString text = decoder(raw);
            if (decoder.hasError())
                return fail(QStringLiteral("不是有效的 UTF-8"));
            if (!readLine(text.trimmed()))
                return {std::nullopt, m_error};
        }
        if (!endSection())
            return {std::nullopt, m_error};
        // A file that has only [server] or [fleet] is refused. This error names the file but no
        // line.
        if (m_config.lines.isEmpty()) {
            return {std::nullopt, m_fileName + QStringLiteral("：没有线路，至少要有一个 [line.名称] 节")};
        }
        m_config.fromFile = true;
        return {m_config, {}};
    }

private:
    // One row of the dispatch table. matches picks the row by header name, and keys are the only
    // keys readLine accepts in that section. begin, value and end are member pointers called on
    // this Reader. end may be null when the section has nothing to check at its close.
    struct SectionKind {
        bool (*matches)(const QString& name);
        QStringList keys;
        // Called at the section's header; false with an error when the name is not acceptable.
        bool (Reader::*begin)(const QString& name);
        bool (Reader::*value)(const QString& key, const QString& value);
        bool (Reader::*end)();
    };

    // Built once. Rows are tried in order and the first match wins. m_kind points into this static
    // list, so the pointer stays valid. The lambdas capture nothing, so they convert to the plain
    // function pointer that matches needs.
    static const QList<SectionKind>& sectionKinds() {
        static const QList<SectionKind> kinds = {
            {[](const QString& name) { return name == QStringLiteral("server"); },
             {QStringLiteral("listen")},
             &Reader::beginServer,
             &Reader::serverValue,
             nullptr},
            {[](const QString& name) { return name.startsWith(QStringLiteral("line.")); },
             {QStringLiteral("port"), QStringLiteral("speed"), QStringLiteral("home")},
             &Reader::beginLine,
             &Reader::lineValue,
             &Reader::endLine},
            {[](const QString& name) { return name == QStringLiteral("fleet"); },
             {QStringLiteral("broker"), QStringLiteral("site"), QStringLiteral("groups"),
              QStringLiteral("role"), QStringLiteral("username"), QStringLiteral("password"),
              QStringLiteral("password_file"), QStringLiteral("password_env"), QStringLiteral("ca"),
              QStringLiteral("cert"), QStringLiteral("key")},
             &Reader::beginFleet,
             &Reader::fleetValue,
             &Reader::endFleet},
        };
        return kinds;
    }

    LoadedConfig fail(const QString& text) {
        setError(text);
        return {std::nullopt, m_error};
    }
    // Always returns false, so a handler can return it directly. lineNumber 0 means the line being
    // read. End checks pass m_sectionLine to blame the section's header rather than the next
    // header or the end of the file.
    bool setError(const QString& text, int lineNumber = 0) {
        m_error = QStringLiteral("%1 第%2行：%3")
                      .arg(m_fileName, QString::number(lineNumber ? lineNumber : m_lineNumber), text);
        return false;
    }

    // The text is already trimmed, so indented comments are skipped too. The name inside the
    // brackets is trimmed as well, so "[ server ]" is read as "server".
    bool readLine(const QString& text) {
        if (text.isEmpty() || text.startsWith(u';') || text.startsWith(u'#'))
            return true;
        if (text.startsWith(u'[')) {
            if (!text.endsWith(u']'))
                return setError(QStringLiteral("节的名称缺少 ]：%1").arg(text));
            return beginSection(text.mid(1, text.size() - 2).trimmed());
        }
        // The split is at the first =, so a value may itself contain =. With no = at all, left(-1)
        // returns the whole text, but equals < 0 then refuses the line.
        const qsizetype equals = text.indexOf(u'=');
        const QString key = text.left(equals).trimmed();
        if (equals < 0 || key.isEmpty())
            return setError(QStringLiteral("应为 键=值 或 [节]：%1").arg(text));
        if (!m_kind)
            return setError(QStringLiteral("键 %1 不在任何节中").arg(key));
        if (!m_kind->keys.contains(key))
            return setError(QStringLiteral("未知的键 %1").arg(key));
        // m_keysSeen is cleared at each header, so the same key may appear once in each section.
        if (m_keysSeen.contains(key))
            return setError(QStringLiteral("重复的键 %1").arg(key));
        m_keysSeen.insert(key);
        // The value is trimmed and may be empty; each handler decides whether empty is allowed.
        return (this->*m_kind->value)(key, text.mid(equals + 1).trimmed());
    }

    // The previous section is closed first, so its missing-key errors come before anything about
    // this header. m_sectionLine keeps this header's line for the new section's end checks.
    bool beginSection(const QString& name) {
        if (!endSection())
            return false;
        for (const SectionKind& kind : sectionKinds()) {
            if (kind.matches(name)) {
                m_kind = &kind;
                m_sectionLine = m_lineNumber;
                m_keysSeen.clear();
                return (this->*kind.begin)(name);
            }
        }
        return setError(QStringLiteral("未知的节 [%1]").arg(name));
    }

    // m_kind is cleared before end is called, so a second call with no header in between does
    // nothing. The result is true when there was no section or its kind has no end check.
    bool endSection() {
        const SectionKind* kind = m_kind;
        m_kind = nullptr;
        return !kind || !kind->end || (this->*kind->end)();
    }

    bool beginServer(const QString&) {
        if (m_serverSeen)
            return setError(QStringLiteral("重复的节 [server]"));
        m_serverSeen = true;
        return true;
    }

    // listen is the only key this section admits, so the key is not looked at. The default
    // anyFreePort=false refuses port 0 in the file.
    bool serverValue(const QString&, const QString& value) {
        const std::optional<ListenAddress> address = ServiceConfig::parseListen(value);
        if (!address) {
            return setError(
                QStringLiteral(
                    "listen 应为 主机:端口（IPv4 地址、localhost 或 [IPv6 地址]，端口 1–65535）：%1")
                    .arg(value));
        }
        m_config.listenHost = address->host;
        m_config.listenPort = address->port;
        return true;
    }

    // Line names are compared case-sensitively, so "Main" and "main" are two lines. The appended
    // entry with empty port, speed and home is the one lineValue and endLine reach through
    // lines.last().
    bool beginLine(const QString& section) {
        const QString name = section.mid(QStringLiteral("line.").size());
        if (!isLineName(name))
            return setError(QStringLiteral("线路名只能含字母、数字、- 和 _：[%1]").arg(section));
        for (const LineConfig& line : std::as_const(m_config.lines)) {
            if (line.name == name)
                return setError(QStringLiteral("重复的线路 %1").arg(name));
        }
        m_config.lines.append(LineConfig{name, {}, {}, {}});
        return true;
    }

    // Only port, speed and home reach here, so the last branch is home. speed must equal a speed
    // list entry exactly. home is cleaned: "/srv/x/../a/" becomes "/srv/a".
    bool lineValue(const QString& key, const QString& value) {
        LineConfig& line = m_config.lines.last();
        if (key == QStringLiteral("port")) {
            if (value.isEmpty())
                return setError(QStringLiteral("port 不能为空"));
            line.port = value;
        } else if (key == QStringLiteral("speed")) {
            if (!PortChoice::speedEntries().contains(value)) {
                return setError(QStringLiteral("speed 应为 %1 之一：%2")
                                    .arg(PortChoice::speedEntries().join(QStringLiteral("、")), value));
            }
            line.speed = value;
        } else {
            if (!QDir::isAbsolutePath(value))
                return setError(QStringLiteral("home 应为绝对路径：%1").arg(value));
            line.home = QDir::cleanPath(value);
        }
        return true;
    }

    // The file must give port and speed even though LineConfig allows them empty; home may be left
    // out.
    bool endLine() {
        const LineConfig& line = m_config.lines.last();
        for (const QString& key : {QStringLiteral("port"), QStringLiteral("speed")}) {
            if (!m_keysSeen.contains(key))
                return setError(QStringLiteral("线路 %1 缺少 %2").arg(line.name, key), m_sectionLine);
        }
        return true;
    }

    // The optional being set marks the section as seen. FleetConfig{} starts with role "operator".
    bool beginFleet(const QString&) {
        if (m_config.fleet)
            return setError(QStringLiteral("重复的节 [fleet]"));
        m_config.fleet = FleetConfig{};
        return true;
    }

    // "password" is one of the section's keys, so it reaches this specific message instead of
    // "unknown key".
    bool fleetValue(const QString& key, const QString& value) {
        FleetConfig& fleet = *m_config.fleet;
        if (key == QStringLiteral("password")) {
            return setError(QStringLiteral("密码不能写在配置文件中：请把它放进文件并用 password_file "
                                           "指明，或用 password_env 指明环境变量"));
        }
        if (key == QStringLiteral("broker")) {
            if (!BrokerUrl::parse(value))
                return setError(BrokerUrl::invalidMessage(value));
            fleet.broker = value;
        } else if (key == QStringLiteral("site")) {
            if (!isLineName(value))
                return setError(QStringLiteral("site 只能含字母、数字、- 和 _，且不能为空：%1").arg(value));
            fleet.site = value;
        } else if (key == QStringLiteral("groups")) {
            // Each piece is trimmed, so "a, b" gives a and b. An empty piece, as in "a,,b" or a
            // trailing comma, fails isLineName.
            const QStringList names = value.split(u',');
            for (const QString& raw : names) {
                const QString name = raw.trimmed();
                if (!isLineName(name))
                    return setError(
                        QStringLiteral("groups 应为逗号分隔的组名，组名只能含字母、数字、- 和 _：%1")
                            .arg(value));
                if (fleet.groups.contains(name))
                    return setError(QStringLiteral("groups 中重复的组 %1").arg(name));
                fleet.groups.append(name);
            }
        } else if (key == QStringLiteral("role")) {
            if (!FleetConfig::roles().contains(value)) {
                return setError(QStringLiteral("role 应为 %1 之一：%2")
                                    .arg(FleetConfig::roles().join(QStringLiteral("、")), value));
            }
            fleet.role = value;
        } else if (key == QStringLiteral("username")) {
            if (value.isEmpty())
                return setError(QStringLiteral("username 不能为空"));
            fleet.username = value;
        } else if (key == QStringLiteral("password_env")) {
            if (!isVariableName(value))
                return setError(QStringLiteral("password_env 应为环境变量名：%1").arg(value));
            fleet.passwordEnv = value;
        } else {
            // The remaining keys are password_file, ca, cert and key, and all four must be
            // absolute paths.
            if (!QDir::isAbsolutePath(value))
                return setError(QStringLiteral("%1 应为绝对路径：%2").arg(key, value));
            const QString path = QDir::cleanPath(value);
            if (key == QStringLiteral("password_file"))
                fleet.passwordFile = path;
            else if (key == QStringLiteral("ca"))
                fleet.ca = path;
            else if (key == QStringLiteral("cert"))
                fleet.cert = path;
            else
                fleet.key = path;
        }
        return true;
    }

    // Each check blames the header line.
    bool endFleet() {
        const FleetConfig& fleet = *m_config.fleet;
        for (const QString& key : {QStringLiteral("broker"), QStringLiteral("site")}) {
            if (!m_keysSeen.contains(key))
                return setError(QStringLiteral("[fleet] 缺少 %1").arg(key), m_sectionLine);
        }
        if (!fleet.passwordFile.isEmpty() && !fleet.passwordEnv.isEmpty())
            return setError(QStringLiteral("[fleet] 的 password_file 和 password_env 只能用一个"),
                            m_sectionLine);
        if ((!fleet.passwordFile.isEmpty() || !fleet.passwordEnv.isEmpty()) && fleet.username.isEmpty())
            return setError(QStringLiteral("[fleet] 有密码却没有 username"), m_sectionLine);
        // After this pairing check, key is set only when cert is set, so the TLS test below needs
        // only ca and cert.
        if (fleet.cert.isEmpty() != fleet.key.isEmpty())
            return setError(QStringLiteral("[fleet] 的 cert 和 key 要一起给出"), m_sectionLine);
        // broker is in m_keysSeen, and fleetValue accepted it only after BrokerUrl::parse
        // succeeded, so the dereference holds.
        const bool tls = BrokerUrl::parse(fleet.broker)->tls;
        if (!tls && (!fleet.ca.isEmpty() || !fleet.cert.isEmpty()))
            return setError(QStringLiteral("[fleet] 的 ca、cert 和 key 只用于 mqtts:// 代理"), m_sectionLine);
        return true;
    }

    QString m_fileName;
    QString m_error;
    ServiceConfig m_config;
    // 1-based once reading starts.
    int m_lineNumber = 0;
    const SectionKind* m_kind = nullptr; // the section being read; null before the first header
    int m_sectionLine = 0;
    QSet<QString> m_keysSeen; // in the section being read
    // [server] fills no optional, so a flag tells a repeated header.
    bool m_serverSeen = false;
};

} // namespace

// Without home, a settings folder "/etc/cdesk" and line "main" give "/etc/cdesk/lines/main".
QString LineConfig::lineFolder(const QString& settingsFolder) const {
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return QDir::cleanPath(settingsFolder + QStringLiteral("/lines/") + name);
}

// Returns -1 both for an empty speed and for a text that is not in the list.
int LineConfig::speedIndex() const {
    return speed.isEmpty() ? -1 : int(PortChoice::speedEntries().indexOf(speed));
}

bool ServiceConfig::listensOnLoopbackOnly() const {
    return listenHost == QStringLiteral("localhost") || QHostAddress(listenHost).isLoopback();
}

const QStringList& FleetConfig::roles() {
    static const QStringList kRoles{QStringLiteral("viewer"), QStringLiteral("operator"),
                                    QStringLiteral("engineer")};
    return kRoles;
}

// password_env is tried before password_file; the reader allows at most one of them. A variable
// that is set but empty gives an empty password. Only one trailing LF and then one CR are removed,
// so "secret\r\n" becomes "secret" and other whitespace is kept. An empty result means success,
// and also covers the case where neither key is given.
QString ServiceConfig::loadFleetPassword(FleetConfig& fleet, const QString& fileName) {
    if (!fleet.passwordEnv.isEmpty()) {
        if (!qEnvironmentVariableIsSet(fleet.passwordEnv.toLocal8Bit().constData()))
            return QStringLiteral("%1：[fleet] 的 password_env 指明的环境变量 %2 没有设置")
                .arg(fileName, fleet.passwordEnv);
        fleet.password = qEnvironmentVariable(fleet.passwordEnv.toLocal8Bit().constData());
        return {};
    }
    if (fleet.passwordFile.isEmpty())
        return {};
    QFile file(fleet.passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("%1：[fleet] 的密码文件 %2 无法读取：%3")
            .arg(fileName, fleet.passwordFile, file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    fleet.password = QString::fromUtf8(bytes);
    return {};
}

// Errors name the file by its base name only. A missing file is no error: the config then has
// fromFile false and the single default line. The password is loaded only after a successful
// parse, and a failure to load it discards the whole config.
LoadedConfig ServiceConfig::read(const QString& path, const QString& settingsFolder) {
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.exists()) {
        ServiceConfig config;
        config.lines.append(defaultLine(settingsFolder));
        return {config, {}};
    }
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("%1：无法读取：%2").arg(fileName, file.errorString())};
    LoadedConfig loaded = parse(file.readAll(), fileName);
    if (loaded.config && loaded.config->fleet) {
        const QString error = loadFleetPassword(*loaded.config->fleet, fileName);
        if (!error.isEmpty())
            return {std::nullopt, error};
    }
    return loaded;
}

// A new Reader for each call, so no state carries from one parse to the next.
LoadedConfig ServiceConfig::parse(const QByteArray& bytes, const QString& fileName) {
    return Reader(fileName).read(bytes);
}

// home is the settings folder itself, so lineFolder returns that folder rather than lines/default.
LineConfig ServiceConfig::defaultLine(const QString& settingsFolder) {
    return LineConfig{QStringLiteral("default"), {}, {}, QDir::cleanPath(settingsFolder)};
}

std::optional<ListenAddress> ServiceConfig::parseListen(const QString& text, bool anyFreePort) {
    QString host;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
        const QHostAddress address(host);
        if (address.isNull() || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        const qsizetype colon = text.lastIndexOf(u':');
        if (colon < 0)
            return std::nullopt;
        host = text.left(colon);
        port = text.mid(colon + 1);
        if (host != QStringLiteral("localhost") && !isIpv4(host))
            return std::nullopt;
    }
    const std::optional<quint16> number = parsePortNumber(port, anyFreePort ? 0 : 1);
    if (!number)
        return std::nullopt;
    return ListenAddress{host, *number};
}

} // namespace cdesk::service
