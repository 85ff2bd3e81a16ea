#pragma once

#include "edges/operator.h"

#include <QPointer>

#include <QTextEdit>

namespace cdesk {

// The operator at the window: Qt message boxes with the program's titles and icons, the file
// chooser, and the yellow status box of the main window.
class QtOperator final : public Operator {
public:
    explicit QtOperator(QWidget* window = nullptr);

    void setWindow(QWidget* window) { m_window = window; }
    void setStatusBox(QTextEdit* box) { m_statusBox = box; }

    void message(const QString& text, const QString& title, Icon icon) override;
    bool ask(const QString& text, const QString& title, Icon icon, bool systemModal) override;
    QString chooseFile(const QString& title, const QString& startFolder, const QString& filter) override;
    void showStatus(const QString& text) override;
    void hideStatus() override;
    void beep() override;
    void processEvents() override;
    void setMainWindowEnabled(bool enabled) override;
    void restoreMainWindow() override;

private:
    QPointer<QWidget> m_window;
    QPointer<QTextEdit> m_statusBox;
};

} // namespace cdesk
