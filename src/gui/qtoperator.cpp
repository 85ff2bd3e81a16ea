/*
 * Shows the program's operator dialogs through Qt: message boxes, yes/no questions, a file chooser
 * and a status text box, plus the window's reactions to moments around a send. A progress display
 * borrows the status box and, when it ends, restores the status it replaced. In screenshot mode no
 * dialog waits. The first box is grabbed over the window into the screenshot file, the application
 * is told to exit with that outcome, and every box is closed unanswered. A free function installs
 * Qt's Chinese translation.
 */
#include "gui/qtoperator.h"

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace cdesk {

namespace {

// Icon::None, and any value the switch does not name, fall through to NoIcon.
QMessageBox::Icon toQtIcon(Operator::Icon icon) {
    switch (icon) {
    case Operator::Icon::Error:
        return QMessageBox::Critical;
    case Operator::Icon::Question:
        return QMessageBox::Question;
    case Operator::Icon::Warning:
        return QMessageBox::Warning;
    case Operator::Icon::Information:
        return QMessageBox::Information;
    case Operator::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QtOperator::QtOperator(QWidget* window)
    : m_window(window) {}

void QtOperator::message(const QString& text, const QString& title, Icon icon) {
    QMessageBox box(toQtIcon(icon), title, text, QMessageBox::Ok, m_window);
    if (inScreenshotMode()) {
        pictureAndClose(box);
        return;
    }
    box.exec();
}

bool QtOperator::ask(const QString& text, const QString& title, Icon icon, bool systemModal) {
    QMessageBox box(toQtIcon(icon), title, text, QMessageBox::Yes | QMessageBox::No, m_window);
    // No is the default button, so pressing Enter answers No.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // A system-modal question blocks every window of the application and stays above other
    // windows.
    if (systemModal) {
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    if (inScreenshotMode()) {
        pictureAndClose(box);
        // A question in screenshot mode always answers No.
        return false;
    }
    return box.exec() == QMessageBox::Yes;
}

QString QtOperator::chooseFile(const QString& title, const QString& startFolder, const QString& filter) {
    if (inScreenshotMode())
        return {};
    // The program writes patterns as "图片 (*.bmp;*.gif)"; Qt separates them with spaces.
    QString qtFilter = filter;
    static const QRegularExpression kPatterns(QStringLiteral("\\(([^)]*)\\)"));
    // Rewrites each parenthesised group: 图片 (*.bmp;*.gif) becomes 图片 (*.bmp *.gif), and text
    // outside parentheses is untouched.
    for (auto it = kPatterns.globalMatch(filter); it.hasNext();) {
        const auto match = it.next();
        qtFilter.replace(match.captured(0), u'(' + match.captured(1).replace(u';', u' ') + u')');
    }
    return QFileDialog::getOpenFileName(m_window, title, startFolder, qtFilter);
}

void QtOperator::showStatus(const QString& text) {
    // Until a status box is set, status and progress calls do nothing.
    if (!m_statusBox)
        return;
    m_statusBox->setPlainText(text);
    // Every line centred, not only the one the cursor is in.
    QTextCursor all(m_statusBox->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    all.mergeBlockFormat(centred);
    m_statusBox->show();
    m_statusBox->raise();
}

void QtOperator::hideStatus() {
    if (m_statusBox)
        m_statusBox->hide();
}

void QtOperator::showProgress(const QString& text) {
    if (!m_statusBox)
        return;
    // Only the first of nested progress calls records the status it covers, so endProgress
    // restores what showed before any progress. A hidden box records an empty string.
    if (!m_inProgress) {
        m_inProgress = true;
        m_beforeProgress = m_statusBox->isVisible() ? m_statusBox->toPlainText() : QString();
    }
    showStatus(text);
}

void QtOperator::endProgress() {
    if (!m_inProgress || !m_statusBox)
        return;
    m_inProgress = false;
    // Status A, then two progress texts, then endProgress shows A again; with no status before,
    // the box hides.
    if (m_beforeProgress.isEmpty())
        hideStatus();
    else
        showStatus(m_beforeProgress);
}

void QtOperator::beep() {
    QApplication::beep();
}

void QtOperator::processEvents() {
    QApplication::processEvents();
}

void QtOperator::moment(Moment moment) {
    switch (moment) {
    case Moment::InputHeld:
    case Moment::InputReleased:
        // InputHeld disables the whole window and InputReleased enables it again.
        if (m_window)
            m_window->setEnabled(moment == Moment::InputReleased);
        break;
    case Moment::SendEnded:
        // After a send, a minimized window is restored; any other window is left as it is.
        if (m_window && m_window->isMinimized())
            m_window->showNormal();
        break;
    case Moment::PictureAnswer:
        if (m_hideTextViewer)
            m_hideTextViewer();
        break;
    }
}

void QtOperator::pictureAndClose(QMessageBox& box) {
    if (!m_screenshotTaken) {
        box.show();
        // Processing events lets the newly shown box paint before it is grabbed.
        QApplication::processEvents();
        m_screenshotSaved = savePicture(&box);
        m_screenshotTaken = true;
        // The run ends once the code that showed the box is done.
        QTimer::singleShot(0, qApp, [saved = m_screenshotSaved] { QApplication::exit(saved ? 0 : 1); });
    }
    // Every box in screenshot mode closes: the first after its picture, later ones unseen.
    box.close();
}

bool QtOperator::takeScreenshot() {
    if (!m_screenshotTaken) {
        // Without a box only the window is pictured; later calls return the first result without
        // saving again.
        m_screenshotSaved = savePicture(nullptr);
        m_screenshotTaken = true;
    }
    return m_screenshotSaved;
}

bool QtOperator::savePicture(QWidget* box) {
    QPixmap picture;
    if (m_window)
        picture = m_window->grab();
    if (box) {
        const QPixmap boxPicture = box->grab();
        // Without a window, the box picture is saved alone.
        if (picture.isNull()) {
            picture = boxPicture;
        } else {
            // The box over the middle of the window, as it shows.
            QPainter painter(&picture);
            // Centred: a 300×200 box on an 800×600 window is drawn at (250, 200).
            painter.drawPixmap((picture.width() - boxPicture.width()) / 2,
                               (picture.height() - boxPicture.height()) / 2, boxPicture);
        }
    }
    // An empty picture is not saved and counts as a failure.
    const bool saved = !picture.isNull() && picture.save(m_screenshotFile);
    std::printf("%s %s\n", saved ? "screenshot saved to" : "could not save screenshot to",
                qPrintable(m_screenshotFile));
    if (box) {
        if (const auto* messageBox = qobject_cast<QMessageBox*>(box))
            std::printf("with the box: %s\n", qPrintable(messageBox->text()));
    }
    // Flushing puts both lines on stdout before the scheduled exit ends the run.
    std::fflush(stdout);
    return saved;
}

bool installQtChineseTranslation() {
    // Parented to the application, so it lives as long as the application does; a translation that
    // fails to load is deleted and reported as false.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace cdesk
