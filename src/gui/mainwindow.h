#pragma once

#include "edges/devicecontext.h"
#include "gui/text/sendpanel.h"

#include "help/helptext.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class QBoxLayout;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMouseEvent;
class QPushButton;
class QTextEdit;

class QHBoxLayout;

namespace cdesk {

class AddressBook;
class Addressing;
class AddressBookPanel;
class AddressingFrame;
class BootScrollPanel;
class MessagePanel;
class PicturePanel;
class PreviewWindow;
class ScrollParameterPanel;
class OtherPanel;
class OtherPanelToggle;
class QuickCommands;
class FontLibraryPanel;
class SecondaryWindow;
class ExpectedDisplay;
class ExpectedWindow;
class LineMonitorWindow;
class PortChoice;
class SerialLink;
class TrafficLog;
class SerialPort;
class Station;

// The operator's main window over a station, so tests run the real window on a fake port and a
// virtual clock.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static const QString kDefaultCaption;
    static constexpr int kWidth = 640;  // logical pixels
    static constexpr int kHeight = 513; // logical pixels

    explicit MainWindow(Station& station, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Restores the operator's settings behind the splash, shows the window, and finally
    // test-opens the chosen port.
    void startUp();
    // False from the start of startUp until its very end.
    bool loaded() const { return m_loaded; }
    // Window units per screen pixel (1440 / the screen's dots per inch), read once at startup.
    int twipsPerPixel() const { return m_twipsPerPixel; }
    // The product model "KR-A".."KR-C" (0..2): "KR-B" until a stored model is applied.
    int productModel() const;
    // With mode 0 the panels are put in place; any mode then re-applies the send mode.
    void layoutMainWindow(int mode);

    // "维护": the service controls, shown on demand over the right of the window. The font
    // library's controls go into fontLibrarySlot().
    QPushButton* serviceButton() const { return m_serviceButton; }
    QFrame* serviceArea() const { return m_serviceArea; }
    QBoxLayout* fontLibrarySlot() const { return m_fontLibrarySlot; }
    // "线路监视": every record of the line since the window was made, in its own window.
    LineMonitorWindow* lineMonitor() const { return m_lineMonitor; }
    QPushButton* lineMonitorButton() const { return m_lineMonitorButton; }
    TrafficLog& trafficLog() { return *m_trafficLog; }
    // "预计显示": what each device should show, from what this program sent; null without a model.
    ExpectedDisplay* expectedDisplay() const { return m_expected; }
    QPushButton* expectedButton() const { return m_expectedButton; }
    // Made the first time the button is clicked.
    ExpectedWindow* expectedWindow() const { return m_expectedWindow; }

    SerialLink& link() { return *m_link; }
    PortChoice& ports() { return *m_ports; }
    AddressBook& book() { return *m_book; }
    AddressBookPanel* bookPanel() const { return m_bookPanel; }
    Addressing& addressing() { return *m_addressing; }
    DeviceContext& context() { return *m_context; }
    QTextEdit* statusBox() const { return m_statusBox; }
    SecondaryWindow* secondaryWindow() const { return m_secondary; }
    QMenu* portMenu() const { return m_portMenu; }
    SendPanel* sendPanel() const { return m_sendPanel; }
    BootScrollPanel* bootScrollPanel() const { return m_bootScrollPanel; }
    // Frame12: the static picture panel of the picture send modes and of "编辑开机静止信息".
    PicturePanel* picturePanel() const { return m_picturePanel; }
    // Frame10: the graphic message panel of "编辑滚动图文短信".
    MessagePanel* messagePanel() const { return m_messagePanel; }
    PreviewWindow* previewWindow() const { return m_previewWindow; }
    QMenu* sendModeMenu() const { return m_sendModeMenu; }
    QComboBox* sendModeList() const { return m_sendModeList; }
    // Which editor panel is in front; the numbers are those of the window design.
    enum class PanelCode {
        Send = 0,
        ScrollParameters = 1,
        StaticPicture = 2,
        BootScroll = 3,
        GraphicMessage = 4
    };
    Q_ENUM(PanelCode)
    PanelCode panelCode() const { return m_panelCode; }

    // The mode list's entry `mode` is picked, or the program sets it.
    void selectSendMode(int mode);
    // "编辑开机滚动信息".
    void openBootScrollEditor();
    // "滚动参数及视频设置": the scroll parameter panel in front.
    void openScrollParameters();
    OtherPanel* otherPanel() const { return m_otherPanel; }
    OtherPanelToggle* otherPanelToggle() const { return m_otherToggle; }
    QuickCommands* quickCommands() const { return m_quickCommands; }
    QMenu* speedMenu() const { return m_speedMenu; }
    // "编辑开机静止信息".
    void openStaticPanel();
    // "编辑滚动图文短信".
    void openMessageEditor();
    // Stores the picture and static parameters, the send mode, the mode texts and the picture
    // text, once per run; closing the window runs it.
    void shutDown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildQuickButtons();
    void buildPortStatus();
    void keepWindowSize();
    void showPortMenu();
    void choosePort(int index);
    void refreshPortToolTips();
    void connectOtherPanel();
    QHBoxLayout* buildTopRow();
    QHBoxLayout* buildEditorRow();
    void buildPanelArea();
    void buildStatusBox();
    void showHelp(const HelpEntry& help);
    // "字幕发送界面": the send panel of the current mode in front again.
    void showSendPanel();
    void buildSendModeList();
    void openSendModeList();
    void buildPanelTable();
    // Brings a panel of the table to the front: the others hidden, the editor buttons set, its
    // opening run.
    void showPanel(PanelCode code);
    void fillFontLists();
    void showSlotList(bool small, const QString& list);
    void restoreScrollText();
    void restoreSendMode();
    void restoreProductModel();
    void selectProductModel(int model);
    void buildProductModel();
    void buildServiceArea();
    void toggleServiceArea(bool shown);
    // A press on this object lands outside the open "维护" area (and not on its button).
    bool isOutsideServiceArea(QObject* watched, const QMouseEvent& press) const;
    void buildLineMonitor();
    void showLineMonitor();
    void showExpectedWindow();

    // The line and everything on it; the window shows it and lives no longer than it.
    Station& m_station;
    SettingsStore& m_store;
    Operator& m_operator;
    TrafficLog* m_trafficLog;
    ExpectedDisplay* m_expected;
    PortChoice* m_ports;
    SerialLink* m_link;
    AddressBook* m_book;
    Addressing* m_addressing;
    DeviceContext* m_context;

    QPushButton* m_portButton = nullptr;
    QComboBox* m_portList = nullptr;
    QComboBox* m_speedList = nullptr;
    QMenu* m_portMenu = nullptr;
    QGroupBox* m_portFrame = nullptr;
    QLabel* m_portLabel = nullptr;
    AddressingFrame* m_addressingFrame = nullptr;
    QPushButton* m_sendModeButton = nullptr;
    QComboBox* m_sendModeList = nullptr;
    QMenu* m_sendModeMenu = nullptr;
    QPushButton* m_bootScrollButton = nullptr;
    QPushButton* m_staticPanelButton = nullptr;
    QPushButton* m_messageButton = nullptr;
    QWidget* m_panelArea = nullptr;
    SendPanel* m_sendPanel = nullptr;
    PicturePanel* m_picturePanel = nullptr;
    MessagePanel* m_messagePanel = nullptr;
    PreviewWindow* m_previewWindow = nullptr;
    BootScrollPanel* m_bootScrollPanel = nullptr;
    ScrollParameterPanel* m_scrollParameterPanel = nullptr;
    OtherPanel* m_otherPanel = nullptr;
    OtherPanelToggle* m_otherToggle = nullptr;
    QuickCommands* m_quickCommands = nullptr;
    FontLibraryPanel* m_fontLibraryPanel = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_sendPanelButton = nullptr;
    QMenu* m_speedMenu = nullptr;
    QPushButton* m_scrollParameterButton = nullptr;
    QTextEdit* m_statusBox = nullptr;
    AddressBookPanel* m_bookPanel = nullptr;
    SecondaryWindow* m_secondary = nullptr;
    QGroupBox* m_productFrame = nullptr;
    QButtonGroup* m_productModels = nullptr;
    QPushButton* m_serviceButton = nullptr;
    QFrame* m_serviceArea = nullptr;
    QBoxLayout* m_fontLibrarySlot = nullptr;
    LineMonitorWindow* m_lineMonitor = nullptr;
    QPushButton* m_lineMonitorButton = nullptr;
    ExpectedWindow* m_expectedWindow = nullptr;
    QPushButton* m_expectedButton = nullptr;
    bool m_loaded = false;
    bool m_shutDownDone = false;
    // A close came during a scan: the window closes once the scan has stopped, reporting nothing.
    bool m_closeAfterScan = false;
    int m_twipsPerPixel = 15;
    PanelCode m_panelCode = PanelCode::Send;

    // An editor panel of the panel area: its widget, the button that opens it (disabled while it
    // is in front; the send and scroll parameter panels have none among the three) and what it
    // does each time it comes to the front.
    struct EditorPanel {
        PanelCode code;
        QWidget* widget = nullptr;
        QPushButton* button = nullptr;
        std::function<void()> opened;
    };
    QList<EditorPanel> m_panels;
};

} // namespace cdesk
