#pragma once

#include "link/linetap.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

namespace cdesk {

class Clock;
class Operator;
class SettingsStore;

// What each device on the line should be showing now, worked out from everything this program
// has sent: a model of the line fed with every transmission through the link's tap. Core knows
// no layouts: a layer above it hands a factory to the station; without one there is no model.
class ExpectedDisplay : public LineListener {
public:
    // Addresses a device can have: 0..251 (base 0..62, four channels each).
    static constexpr int kLastDeviceAddress = 251;

    // The 720 × 576 picture the device at address should show now (its timers run to the
    // clock's now first); a null image for an address no device can have. On a "sim:" port
    // target, the virtual line's own picture once that line has heard something.
    virtual QImage picture(int address, const QString& portTarget = {}) = 0;
    // Changes whenever picture(address, portTarget) may have changed: cheap to ask often.
    virtual quint64 pictureRevision(int address, const QString& portTarget = {}) = 0;
    // The whole answer (head and body) the device at address would give to ReadScrollStatus;
    // empty for an address no device can have.
    virtual QByteArray scrollStatusAnswer(int address) = 0;

    // The model as bytes, and back; loadState leaves the model as it was and returns false for
    // bytes it cannot read. Pending timers keep their remaining time less the wall time between.
    virtual QByteArray saveState() = 0;
    virtual bool loadState(const QByteArray& bytes) = 0;
    // Grows with every change of the model's state (a frame that changed a channel, a timer).
    virtual quint64 stateRevision() const = 0;
    // The program sends nothing more: what the devices make of the quiet that follows (a frame
    // that ends by silence, an unfinished one dropped) happens now. save() does this first.
    virtual void sendingEnded() {}

    // The state file in the settings folder. load: a missing file leaves the model fresh; a file
    // that cannot be read is kept aside as kStateFile + ".bad", told to the operator once, and
    // the model starts fresh. save: atomically, and only when the model changed since its load
    // or last save. False when a file could not be written.
    bool load(SettingsStore& store, Operator& op);
    bool save(SettingsStore& store);
    bool unsaved() const { return stateRevision() != m_savedRevision; }

    // A model on clock (the link's).
    using Factory = std::function<std::unique_ptr<ExpectedDisplay>(Clock& clock)>;

    static inline const QString kStateFile = QStringLiteral("ExpectedDisplay.dat");

private:
    quint64 m_savedRevision = 0;
};

} // namespace cdesk
