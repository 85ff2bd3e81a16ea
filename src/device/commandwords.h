#pragma once

#include "device/commandtable.h"

#include <QString>

// The window's words for the commands of the table: what the decoder says after a command's
// target, and how it reads the command's answer. Each row of the table points at its own.
namespace cdesk::device::words {

// Details, said after the target.
QString channelNamed(const DecodedFrame& frame); // QueryVersion, QueryChannelAddress
QString baseAddress(const DecodedFrame& frame);
QString displayControl(const DecodedFrame& frame);
QString videoSource(const DecodedFrame& frame);
QString linkSpeed(const DecodedFrame& frame);
QString captionsOnOff(const DecodedFrame& frame);
QString scrollParameters(const DecodedFrame& frame);
QString scrollTextMode(const DecodedFrame& frame);
QString scrollText(const DecodedFrame& frame);
QString staticText(const DecodedFrame& frame);
QString autoClose(const DecodedFrame& frame);
QString bootScrollText(const DecodedFrame& frame);
QString graphicMessage(const DecodedFrame& frame);
QString staticImage(const DecodedFrame& frame);
QString staticDisplayParams(const DecodedFrame& frame);
QString serviceRead(const DecodedFrame& frame);
QString fontBlock(const DecodedFrame& frame);
QString fontBlockContinued(const DecodedFrame& head);

// Answers.
QString answerToVersion(const DecodedAnswer& answer);
QString answerToChannelAddress(const DecodedAnswer& answer);
QString answerToPoll(const DecodedAnswer& answer);
QString answerToScrollStatus(const DecodedAnswer& answer);
QString answerToServiceRead(const DecodedAnswer& answer);
QString answerToStaticRead(const DecodedAnswer& answer);
QString answerToFontStart(const DecodedAnswer& answer);
QString answerToFontBlock(const DecodedAnswer& answer);

// Bytes as upper-case hex, a space between them.
QString hexText(const QByteArray& bytes);

} // namespace cdesk::device::words
