#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace cdesk {

struct CommandEntry;
struct Param;

// Where "-" as the text reads from: stdin on the command line; nowhere in a job, whose text
// travels in the request.
struct TextSource {
    std::function<QByteArray()> readStdin;
};

// A command's arguments, checked against its table entry: every option known, every number in
// its range, every choice one of its words, the positionals counted.
class CommandArgs {
public:
    // Throws UsageError with the text captionctl prints.
    static CommandArgs parse(const CommandEntry& entry, const QStringList& argv,
                             const TextSource& source = {});

    bool flag(const QString& name) const { return m_given.contains(name); }
    // Given on the command line (an option's default doesn't count).
    bool has(const QString& name) const { return m_given.contains(name); }
    // The value given, else the default, else empty.
    QString value(const QString& name) const;
    // An Integer or Address value (checked by parse), or its default.
    int number(const QString& name) const;
    // Every value of a repeated positional.
    QStringList values(const QString& name) const { return m_given.value(name); }
    // The text argument, its line ends made CR LF as in the window's text boxes.
    QString text() const { return m_text; }

private:
    const CommandEntry* m_entry = nullptr;
    QHash<QString, QStringList> m_given;
    QString m_text;
};

// The one text of a command: "-" reads UTF-8 from the source (its final line end is the shell's,
// not the operator's). Line ends (LF, CR LF or a lone CR) become CR LF.
QString readTextArgument(const QString& given, const TextSource& source);
// Where the first byte lies that starts no valid UTF-8 sequence; -1 when every byte is good.
qsizetype firstInvalidUtf8(const QByteArray& bytes);

int parseIntArg(const QString& text, int min, int max, const QString& what);

} // namespace cdesk
