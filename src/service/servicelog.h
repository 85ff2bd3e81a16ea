#pragma once

#include <QString>
#include <QTextStream>

namespace cdesk::service {

// captiond's log: one line per request and per job on stderr. Under systemd (JOURNAL_STREAM set)
// each line starts with its syslog level, "<6>", which journald takes as the entry's priority.
class ServiceLog {
public:
    enum class Level { Error = 3, Warning = 4, Info = 6 };

    ServiceLog();
    explicit ServiceLog(QTextStream& out, bool levelPrefix = false);

    void write(Level level, const QString& text);
    void info(const QString& text) { write(Level::Info, text); }
    void warning(const QString& text) { write(Level::Warning, text); }
    void error(const QString& text) { write(Level::Error, text); }

private:
    QTextStream m_stderr;
    QTextStream& m_out;
    bool m_levelPrefix = false;
};

} // namespace cdesk::service
