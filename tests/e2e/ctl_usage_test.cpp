// captionctl's usage: every command's own help, empty option values, and usage errors that leave
// the program folder as it was.
#include "fields/numberfield.h"
#include "support/programs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace cdesk::test;

// Hidden entries count too, so any file a run leaves behind is seen.
QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

// Each command's --help must exit 0 with empty stderr and begin with its usage line, must not open
// the port and must not create the home folder.
TEST(CtlUsage, EveryCommandAnswersHelpWithoutTouchingFolderOrPort) {
    QTemporaryDir scratch;
    // A path below scratch that does not exist yet; the final check shows that no help run created
    // it.
    const QString home = scratch.filePath(QStringLiteral("home"));
    struct Help {
        const char* command;
        QStringList lines; // lines the help must hold
    };
    const QList<Help> helps{
        {"port", {"  COMn|off  COM1..COM12"}},
        {"speed", {"  BAUD  1200|2400|4800|9600|19200|38400|57600|115200"}},
        {"mode", {"  queue "}},
        {"target", {"--to A,B,C (each 0..254)"}},
        {"book", {"  add ADDR [DESC]         add a device: ADDR 0..254", "ROW is 1..the number of rows."}},
        // The whole line: a default the text places itself is not added again.
        {"scroll", {"  --auto-close S  close the message after S seconds, 0..60000 (default 0: stays)\n"}},
        {"static-text",
         {"  --spacing N     line spacing in scan lines, 0..16 (default 5)",
          "  --offset N      horizontal offset, 0..72 (default 3)",
          "  --brightness N  the brightness list's entry, 1..10 (default 1)"}},
        {"boot-scroll", {"  --slot N  the boot message slot, 1..16 (default 1)"}},
        {"picture",
         {"  --brightness N  the brightness list's entry, 1..10 (default 2)",
          "  --gray N        gray level adjustment, -650..650 (default 50)"}},
        {"text-picture", {"  --size N        the character height in pixels, 1..514 (default 32)"}},
        {"display-params", {"  --offset N      horizontal offset, 0..255 (default 8)"}},
        {"message", {"  --slot N        the message slot, 1..30; required"}},
    };
    // Picks option names out of the usage line, such as --auto-close or --slot.
    static const QRegularExpression kOption(QStringLiteral("--[a-z-]+"));
    for (const Help& help : helps) {
        // The port is the in-process line with its bytes shown: an open would show on stderr.
        const ProgramRun run =
            runProgram(QStringLiteral("captionctl"),
                       {"--home", home, "--port", "sim:", "--hex", help.command, "--help"});
        const QString out = QString::fromUtf8(run.out);
        EXPECT_EQ(run.exitCode, 0) << help.command << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << help.command << "\n" << run.err.toStdString();
        EXPECT_TRUE(out.startsWith(QStringLiteral("usage: captionctl [global options] ") + help.command))
            << out.toStdString();
        for (const QString& line : help.lines)
            EXPECT_TRUE(out.contains(line)) << help.command << " lacks: " << line.toStdString();
        // Every option of the usage line is explained on a line of its own.
        const QString usage = out.section(u'\n', 0, 0);
        for (auto it = kOption.globalMatch(usage); it.hasNext();) {
            const QString option = it.next().captured(0);
            // An explanation is a line that starts with two spaces, then the option and a space,
            // as in the expected lines above.
            EXPECT_TRUE(out.contains(QStringLiteral("\n  ") + option + u' '))
                << help.command << " does not explain " << option.toStdString();
        }
    }
    // The home given to every help run was never created.
    EXPECT_FALSE(QFileInfo::exists(home));
}

// The limits a command's help gives for a typed field are those of the field's rule, on its help
// line and in the usage line: a changed rule changes the help, and a limit copied by hand fails.
TEST(CtlUsage, HelpRangesAreTheFieldRules) {
    using cdesk::FieldId;
    // name is matched at the start of a help line after two spaces. field is the rule whose limits
    // that line must give.
    struct Option {
        const char* name; // as on its help line
        FieldId field;
    };
    struct Row {
        const char* command;
        QList<Option> options;
    };
    // display is shared by picture, text-picture and display-params; download is shared by picture
    // and text-picture.
    const QList<Option> display{{"--offset", FieldId::PictureOffset},
                                {"--position", FieldId::PicturePosition}};
    const QList<Option> download{{"--gray", FieldId::PictureGray}, {"--time", FieldId::PictureDisplayTime}};
    const QList<Row> rows{
        {"scroll", {{"--auto-close", FieldId::AutoCloseSeconds}}},
        {"static-text",
         {{"--position", FieldId::StaticTextPosition}, {"--auto-close", FieldId::AutoCloseSeconds}}},
        {"picture", display + download},
        {"text-picture", QList<Option>{{"--size", FieldId::PictureFontSize}} + display + download},
        {"display-params", display},
        {"params", {{"--position", FieldId::ScrollPosition}, {"--pause", FieldId::ScrollPause}}},
        {"set-address", {{"N", FieldId::BaseAddress}}},
    };
    for (const Row& row : rows) {
        QTemporaryDir home;
        const ProgramRun run =
            runProgram(QStringLiteral("captionctl"), {"--home", home.path(), row.command, "--help"});
        ASSERT_EQ(run.exitCode, 0) << row.command << "\n" << run.err.toStdString();
        const QStringList lines = QString::fromUtf8(run.out).split(u'\n');
        for (const Option& option : row.options) {
            // The expected range is built from the rule itself. For example, a minimum of -650 and
            // a maximum of 650 give "-650..650".
            const cdesk::NumberFieldRule& rule = cdesk::fieldRule(option.field);
            const QString range = QStringLiteral("%1..%2").arg(rule.minimum).arg(rule.maximum);
            const std::string what =
                std::string(row.command) + " " + option.name + ": " + range.toStdString();
            // For example "  --gray ", so a longer option with the same start is not matched.
            const QString start = QStringLiteral("  ") + QLatin1String(option.name) + u' ';
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&start](const QString& l) { return l.startsWith(start); });
            // An option of the table with no help line of its own fails the row.
            ASSERT_NE(line, lines.end()) << what;
            // The range must stand as its own word, followed by a space or by a semicolon as in
            // "1..30; required".
            EXPECT_TRUE(line->contains(QStringLiteral(" ") + range + u' ') ||
                        line->contains(QStringLiteral(" ") + range + u';'))
                << what << "\n"
                << line->toStdString();
            // A range in the usage line is the same range.
            const QRegularExpression inUsage(QStringLiteral("\\[%1 ([^\\]]*\\.\\.[^\\]]*)\\]")
                                                 .arg(QRegularExpression::escape(option.name)));
            // A usage line with a bracket such as [--gray -650..650] must show the same range.
            // Options whose bracket has no ".." are not checked there.
            const QRegularExpressionMatch match = inUsage.match(lines.first());
            if (match.hasMatch()) {
                EXPECT_EQ(match.captured(1), range) << what << "\n" << lines.first().toStdString();
            }
        }
    }
}

TEST(CtlUsage, EmptyOptionValuesAreUsageErrors) {
    struct Row {
        QStringList arguments; // after --home
        const char* option;
    };
    // Added before the command options, so an empty value is the only fault in each row.
    const QStringList sim{"--port", "sim:", "--hex"};
    const QList<Row> rows{
        {{"--port", "", "scroll", "Hi"}, "--port"},
        {{"--speed", "", "--port", "sim:", "scroll", "Hi"}, "--speed"},
        {{"--to", "", "target"}, "--to"},
        {sim + QStringList{"scroll", "--auto-close", "", "Hi"}, "--auto-close"},
        {sim + QStringList{"static-text", "--spacing", "", "Hi"}, "--spacing"},
        {sim + QStringList{"static-text", "--position", "", "Hi"}, "--position"},
        {sim + QStringList{"static-text", "--background", "", "Hi"}, "--background"},
        {sim + QStringList{"boot-scroll", "--slot", "", "Hi"}, "--slot"},
        {sim + QStringList{"picture", "--kind", "", "x.bmp"}, "--kind"},
        {sim + QStringList{"picture", "--kind", "temp", "--offset", "", "x.bmp"}, "--offset"},
        {sim + QStringList{"picture", "--kind", "temp", "--gray", "", "x.bmp"}, "--gray"},
        {sim + QStringList{"picture", "--kind", "temp", "--time", "", "x.bmp"}, "--time"},
        {sim + QStringList{"picture", "--kind", "temp", "--preview", "", "x.bmp"}, "--preview"},
        {sim + QStringList{"text-picture", "--kind", "temp", "--font", "", "A"}, "--font"},
        {sim + QStringList{"text-picture", "--kind", "temp", "--size", "", "A"}, "--size"},
        {sim + QStringList{"display-params", "--kind", "logo", "--brightness", "", "A"}, "--brightness"},
        {sim + QStringList{"message", "--slot", "1", "--font", "", "A"}, "--font"},
        {sim + QStringList{"message", "--slot", "1", "--picture", ""}, "--picture"},
    };
    for (const Row& row : rows) {
        QTemporaryDir home;
        // CAPTIONDESK_HOME points here, so a run that fell back from an empty --home would write
        // into this folder.
        QTemporaryDir fallbackHome; // where an empty --home would lead
        const ProgramRun run =
            runProgram(QStringLiteral("captionctl"), QStringList{"--home", home.path()} + row.arguments, {},
                       {QStringLiteral("CAPTIONDESK_HOME=") + fallbackHome.path(), kVirtualClockOnSim});
        const std::string what = row.arguments.join(' ').toStdString() + "\n" + run.err.toStdString();
        EXPECT_EQ(run.exitCode, 2) << what;
        // Each empty value is named by its option with the same wording, whether the option is
        // global or belongs to a command.
        EXPECT_TRUE(run.err.contains(QLatin1String(row.option) + QStringLiteral(" 需要一个值"))) << what;
        EXPECT_FALSE(run.err.contains(QStringLiteral("→"))) << what;
        // The given home stays empty: the value check comes before anything is written.
        EXPECT_EQ(folderEntries(home.path()), QStringList()) << what;
    }

    QTemporaryDir fallbackHome;
    // An empty --home is itself a usage error and is not replaced by CAPTIONDESK_HOME: the
    // fallback folder stays empty.
    const ProgramRun run = runProgram(QStringLiteral("captionctl"), {"--home", "", "book", "list"}, {},
                                      {QStringLiteral("CAPTIONDESK_HOME=") + fallbackHome.path()});
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("--home 需要一个值"))) << run.err.toStdString();
    EXPECT_EQ(folderEntries(fallbackHome.path()), QStringList());
}

TEST(CtlUsage, UsageErrorsLeaveTheProgramFolderAsItWas) {
    // Unknown options, values outside a list, missing arguments and references to rows that do not
    // exist must all exit 2 without creating anything in a fresh home.
    const QList<QStringList> errors{
        {"scroll", "--bogus", "Hi"},
        {"static-text", "--spacing", "17", "Hi"},
        {"speed", "1234"},
        {"port", "COM13"},
        {"book", "add"},
        {"book", "delete", "1"}, // the book is empty
        {"picture", "x.bmp"},    // no --kind
        {"message", "--slot", "1", "--font", "No Such Face", "A"},
        {"--to", "300", "target"},
    };
    for (const QStringList& error : errors) {
        QTemporaryDir home;
        const ProgramRun run = runProgram(QStringLiteral("captionctl"),
                                          QStringList{"--home", home.path(), "--port", "sim:"} + error, {},
                                          {kVirtualClockOnSim});
        const std::string what = error.join(' ').toStdString() + "\n" + run.err.toStdString();
        EXPECT_EQ(run.exitCode, 2) << what;
        EXPECT_EQ(folderEntries(home.path()), QStringList()) << what;
    }

    // A folder in use keeps what it holds.
    QTemporaryDir home;
    // A successful add creates the folder's files, including data.txt.
    ASSERT_EQ(runProgram(QStringLiteral("captionctl"), {"--home", home.path(), "book", "add", "5"}).exitCode,
              0);
    const QStringList before = folderEntries(home.path());
    ASSERT_TRUE(before.contains(QStringLiteral("data.txt"))) << before.join(' ').toStdString();
    // The book's bytes are kept so they can be compared after the failing delete.
    const QByteArray book = fileBytes(home.filePath(QStringLiteral("data.txt")));
    EXPECT_EQ(
        runProgram(QStringLiteral("captionctl"), {"--home", home.path(), "book", "delete", "2"}).exitCode, 2);
    EXPECT_EQ(folderEntries(home.path()), before);
    EXPECT_EQ(fileBytes(home.filePath(QStringLiteral("data.txt"))), book);
}
