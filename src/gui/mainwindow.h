#pragma once

#include "link/devicecontext.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTextEdit;

namespace cdesk {

class AddressBook;
class Addressing;
class AddressBookPanel;
class AddressingFrame;
class SecondaryWindow;
class SerialLink;
class SerialPort;

// The operator's main window. It takes the port, clock, operator and settings folder from
// outside, so tests run the real window on a fake port and a virtual clock.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static const QString kDefaultCaption;
    static constexpr int kWidth = 640;  // 9600 twips at 96 dpi
    static constexpr int kHeight = 513; // 7700 twips at 96 dpi

    MainWindow(SerialPort& port, Clock& clock, Operator& op, SettingsStore& store, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Restores the operator's settings behind the splash, shows the window, and finally
    // test-opens the chosen port.
    void startUp();
    bool loaded() const { return m_loaded; }

    SerialLink& link() { return *m_link; }
    AddressBook& book() { return *m_book; }
    Addressing& addressing() { return *m_addressing; }
    DeviceContext& context() { return *m_context; }
    QTextEdit* statusBox() const { return m_statusBox; }
    SecondaryWindow* secondaryWindow() const { return m_secondary; }
    QMenu* portMenu() const { return m_portMenu; }
    QGroupBox* sendPanel() const { return m_sendPanel; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildQuickButtons();
    void buildPortStatus();
    void keepWindowSize();
    void showPortMenu();
    void choosePort(int index);
    void refreshPortToolTips();

    SettingsStore& m_store;
    Operator& m_operator;
    std::unique_ptr<SerialLink> m_link;
    std::unique_ptr<AddressBook> m_book;
    std::unique_ptr<Addressing> m_addressing;
    std::unique_ptr<DeviceContext> m_context;

    QPushButton* m_portButton = nullptr;
    QComboBox* m_portList = nullptr;
    QComboBox* m_speedList = nullptr;
    QMenu* m_portMenu = nullptr;
    QGroupBox* m_portFrame = nullptr;
    QLabel* m_portLabel = nullptr;
    AddressingFrame* m_addressingFrame = nullptr;
    QGroupBox* m_sendPanel = nullptr;
    QTextEdit* m_statusBox = nullptr;
    AddressBookPanel* m_bookPanel = nullptr;
    SecondaryWindow* m_secondary = nullptr;
    bool m_loaded = false;
};

} // namespace cdesk
