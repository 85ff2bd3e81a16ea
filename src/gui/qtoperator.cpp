#include "gui/qtoperator.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>

namespace cdesk {

namespace {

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
    box.exec();
}

bool QtOperator::ask(const QString& text, const QString& title, Icon icon, bool systemModal) {
    QMessageBox box(toQtIcon(icon), title, text, QMessageBox::Yes | QMessageBox::No, m_window);
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    if (systemModal) {
        box.setWindowModality(Qt::ApplicationModal);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    return box.exec() == QMessageBox::Yes;
}

QString QtOperator::chooseFile(const QString& title, const QString& startFolder, const QString& filter) {
    // The program writes patterns as "图片 (*.bmp;*.gif)"; Qt separates them with spaces.
    QString qtFilter = filter;
    static const QRegularExpression kPatterns(QStringLiteral("\\(([^)]*)\\)"));
    for (auto it = kPatterns.globalMatch(filter); it.hasNext();) {
        const auto match = it.next();
        qtFilter.replace(match.captured(0), u'(' + match.captured(1).replace(u';', u' ') + u')');
    }
    return QFileDialog::getOpenFileName(m_window, title, startFolder, qtFilter);
}

void QtOperator::showStatus(const QString& text) {
    if (!m_statusBox)
        return;
    m_statusBox->setPlainText(text);
    m_statusBox->setAlignment(Qt::AlignCenter);
    m_statusBox->show();
    m_statusBox->raise();
}

void QtOperator::hideStatus() {
    if (m_statusBox)
        m_statusBox->hide();
}

void QtOperator::beep() {
    QApplication::beep();
}

void QtOperator::processEvents() {
    QApplication::processEvents();
}

void QtOperator::setMainWindowEnabled(bool enabled) {
    if (m_window)
        m_window->setEnabled(enabled);
}

void QtOperator::restoreMainWindow() {
    if (m_window && m_window->isMinimized())
        m_window->showNormal();
}

} // namespace cdesk
