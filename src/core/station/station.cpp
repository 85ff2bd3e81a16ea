/*
 * Builds a station's parts in dependency order and runs its start and end steps. The link drives
 * the monitor port when a monitor stream is given, else the caller's transport, else a system port
 * made from the parts' schemes. restore() reads stored state with opens held and then applies this
 * run's port and speed. save() writes the held defaults and the expected display's state.
 */
#include "station/station.h"

#include "addressbook/addressbook.h"
#include "addressbook/addressing.h"
#include "edges/clock.h"
#include "edges/operator.h"
#include "link/portchoice.h"
#include "link/portselection.h"
#include "link/seriallink.h"
#include "link/systemport.h"
#include "records/monitorport.h"
#include "records/trafficlog.h"
#include "settings/settingsstore.h"

#include <QDir>

namespace cdesk {

namespace {

// Each scheme's maker is wrapped to ignore the target text. The lambda holds the clock by
// reference, so the clock must outlive the returned port.
std::unique_ptr<SerialPort> systemPortFor(const StationParts& parts, Clock& clock) {
    QList<PortScheme> schemes;
    for (const StationParts::Scheme& scheme : parts.schemes)
        schemes.append({scheme.prefix, [make = scheme.make, &clock](const QString&) { return make(clock); }});
    return std::make_unique<SystemPort>(std::move(schemes));
}

} // namespace

// Members initialize in declaration order. So m_store exists before TrafficLog reads its folder,
// and m_ownPort exists before the monitor or link dereference it; the monitor wraps the port the
// link would otherwise drive, so it sees every byte.
Station::Station(SerialPort* transport, Clock& clock, Operator& op, const QString& folder, StationParts parts,
                 StationOptions options)
    : m_clock(clock)
    , m_op(op)
    , m_parts(std::move(parts))
    , m_options(std::move(options))
    , m_store(std::make_unique<SettingsStore>(folder, &op))
    , m_ownPort(transport ? nullptr : systemPortFor(m_parts, clock))
    , m_monitorPort(m_options.monitor
                        ? std::make_unique<MonitorPort>(transport ? *transport : *m_ownPort, clock,
                                                        *m_options.monitor, m_parts.describer)
                        : nullptr)
    , m_log(std::make_unique<TrafficLog>(m_store->programFolder(), m_options.logFailure))
    , m_expected(m_options.expectedDisplay && m_parts.expected ? m_parts.expected(clock) : nullptr)
    , m_ports(std::make_unique<PortChoice>(*m_store))
    , m_link(std::make_unique<SerialLink>(m_monitorPort ? *m_monitorPort
                                          : transport   ? *transport
                                                        : *m_ownPort,
                                          clock, op, *m_ports))
    , m_book(std::make_unique<AddressBook>(*m_store, op))
    , m_addressing(std::make_unique<Addressing>(*m_store, m_book.get()))
    , m_context{*m_link, *m_addressing, *m_store, op, clock} {
    m_link->tap().setDescriberFactory(m_parts.describer);
    if (m_options.log)
        m_link->tap().addListener(m_log.get());
}

// The log and the model are made before the link and go after it, so they hear it to its end.
Station::~Station() = default;

void Station::restore() {
    m_store->removeStaleTemporaryFiles();
    // Read before any default is held: a state file that cannot be read is kept aside at once.
    if (m_expected) {
        // The model becomes a tap listener only after its state is loaded, so the first traffic it
        // hears updates the restored state.
        m_expected->load(*m_store, m_op);
        m_link->tap().addListener(m_expected.get());
    }
    if (m_options.holdDefaults)
        m_store->holdNewFiles(true);
    m_book->load();
    // The stored port and speed are taken without opening or sending anything.
    const bool wereHeld = m_ports->opensHeld();
    // The previous setting is put back rather than cleared, so a caller that already held opens
    // keeps them held.
    m_ports->setOpensHeld(true);
    restorePortAndSpeed(*m_link);
    m_ports->setOpensHeld(wereHeld);
    if (!m_options.port.isEmpty())
        m_ports->usePortForThisRun(m_options.port);
    if (m_options.speedIndex >= 0)
        m_ports->useSpeedForThisRun(m_options.speedIndex);
    if (m_options.holdDefaults)
        m_store->holdNewFiles(false);
}

bool Station::save() {
    if (m_options.readOnly)
        return true;
    // The expected state is saved even when held files failed. The && after the call keeps an
    // earlier failure false.
    bool saved = m_store->writeHeldFiles();
    if (m_expected)
        saved = m_expected->save(*m_store) && saved;
    if (!saved)
        m_op.message(QStringLiteral("设置未能保存到 ") + QDir::toNativeSeparators(m_store->programFolder()),
                     QStringLiteral("错误"), Operator::Icon::Error);
    return saved;
}

} // namespace cdesk
