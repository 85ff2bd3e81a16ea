// The Telnet layer of a serial server that takes its speed from us: data bytes both ways, the
// option talk, and the server's answers, however the bytes are cut into reads.
#include "link/telnetcodec.h"

#include <gtest/gtest.h>

namespace cdesk {
namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

using Option = TelnetCodec::Option;
using Reply = TelnetCodec::ComPortReply;

// The speed goes out as four big-endian bytes: 115200 is 00 01 C2 00 and 9600 is 00 00 25 80. For
// 255, its FF byte is doubled inside the command as well.
TEST(TelnetCodec, DataAndCommandsGoOutWithEveryFFDoubled) {
    const struct {
        QByteArray made;
        QByteArray expected;
    } cases[] = {
        {TelnetCodec::escape({}), {}},
        {TelnetCodec::escape(hex("5A5B0116")), hex("5A5B0116")},
        {TelnetCodec::escape(hex("5A5BFF177703")), hex("5A5BFFFF177703")},
        {TelnetCodec::escape(hex("FFFFFF")), hex("FFFFFFFFFFFF")},
        {TelnetCodec::escape(hex("0DFF000A")), hex("0DFFFF000A")},
        {TelnetCodec::setBaudRate(115200), hex("FFFA2C010001C200FFF0")},
        {TelnetCodec::setBaudRate(9600), hex("FFFA2C0100002580FFF0")},
        // A value with 0xFF in it is doubled too.
        {TelnetCodec::setBaudRate(255), hex("FFFA2C01000000FFFFFFF0")},
        {TelnetCodec::comPortCommand(TelnetCodec::kPurgeData, hex("03")), hex("FFFA2C0C03FFF0")},
        {TelnetCodec().start(), hex("FFFB00FFFD00FFFB2C")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.made.toHex(' '), c.expected.toHex(' '));
}

// Collects the output of every piece, so a whole feed and a cut feed can be compared field by
// field.
struct Decoded {
    QByteArray data;
    QByteArray answers;
    QList<Reply> replies;
    Option comPort = Option::Off;
};

// Feeds the pieces one after the other, as reads of a socket bring them.
Decoded decodeInPieces(const QList<QByteArray>& pieces, bool started) {
    TelnetCodec codec;
    // Without start() the codec has asked for nothing, so it answers the server's requests in kind
    // and the option stays Off.
    if (started)
        codec.start();
    Decoded out;
    for (const QByteArray& piece : pieces) {
        out.data += codec.decode(piece);
        // Both take calls run after every piece, so each answer and reply is collected once,
        // whatever piece it finished in.
        out.answers += codec.takeAnswers();
        out.replies += codec.takeComPortReplies();
    }
    out.comPort = codec.comPort();
    return out;
}

TEST(TelnetCodec, WhatTheServerSendsSplitAtEveryByte) {
    const struct {
        const char* what;
        QByteArray in;
        QByteArray data;
        QByteArray answers;
        // The expected reply number is the received byte minus 100: 0x65 is 101 and gives 1, 0x66
        // gives 2, 0x70 is 112 and gives 12.
        QList<Reply> replies;
        Option comPort;
        // Defaults to true, so only the one case listing false runs without start().
        bool started = true;
    } cases[] = {
        {"plain data", hex("000D0A41"), hex("000D0A41"), {}, {}, Option::Asked},
        {"IAC IAC is one FF", hex("5AFFFF01FFFFFFFF"), hex("5AFF01FFFF"), {}, {}, Option::Asked},
        {"the server agrees to all we asked",
         hex("FFFD00FFFB00FFFD2C41"),
         hex("41"),
         {},
         {},
         Option::Accepted},
        {"the server refuses the option", hex("FFFD00FFFB00FFFE2C41"), hex("41"), {}, {}, Option::Refused},
        {"a refusal with WONT", hex("FFFC2C"), {}, {}, {}, Option::Refused},
        {"options we don't speak are refused",
         hex("FFFB01FFFD18FFFB03FFFD1F"),
         {},
         hex("FFFE01FFFC18FFFE03FFFC1F"),
         {},
         Option::Asked},
        {"a refusal of something we never asked is not answered",
         hex("FFFC05FFFE18"),
         {},
         {},
         {},
         Option::Asked},
        {"the server asks for binary first",
         hex("FFFD00FFFB00"),
         {},
         hex("FFFB00FFFD00"),
         {},
         Option::Off,
         false},
        {"commands without options are dropped",
         hex("41FFF142FFF943FFF3"),
         hex("414243"),
         {},
         {},
         Option::Asked},
        {"answers to our settings",
         hex("FFFA2C650001C200FFF041FFFA2C6603FFF0FFFA2C7003FFF0"),
         hex("41"),
         {},
         {{1, hex("0001C200")}, {2, hex("03")}, {12, hex("03")}},
         Option::Asked},
        {"an FF inside an answer",
         hex("FFFA2C65000000FFFFFFF0"),
         {},
         {},
         {{1, hex("000000FF")}},
         Option::Asked},
        {"line and modem state reports are ignored",
         hex("41FFFA2C6A60FFF042FFFA2C6B30FFF043"),
         hex("414243"),
         {},
         {},
         Option::Asked},
        {"another option's subnegotiation is dropped",
         hex("FFFA1801FFF041"),
         hex("41"),
         {},
         {},
         Option::Asked},
        {"an FF of data right after a subnegotiation",
         hex("FFFA2C6A00FFF0FFFF"),
         hex("FF"),
         {},
         {},
         Option::Asked},
    };
    for (const auto& c : cases) {
        const Decoded whole = decodeInPieces({c.in}, c.started);
        EXPECT_EQ(whole.data.toHex(' '), c.data.toHex(' ')) << c.what;
        EXPECT_EQ(whole.answers.toHex(' '), c.answers.toHex(' ')) << c.what;
        EXPECT_EQ(whole.replies, c.replies) << c.what;
        EXPECT_EQ(whole.comPort, c.comPort) << c.what;

        // Cut in two at every position, and byte by byte: the same outcome.
        QList<QList<QByteArray>> cuts;
        // An input of n bytes gives n-1 two-piece splits; with the byte-by-byte list, a 4-byte
        // input is fed 4 ways besides whole.
        for (qsizetype at = 1; at < c.in.size(); ++at)
            cuts.append({c.in.left(at), c.in.mid(at)});
        QList<QByteArray> bytes;
        for (const char byte : c.in)
            bytes.append(QByteArray(1, byte));
        cuts.append(bytes);
        for (const QList<QByteArray>& pieces : cuts) {
            const Decoded cut = decodeInPieces(pieces, c.started);
            // Names the piece count and the first piece's size, so a failing split can be told
            // apart from the others.
            const std::string where = std::string(c.what) + " in " + std::to_string(pieces.size()) +
                                      " pieces, first " + std::to_string(pieces.first().size());
            // Cut feeds are compared with the whole feed rather than the table, so the whole-input
            // result checked above is the reference.
            EXPECT_EQ(cut.data, whole.data) << where;
            EXPECT_EQ(cut.answers, whole.answers) << where;
            EXPECT_EQ(cut.replies, whole.replies) << where;
            EXPECT_EQ(cut.comPort, whole.comPort) << where;
        }
    }
}

// A server that answers nothing in Telnet may be a raw TCP one; a doubled FF is data, not Telnet.
TEST(TelnetCodec, HearsWhetherTheServerSpeaksTelnet) {
    const struct {
        QByteArray in;
        bool heard;
    } cases[] = {
        {hex("415A5B"), false}, {hex("FFFF"), false},          {hex("41FFF1"), true},
        {hex("FFFE2C"), true},  {hex("FFFA2C6A00FFF0"), true},
    };
    // A fresh started codec for each input, so only that input decides heardTelnet. FFFF alone is
    // escaped data, while any command or subnegotiation counts as Telnet.
    for (const auto& c : cases) {
        TelnetCodec codec;
        codec.start();
        codec.decode(c.in);
        EXPECT_EQ(codec.heardTelnet(), c.heard) << c.in.toHex(' ').toStdString();
    }
}

} // namespace
} // namespace cdesk
