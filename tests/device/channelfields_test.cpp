// A channel's fields go through one list to the JSON dump and to the expected display's state
// file. Files written before keep reading and writing back byte for byte, and the dump keeps its
// keys.
#include "device/expectedline.h"
#include "device/statejson.h"
#include "edges/clock.h"
#include "support/fakeserialport.h"
#include "support/qtprinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using namespace cdesk;
using namespace cdesk::device;
using cdesk::test::hex;

namespace {

// Frames that leave a value in every stored field of channels 1, 2 and 3 and a speed on box 1.
QList<QByteArray> framesForEveryField() {
    return {
        hex("5A 5B 01 22 00 00  01 00 04  B0 A1 B0 A2"),               // scroll text, small font
        hex("5A 5B 01 20 00  1A 00 55 02 03 19 0C 0B 04 71 0F 00 1E"), // scroll block, video 1, saved
        // a small message in slot 2, shown: one cell of 128 bytes and its trailer
        hex("5A 5B 01 81 01 01 01 02 01 00 00") + QByteArray(128, '\x3C') + hex("01 02 03 04 05 06 07"),
        hex("5A 5B 01 13 01 05 00"),                                        // display items 5, saved
        hex("5A 5B 01 13 00 09 00"),                                        // scrolling and pauses off
        hex("5A 5B 01 19 00 00"),                                           // captions off
        hex("5A 5B 01 23 00 01 04 05 00 96 21 00 04 01 00 1E B0 A1 B0 A2"), // static text, boot, 30 s
        hex("5A 5B 01 24 00 00 3C 01"),                                     // close the line in 60 s
        hex("5A 5B 02 88 01 00 02 03 00 64 40 02 00 00 00 05 A5 5A"),       // boot picture, 5 s
        hex("5A 5B 03 88 01 00 02 03 00 64 40 00 00 00 00 00 FF 00"),       // logo
        hex("5A 5B 03 80 00 01 00 08 00 00  FE 00 00 04 B0 A1 B0 A2"),      // boot scroll text
        hex("5A 5B 04 17 77 03"),                                           // box 1 to 9600 bps
    };
}

// The state file the model of those frames wrote before its fields had one list.
QByteArray storedState() {
    return hex("434458440001000001a27eb942f0000000060000000d1a00550203190c0b04700f001e00000004b0a1b0a2"
               "0000000d1a00550203190c0b04710f001e00000087") +
           QByteArray(128, '\x3C') +
           hex("0102030405060700000002a55a00000002ff00000000020007360301000000b10000000101000000"
               "02000000020000002004050000010001010000000101000000040000000500000096210000001e00"
               "00000000000000000000000000000000000000000000ffffffff0101000000010100000004000000"
               "0500000096210000001e0000000000000000000000000000000000000000000000ffffffffffffff"
               "ff000000000000000000000000000000000000000000000000ffffffff0001020000000100000003"
               "000000000000ea100102000000a8ffffffff000000000000000000ffffffff0707010100000200ff"
               "ffffff00000000000000000000000000000000000001000000010000000200000003000000644002"
               "00000005000000040200ffffffff0000000000000000000000000000000000000100000001000000"
               "02000000030000006440020000000500000004ffffffff0000000000000000000000000000000000"
               "00000000000000ffffffff0000000000000000134c0003000000a8ffffffff000000000000000000"
               "ffffffff0707010100000000ffffffff000000000000000000000000000000000000000000000000"
               "0000000000000000000000000000000000ffffffff0000ffffffff00000000000000000000000000"
               "00000000000000000000000000000000000000000000000000000000ffffffff0000000101010000"
               "0001000000020000000300000064400000000000000000050000ffffffffffffffff0001033600");
}

// Every key of an object as a path ("scroll.codes"); the members of an array as "name[].key".
void collectKeys(const QJsonObject& object, const QString& prefix, QSet<QString>& keys) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = prefix + it.key();
        keys.insert(path);
        if (it->isObject())
            collectKeys(it->toObject(), path + u'.', keys);
        for (const QJsonValue& member : it->toArray())
            if (member.isObject())
                collectKeys(member.toObject(), path + QStringLiteral("[]."), keys);
    }
}

struct ChannelFieldsTest : ::testing::Test {
    ChannelFieldsTest() {
        for (const QByteArray& frame : framesForEveryField()) {
            clock.advance(20);
            model.feed(frame, clock.nowMs());
        }
    }
    QByteArray json(const ExpectedLine& line, int address) const {
        return QJsonDocument(channelToJson(*line.channel(address))).toJson(QJsonDocument::Compact);
    }
    VirtualClock clock;
    ExpectedLine model{clock};
};

} // namespace

TEST_F(ChannelFieldsTest, TheStateFileKeepsItsBytes) {
    EXPECT_EQ(model.saveState(), storedState());

    // Loaded at the same moment, the stored file gives the same channels and writes back unchanged.
    VirtualClock later;
    later.advanceTo(clock.nowMs());
    ExpectedLine loaded(later);
    ASSERT_TRUE(loaded.loadState(storedState()));
    for (int address = 0; address < 8; ++address)
        EXPECT_EQ(json(loaded, address), json(model, address)) << address;
    EXPECT_EQ(loaded.saveState(), storedState());
}

TEST_F(ChannelFieldsTest, TheDumpKeepsItsKeys) {
    QSet<QString> keys;
    for (int address = 0; address < 4; ++address)
        collectKeys(channelToJson(*model.channel(address)), QString(), keys);
    QSet<QString> expected;
    for (const char* key : {"address",
                            "scroll",
                            "scroll.codes",
                            "scroll.text",
                            "scroll.font",
                            "scroll.parameters",
                            "scroll.savedParameters",
                            "scroll.shownMessage",
                            "displayMask",
                            "savedDisplayMask",
                            "captionsOn",
                            "pausesActive",
                            "videoSource",
                            "outline",
                            "static",
                            "static.kind",
                            "static.text",
                            "static.picture",
                            "boot",
                            "boot.scrollCodes",
                            "boot.scrollText",
                            "boot.scrollFont",
                            "boot.staticKind",
                            "boot.staticText",
                            "boot.picture",
                            "logo",
                            "largeMessages",
                            "smallMessages",
                            "fontBlocks",
                            "fontLoading",
                            "autoCloseAtMs",
                            "autoCloseKind"})
        expected.insert(QString::fromLatin1(key));
    for (const char* text : {"static.text", "boot.staticText"}) {
        for (const char* key :
             {"codes", "text", "font", "lineSpacing", "hOffset", "vPosition", "look", "autoCloseSeconds"})
            expected.insert(QStringLiteral("%1.%2").arg(QLatin1String(text), QLatin1String(key)));
    }
    for (const char* picture : {"static.picture", "boot.picture", "logo"}) {
        for (const char* key :
             {"width", "height", "hOffset", "vPosition", "look", "slot", "displaySeconds", "bytes", "sha1"})
            expected.insert(QStringLiteral("%1.%2").arg(QLatin1String(picture), QLatin1String(key)));
    }
    for (const char* key : {"slot", "cells", "bytes", "sha1"})
        expected.insert(QStringLiteral("smallMessages[].%1").arg(QLatin1String(key)));
    QStringList got = keys.values();
    QStringList want = expected.values();
    got.sort();
    want.sort();
    EXPECT_EQ(got, want);
}
