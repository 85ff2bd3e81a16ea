#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QPointer>

class QLineEdit;
class QTimer;

namespace cdesk {

// The window's one-second countdown (Timer4): after an auto-close send its box shows T − 1 … 0,
// light red, then T again in its normal colour. The box is the auto-close seconds box unless a
// panel starts it on its own box; whoever starts it last owns it.
class AutoCloseCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static const QColor kCountingColour;

    AutoCloseCountdown(QLineEdit* autoCloseBox, QObject* parent = nullptr);

    // Starts T seconds in box (the auto-close box when null). A countdown still running ends
    // first, so no box is left red with a stale number.
    void start(int seconds, QLineEdit* box = nullptr);
    // Ends a running countdown: its box shows T again with its normal colour. Every send ends it
    // before it reads the seconds, so it sends the operator's value, not the remaining seconds.
    void end();
    // One timer period.
    void tick();

    bool isRunning() const;
    QTimer* timer() const { return m_timer; }
    QLineEdit* box() const;
    int total() const { return m_total; }

private:
    void finish();

    QLineEdit* m_autoCloseBox = nullptr;
    QPointer<QLineEdit> m_box;
    QTimer* m_timer = nullptr;
    QPalette m_normalPalette;
    int m_total = 0;
    int m_ticks = 0;
};

} // namespace cdesk
