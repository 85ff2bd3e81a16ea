/*
 * Raises the stop level one step at a time without locks, and builds the two messages shown when a
 * stop meets a frame.
 */
#include "link/stoprequest.h"

namespace cdesk {

int StopRequest::raise() {
    int level = m_level.load();
    // On failure compare_exchange_weak reloads level, so a concurrent raise is counted, not lost;
    // it stops climbing at kNow.
    while (level < kNow && !m_level.compare_exchange_weak(level, level + 1)) {
    }
    return level < kNow ? level + 1 : kNow;
}

QString finishingFrameText(qint64 seconds, const QString& key) {
    return QStringLiteral(
               "正在完成当前帧，剩余约%1秒；再按一次 %2 立即中止（设备会把后面的命令当作本帧数据）")
        .arg(seconds)
        .arg(key);
}

QString abortedFrameText() {
    return QStringLiteral("已立即中止（设备会把后面的命令当作本帧数据）");
}

} // namespace cdesk
