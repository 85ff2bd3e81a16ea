#pragma once

#include <QWidget>

namespace cdesk {

struct DeviceContext;
struct StatusReport;
class FactoryResetPage;
class SplashPage;
class TextViewerPage;
class WriteAddressPage;

// The size of the viewer's text area, in the window design's twips (15 to a pixel). The window
// is sized to hold it.
struct ViewerArea {
    int widthTwips = 0;
    int heightTwips = 0;
};

// Form2, the program's one secondary window: a shell over four pages, the startup splash, the
// text viewer for long texts (help, read-backs, reports), and the factory reset and write address
// dialogs. It keeps the window's title, size and place, and what its showing and closing mean
// to the rest of the program.
class SecondaryWindow : public QWidget {
    Q_OBJECT
public:
    // The splash and the viewer alone; the dialogs need the device context.
    explicit SecondaryWindow(QWidget* parent = nullptr);
    // While visible, the window tells the port choice so (port and speed choices send nothing
    // then), and closing it enables the main window again.
    explicit SecondaryWindow(DeviceContext& ctx, QWidget* parent = nullptr);

    static constexpr ViewerArea kStaticCaptionArea{5600, 3600};
    static constexpr ViewerArea kStatusReportArea{8300, 8600};
    static constexpr ViewerArea kHelpArea{8300, 8600};
    static constexpr ViewerArea kScanReportArea{5000, 4500};
    static const QString kDesignTitle;

    void showSplash();

    // The viewer: title, text (CR LF line ends are fine) and the text area's size. Not modal; a
    // later use replaces the text.
    void showText(const QString& title, const QString& text, ViewerArea area);
    // A help text: the file from the help folder (by default the one beside the program) under
    // the title "使用帮助---" + topic; a missing file shows "帮助文件未找到".
    void showHelp(const QString& file, const QString& topic, const QString& folder = QString());
    // "⒎ 指定地址当前字幕信息": the report when the device answered; after a missing answer the
    // viewer is hidden; a refusal before asking leaves the window as it is.
    void showStatusReport(const StatusReport& report);
    // "⒊ 指定地址静止字幕": the read-back's text.
    void showStaticCaption(const QString& text);
    // The scan report under the title kScanReportTitle, placed a third across and half way down
    // the main window (the parent), which is disabled until this window closes: by "确定", by Esc
    // or by the window's own close. The main window then is enabled and active again.
    void showReport(const QString& text);
    static const QString kScanReportTitle;

    // "⒌ 恢复出厂" and "⒈ 修改设备地址": each opening starts from the design state. Without a
    // device context there are no dialogs to open.
    void openFactoryReset();
    void openWriteAddress();
    // Hides Form2 when it shows a long text (help or a report); the splash and the dialogs stay.
    void hideTextViewer();

    SplashPage* splashPage() const { return m_splash; }
    TextViewerPage* textViewer() const { return m_viewer; }
    // Null without a device context.
    FactoryResetPage* factoryResetPage() const { return m_factoryReset; }
    WriteAddressPage* writeAddressPage() const { return m_writeAddress; }

signals:
    // The window has been closed, by the operator or by the program.
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void hidePages();
    void showDialog();

    DeviceContext* m_ctx = nullptr;
    SplashPage* m_splash = nullptr;
    TextViewerPage* m_viewer = nullptr;
    FactoryResetPage* m_factoryReset = nullptr;
    WriteAddressPage* m_writeAddress = nullptr;
    bool m_showsReport = false;
};

} // namespace cdesk
