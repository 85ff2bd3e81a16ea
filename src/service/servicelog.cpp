/*
 * Writes each log entry as one line to stderr or a given stream, with an optional numeric level
 * prefix such as "<4>".
 */
#include "servicelog.h"

#include <cstdio>

namespace cdesk::service {

// m_out binds to m_stderr, which works because m_stderr is declared first and is built first.
ServiceLog::ServiceLog()
    : m_stderr(stderr)
    , m_out(m_stderr)
    , m_levelPrefix(!qEnvironmentVariableIsEmpty("JOURNAL_STREAM")) {}

ServiceLog::ServiceLog(QTextStream& out, bool levelPrefix)
    : m_out(out)
    , m_levelPrefix(levelPrefix) {}

void ServiceLog::write(Level level, const QString& text) {
    // One entry is one line, whatever the text holds.
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    if (m_levelPrefix)
        m_out << '<' << static_cast<int>(level) << '>';
    m_out << line << Qt::endl;
}

} // namespace cdesk::service
