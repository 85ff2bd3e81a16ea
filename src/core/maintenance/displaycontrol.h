#pragma once

#include "addressbook/targeting.h"
#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace cdesk {

struct DeviceContext;

namespace maintenance {

// DisplayControl operation codes the devices take (11 exists but no entry sends it).
inline constexpr int kFirstDisplayOp = 8;
inline constexpr int kLastDisplayOp = 17;
inline constexpr int kRebootSubCode = 0x05;
inline constexpr int kDisplayOpSubCode = 0x00; // byte 4 of the operation form
inline constexpr qint64 kDoneFlashMs = 1000;

// The display-items list: eight "（保存）" entries, "取消退出", the eight again "（不保存）",
// "取消退出".
inline constexpr int kDisplayItemCount = 18;
// The video list: eight sources (index = source byte) and "退出"; the outline list: eleven choices.
inline constexpr int kVideoSourceCount = 8;
inline constexpr int kVideoOutlineCount = 11;

} // namespace maintenance

// What a display-items entry sends: save 1 keeps the setting for the next start; mask bit 0 the
// scrolling line, bit 1 the static picture or text, bit 2 the logo.
struct DisplayItems {
    quint8 save = 1;
    quint8 mask = 7;
};

const QStringList& displayItemEntries(); // index 0..17, index 7 is the startup choice
// nullopt for the two "取消退出" entries and anything outside the list.
std::optional<DisplayItems> displayItemsAt(int index);
const QStringList& videoSourceEntries();  // index 0..8 (8 "退出")
const QStringList& videoOutlineEntries(); // index 0..10

// Frames. The operation form carries its queue in the same transmission; the others leave the
// queue to a second one.
QByteArray displayControlFrame(const TargetSelection& target, int op);
QByteArray displayItemsFrame(const TargetSelection& target, const DisplayItems& items);
QByteArray switchCaptionsFrame(const TargetSelection& target, bool on);
QByteArray rebootFrame(const TargetSelection& target);
QByteArray videoSourceFrame(const TargetSelection& target, int source);
// The service form: 5A 5B FF 14 choice, no count byte.
QByteArray videoOutlineFrame(int choice);

// The entries of the maintenance menu, by control index 0..20.
enum class MaintenanceAction {
    DisplayControl, // argument: the operation code
    SwitchCaptions, // argument: 0 off, 1 on
    Reboot,
    WriteAddress,  // the write-address dialog
    ChangeSpeed,   // two questions, then the speed list
    StaticCaption, // the static caption of the address box's device, in the text viewer
    ReadChannels,  // readChannelParameters
    StatusReport,  // the status report of the address box's device
    FactoryReset,  // the factory-reset dialog
    DisplayItems,  // drops down the display-items list
    Help,
};

struct MaintenanceEntry {
    int index = 0;
    QString caption;
    MaintenanceAction action = MaintenanceAction::Help;
    int argument = 0;
    // A command of its own: sent here, "操作完成" once it has gone out.
    bool sendsCommand() const {
        return action == MaintenanceAction::DisplayControl || action == MaintenanceAction::SwitchCaptions ||
               action == MaintenanceAction::Reboot;
    }
};

inline constexpr int kMaintenanceEntryCount = 21;
inline constexpr int kHelpEntryIndex = 20;

const QList<MaintenanceEntry>& maintenanceEntries(); // in control index order
std::optional<MaintenanceEntry> maintenanceEntry(int index);
// The label beside the panel after a click on the entry: " 最后一次操作 → " and the caption
// without its number sign; nullopt for "使用帮助" (the label stays as it is).
std::optional<QString> lastOperationLabel(int index);

// Operations. Each begins its own operation on the link; "操作完成" shows only once a frame has
// been sent and has left the port. Refused after a message (the "关闭" port, the addressing, the
// port); Cancelled when another operation runs, or for a list entry that sends nothing.

// DisplayControl with op 8..17: the frame and its queue in one transmission.
SendOutcome displayControl(DeviceContext& ctx, int op);
SendOutcome switchCaptions(DeviceContext& ctx, bool on);
SendOutcome rebootDevice(DeviceContext& ctx);
// The command of a menu entry that sends one (sendsCommand()); Refused for any other entry.
SendOutcome sendMenuCommand(DeviceContext& ctx, const MaintenanceEntry& entry);

// The list choices: nothing happens and nothing is said while the port choice holds its opens
// (Cancelled), while the port list is at "关闭" (PortClosed), or for an entry that sends nothing
// (Cancelled).
SendOutcome chooseDisplayItems(DeviceContext& ctx, int index);
SendOutcome chooseVideoSource(DeviceContext& ctx, int index);

// The service button beside the outline list: broadcast, no count, no status. A choice outside
// 0..10 sends nothing (Refused).
SendOutcome sendVideoOutline(DeviceContext& ctx, int choice);

} // namespace cdesk
