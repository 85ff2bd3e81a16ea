/*
 * Turns a parsed command line into the JSON body of a line-service job. Each param of the entry is
 * looked up in the arguments and placed according to its kind, then the command's name is added.
 */
#include "jobbody.h"

#include "commandargs.h"
#include "commandentry.h"

#include <QJsonArray>

namespace cdesk {

JobBody jobBodyOf(const CommandEntry& entry, const CommandArgs& args) {
    JobBody job;
    QJsonObject options;
    for (const Param& param : entry.params) {
        if (param.kind == ValueKind::Flag) {
            // Unset flags are left out, except "json", which is always written as true or false.
            if (args.flag(param.name) || param.name == QStringLiteral("json"))
                options.insert(param.name, args.flag(param.name));
            continue;
        }
        if (!args.has(param.name))
            continue;
        switch (param.kind) {
        case ValueKind::Text:
            // Text goes to the top level as "text", not under options, and is taken from
            // args.text() rather than from the param's own value.
            job.body.insert(QStringLiteral("text"), args.text());
            break;
        case ValueKind::InputFile:
            job.filePath = args.value(param.name);
            break;
        case ValueKind::OutputFile:
            // Only the option's dashed name is kept; its value is not put in the body.
            job.localOnlyOption = param.dashed();
            break;
        default:
            if (param.repeated)
                options.insert(param.name, QJsonArray::fromStringList(args.values(param.name)));
            else
                options.insert(param.name, args.value(param.name));
            break;
        }
    }
    job.body.insert(QStringLiteral("command"), entry.name);
    // A command with no params, such as reboot, yields just {"command":"reboot"}.
    if (!options.isEmpty())
        job.body.insert(QStringLiteral("options"), options);
    return job;
}

} // namespace cdesk
