/*
 * Holds the port and speed the link will use and mirrors them to the two settings files through
 * SettingsStore. Choices enter three ways: the show calls change only the visible entries,
 * choosePort and storeSpeed also write a file, and the for-this-run calls override without
 * storing. Snapshot and restore let an operation that fails put every shown field back. The
 * private setters emit the index signals only on a real change, while the public calls emit
 * changed() once at their end.
 */
#include "link/portchoice.h"

#include "link/portresolver.h"
#include "settings/settingsstore.h"

#include <QRegularExpression>

namespace cdesk {

namespace {

const QString kSettingsTail = QStringLiteral(",N,8,1");
const QString kComFile = QStringLiteral("COM.TXT");
const QString kSpeedFile = QStringLiteral("BTL.TXT");

} // namespace

const QStringList& PortChoice::portEntries() {
    static const QStringList kEntries = [] {
        QStringList entries{QStringLiteral("关闭")};
        for (int n = 1; n <= 12; ++n)
            entries.append(QStringLiteral("COM%1").arg(n));
        return entries;
    }();
    return kEntries;
}

// Example: settingsAt(3) gives "9600,N,8,1". The index must name an entry of speedEntries(); it is
// not checked here.
QString PortChoice::settingsAt(int speedIndex) {
    return speedEntries().at(speedIndex) + kSettingsTail;
}

const QStringList& PortChoice::speedEntries() {
    static const QStringList kEntries{
        QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),
        QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
    return kEntries;
}

PortChoice::PortChoice(SettingsStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(settingsAt(kDefaultSpeedIndex)) {}

QString PortChoice::portName() const {
    // A run target that is no COMn wins over the list entry, so the label shows it as it was
    // given.
    if (!m_runTarget.isEmpty())
        return m_runTarget;
    return portEntries().value(m_portIndex);
}

QString PortChoice::portTarget() const {
    if (!m_runTarget.isEmpty())
        return m_runTarget;
    // Index 0 is the "关闭" entry, which leads nowhere.
    if (m_portIndex <= 0)
        return {};
    return resolvePortTarget(m_portIndex, m_store);
}

void PortChoice::usePortForThisRun(const QString& target) {
    // Matches COM1 to COM12 in any case: "com12" captures 12 and selects list entry 12, "COM12";
    // "COM13" or "COM0" do not match and are kept as a run target.
    static const QRegularExpression kCom(QStringLiteral("^COM([1-9]|1[0-2])$"),
                                         QRegularExpression::CaseInsensitiveOption);
    m_portForThisRun = true;
    const auto match = kCom.match(target);
    if (match.hasMatch()) {
        m_runTarget.clear();
        setPortIndex(match.captured(1).toInt());
    } else {
        m_runTarget = target;
        setPortIndex(1); // any chosen port: the "关闭" guard must let operations through
    }
    setSpeedChosenLast(false);
    emit changed();
}

void PortChoice::useSpeedForThisRun(int speedIndex) {
    if (speedIndex < 0 || speedIndex >= speedEntries().size())
        return;
    setSpeedChosenLast(false);
    useSpeed(speedIndex);
}

void PortChoice::showPort(int index) {
    m_runTarget.clear();
    // Out-of-range indexes are clamped, so showPort(20) selects COM12 and showPort(-1) selects the
    // "关闭" entry.
    setPortIndex(qBound(0, index, static_cast<int>(portEntries().size()) - 1));
    setSpeedChosenLast(false);
    emit changed();
}

bool PortChoice::choosePort(int index) {
    showPort(index);
    // The clamped index is the one written, not the one passed in.
    return m_store.writeWhole(kComFile, QString::number(m_portIndex));
}

void PortChoice::fallBackToClosed() {
    // A port given for this run is never written to the file, not even as "关闭".
    if (m_portForThisRun)
        return;
    choosePort(0);
}

PortChoice::Snapshot PortChoice::snapshot() const {
    return {m_portIndex, m_speedIndex, m_runTarget, m_speedChosenLast};
}

void PortChoice::restore(const Snapshot& snapshot) {
    m_runTarget = snapshot.runTarget;
    setPortIndex(snapshot.portIndex);
    setSpeedIndex(snapshot.speedIndex);
    setSpeedChosenLast(snapshot.speedChosenLast);
    emit changed();
}

void PortChoice::showSpeed(int index, bool chosen) {
    setSpeedIndex(index);
    setSpeedChosenLast(chosen);
    emit changed();
}

void PortChoice::useSpeed(int index) {
    setSpeedIndex(index);
    m_settings = settingsAt(index);
    emit changed();
}

bool PortChoice::storeSpeed(int index) {
    return m_store.writeWhole(kSpeedFile, QString::number(index));
}

PortChoice::Stored PortChoice::restoreStored() {
    // Only the settings string is reset here; the port and speed indexes stay as they are until
    // the caller applies the returned Stored.
    m_settings = settingsAt(kDefaultSpeedIndex);
    Stored stored;
    // A stored value that names no entry keeps the default.
    const auto storedPort = m_store.readNumber(kComFile);
    if (storedPort && *storedPort >= 0 && *storedPort < portEntries().size()) {
        stored.portIndex = static_cast<int>(*storedPort);
        stored.portIsStored = true;
    } else if (!m_store.exists(kComFile)) {
        m_store.writeWhole(kComFile, QString::number(kDefaultPortIndex));
        stored.portIsStored = true;
    }

    // An existing speed file that cannot be read as a number, or that names no entry, keeps the
    // default without being rewritten.
    if (const auto storedSpeed = m_store.readNumber(kSpeedFile)) {
        if (*storedSpeed >= 0 && *storedSpeed < speedEntries().size())
            stored.speedIndex = static_cast<int>(*storedSpeed);
    } else if (!m_store.exists(kSpeedFile)) {
        m_store.writeWhole(kSpeedFile, QString::number(kDefaultSpeedIndex));
    }
    return stored;
}

void PortChoice::setPortIndex(int index) {
    if (index == m_portIndex)
        return;
    m_portIndex = index;
    emit portIndexChanged(index);
}

void PortChoice::setSpeedIndex(int index) {
    if (index == m_speedIndex)
        return;
    m_speedIndex = index;
    emit speedIndexChanged(index);
}

void PortChoice::setSpeedChosenLast(bool chosen) {
    // Emits no signal; the public callers emit changed() themselves.
    m_speedChosenLast = chosen;
}

} // namespace cdesk
