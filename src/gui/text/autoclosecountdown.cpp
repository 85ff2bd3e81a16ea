/*
 * Counts down once a second in a line edit. start saves the box's palette and tints its base, each
 * tick shows the seconds left, and finish restores the total and the palette, then returns m_box
 * to the auto-close box. m_box is a guarded pointer, so a box destroyed mid-count is skipped.
 */
#include "gui/text/autoclosecountdown.h"

#include <QLineEdit>
#include <QTimer>

namespace cdesk {

const QColor AutoCloseCountdown::kCountingColour = QColor(255, 128, 128);

AutoCloseCountdown::AutoCloseCountdown(QLineEdit* autoCloseBox, QObject* parent)
    : QObject(parent)
    , m_autoCloseBox(autoCloseBox)
    , m_box(autoCloseBox)
    , m_timer(new QTimer(this)) {
    m_timer->setObjectName(QStringLiteral("Timer4"));
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &AutoCloseCountdown::tick);
}

bool AutoCloseCountdown::isRunning() const {
    return m_timer->isActive();
}

QLineEdit* AutoCloseCountdown::box() const {
    return m_box;
}

void AutoCloseCountdown::start(int seconds, QLineEdit* box) {
    end();
    // Zero or negative seconds start nothing, though end has already restored any countdown that
    // was running.
    if (seconds <= 0)
        return;
    // A null box falls back to the auto-close box.
    m_box = box ? box : m_autoCloseBox;
    m_normalPalette = m_box->palette();
    QPalette counting = m_normalPalette;
    counting.setColor(QPalette::Base, kCountingColour);
    m_box->setPalette(counting);
    // With start(3), the first three ticks show 2, 1 and 0. The third tick then finishes and puts
    // 3 back.
    m_ticks = 0;
    m_total = seconds;
    m_timer->start();
}

void AutoCloseCountdown::end() {
    if (isRunning())
        finish();
}

void AutoCloseCountdown::tick() {
    ++m_ticks;
    if (m_ticks <= m_total && m_box)
        m_box->setText(QString::number(m_total - m_ticks));
    if (m_ticks >= m_total)
        finish();
}

void AutoCloseCountdown::finish() {
    m_timer->stop();
    if (m_box) {
        m_box->setText(QString::number(m_total));
        m_box->setPalette(m_normalPalette);
    }
    m_box = m_autoCloseBox;
}

} // namespace cdesk
