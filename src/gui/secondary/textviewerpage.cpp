/*
 * Builds the text viewer page: a read-only plain text area that fills the page, and below it a
 * default push button. The button stays hidden until showOkButton, and its clicks are forwarded as
 * okClicked.
 */
#include "gui/secondary/textviewerpage.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace cdesk {

TextViewerPage::TextViewerPage(QWidget* parent)
    : QWidget(parent) {
    // No margins: the text area takes the page's whole size, which the window sets.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_textArea = new QPlainTextEdit(this);
    m_textArea->setObjectName(QStringLiteral("RichTextBox1"));
    m_textArea->setReadOnly(true);
    layout->addWidget(m_textArea);

    m_okButton = new QPushButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("ReportOkButton"));
    m_okButton->setDefault(true);
    m_okButton->hide();
    // Sits right-aligned in its own row under the text area.
    layout->addWidget(m_okButton, 0, Qt::AlignRight);
    connect(m_okButton, &QPushButton::clicked, this, &TextViewerPage::okClicked);
}

void TextViewerPage::setText(const QString& text) {
    QString plain = text;
    // The text area holds plain \n lines, so each CR LF pair becomes a single \n and no stray CR
    // is left.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_textArea->setPlainText(plain);
}

int TextViewerPage::showOkButton() {
    m_okButton->show();
    m_okButton->setFocus();
    // The added height is the button's preferred height plus the layout's spacing above it, e.g.
    // 30 + 6 = 36 pixels.
    return m_okButton->sizeHint().height() + layout()->spacing();
}

void TextViewerPage::hideOkButton() {
    m_okButton->hide();
}

} // namespace cdesk
