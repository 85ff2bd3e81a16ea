/*
 * Records each Operator call of an unwatched request as an Entry, in call order. Questions get the
 * request's confirmed flag as their answer, and begin() resets the flag, the status text and the
 * list so that nothing carries over from the previous request.
 */
#include "station/requestoperator.h"

#include <QStringList>

namespace cdesk {

void RequestOperator::message(const QString& text, const QString& title, Icon icon) {
    m_entries.append({Entry::Kind::Message, text, title, icon, false});
}

bool RequestOperator::ask(const QString& text, const QString& title, Icon icon, bool) {
    m_entries.append({Entry::Kind::Question, text, title, icon, m_confirmed});
    return m_confirmed;
}

void RequestOperator::showStatus(const QString& text) {
    // A status text equal to the one on show adds no entry. hideStatus clears it, so the same text
    // shown again after a hide is recorded again.
    if (text == m_status)
        return;
    m_status = text;
    m_entries.append({Entry::Kind::Status, text.trimmed(), QString(), Icon::None, false});
}

void RequestOperator::begin(bool confirmed) {
    m_confirmed = confirmed;
    m_status.clear();
    m_entries.clear();
}

void RequestOperator::note(const QString& text) {
    m_entries.append({Entry::Kind::Note, text, QString(), Icon::None, false});
}

QStringList RequestOperator::messageTexts() const {
    QStringList texts;
    for (const Entry& entry : m_entries) {
        if (entry.kind == Entry::Kind::Message)
            texts.append(entry.text);
    }
    return texts;
}

} // namespace cdesk
