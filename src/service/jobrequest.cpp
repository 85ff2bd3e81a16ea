/*
 * Checks a job body submitted as JSON against the command table and turns it into the argument
 * list a command-line run of that command would take. checkJobRequest first rejects raw control
 * bytes and malformed JSON. fromBody then checks each field, the caller's role and the options,
 * places text and file into the argument list, and runs the target and argument parsers so their
 * usage errors and questions surface now. Text is then checked by textRefusal. rebuildJobRequest
 * runs fromBody again on a stored body with its stored file and no role check. Every result is a
 * JobRequestCheck holding either a job or a refusal with its HTTP status.
 */
#include "jobrequest.h"

#include "commands/commandargs.h"
#include "commands/commandentry.h"
#include "commands/commandtable.h"
#include "commands/targetoptions.h"
#include "text/codetext.h"
#include "text/scrolltext.h"
#include "text/textprotocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace cdesk::service {

namespace {

// The only top-level keys a body may have; fromBody refuses any other key with 400 before it looks
// at the rest. The set is built once, on first use.
const QSet<QString>& knownFields() {
    static const QSet<QString> kFields{QStringLiteral("command"),  QStringLiteral("to"),
                                       QStringLiteral("options"),  QStringLiteral("text"),
                                       QStringLiteral("file"),     QStringLiteral("confirm"),
                                       QStringLiteral("priority"), QStringLiteral("not_after")};
    return kFields;
}

// A check with no job, carrying the HTTP status and the error text.
JobRequestCheck refuse(int status, const QString& text) {
    return {std::nullopt, {status, text}};
}

// One option value as captionctl would read it; nullopt when its JSON type doesn't fit.
std::optional<QString> optionText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Only whole numbers pass. 2.5 casts to 2, compares unequal and is refused; 3.0 casts to
        // 3, compares equal and becomes "3".
        if (number != static_cast<double>(static_cast<qint64>(number)))
            return std::nullopt;
        return QString::number(static_cast<qint64>(number));
    }
    return std::nullopt;
}

// options holds the option words in the order they were taken. positionals holds each positional
// parameter's words under its name, so they can be placed later in the order of the command's own
// parameter list.
struct Arguments {
    QStringList options;
    QHash<QString, QStringList> positionals;
};

// The options object as command-line words; the refusal's text when a value doesn't fit.
std::optional<QString> takeOptions(const CommandEntry& entry, const QJsonObject& options, Arguments& out) {
    // Each key must name a parameter of the command. The first key that does not fit stops the
    // walk, and its text becomes the refusal.
    for (auto it = options.begin(); it != options.end(); ++it) {
        const Param* param = entry.param(it.key());
        const QString dashed = QStringLiteral("--") + it.key();
        if (!param)
            return QStringLiteral("未知的选项：") + dashed;
        // Text and input files have fields of their own, "text" and "file", and output files
        // cannot be given through the API, so none of these may appear among the options.
        if (param->kind == ValueKind::Text)
            return QStringLiteral("%1 由 \"text\" 给出").arg(param->metavar);
        if (param->kind == ValueKind::InputFile)
            return QStringLiteral("%1 由 \"file\" 给出（base64）").arg(param->dashed());
        if (param->kind == ValueKind::OutputFile)
            return QStringLiteral("%1 只能在命令行使用").arg(param->dashed());
        const QJsonValue value = it.value();
        // A flag must be a JSON boolean. true adds the bare --name, and false adds nothing.
        if (param->kind == ValueKind::Flag) {
            if (!value.isBool())
                return dashed + QStringLiteral(" 应为 true 或 false");
            if (value.toBool())
                out.options.append(dashed);
            continue;
        }
        QStringList words;
        // Only a repeated parameter takes an array, and each item must be a string or an integer.
        // Any other value, including an array given for a parameter that is not repeated, goes
        // through optionText as a single value.
        if (param->repeated && value.isArray()) {
            for (const QJsonValue& item : value.toArray()) {
                const auto word = optionText(item);
                if (!word)
                    return QStringLiteral("%1 的每一项应为字符串或整数").arg(param->metavar);
                words.append(*word);
            }
        } else {
            const auto word = optionText(value);
            if (!word)
                return QStringLiteral("%1 应为字符串或整数").arg(param->dashed());
            words.append(*word);
        }
        // A positional parameter keeps all its words until argv is built. An option contributes
        // its dashed name followed by one word.
        if (param->positional)
            out.positionals.insert(param->name, words);
        else
            out.options << dashed << words.first();
    }
    return std::nullopt;
}

// Builds a JobRequest from a parsed body. The checks run in order: unknown fields, the command,
// role, "to", "confirm", "priority", "not_after", the options, the text, the file, and finally a
// parse of the built argv. The first check that fails decides the refusal. When storedFile is
// given, it replaces any "file" field in the body.
JobRequestCheck fromBody(const QJsonObject& body, const std::optional<QByteArray>& storedFile, Role role,
                         bool checkRole, const QList<AddressRow>& book) {
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!knownFields().contains(it.key()))
            return refuse(400, QStringLiteral("未知的字段：") + it.key());
    }
    JobRequest job;
    const QJsonValue command = body.value(QStringLiteral("command"));
    if (!command.isString())
        return refuse(400, QStringLiteral("缺少 \"command\""));
    job.entry = findCommand(command.toString());
    if (!job.entry)
        return refuse(400, QStringLiteral("未知的命令：") + command.toString());
    const CommandEntry& entry = *job.entry;
    if (entry.localOnly)
        return refuse(400, QStringLiteral("命令 %1 只能在命令行使用").arg(entry.name));
    // The role check is skipped when checkRole is false, as it is for a job read back after a
    // restart.
    if (checkRole && role < entry.role)
        return refuse(403, QStringLiteral("命令 %1 需要 %2 角色").arg(entry.name, roleName(entry.role)));

    if (const QJsonValue to = body.value(QStringLiteral("to")); !to.isUndefined()) {
        if (!to.isString())
            return refuse(400, QStringLiteral("\"to\" 应为字符串"));
        job.to = to.toString();
    }
    // A missing "confirm" reads as false.
    const QJsonValue confirm = body.value(QStringLiteral("confirm"));
    if (!confirm.isUndefined() && !confirm.isBool())
        return refuse(400, QStringLiteral("\"confirm\" 应为 true 或 false"));
    job.confirm = confirm.toBool();
    // A missing priority means "normal". A priority that is not a string gives an empty text and
    // is refused by the test that follows.
    const QJsonValue priorityValue = body.value(QStringLiteral("priority"));
    const QString priority =
        priorityValue.isUndefined() ? QStringLiteral("normal") : priorityValue.toString();
    if (priority != QStringLiteral("normal") && priority != QStringLiteral("alert"))
        return refuse(400, QStringLiteral("\"priority\" 应为 normal 或 alert"));
    job.alert = priority == QStringLiteral("alert");
    if (const QJsonValue notAfter = body.value(QStringLiteral("not_after")); !notAfter.isUndefined()) {
        const QDateTime time = QDateTime::fromString(notAfter.toString(), Qt::ISODateWithMs);
        // A non-string value gives an empty text, which does not parse, so both cases lead to the
        // same refusal.
        if (!notAfter.isString() || !time.isValid())
            return refuse(400, QStringLiteral("\"not_after\" 应为 ISO 8601 时间：") + notAfter.toString());
        job.notAfterMs = time.toMSecsSinceEpoch();
    }

    Arguments arguments;
    const QJsonValue options = body.value(QStringLiteral("options"));
    if (!options.isUndefined() && !options.isObject())
        return refuse(400, QStringLiteral("\"options\" 应为对象"));
    // A read-back answers in JSON unless the job says otherwise.
    QJsonObject given = options.toObject();
    if (entry.param(QStringLiteral("json")) && !given.contains(QStringLiteral("json")))
        given.insert(QStringLiteral("json"), true);
    if (const auto refusal = takeOptions(entry, given, arguments))
        return refuse(400, *refusal);

    // The text becomes the single word of the command's text parameter. That parameter is placed
    // among the positionals when argv is built.
    const QJsonValue text = body.value(QStringLiteral("text"));
    if (!text.isUndefined()) {
        if (!entry.textParam())
            return refuse(400, QStringLiteral("命令 %1 不带文字").arg(entry.name));
        if (!text.isString())
            return refuse(400, QStringLiteral("\"text\" 应为字符串"));
        arguments.positionals.insert(entry.textParam()->name, {text.toString()});
    }
    const QJsonValue file = body.value(QStringLiteral("file"));
    bool hasFile = false;
    // A stored file wins over the body's field. rebuildJobRequest removes "file" from the body
    // before passing it in.
    if (storedFile) {
        job.file = *storedFile;
        hasFile = true;
    } else if (!file.isUndefined()) {
        if (!entry.fileParam())
            return refuse(400, QStringLiteral("命令 %1 不带文件").arg(entry.name));
        // Decoding with AbortOnBase64DecodingErrors yields no result for bad input. A non-string
        // "file" decodes from an empty text, so the string test is needed as well.
        const auto decoded = QByteArray::fromBase64Encoding(file.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!file.isString() || !decoded)
            return refuse(400, QStringLiteral("\"file\" 应为 base64 编码的文件内容"));
        job.file = *decoded;
        hasFile = true;
    }
    const Param* fileParam = hasFile ? entry.fileParam() : nullptr;
    // A file given through an option goes last among the options, as "--name" followed by the
    // placeholder. fileIndex then points at the placeholder: with options ["--json"], argv becomes
    // ["--json", "--file", "job-file"] and fileIndex is 2.
    if (fileParam && !fileParam->positional) {
        arguments.options << fileParam->dashed() << JobRequest::kFilePlaceholder;
        job.fileIndex = static_cast<int>(arguments.options.size()) - 1;
    }

    // argv is all option words followed by the positionals, in the order the command lists its
    // parameters. A positional that was not given adds nothing.
    job.argv = arguments.options;
    for (const Param& param : entry.params) {
        if (!param.positional)
            continue;
        // A positional file parameter gets the placeholder at its own position in argv.
        if (&param == fileParam) {
            job.fileIndex = static_cast<int>(job.argv.size());
            job.argv.append(JobRequest::kFilePlaceholder);
        } else {
            job.argv += arguments.positionals.value(param.name);
        }
    }
    // parseTarget and CommandArgs::parse report bad input by throwing UsageError, whose text
    // becomes a 400 refusal. A non-empty question from the command becomes a 409 refusal unless
    // the job is confirmed.
    try {
        parseTarget(job.to);
        const CommandArgs args = CommandArgs::parse(entry, job.argv);
        if (!job.confirm && entry.question) {
            if (const QString question = entry.question(args, book); !question.isEmpty())
                return refuse(409, question);
        }
    } catch (const UsageError& e) {
        return refuse(400, e.text);
    }
    // The stored body keeps only true in place of the file's content. rebuildJobRequest reads that
    // marker to decide whether the stored bytes belong to the job.
    job.body = body;
    job.body.remove(QStringLiteral("file"));
    if (hasFile)
        job.body.insert(QStringLiteral("file"), true);
    return {std::move(job), {}};
}

// A text is checked before a job is made: a half of a surrogate pair is no character, a scroll
// message over the limit is refused as the window refuses it, and characters the devices would
// show as "？" are asked about as the window asks (or refused with "strict").
std::optional<RequestRefusal> textRefusal(const JobRequest& job, const QJsonObject& body) {
    const QJsonValue value = body.value(QStringLiteral("text"));
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return RequestRefusal{400, QStringLiteral("文字含有不成对的代理项 \\u%1，不是字符")
                                           .arg(c.unicode(), 4, 16, QLatin1Char('0'))};
        }
    }
    if (job.entry->name == QStringLiteral("scroll") && !checkScrollLength(text))
        return RequestRefusal{
            400, QStringLiteral("超出范围，最多能发送%1个字符").arg(protocol::text::kMaxScrollChars)};
    // The unshowable-character check applies only to commands that take a "strict" option.
    if (!job.entry->param(QStringLiteral("strict")))
        return std::nullopt;
    const QStringList unshowable = unshowableCharacters(text);
    if (unshowable.isEmpty())
        return std::nullopt;
    const QString notice = QStringLiteral("以下字符设备无法显示，将显示为？：") + unshowable.join(u' ');
    // With strict set to true, the request is refused with 400. Without strict, an unconfirmed job
    // gets a 409 question. A confirmed job passes.
    if (body.value(QStringLiteral("options")).toObject().value(QStringLiteral("strict")).toBool())
        return RequestRefusal{400, notice + QStringLiteral("。未发送")};
    if (!job.confirm)
        return RequestRefusal{409, notice + QStringLiteral("。仍然发送吗？")};
    return std::nullopt;
}

} // namespace

// The entry point for a new job: a byte scan, then a JSON parse, then fromBody with the role
// checked, then textRefusal.
JobRequestCheck checkJobRequest(const QByteArray& body, Role role, const QList<AddressRow>& book) {
    // JSON allows no raw control character, though the parser lets one through inside a string.
    const auto control = std::find_if(body.begin(), body.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    // The offset reported is that of the first such byte in the body.
    if (control != body.end())
        return refuse(400, QStringLiteral("JSON 格式错误（偏移 %1）：未转义的控制字符")
                               .arg(QString::number(control - body.begin())));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(
            400, QStringLiteral("JSON 格式错误（偏移 %1）：%2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        return refuse(400, QStringLiteral("作业应为 JSON 对象"));
    JobRequestCheck check = fromBody(document.object(), std::nullopt, role, true, book);
    if (check.job) {
        // Text is checked only once fromBody has built a job, so any refusal from fromBody is
        // reported first.
        if (auto refusal = textRefusal(*check.job, document.object()))
            return {std::nullopt, *refusal};
    }
    return check;
}

// Reads the stored "file" marker and sends the stored bytes only when it was true. The role is
// Engineer with checking off, and the address book is empty. textRefusal is not run again.
JobRequestCheck rebuildJobRequest(const QJsonObject& body, const QByteArray& file) {
    QJsonObject stored = body;
    const bool hadFile = stored.take(QStringLiteral("file")).toBool();
    return fromBody(stored, hadFile ? std::optional<QByteArray>(file) : std::nullopt, Role::Engineer, false,
                    {});
}

} // namespace cdesk::service
