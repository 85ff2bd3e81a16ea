#pragma once

#include "addressbook/targeting.h"
#include "commands/role.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace cdesk {
struct CommandEntry;
} // namespace cdesk

namespace cdesk::service {

// A job as the API takes it: the body checked against the command table the way captionctl
// checks its command line, and turned into that command line.
struct JobRequest {
    const CommandEntry* entry = nullptr;
    QString to = QStringLiteral("all");
    QStringList argv;   // the command's arguments as captionctl takes them
    QByteArray file;    // the bytes of its file argument
    int fileIndex = -1; // where argv names that file; -1: no file
    bool confirm = false;
    bool alert = false;
    std::optional<qint64> notAfterMs;
    QJsonObject body; // as submitted, the file's content left out

    // Stands in argv for the file until the worker has written the bytes to a file of its own.
    static inline const QString kFilePlaceholder = QStringLiteral("job-file");
};

// Why a request was refused, as an HTTP status and the text of its "error".
struct RequestRefusal {
    int status = 400;
    QString text;
};

struct JobRequestCheck {
    std::optional<JobRequest> job;
    RequestRefusal refusal;
};

// The body of POST …/jobs checked for a caller of the given role: malformed JSON, unknown
// fields and usage errors are 400 with captionctl's text, a role too low 403, an unconfirmed
// question 409 with the question's text.
// A question about a row of the address book is worded from book.
JobRequestCheck checkJobRequest(const QByteArray& body, Role role, const QList<AddressRow>& book = {});
// A stored job's body read back after a restart; its role was checked when it came.
JobRequestCheck rebuildJobRequest(const QJsonObject& body, const QByteArray& file);

} // namespace cdesk::service
