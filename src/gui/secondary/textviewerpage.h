#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace cdesk {

// The secondary window's viewer for long texts (help, read-backs, reports): a read-only text
// area and, under a scan report only, "确定".
class TextViewerPage : public QWidget {
    Q_OBJECT
public:
    explicit TextViewerPage(QWidget* parent = nullptr);

    // CR LF line ends are fine.
    void setText(const QString& text);
    // "确定" under the text, with the focus; the height it adds below the text area (pixels).
    int showOkButton();
    void hideOkButton();

    QPlainTextEdit* textArea() const { return m_textArea; }
    QPushButton* okButton() const { return m_okButton; }

signals:
    void okClicked();

private:
    QPlainTextEdit* m_textArea = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace cdesk
