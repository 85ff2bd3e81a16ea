#pragma once

#include "edges/operator.h"
#include "support/qtprinters.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cdesk::test {

// Records what an operation shows the operator and answers its questions from a script.
class RecordingOperator final : public Operator {
public:
    struct Message {
        QString text;
        QString title;
        Icon icon;
    };
    struct Question {
        QString text;
        QString title;
        Icon icon;
        bool systemModal;
    };

    void message(const QString& text, const QString& title, Icon icon) override;
    bool ask(const QString& text, const QString& title, Icon icon, bool systemModal) override;
    QString chooseFile(const QString& title, const QString& startFolder, const QString& filter) override;
    void showStatus(const QString& text) override;
    void hideStatus() override;
    void beep() override { ++beeps; }
    void processEvents() override { ++eventPasses; }
    void showProgress(const QString& text) override { progressLog.append(text); }
    void endProgress() override { ++progressEnds; }
    void moment(Moment moment) override;

    // Answers, used in order; "No" when the script runs out.
    QList<bool> answers;
    QStringList files;

    QList<Message> messages;
    QList<Question> questions;
    QStringList statusLog; // every text shown, "" for each hide
    QString statusText;
    bool statusVisible = false;
    int beeps = 0;
    int eventPasses = 0;
    QList<bool> windowEnabledLog;
    QStringList progressLog; // every progress text, in order
    int progressEnds = 0;
    int textViewerHides = 0; // picture answers
    int sendEnds = 0;

    QStringList messageTexts() const;
    void clear();
};

} // namespace cdesk::test
