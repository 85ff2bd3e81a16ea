/*
 * Loads help files as text with CR LF line ends and resolves where they live: beside the
 * executable first, then in the installed share folder. helpForPanel, addressBookHelp and
 * otherPanelHelp map a panel or send mode to a file name and a title topic. helpTopics gathers
 * these entries into one list.
 */
#include "help/helptext.h"

#include "settings/codepage.h"
#include "text/sendmode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cdesk {

namespace {

const QString kHelpFolderName = QStringLiteral("help");
const QString kInstalledHelp = QStringLiteral("../share/captiondesk/help");

HelpEntry entry(const char* file, const QString& topic) {
    return {QString::fromLatin1(file), topic};
}

} // namespace

QString helpFileText(const QString& path) {
    QFile file(path);
    // A path that is not a regular file, or that cannot be opened, gives the kHelpFileMissing text
    // instead of an empty string.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(kHelpFileMissing);
    QString text = fromCodePage936(file.readAll());
    // Line ends are first brought to LF so that all three styles are treated alike. Example:
    // "a\r\nb\n" becomes "a\nb\n", then "a\nb", then "a\r\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // Lines, not line ends: the last line's end (if any) is dropped.
    if (text.endsWith(u'\n'))
        text.chop(1);
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

QString helpFolder(const QString& executableDir) {
    const QDir dir(executableDir);
    const QString beside = QDir::cleanPath(dir.filePath(kHelpFolderName));
    if (QFileInfo(beside).isDir())
        return beside;
    const QString installed = QDir::cleanPath(dir.filePath(kInstalledHelp));
    if (QFileInfo(installed).isDir())
        return installed;
    // When neither folder exists, the path beside the executable is still returned, so a later
    // read reports the missing file.
    return beside;
}

QString helpFolder() {
    return helpFolder(QCoreApplication::applicationDirPath());
}

QString helpFilePath(const QString& file) {
    return QDir(helpFolder()).filePath(file);
}

HelpEntry helpForPanel(int panelCode, int sendMode) {
    // Codes 1 to 4 name an editor panel and ignore the send mode; 0 or any other code falls
    // through to the send panel.
    switch (panelCode) {
    case 1:
        return entry("edit_gdcs_readme.txt", QStringLiteral("设置滚动参数"));
    case 2:
        return entry("edit_jztw_readme.txt", QStringLiteral("编辑静止图文及台标"));
    case 3:
        return entry("edit_zhkj_readme.txt", QStringLiteral("编辑组合滚动快捷"));
    case 4:
        return entry("edit_dx_readme.txt", QStringLiteral("编辑滚动图文短信"));
    default:
        break;
    }
    // The send panel: the send-mode list's text is the topic.
    const QString topic = sendmode::entries().value(sendMode);
    if (sendmode::isStaticText(sendMode))
        return entry("jz_nzzk_readme.txt", topic);
    if (sendmode::isPicture(sendMode))
        return entry("edit_jztw_readme.txt", topic);
    return entry("gd_nzzk_readme.txt", topic);
}

HelpEntry addressBookHelp() {
    return entry("edit_addr_readme.txt", QStringLiteral("编辑设备地址"));
}

HelpEntry otherPanelHelp() {
    return entry("other_readme.txt", QStringLiteral("其他功能"));
}

const QList<HelpTopic>& helpTopics() {
    // Built once on the first call; the function-local static is then returned by reference to
    // every caller.
    static const QList<HelpTopic> kTopics{
        {QStringLiteral("scroll"), entry("gd_nzzk_readme.txt", QStringLiteral("滚动字幕发送"))},
        {QStringLiteral("static-text"), entry("jz_nzzk_readme.txt", QStringLiteral("静止字幕发送"))},
        {QStringLiteral("picture"), helpForPanel(2, 0)},
        {QStringLiteral("params"), helpForPanel(1, 0)},
        {QStringLiteral("boot-scroll"), helpForPanel(3, 0)},
        {QStringLiteral("message"), helpForPanel(4, 0)},
        {QStringLiteral("book"), addressBookHelp()},
        {QStringLiteral("other"), otherPanelHelp()},
    };
    return kTopics;
}

} // namespace cdesk
