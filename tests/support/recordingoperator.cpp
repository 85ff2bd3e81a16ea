/*
 * Stands in for the operator during tests: each call into the Operator interface is appended to a
 * public log or counter, and questions and file choices are answered from the scripted answers and
 * files lists. Tests read those fields after an operation and use clear between steps.
 */
#include "support/recordingoperator.h"

namespace cdesk::test {

void RecordingOperator::message(const QString& text, const QString& title, Icon icon) {
    messages.append({text, title, icon});
}

bool RecordingOperator::ask(const QString& text, const QString& title, Icon icon, bool systemModal) {
    questions.append({text, title, icon, systemModal});
    // Answers are consumed front first; once the script is empty every question gets false.
    return answers.isEmpty() ? false : answers.takeFirst();
}

QString RecordingOperator::chooseFile(const QString&, const QString&, const QString&) {
    // An empty string is returned when no scripted file is left.
    return files.isEmpty() ? QString() : files.takeFirst();
}

void RecordingOperator::showStatus(const QString& text) {
    statusText = text;
    statusVisible = true;
    statusLog.append(text);
}

void RecordingOperator::hideStatus() {
    statusVisible = false;
    // The empty entry marks the hide, so the log shows the order of shows and hides.
    statusLog.append(QString());
}

QStringList RecordingOperator::messageTexts() const {
    QStringList texts;
    for (const Message& m : messages)
        texts.append(m.text);
    return texts;
}

// The scripts (answers, files) and the current status text and visibility are left as they are.
void RecordingOperator::clear() {
    messages.clear();
    questions.clear();
    statusLog.clear();
    beeps = 0;
    eventPasses = 0;
    windowEnabledLog.clear();
    progressLog.clear();
    progressEnds = 0;
    textViewerHides = 0;
    sendEnds = 0;
}

void RecordingOperator::moment(Moment moment) {
    switch (moment) {
    case Moment::InputHeld:
    case Moment::InputReleased:
        // InputHeld records false and InputReleased true, so the log follows whether the window
        // takes input.
        windowEnabledLog.append(moment == Moment::InputReleased);
        break;
    case Moment::SendEnded:
        ++sendEnds;
        break;
    case Moment::PictureAnswer:
        ++textViewerHides;
        break;
    }
}

} // namespace cdesk::test
