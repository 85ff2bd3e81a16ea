#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

namespace cdesk {

struct DeviceContext;

// The font library's service controls: Command20 "下载字库" (prepare the device), Command18
// "下载字库" (the 51 blocks), Command16 "读服务数据" with its selector list Combo6 ("0" … "4").
// Esc anywhere in the application during the block transfer stops it before the next block.
class FontLibraryPanel : public QWidget {
    Q_OBJECT
public:
    explicit FontLibraryPanel(DeviceContext& ctx, QWidget* parent = nullptr);

    QPushButton* prepareButton() const { return m_prepare; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* serviceReadButton() const { return m_serviceRead; }
    QComboBox* selectorList() const { return m_selectors; }
    bool downloading() const { return m_downloading; }

public slots:
    void prepareFontLibrary();
    void downloadFontLibrary();
    void serviceRead();

signals:
    // The main message field RichTextBox1(0) is to show this text in place of its own: the chosen
    // file's path, or the service read's hex text ("Err" without a reply).
    void messageFieldChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DeviceContext& m_ctx;
    QPushButton* m_prepare = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_serviceRead = nullptr;
    QComboBox* m_selectors = nullptr;
    bool m_downloading = false;
    bool m_cancelRequested = false;
};

} // namespace cdesk
