#pragma once

#include <QByteArray>
#include <QString>

namespace cdesk {

// Code page 936 (GBK), the encoding of the settings files and of device text. A character the
// code page cannot hold becomes "?".
QByteArray toCodePage936(const QString& text);
QString fromCodePage936(const QByteArray& bytes);

} // namespace cdesk
