#pragma once

#include <QByteArray>
#include <QList>

namespace cdesk {

// The Telnet layer of a serial server that takes its line settings from the client (the COM-port
// option): data bytes in and out, the option talk, and the server's answers to our settings. It
// touches no socket, so every byte of it can be tested on its own.
class TelnetCodec {
public:
    static constexpr quint8 kIac = 0xFF;
    static constexpr quint8 kDont = 0xFE;
    static constexpr quint8 kDo = 0xFD;
    static constexpr quint8 kWont = 0xFC;
    static constexpr quint8 kWill = 0xFB;
    static constexpr quint8 kSb = 0xFA;
    static constexpr quint8 kSe = 0xF0;
    static constexpr quint8 kBinary = 0;
    static constexpr quint8 kComPort = 44;

    // The COM-port commands of the client; the server answers each with the command plus 100.
    enum ComPortCommand : quint8 {
        kSetBaudRate = 1,
        kSetDataSize = 2,
        kSetParity = 3,
        kSetStopSize = 4,
        kPurgeData = 12,
    };
    static constexpr quint8 kServerOffset = 100;
    static constexpr quint8 kParityNone = 1;
    static constexpr quint8 kOneStopBit = 1;
    static constexpr quint8 kPurgeBoth = 3;

    // Where an option stands: not talked about, asked for by us, agreed, refused.
    enum class Option { Off, Asked, Accepted, Refused };

    // One answer of the server to a COM-port command: the client's command number and the value.
    struct ComPortReply {
        quint8 command = 0;
        QByteArray value;
        bool operator==(const ComPortReply&) const = default;
    };

    // Data as it travels: every 0xFF doubled.
    static QByteArray escape(const QByteArray& data);
    // "IAC SB COM-PORT command value IAC SE", the value escaped.
    static QByteArray comPortCommand(quint8 command, const QByteArray& value);
    static QByteArray setBaudRate(int baud);

    // What the client says first: binary both ways and the COM-port option.
    QByteArray start();

    // Takes bytes from the server, in any pieces; returns the data bytes among them. Commands and
    // subnegotiations are removed, IAC IAC becomes one 0xFF.
    QByteArray decode(const QByteArray& bytes);
    // What must go back to the server after decode: refusals of options we don't speak, and the
    // agreement to binary when the server asks for it first.
    QByteArray takeAnswers();
    // The server's answers to COM-port commands in the order they came.
    QList<ComPortReply> takeComPortReplies();

    Option comPort() const { return m_comPort; }
    // Whether the server has said anything in Telnet at all: one that stays silent may be a raw
    // TCP server.
    bool heardTelnet() const { return m_heardTelnet; }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };

    void onVerb(quint8 verb, quint8 option);
    void onSubnegotiation();
    // An option we speak: the server's yes or no to it, answered where Telnet wants an answer.
    void agree(Option& state, bool yes, quint8 yesAnswer, quint8 noAnswer, quint8 option);

    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
    QByteArray m_answers;
    QList<ComPortReply> m_replies;
    Option m_comPort = Option::Off;
    Option m_binaryOut = Option::Off; // we send binary
    Option m_binaryIn = Option::Off;  // the server sends binary
    bool m_heardTelnet = false;
};

} // namespace cdesk
