#pragma once

#include <QLabel>
#include <QList>
#include <QPoint>
#include <QWidget>

class QFrame;

namespace cdesk {

struct DeviceContext;

// The "其它" panel: the frame Frame1 with the maintenance menu (Label2_0 … Label2_19 in the four
// groups Frame3_0 … Frame3_3, five entries each in numbering order) and, on the row above it, the
// last-operation label Label19 and the help entry Label2_20 in its rounded frame Shape3.
// Entries that send a command send it here; the others ask the window for their dialog, report or
// list through a signal.
class OtherPanel : public QWidget {
    Q_OBJECT
public:
    // The help entry and the file it opens.
    static constexpr const char* kHelpFile = "other_readme.txt";
    static constexpr const char* kHelpTopic = "其他功能";

    explicit OtherPanel(DeviceContext& ctx, QWidget* parent = nullptr);

    QLabel* entry(int index) const { return m_entries.value(index); }
    QLabel* lastOperationLabel() const { return m_lastOperation; }
    QFrame* menuFrame() const { return m_menuFrame; }
    QFrame* group(int index) const { return m_groups.value(index); }
    QFrame* helpFrame() const { return m_helpFrame; }

    // Puts the panel in its open state before it shows: the last-operation label stays hidden
    // until the toggle shows it with the panel.
    void arrange();
    // Shows or hides the frame, the help entry with its frame and the last-operation label.
    void setPanelShown(bool shown);

    // 128 + the index of the highlighted entry; below 128 when none is.
    int menuHover() const { return m_menuHover; }
    static constexpr int kHoverBase = 128;

public slots:
    // A click on menu entry Label2(index).
    void runEntry(int index);
    // The mouse is over entry index: it turns red, the one highlighted before gets the button-text
    // colour again.
    void highlightMenuEntry(int index);
    // The mouse has left the entries: the highlighted one gets the button-text colour again.
    void clearMenuHighlight();

signals:
    // Entries whose work lies outside the panel. The positions are global: where the drop-down
    // list opens.
    void writeAddressRequested();                    // ⒈ the write-address dialog
    void speedListRequested(QPoint globalPos);       // ⒉ after both questions: the speed list
    void staticCaptionRequested();                   // ⒊ the static caption of the address box's device
    void readChannelParametersRequested();           // ⒋ the four channels' parameters
    void factoryResetRequested();                    // ⒌ the factory-reset dialog
    void displayItemListRequested(QPoint globalPos); // ⒍ the display-items list
    void statusReportRequested();                    // ⒎ the status report of the address box's device
    void helpRequested(const QString& file, const QString& topic); // 使用帮助
    // The mouse is over the panel's own background: the window hides its port and speed lists.
    void backgroundHovered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* makeEntry(int index, QWidget* parent);
    void setEntryColour(int index, const QColor& colour);
    bool confirmSpeedChange();

    DeviceContext& m_ctx;
    QList<QLabel*> m_entries; // by control index
    QList<QFrame*> m_groups;
    QFrame* m_menuFrame = nullptr;
    QFrame* m_helpFrame = nullptr;
    QFrame* m_headerRule = nullptr;
    QLabel* m_lastOperation = nullptr;
    int m_menuHover = 0;
};

// Label8 at the bottom left of the window: opens the "其它" panel in the address book's place and
// closes it again.
class OtherPanelToggle : public QLabel {
    Q_OBJECT
public:
    static constexpr const char* kStartCaption = "其它功能";
    static constexpr const char* kCloseCaption = "收起其他功能";
    static constexpr const char* kOpenCaption = "打开其他功能";

    explicit OtherPanelToggle(OtherPanel& panel, QWidget* parent = nullptr);

    // The widgets the panel takes the place of (the address book Frame13, the port status Frame9
    // and anything else that must not show with it): hidden on opening, shown on closing.
    void setReplacedWidgets(const QList<QWidget*>& widgets) { m_replaced = widgets; }
    bool isOpen() const { return m_open; }

public slots:
    void toggle();

signals:
    // Before the panel shows, after it has been arranged (the window hides its own drop-down lists
    // and decoration here).
    void arranging();
    void openChanged(bool open);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    OtherPanel& m_panel;
    QList<QWidget*> m_replaced;
    bool m_open = false;
};

} // namespace cdesk
