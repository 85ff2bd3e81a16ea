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
    // Lets pending events through (clicks, painting) during a wait.
    virtual void processEvents() = 0;
    // A long send's progress ("正在发送 … 40%") in place of the status box's text, until
    // endProgress puts the text shown before back.
    virtual void showProgress(const QString& text) { Q_UNUSED(text); }
    virtual void endProgress() {}

    // Points of an operation an operator with a screen may follow; the others ignore them.
    enum class Moment {
        InputHeld,     // the person's input waits (while "操作完成" must be seen)
        InputReleased, // and may come again
        SendEnded,     // a text send has ended (a window brings itself back from the taskbar)
        PictureAnswer, // a picture operation answers (a long text on screen is put away first)
    };
    virtual void moment(Moment moment) { Q_UNUSED(moment); }
};

// Holds the operator's input for as long as it lives.
class InputHold {
public:
    explicit InputHold(Operator& op)
        : m_op(op) {
        m_op.moment(Operator::Moment::InputHeld);
    }
    ~InputHold() { m_op.moment(Operator::Moment::InputReleased); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

private:
    Operator& m_op;
};

} // namespace cdesk
