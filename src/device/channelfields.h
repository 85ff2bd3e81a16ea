#pragma once

#include "device/channelstate.h"
#include "device/scrollblock.h"

// The fields of a channel's state, listed once for everything that takes a channel apart or puts
// one together: the JSON dump (statejson.cpp) and the expected display's state file
// (expectedline.cpp). A field added to ChannelState and to the list below reaches all of them.
namespace cdesk::device::fields {

// Where a field goes.
enum class Kept {
    Everywhere,
    FileOnly, // the state file: a present flag the dump shows as an empty object instead
    DumpOnly, // the dump: the file knows it from the channel's place, or never holds it
};

// One field, named as the dump names it.
struct Field {
    const char* key;
    const char* group = nullptr; // the dump's object it sits in ("scroll", "static", "boot")
    Kept kept = Kept::Everywhere;
    int dumpFactor = 1; // the dump shows the value times this (a width in bytes as dots)

    bool stored() const { return kept != Kept::DumpOnly; }
    bool dumped() const { return kept != Kept::FileOnly; }
};

// The lists call the visitor once a field, in the order the state file stores them. Item is the
// struct or a const one; the visitor has one member for each kind of field:
//   number(field, int, min, max)   a whole number; the state file takes min..max back
//   byte(field, quint8)            flag(field, bool)            kind(field, StaticKind)
//   codes(field, textKey, QByteArray, most)   device character codes: the dump adds their text
//   bytes(field, QByteArray, most)            other bytes, at most `most` of them
//   bits(field, QByteArray)                   a picture's rows or a message's cells
//   text(field, StaticTextItem)  picture(field, StaticPicture)  messages(field, slots, dots)
//   timer(field, qint64 atMs)    blocks(field, QMap<int, QByteArray>)
// A nested item (a text, a picture, a message slot) is taken apart by its own list below.

template <class Text, class Visitor> void visitText(Text& t, Visitor& v) {
    v.flag(Field{"present", nullptr, Kept::FileOnly}, t.present);
    v.codes(Field{"codes"}, "text", t.codes, 0xFFFF);
    v.byte(Field{"font"}, t.font);
    v.number(Field{"lineSpacing"}, t.lineSpacing, 0, 0xFF);
    v.number(Field{"hOffset"}, t.hOffset, 0, 0xFF);
    v.number(Field{"vPosition"}, t.vPosition, 0, 0xFFFF);
    v.byte(Field{"look"}, t.look);
    v.number(Field{"autoCloseSeconds"}, t.autoCloseSeconds, 0, 0xFFFF);
}

template <class Picture, class Visitor> void visitPicture(Picture& p, Visitor& v) {
    v.flag(Field{"present", nullptr, Kept::FileOnly}, p.present);
    v.number(Field{"width", nullptr, Kept::Everywhere, 8}, p.widthBytes, 0, 0xFF);
    v.number(Field{"height"}, p.height, 0, 0xFFFF);
    v.number(Field{"hOffset"}, p.hOffset, 0, 0xFF);
    v.number(Field{"vPosition"}, p.vPosition, 0, 0xFFFF);
    v.byte(Field{"look"}, p.look);
    v.byte(Field{"slot"}, p.slot);
    v.number(Field{"displaySeconds"}, p.displaySeconds, 0, 0xFFFF);
    v.bits(Field{"bits"}, p.bits);
}

template <class Slot, class Visitor> void visitMessage(Slot& s, Visitor& v) {
    v.number(Field{"cells"}, s.cells, 0, 0xFF);
    v.bits(Field{"data"}, s.data);
}

// `revision` is neither dumped nor stored: it only tells a renderer to draw again.
template <class Channel, class Visitor> void visitChannel(Channel& c, Visitor& v) {
    v.number(Field{"address", nullptr, Kept::DumpOnly}, c.address, 0, 0xFF);
    v.codes(Field{"codes", "scroll"}, "text", c.scrollCodes, wire::kScrollBufferBytes);
    v.byte(Field{"font", "scroll"}, c.scrollFont);
    v.bytes(Field{"parameters", "scroll"}, c.scrollParameters, ScrollParameterBlock::kBytes);
    v.bytes(Field{"savedParameters", "scroll"}, c.savedScrollParameters, ScrollParameterBlock::kBytes);
    v.number(Field{"shownMessage", "scroll"}, c.shownMessage, -1, 2 * wire::kMessageSlots - 1);
    v.byte(Field{"displayMask"}, c.displayMask);
    v.byte(Field{"savedDisplayMask"}, c.savedDisplayMask);
    v.flag(Field{"captionsOn"}, c.captionsOn);
    v.flag(Field{"pausesActive"}, c.pausesActive);
    v.byte(Field{"videoSource"}, c.videoSource);
    v.flag(Field{"outline"}, c.outline);
    v.kind(Field{"kind", "static"}, c.staticKind);
    v.text(Field{"text", "static"}, c.staticText);
    v.picture(Field{"picture", "static"}, c.staticPicture);
    v.kind(Field{"staticKind", "boot"}, c.bootStaticKind);
    v.text(Field{"staticText", "boot"}, c.bootStaticText);
    v.picture(Field{"picture", "boot"}, c.bootPicture);
    v.codes(Field{"scrollCodes", "boot"}, "scrollText", c.bootScrollCodes, 0xFFFF);
    v.byte(Field{"scrollFont", "boot"}, c.bootScrollFont);
    v.picture(Field{"logo"}, c.logo);
    v.messages(Field{"largeMessages"}, c.largeMessages, wire::kLargeCell);
    v.messages(Field{"smallMessages"}, c.smallMessages, wire::kSmallCell);
    // Font blocks pass through the expected display without being kept: they show nothing.
    v.blocks(Field{"fontBlocks", nullptr, Kept::DumpOnly}, c.fontBlocks);
    v.flag(Field{"fontLoading", nullptr, Kept::DumpOnly}, c.fontLoading);
    v.timer(Field{"autoCloseAtMs"}, c.autoCloseAtMs);
    v.byte(Field{"autoCloseKind"}, c.autoCloseKind);
}

} // namespace cdesk::device::fields
