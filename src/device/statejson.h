#pragma once

#include <QJsonObject>

namespace cdesk::device {

class CaptionLine;
struct ChannelState;

// The line's state as JSON: faults, then each box with its speed, version and four channels.
// Texts appear both as their code bytes in hex and decoded; pictures and slots by size and SHA-1.
QJsonObject lineToJson(const CaptionLine& line);
QJsonObject channelToJson(const ChannelState& channel);

} // namespace cdesk::device
