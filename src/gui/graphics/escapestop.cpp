#include "gui/graphics/escapestop.h"

#include "link/seriallink.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace cdesk {

EscapeStop::EscapeStop(SerialLink& link)
    : m_link(link) {
    m_link.stopRequest().clear();
    m_link.stopRequest().setKey(QStringLiteral("Esc"));
    // Esc reaches whichever widget has the focus; the application's filter sees it first.
    QCoreApplication::instance()->installEventFilter(this);
}

EscapeStop::~EscapeStop() {
    QCoreApplication::instance()->removeEventFilter(this);
    m_link.stopRequest().clear();
}

bool EscapeStop::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // A key held down repeats: only a new press is a second request.
            if (!key->isAutoRepeat())
                m_link.stopRequest().raise();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace cdesk
