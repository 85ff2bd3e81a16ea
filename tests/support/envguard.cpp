/*
 * Sets a variable for the guard's lifetime, then restores the earlier value or unsets it.
 */
#include "support/envguard.h"

#include <QtGlobal>

namespace cdesk::test {

EnvGuard::EnvGuard(const char* name, const QByteArray& value)
    : m_name(name)
    , m_previous(qgetenv(name))
    , m_hadValue(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

EnvGuard::~EnvGuard() {
    if (m_hadValue)
        qputenv(m_name.constData(), m_previous);
    else
        qunsetenv(m_name.constData());
}

} // namespace cdesk::test
