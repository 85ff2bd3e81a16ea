#pragma once

#include "graphics/graphicmessage.h"

#include <QGroupBox>
#include <optional>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace cdesk {

class PreviewWindow;
struct DeviceContext;

// Frame10 "编辑滚动图文短信": text in any installed font or a small picture stored in one of the
// 30 slots of the large or small cells.
class MessagePanel : public QGroupBox {
    Q_OBJECT
public:
    MessagePanel(DeviceContext& ctx, PreviewWindow& preview, QWidget* parent = nullptr);

    // Combo11, sorted; filled once at start-up, the first entry selected.
    void setFontList(const QStringList& fonts);
    // The panel's own part of MainWindow::openMessageEditor: the last message text back into
    // Text7, the shift and zoom at "原形", the slot at "1".
    void open();
    // "字符垂直调整" and "缩放" follow the product model.
    void setShiftAndZoomEnabled(bool enabled);

    graphics::MessagePanelFields fields() const;
    // The message text with CR LF line ends.
    QString messageText() const;
    void setMessageText(const QString& text);
    std::optional<QString> lastText() const { return m_lastText; }

    // "下载字符" (graphics::downloadMessageText), "下载图片" (graphics::downloadMessagePicture)
    // and the two previews.
    void downloadText();
    void downloadPicture();
    void previewText();
    void previewPicture();

signals:
    // A slot was recorded: the rebuilt list of the large (small = false) or small slots.
    void slotRecorded(bool small, const QString& list);

private:
    void finish(const graphics::MessageResult& result, bool small);

    DeviceContext& m_ctx;
    PreviewWindow& m_preview;
    std::optional<QString> m_lastText;

    QPlainTextEdit* m_textBox = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_shift = nullptr;
    QComboBox* m_zoom = nullptr;
    QComboBox* m_slot = nullptr;
    QComboBox* m_font = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_show = nullptr;
    QPushButton* m_textButton = nullptr;
    QPushButton* m_pictureButton = nullptr;
    QPushButton* m_previewButton = nullptr;
};

} // namespace cdesk
