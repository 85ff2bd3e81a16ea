#pragma once

#include "edges/sendoutcome.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace cdesk {

struct DeviceContext;

// DeleteBootCaptions to every device: 5A 5B FF 15 06 00.
QByteArray deleteBootCaptionsFrame();

// The choices of the factory reset dialog.
struct FactoryResetRequest {
    bool deleteBootCaptions = false; // "删除所有连接设备的开机字幕"
    // "修改所有连接设备的通信波特率为：" ticked, with the speed list's index (0 = 1200 … 7 = 115200).
    // A typed speed that names no entry is an index outside the list: refused.
    std::optional<int> newSpeedIndex;
    // The dialog shows its warning and both status texts whichever option is ticked. A run that
    // is not the dialog's (captionctl) shows only the steps that go out: the speed warning and
    // "正在修改…" with a new speed, "正在删除…" and its pause with the delete, and a question of
    // its own for the delete alone.
    bool onlyStepsThatRun = false;
};

struct FactoryResetResult {
    SendOutcome outcome = SendOutcome::Refused;
    // What was done, in one line, once the reset ran to its end; empty otherwise.
    QString done;
    // The dialog closes: the reset ran, or stopped on a port that did not open. It stays open
    // when nothing was chosen, when the operator said "No", and while another operation runs.
    bool closeDialog = false;
};

// The speed list index of a speed text ("9600" → 3); nullopt when it names no entry.
std::optional<int> factoryResetSpeedIndex(const QString& speedText);

// What the reset asks before it starts: the bridge warning whenever the dialog runs it or the
// speed changes, else the question about the boot captions alone; none when nothing is chosen.
QString factoryResetQuestion(const FactoryResetRequest& request);

// "确定" of the factory reset dialog. Warns about radio and Ethernet serial bridges and asks
// (question icon, "No" preselected). With a new speed: SetLinkSpeed at each of the eight speeds
// from 1200 up (the port reopened at that speed, 100 ms after each frame), so every device hears
// it at the speed it uses; 2000 ms; the port label shows the new speed, "BTL.TXT" stores it and
// the link uses it from then on. Then "正在删除…" and 1000 ms, and with the delete option
// DeleteBootCaptions at the speed now in use and 50 ms.
// A port that does not open stops the reset there after its one message: the link keeps the
// speed it had and nothing is stored. The outcome is Refused too when "BTL.TXT" could not be
// written (the devices and the link are at the new speed then).
FactoryResetResult applyFactoryReset(DeviceContext& ctx, const FactoryResetRequest& request);

} // namespace cdesk
