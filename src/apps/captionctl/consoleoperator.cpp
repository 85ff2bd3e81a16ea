/*
 * Answers the program's Operator calls on the console: messages, status lines and a single
 * self-rewriting progress line go to stderr, and questions are asked there. With --yes, or when
 * stdin is not a terminal, a question is answered at once without reading input, so unattended
 * runs never wait.
 */
#include "consoleoperator.h"

#include <QTextStream>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace cdesk {

ConsoleOperator::ConsoleOperator(bool assumeYes)
    : m_assumeYes(assumeYes)
    , m_err(stderr) {}

void ConsoleOperator::message(const QString& text, const QString&, Icon) {
    m_err << text << Qt::endl;
}

QString ConsoleOperator::answerText(bool answer) {
    return answer ? QStringLiteral(" 是") : QStringLiteral(" 否（需要 --yes）");
}

bool ConsoleOperator::ask(const QString& text, const QString&, Icon, bool) {
    m_err << text;
    // With no terminal and no --yes, the answer is "No"; answerText adds the note that --yes is
    // needed.
    if (m_assumeYes || !isatty(STDIN_FILENO)) {
        m_err << answerText(m_assumeYes) << Qt::endl;
        return m_assumeYes;
    }
    m_err << QStringLiteral(" [y/N] ") << Qt::flush;
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    // Any other reply, an empty line included, counts as No.
    return answer == QStringLiteral("y") || answer == QStringLiteral("yes") || answer == QStringLiteral("是");
}

void ConsoleOperator::showProgress(const QString& text) {
    if (!isatty(STDERR_FILENO))
        return;
    m_err << '\r' << text.trimmed() << Qt::flush;
    m_progressShown = true;
}

void ConsoleOperator::endProgress() {
    // std::exchange reads and clears the flag in one step, so a second call prints no extra blank
    // line.
    if (std::exchange(m_progressShown, false))
        m_err << Qt::endl;
}

void ConsoleOperator::showStatus(const QString& text) {
    const QString shown = text.trimmed();
    // A status equal to the last one shown is skipped; hideStatus clears it so the same text can
    // appear again.
    if (shown.isEmpty() || shown == m_lastStatus)
        return;
    m_lastStatus = shown;
    m_err << shown << Qt::endl;
}

} // namespace cdesk
