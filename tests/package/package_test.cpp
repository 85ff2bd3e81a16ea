// The Debian package as a site gets it: unpacked into a temporary root (never installed here),
// its programs run from there, its files where the desktop, man, systemd and dpkg look for them.
#include "unpackedpackage.h"

#include "commands/commandtable.h"
#include "help/helptext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// kVersion is what the programs print for --version and what the manual pages and metainfo release
// name. kPackageVersion is checked only against the control file's Version and the changelog's top
// entry, so the two are kept apart.
const QString kVersion = QStringLiteral(CAPTIONDESK_VERSION);
const QString kPackageVersion = QStringLiteral(CAPTIONDESK_PACKAGE_VERSION);
const QString kAppId = QStringLiteral(CAPTIONDESK_APP_ID);
// These are the exact contents expected in usr/bin, compared sorted against the folder listing,
// and each one must have a manual page, so a new program has to be added here.
const QStringList kPrograms{"captiondesk", "captionctl", "captiond", "captionsim"};

class Package : public ::testing::Test {
protected:
    // A fatal failure in SetUp stops gtest from running the test body, so a missing, doubled or
    // unpackable package shows as this one message rather than as a run of missing-file failures.
    void SetUp() override { ASSERT_TRUE(m_package.error().isEmpty()) << m_package.error().toStdString(); }

    QByteArray fileBytes(const QString& relative) const {
        return cdesk::test::fileBytes(m_package.path(relative));
    }

    // As a member it is built anew for each test, so every test gets a fresh unpack, root and
    // home. Tests that write into the root, such as the help marker or the copied systemd targets,
    // cannot reach another test.
    UnpackedPackage m_package{QStringLiteral(CAPTIONDESK_PACKAGE_DIR)};
};

// A line of a manual page's source as the page writes it: "-" as "\-", "\" as "\e".
QString roff(QString text) {
    // The backslash is replaced first: the other way round, the backslashes added for '-' would be
    // turned into \e as well. For example, a-b\c becomes a\-b\ec.
    return text.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
}

TEST_F(Package, EveryProgramAnswersVersionAndHelp) {
    struct Row {
        const char* program;
        const char* helpStart; // the first words of --help
        const char* helpHolds; // an option only this program's help names
    };
    const Row rows[] = {
        {"captiondesk", "usage: captiondesk", "--screenshot FILE"},
        {"captionctl", "usage: captionctl", "--server URL"},
        {"captiond", "usage: captiond", "token add NAME"},
        {"captionsim", "Usage: ", "--device-version <V>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const QString program = QString::fromLatin1(row.program);
        // All of stdout is compared: the name, one space, the version and a single newline, with
        // nothing before or after. stderr is shown only when the exit code is wrong.
        ProgramRun run = m_package.run(program, {QStringLiteral("--version")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.out), program + u' ' + kVersion + u'\n');

        run = m_package.run(program, {QStringLiteral("--help")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(row.helpStart)) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(row.helpHolds)) << run.out.toStdString();
    }
    // The package is the version the programs report.
    EXPECT_EQ(m_package.controlField(QStringLiteral("Version")), kPackageVersion);
    EXPECT_EQ(m_package.controlField(QStringLiteral("Package")), QStringLiteral("captiondesk"));
}

// A marker appended to the installed other_readme.txt must come back from "captionctl help other".
// That shows the text is read from usr/share/captiondesk/help at run time, not from anything built
// into the program.
TEST_F(Package, InstalledProgramsReadTheHelpTextsFromShare) {
    // Nothing beside the programs: what they find is the installed folder.
    EXPECT_FALSE(QFileInfo::exists(m_package.path(QStringLiteral("usr/bin/help"))));
    const QString helpFolder = m_package.path(QStringLiteral("usr/share/captiondesk/help"));
    // A line that only this unpacked copy holds.
    const QByteArray marker = "unpacked-help-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QFile other(helpFolder + QStringLiteral("/other_readme.txt"));
    // Append keeps the shipped text in place, and the line breaks on both sides keep the marker on
    // a line of its own whatever the file ends with.
    ASSERT_TRUE(other.open(QIODevice::Append));
    other.write("\r\n" + marker + "\r\n");
    other.close();

    ProgramRun run =
        m_package.run(QStringLiteral("captionctl"), {QStringLiteral("help"), QStringLiteral("other")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(marker)) << run.out.toStdString();

    // Plain help names the folder it reads. The expected path is canonical, so the program must
    // print it with any symbolic links in the temporary folder resolved.
    run = m_package.run(QStringLiteral("captionctl"), {QStringLiteral("help")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(run.out).contains(QStringLiteral("help folder: ") +
                                                    QFileInfo(helpFolder).canonicalFilePath() + u'\n'))
        << run.out.toStdString();
    // Every help text the window names is there.
    for (const cdesk::HelpTopic& topic : cdesk::helpTopics())
        EXPECT_TRUE(QFileInfo(helpFolder + u'/' + topic.entry.file).isFile())
            << topic.entry.file.toStdString();
}

// "captionctl mode address" must succeed and leave usr/bin holding exactly the four programs. Its
// savefiles folder must appear under the home's data folder, which run() hands over as
// XDG_DATA_HOME.
TEST_F(Package, InstalledProgramsKeepSettingsOutOfTheirFolder) {
    // usr/bin is writable here (as /usr/bin is for root): the settings still go to the user's data
    // folder.
    const ProgramRun run =
        m_package.run(QStringLiteral("captionctl"), {QStringLiteral("mode"), QStringLiteral("address")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList programs = kPrograms;
    programs.sort();
    EXPECT_EQ(
        QDir(m_package.path(QStringLiteral("usr/bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        programs);
    EXPECT_TRUE(QFileInfo(m_package.home() + QStringLiteral("/data/captiondesk/savefiles")).isDir());
}

// Each program's page must be man1/NAME.1.gz with a reproducible gzip header, a .TH line such as
// ".TH CAPTIONCTL 1 " and a NAME line with roff's escaped dash. captionctl's page must also cover
// the whole command table.
TEST_F(Package, ManualPagesAreCompressedAndListEveryCommand) {
    for (const QString& program : kPrograms) {
        SCOPED_TRACE(program.toStdString());
        const QString page = QStringLiteral("usr/share/man/man1/") + program + QStringLiteral(".1.gz");
        const QByteArray gz = fileBytes(page);
        // gzip -9n: deflate, no file name, no time stamp, the most compression.
        ASSERT_GE(gz.size(), 10);
        // Bytes 0 and 1 are the gzip magic, byte 2 the deflate method and byte 3 the flags, where
        // zero means no stored file name. Bytes 4 to 7 are a zero time stamp, and byte 8 holds 2
        // for the strongest compression. The size check above keeps gz.at(8) in range.
        EXPECT_EQ(gz.left(4).toHex(), QByteArray("1f8b0800"));
        EXPECT_EQ(gz.mid(4, 4).toHex(), QByteArray("00000000"));
        EXPECT_EQ(static_cast<quint8>(gz.at(8)), 2);
        const QString text = QString::fromUtf8(m_package.gunzip(page));
        EXPECT_TRUE(text.startsWith(QStringLiteral(".TH %1 1 ").arg(program.toUpper())))
            << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"CaptionDesk %1\"").arg(kVersion)));
        EXPECT_TRUE(text.contains(QStringLiteral(".SH NAME\n") + program + QStringLiteral(" \\- ")));
    }
    // captionctl's page has every command of the table with its summary.
    const QString ctl =
        QString::fromUtf8(m_package.gunzip(QStringLiteral("usr/share/man/man1/captionctl.1.gz")));
    ASSERT_FALSE(cdesk::commandTable().isEmpty());
    for (const cdesk::CommandEntry& command : cdesk::commandTable()) {
        // Each command must be a .TP tag with its name in bold, and its summary must sit on a line
        // of its own. Both go through roff() because the page escapes them, so a summary holding
        // "-" is searched for with "\-". The non-empty check above keeps this loop from passing on
        // an empty table.
        EXPECT_TRUE(ctl.contains(QStringLiteral(".TP\n\\fB%1\\fR").arg(roff(command.name))))
            << command.name.toStdString();
        EXPECT_TRUE(ctl.contains(u'\n' + roff(command.summary) + u'\n')) << command.name.toStdString();
    }
}

TEST_F(Package, DesktopEntryIconAndMetadataValidate) {
    const QString desktop =
        m_package.path(QStringLiteral("usr/share/applications/") + kAppId + QStringLiteral(".desktop"));
    const QString icon = m_package.path(QStringLiteral("usr/share/icons/hicolor/scalable/apps/") + kAppId +
                                        QStringLiteral(".svg"));
    const QString metainfo =
        m_package.path(QStringLiteral("usr/share/metainfo/") + kAppId + QStringLiteral(".metainfo.xml"));

    const QByteArray entry = cdesk::test::fileBytes(desktop);
    // Both lines are matched with a line break on each side, so Exec=captiondesk with arguments,
    // or a longer Icon value, does not pass.
    EXPECT_TRUE(entry.contains("\nExec=captiondesk\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nIcon=" + kAppId.toUtf8() + '\n')) << entry.toStdString();
    ProgramRun run = UnpackedPackage::tool(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();

    QFile svg(icon);
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    // The icon only has to be well-formed XML with svg as its root. skipCurrentElement reads to
    // the root's end tag, so an XML error anywhere in the file shows in hasError.
    QXmlStreamReader xml(&svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    xml.skipCurrentElement();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    run = UnpackedPackage::tool(QStringLiteral("appstreamcli"),
                                {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QByteArray meta = cdesk::test::fileBytes(metainfo);
    EXPECT_TRUE(
        meta.contains("<launchable type=\"desktop-id\">" + kAppId.toUtf8() + ".desktop</launchable>"));
    EXPECT_TRUE(meta.contains("<release version=\"" + kVersion.toUtf8() + "\""));
}

TEST_F(Package, ServiceRunsAsItsOwnUserInDialoutAndVerifies) {
    const QString unitPath = QStringLiteral("usr/lib/systemd/system/captiond.service");
    const QByteArray unit = fileBytes(unitPath);
    const QByteArray sysusers = fileBytes(QStringLiteral("usr/lib/sysusers.d/captiond.conf"));
    const QByteArray postinst = m_package.controlFile(QStringLiteral("postinst"));
    struct Row {
        const QByteArray& file;
        const char* line;
    };
    const Row rows[] = {
        {unit, "User=captiond"},
        {unit, "SupplementaryGroups=dialout"},
        {unit, "StateDirectory=captiond"},
        {unit, "Environment=CAPTIONDESK_HOME=/var/lib/captiond"},
        {unit, "ExecStart=/usr/bin/captiond"},
        {unit, "ProtectSystem=strict"},
        {unit, "NoNewPrivileges=yes"},
        {sysusers, "u captiond - \"CaptionDesk line service\" /var/lib/captiond"},
        {sysusers, "m captiond dialout"},
        {postinst, "    systemd-sysusers captiond.conf"},
    };
    for (const Row& row : rows) {
        // Each expected line has to equal a whole line of its file. A value with more after it
        // fails, and so does the postinst call with other indentation.
        const QList<QByteArray> lines = row.file.split('\n');
        EXPECT_TRUE(lines.contains(QByteArray(row.line))) << row.line;
    }
    // ExecStart names the packaged program.
    EXPECT_TRUE(QFileInfo(m_package.path(QStringLiteral("usr/bin/captiond"))).isExecutable());

    // systemd's own check, finding ExecStart's program and the manual page in the root. The
    // machine's own targets stand in for those of the system the package lands on.
    const QString targets = m_package.path(QStringLiteral("etc/systemd/system"));
    // Copies of the machine's *.target units go into the root's etc/systemd/system, so that
    // systemd-analyze verify, given --root, finds the targets the unit refers to.
    ASSERT_TRUE(QDir().mkpath(targets));
    const QDir hostUnits(QStringLiteral("/usr/lib/systemd/system"));
    for (const QString& target : hostUnits.entryList({QStringLiteral("*.target")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(hostUnits.filePath(target), targets + u'/' + target)) << target.toStdString();
    // This runs through env because tool() passes on the test's own environment unchanged. MANPATH
    // points man at the root's pages, where the unit's manual page reference must be found.
    const ProgramRun run = UnpackedPackage::tool(
        QStringLiteral("env"), {QStringLiteral("MANPATH=") + m_package.path(QStringLiteral("usr/share/man")),
                                QStringLiteral("systemd-analyze"), QStringLiteral("verify"),
                                QStringLiteral("--root=") + m_package.root(), m_package.path(unitPath)});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    // Unknown or misspelt settings are only warned about.
    EXPECT_EQ(run.err, QString());
}

TEST_F(Package, DependenciesAndDocumentation) {
    // contains is a substring test, so an entry with a version constraint, or a longer package
    // name that holds the wanted one, also passes.
    const QString depends = m_package.controlField(QStringLiteral("Depends"));
    // From dpkg-shlibdeps, and what the programs load by name.
    for (const char* wanted : {"libc6", "libqt6core6", "libqt6serialport6", "libqt6httpserver6",
                               "libqt6sql6-sqlite", "fonts-wqy-microhei", "systemd"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(wanted)))
            << wanted << " in " << depends.toStdString();
    // The browser console is served, not run: no browser.
    EXPECT_FALSE(depends.contains(QStringLiteral("chromium"))) << depends.toStdString();

    EXPECT_TRUE(
        fileBytes(QStringLiteral("usr/share/doc/captiondesk/copyright"))
            .startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    // The newest changelog entry is this version's.
    const QByteArray changelog =
        m_package.gunzip(QStringLiteral("usr/share/doc/captiondesk/changelog.Debian.gz"));
    // The closing parenthesis makes the whole version match, so a longer version that merely
    // starts with the wanted one fails.
    EXPECT_TRUE(changelog.startsWith("captiondesk (" + kPackageVersion.toUtf8() + ") "))
        << changelog.left(80).toStdString();
}

} // namespace
