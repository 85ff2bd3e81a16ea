#pragma once

#include <QByteArray>

namespace cdesk::test {

// Sets an environment variable for the scope of a test and puts back what was there before, even
// when an assertion ends the test early.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    QByteArray m_name;
    QByteArray m_previous;
    bool m_hadValue = false;
};

} // namespace cdesk::test
