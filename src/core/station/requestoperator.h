#pragma once

#include "edges/operator.h"

#include <QList>
#include <QString>

namespace cdesk {

// The operator of a request nobody watches (a job of the line service): every question is
// answered from the request's own "confirmed" flag, the file chooser chooses nothing, and every
// message, question and status text is kept in order for the request's result.
class RequestOperator final : public Operator {
public:
    struct Entry {
        enum class Kind { Message, Question, Status, Note };
        Kind kind = Kind::Message;
        QString text;
        QString title;
        Icon icon = Icon::None;
        bool answer = false; // a question: what the flag answered
    };

    explicit RequestOperator(bool confirmed)
        : m_confirmed(confirmed) {}

    void message(const QString& text, const QString& title, Icon icon) override;
    bool ask(const QString& text, const QString& title, Icon icon, bool systemModal) override;
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
    void showStatus(const QString& text) override;
    void hideStatus() override { m_status.clear(); }
    void beep() override {}
    void processEvents() override {}

    // A new request: its own answer to questions, and nothing kept from the one before.
    void begin(bool confirmed);
    // A line the request printed beside the messages (a warning, the end of a progress line).
    void note(const QString& text);

    const QList<Entry>& entries() const { return m_entries; }
    // The texts of the messages alone, in order.
    QStringList messageTexts() const;

private:
    bool m_confirmed = false;
    QString m_status; // the text on show, so a repeated one is kept once
    QList<Entry> m_entries;
};

} // namespace cdesk
