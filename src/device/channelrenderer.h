#pragma once

#include <QImage>

namespace cdesk::device {

struct ChannelState;

// What a channel puts on the screen, as a 720 × 576 picture: the video source as background,
// then the static picture or text and the logo, then the scrolling line over its bar. Display
// items and captions on/off are honoured. A still frame: the scrolling line stands at its start.
QImage renderChannel(const ChannelState& channel);

// Screen size in pixels.
inline constexpr int kScreenWidth = 720;
inline constexpr int kScreenHeight = 576;

} // namespace cdesk::device
