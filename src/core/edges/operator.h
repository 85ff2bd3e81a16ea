#pragma once

#include <QString>

namespace cdesk {

// Everything an operation asks of the person at the window: messages, questions, the file
// chooser, the yellow status box. The window, the command line and the tests each supply one.
class Operator {
public:
    enum class Icon { None, Error, Question, Warning, Information };

    virtual ~Operator() = default;

    virtual void message(const QString& text, const QString& title, Icon icon) = 0;
    // Yes/No; "No" is the default button. systemModal blocks every window of the desktop.
    virtual bool ask(const QString& text, const QString& title, Icon icon, bool systemModal = false) = 0;
    // Empty result when the operator cancels.
    virtual QString chooseFile(const QString& title, const QString& startFolder, const QString& filter) = 0;

    // The status box; text is shown as it stands (the link adds the leading empty line).
    virtual void showStatus(const QString& text) = 0;
    virtual void hideStatus() = 0;
    virtual void beep() = 0;
    // Lets pending window events through (clicks, painting) during a wait.
    virtual void processEvents() = 0;
    virtual void setMainWindowEnabled(bool enabled) = 0;
    // Brings a minimised main window back to its normal state.
    virtual void restoreMainWindow() {}
    // A long send's progress ("正在发送 … 40%") in place of the status box's text, until
    // endProgress puts the text shown before back.
    virtual void showProgress(const QString& text) { Q_UNUSED(text); }
    virtual void endProgress() {}
    // Hides the secondary window while it shows a long text (help or a report); a picture
    // operation does so before its refusals and at its end.
    virtual void hideTextViewer() {}
};

} // namespace cdesk
