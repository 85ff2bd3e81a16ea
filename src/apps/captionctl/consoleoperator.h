#pragma once

#include "edges/operator.h"

#include <QTextStream>

namespace cdesk {

// The operator of a command line run: messages go to stderr as the window would show them;
// questions are answered by --yes, by the person at a terminal, or "No".
class ConsoleOperator final : public Operator {
public:
    explicit ConsoleOperator(bool assumeYes);

    void message(const QString& text, const QString& title, Icon icon) override;
    bool ask(const QString& text, const QString& title, Icon icon, bool systemModal) override;
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
    void showStatus(const QString& text) override;
    void hideStatus() override { m_lastStatus.clear(); }
    void beep() override {}
    void processEvents() override {}
    // A long send's progress, on one line that rewrites itself, when stderr is a terminal.
    void showProgress(const QString& text) override;
    void endProgress() override;

    QTextStream& err() { return m_err; }
    // What follows a question on stderr once it is answered without the person: " 是" for --yes,
    // " 否（需要 --yes）" without a terminal.
    static QString answerText(bool answer);

private:
    bool m_assumeYes = false;
    QString m_lastStatus;
    bool m_progressShown = false;
    QTextStream m_err;
};

} // namespace cdesk
