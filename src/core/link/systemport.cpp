#include "link/systemport.h"

#include "link/portfailure.h"
#include "link/qtserialportdriver.h"
#include "link/rfc2217portdriver.h"
#include "link/tcpportdriver.h"

namespace cdesk {

int SystemPort::open(const QString& target, const QString& settings) {
    if (isOpen())
        return PortFailure::kAlreadyOpen;
    // The old driver goes first, so an open that finds no driver leaves none, and errorText then
    // reports m_errorText.
    m_driver.reset();
    // The first matching prefix wins; a make that returns null falls through to the built-in
    // forms.
    for (const PortScheme& scheme : m_schemes) {
        if (target.startsWith(scheme.prefix)) {
            m_driver = scheme.make(target);
            break;
        }
    }
    if (!m_driver) {
        if (target.startsWith(QStringLiteral("tcp://")))
            m_driver = std::make_unique<TcpPortDriver>();
        else if (target.startsWith(QStringLiteral("rfc2217://")))
            m_driver = std::make_unique<Rfc2217PortDriver>();
        else if (target.contains(u':') && !target.startsWith(u'/'))
            m_errorText = QStringLiteral("未知的端口类型：") + target;
        else
            m_driver = std::make_unique<QtSerialPortDriver>();
    }
    if (!m_driver)
        return PortFailure::kNoSuchPort;
    m_target = target;
    const int code = m_driver->open(target, settings);
    m_errorText = m_driver->errorText();
    return code;
}

void SystemPort::close() {
    if (m_driver)
        m_driver->close();
}

bool SystemPort::isOpen() const {
    return m_driver && m_driver->isOpen();
}

int SystemPort::setSettings(const QString& settings) {
    return m_driver ? m_driver->setSettings(settings) : PortFailure::kNone;
}

int SystemPort::write(const QByteArray& bytes) {
    return m_driver ? m_driver->write(bytes) : PortFailure::kNotOpen;
}

int SystemPort::outputCount() {
    return m_driver ? m_driver->outputCount() : 0;
}

int SystemPort::inputCount() {
    return m_driver ? m_driver->inputCount() : 0;
}

QByteArray SystemPort::readAll() {
    return m_driver ? m_driver->readAll() : QByteArray();
}

void SystemPort::discardInput() {
    if (m_driver)
        m_driver->discardInput();
}

bool SystemPort::waitForInput(int ms) {
    return m_driver && m_driver->waitForInput(ms);
}

PortRefusal SystemPort::refusal() const {
    return m_driver ? m_driver->refusal() : PortRefusal::Unknown;
}

QString SystemPort::takeNotice() {
    const QString notice = m_driver ? m_driver->takeNotice() : QString();
    // Keyed by target plus text, so each target hears a given notice once.
    if (notice.isEmpty() || m_noticesTold.contains(m_target + notice))
        return {};
    m_noticesTold.append(m_target + notice);
    return notice;
}

QString SystemPort::errorText() const {
    return m_driver ? m_driver->errorText() : m_errorText;
}

} // namespace cdesk
