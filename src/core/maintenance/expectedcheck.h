#pragma once

#include "edges/sendoutcome.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cdesk {

class ExpectedDisplay;
struct DeviceContext;

// One line of a device's status report beside the line the expected display gives.
struct ComparedLine {
    QString readBack; // empty where the device's report has no such line
    QString expected; // empty where the expected report has no such line
    bool differs = false;
};

// The two reports paired line by line: lines with the same caption (the text up to "：") stand
// side by side, in report order; a line only one report has stands opposite an empty one.
QList<ComparedLine> compareStatusLines(const QStringList& readBack, const QStringList& expected);

struct ExpectedCheck {
    SendOutcome outcome = SendOutcome::Refused;
    int address = -1;
    QList<ComparedLine> lines;
    int differences() const;
    // "设备读回与预计一致", or how many lines differ.
    QString summary() const;
};

// The mark of a line that differs.
inline const QString kDiffersMark = QStringLiteral("≠");

// "设备状态" of the expected display: reads the status report of the device at address as the
// report does (with its messages; 255 is refused), works out the report the expected display
// gives for that address, and pairs the two. No lines when the device gave no report.
ExpectedCheck checkExpectedStatus(DeviceContext& ctx, ExpectedDisplay& model, quint8 address);

} // namespace cdesk
