/*
 * Implements the local "help" command, which either lists the help topics or prints one topic's
 * help file. findTopic resolves the user's word to a HelpTopic. checkTopic uses it to reject an
 * unknown topic as a usage error, and helpCommand uses it again to read and print the file.
 */
#include "commandcall.h"
#include "commandtable.h"

#include "edges/devicecontext.h"
#include "help/helptext.h"
#include "settings/settingsstore.h"

#include <QDir>

namespace cdesk {

namespace {

// A topic by its short name, its file name (with or without ".txt") or its title topic.
const HelpTopic* findTopic(const QString& wanted) {
    for (const HelpTopic& topic : helpTopics()) {
        const QString file = topic.entry.file;
        // The first topic in helpTopics() order that fits is returned. The short name and the
        // title must match exactly; the file name matches case-insensitively, with or without its
        // last four characters. For example, a file "Scroll.txt" is found by "scroll.txt" and by
        // "SCROLL".
        if (wanted == topic.name || wanted.compare(file, Qt::CaseInsensitive) == 0 ||
            wanted.compare(file.chopped(4), Qt::CaseInsensitive) == 0 || wanted == topic.entry.topic)
            return &topic;
    }
    // nullptr is the only sign of an unknown name, and checkTopic turns it into a usage error.
    return nullptr;
}

void checkTopic(const CommandArgs& args) {
    if (args.has(QStringLiteral("topic")) && !findTopic(args.value(QStringLiteral("topic"))))
        throw UsageError{QStringLiteral("未知的帮助主题：") + args.value(QStringLiteral("topic"))};
}

int helpCommand(CommandCall& call) {
    // Reading help leaves the settings folder as it was.
    call.ctx.store.dropHeldFiles();
    QTextStream& out = call.out;
    if (!call.args.has(QStringLiteral("topic"))) {
        // Columns: the short name padded to 12, the file name padded to 22, then the title.
        for (const HelpTopic& topic : helpTopics())
            out << topic.name.leftJustified(12) << ' ' << topic.entry.file.leftJustified(22) << ' '
                << topic.entry.topic << '\n';
        out << "\nhelp folder: " << QDir::toNativeSeparators(helpFolder()) << '\n';
        return kExitOk;
    }
    // topic is not tested for null here, because checkTopic rejects any TOPIC that findTopic
    // cannot resolve.
    const HelpTopic* topic = findTopic(call.args.value(QStringLiteral("topic")));
    const QString path = helpFilePath(topic->entry.file);
    QString text = helpFileText(path);
    // A text equal to kHelpFileMissing is treated as an absent file: it is written to err together
    // with the native path, and the run is refused.
    if (text == QString::fromUtf8(kHelpFileMissing)) {
        call.err << text << ": " << QDir::toNativeSeparators(path) << Qt::endl;
        return kExitRefused;
    }
    // CRLF pairs become "\n", so the line ends written come from the text stream rather than from
    // the file.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out << text << '\n';
    return kExitOk;
}

} // namespace

QList<CommandEntry> helpCommands() {
    return {
        {.name = QStringLiteral("help"),
         .summary = QStringLiteral("list the help topics, or print one help text as the window shows it"),
         .params = {Param::argument(QStringLiteral("topic"), QStringLiteral("TOPIC"), ValueKind::Word)
                        .optional()
                        .describe(QStringLiteral(
                            "a name from the list (scroll, static-text, picture, params, boot-scroll,\n"
                            "message, book, other), or the help file's name"))},
         .notes = QStringLiteral(
             "Without TOPIC lists the topics with their files. The text is printed as UTF-8 with the\n"
             "terminal's line ends. The help files are read from the folder \"help\" beside the program\n"
             "(an installed program: ../share/captiondesk/help), whatever --home says.\n"),
         // The help files of the machine the command line runs on.
         .localOnly = true,
         .check = checkTopic,
         .run = helpCommand},
    };
}

} // namespace cdesk
