#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cdesk {

struct DeviceContext;
struct StatusReport;

// The size of the viewer's text area, in the window design's twips (15 to a pixel). The window
// is sized to hold it.
struct ViewerArea {
    int widthTwips = 0;
    int heightTwips = 0;
};

// Form2, the program's one secondary window: the startup splash, the text viewer for long texts
// (help, read-backs, reports), and the factory reset and write address dialogs.
class SecondaryWindow : public QWidget {
    Q_OBJECT
public:
    // The splash alone; the viewer and the dialogs need the device context.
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

    // "⒌ 恢复出厂" and "⒈ 修改设备地址": each opening starts from the design state.
    void openFactoryReset();
    void openWriteAddress();
    // Hides Form2 when it shows a long text (help or a report); the splash and the dialogs stay.
    void hideTextViewer();

    // "确定" of the factory reset dialog; "退出" closes the window.
    void applyFactoryReset();
    // "写入地址" (also Enter in the address box).
    void writeAddress();

    QPlainTextEdit* textArea() const { return m_textArea; }
    QGroupBox* resetFrame() const { return m_resetFrame; }
    QCheckBox* deleteOption() const { return m_deleteOption; }
    QCheckBox* speedOption() const { return m_speedOption; }
    QComboBox* speedList() const { return m_speedList; }
    QLabel* speedLabel() const { return m_speedLabel; }
    QPushButton* leaveButton() const { return m_leaveButton; }
    QPushButton* applyButton() const { return m_applyButton; }
    QLabel* addressPrompt() const { return m_addressPrompt; }
    QLineEdit* addressBox() const { return m_addressBox; }
    QPushButton* writeButton() const { return m_writeButton; }
    QLabel* channelNote() const { return m_channelNote; }
    // "确定" under the scan report.
    QPushButton* reportOkButton() const { return m_reportOkButton; }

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
    void hideAll();
    void showDialogCommon();
    void showSpeedChoice(int index);

    DeviceContext* m_ctx = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_loading = nullptr;
    QPlainTextEdit* m_textArea = nullptr;
    QGroupBox* m_resetFrame = nullptr;
    QCheckBox* m_deleteOption = nullptr;
    QCheckBox* m_speedOption = nullptr;
    QComboBox* m_speedList = nullptr;
    QLabel* m_speedLabel = nullptr;
    QPushButton* m_leaveButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QLabel* m_channelNote = nullptr;
    QLabel* m_addressPrompt = nullptr;
    QLineEdit* m_addressBox = nullptr;
    QPushButton* m_writeButton = nullptr;
    QPushButton* m_reportOkButton = nullptr;
    bool m_showsReport = false;
};

} // namespace cdesk
