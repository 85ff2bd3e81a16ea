#pragma once

#include "edges/operator.h"

#include <QPointer>

#include <QTextEdit>
#include <functional>

class QMessageBox;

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
    void showProgress(const QString& text) override;
    void endProgress() override;
    // The window greys itself while input waits, comes back from the taskbar after a send, and
    // puts its text viewer away before a picture operation answers.
    void moment(Moment moment) override;
    // What hides the secondary window's text viewer; the program sets it once the window exists.
    void setTextViewerHider(std::function<void()> hide) { m_hideTextViewer = std::move(hide); }

    // Screenshot mode: no box waits for anyone. The first message box or question is pictured
    // over the window into file and closed at once (a question answers "No"); later ones close
    // unseen, and the file chooser chooses nothing.
    void setScreenshotFile(const QString& file) { m_screenshotFile = file; }
    bool screenshotTaken() const { return m_screenshotTaken; }
    // The picture of the window, unless a box has already been pictured; true when the file was
    // written. Says on stdout where it went.
    bool takeScreenshot();

private:
    bool inScreenshotMode() const { return !m_screenshotFile.isEmpty(); }
    void pictureAndClose(QMessageBox& box);
    bool savePicture(QWidget* box);

    QPointer<QWidget> m_window;
    QPointer<QTextEdit> m_statusBox;
    bool m_inProgress = false;
    std::function<void()> m_hideTextViewer;
    QString m_beforeProgress; // the status text a progress display replaced, "" when hidden
    QString m_screenshotFile;
    bool m_screenshotTaken = false;
    bool m_screenshotSaved = false;
};

// Loads Qt's own Chinese texts (qtbase_zh_CN), so standard dialogs and box buttons speak the
// program's language. False when the translation is not installed.
bool installQtChineseTranslation();

} // namespace cdesk
