#pragma once

#include <QList>
#include <QString>

namespace cdesk {

// The help texts ship with the program in the folder "help" beside its executable: plain text,
// code page 936, CR LF. They do not follow the operator's settings folder.

// One help file and the topic shown in the viewer's title after "使用帮助---".
struct HelpEntry {
    QString file;
    QString topic;

    bool operator==(const HelpEntry&) const = default;
};

inline constexpr const char* kHelpTitlePrefix = "使用帮助---";
inline constexpr const char* kHelpFileMissing = "帮助文件未找到";

// The file's lines joined with CR LF, no line end after the last; "帮助文件未找到" when the file
// does not exist. Lines may end in CR LF, LF or a lone CR.
QString helpFileText(const QString& path);

// The help folder for a program in executableDir: "help" beside it when that folder exists, else
// the installed place "../share/captiondesk/help", else (neither exists) "help" beside it.
QString helpFolder(const QString& executableDir);
// The help folder of the running program (QCoreApplication::applicationDirPath()).
QString helpFolder();
// The full path of one help file in the running program's help folder.
QString helpFilePath(const QString& file);

// The help of the button beside the send panel: by the panel in front (0 send panel, 1 scroll
// parameters, 2 static picture editor, 3 boot scroll editor, 4 graphic message editor) and, on the
// send panel, by the send mode (0..6), whose list text is the topic.
HelpEntry helpForPanel(int panelCode, int sendMode);
// The address book's help button.
HelpEntry addressBookHelp();
// The maintenance menu's entry "使用帮助".
HelpEntry otherPanelHelp();

// Every help file once, for listing: the short topic name, the file, and its title topic.
struct HelpTopic {
    QString name;
    HelpEntry entry;
};
const QList<HelpTopic>& helpTopics();

} // namespace cdesk
