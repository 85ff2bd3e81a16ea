#pragma once

#include <QString>

namespace cdesk::graphics {

// The static picture panel's text field with its two layouts, "文字横排" and "文字纵排". The saved
// horizontal text is only replaced while the field shows the horizontal text, so reopening the
// panel in vertical layout never loses what the operator typed.
class PictureTextField {
public:
    explicit PictureTextField(QString text = QStringLiteral("在这里输入图文字符信息"));

    bool vertical() const { return m_vertical; }
    // What the field shows, and the text that "字符下载" draws.
    QString shown() const { return m_shown; }
    // The operator's own text ("pic_char.txt" stores this at exit).
    QString horizontalText() const { return m_vertical ? m_savedHorizontal : m_shown; }

    // The operator edited the field (it is read-only in vertical layout).
    void edit(const QString& text);
    // "文字纵排" (true) or "文字横排" (false).
    void setVertical(bool vertical);
    // The panel was opened: the field's text becomes the saved horizontal text, while horizontal.
    void panelOpened();

private:
    QString m_shown;
    QString m_savedHorizontal;
    bool m_vertical = false;
};

} // namespace cdesk::graphics
