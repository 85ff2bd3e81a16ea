#pragma once

#include <QString>
#include <atomic>

namespace cdesk {

// The operator's request to stop the operation that runs. The first request stops it at the next
// point that leaves the devices in a known state (between frames, probe speeds, scan addresses or
// font blocks); the second stops it at once, even in the middle of a frame. captionctl raises it
// from its signal handler, so the state is lock-free atomics and nothing else.
class StopRequest {
public:
    enum Level : int { kNone = 0, kAtSafePoint = 1, kNow = 2 };

    // One step further (at most kNow); the new level. Safe in a signal handler.
    int raise();
    int level() const { return m_level.load(); }
    bool requested() const { return level() != kNone; }
    void clear() { m_level.store(kNone); }

    // Set by the link while a frame is partly on its way: stopping now leaves the devices taking
    // whatever comes next as the rest of it. Read in a signal handler.
    bool midFrame() const { return m_midFrame.load(); }
    void setMidFrame(bool on) { m_midFrame.store(on); }

    // The key that asks for a stop, as the messages name it: "Ctrl-C" on the command line, "Esc"
    // in the window. Set once, before any operation runs.
    const QString& key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }

private:
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
    std::atomic<int> m_level{kNone};
    std::atomic<bool> m_midFrame{false};
    QString m_key = QStringLiteral("Ctrl-C");
};

// Told once when a first stop arrives within a frame, which then goes out whole: seconds is the
// line time of what is still to go, rounded up.
QString finishingFrameText(qint64 seconds, const QString& key);
// The last word of a stop at once in the middle of a frame.
QString abortedFrameText();

} // namespace cdesk
