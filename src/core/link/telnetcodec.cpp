/*
 * Encodes the client's side of a Telnet link that uses the COM-port option, and decodes the
 * server's bytes one at a time through a five-state machine. A command split across two reads
 * resumes where the last read stopped. Option verbs go through onVerb and agree, which queue any
 * reply Telnet needs in m_answers, and each finished COM-port subnegotiation becomes an entry in
 * m_replies. The caller sends start() first, feeds every read to decode, then sends takeAnswers()
 * and reads takeComPortReplies(); both empty their store.
 */
#include "link/telnetcodec.h"

#include <initializer_list>
#include <utility>

namespace cdesk {

namespace {
// Reports of the server's line and modem lines, and its flow control: nothing the link asks for.
constexpr quint8 kNotifyLineState = 6;
constexpr quint8 kNotifyModemState = 7;
constexpr quint8 kFlowSuspend = 8;
constexpr quint8 kFlowResume = 9;

// char(value) keeps bytes 0x80..0xFF as the same bit pattern in the array.
QByteArray bytes(std::initializer_list<quint8> values) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(values.size()));
    for (const quint8 value : values)
        out.append(char(value));
    return out;
}

QByteArray verb(quint8 verb, quint8 option) {
    return bytes({TelnetCodec::kIac, verb, option});
}
} // namespace

// Input with no 0xFF comes back as it is. Otherwise the output is reserved at its exact size, one
// extra byte per 0xFF, so 41 FF 42 becomes 41 FF FF 42.
QByteArray TelnetCodec::escape(const QByteArray& data) {
    if (!data.contains(char(kIac)))
        return data;
    QByteArray out;
    out.reserve(data.size() + data.count(char(kIac)));
    for (const char byte : data) {
        out.append(byte);
        if (quint8(byte) == kIac)
            out.append(byte);
    }
    return out;
}

QByteArray TelnetCodec::comPortCommand(quint8 command, const QByteArray& value) {
    return bytes({kIac, kSb, kComPort, command}) + escape(value) + bytes({kIac, kSe});
}

QByteArray TelnetCodec::setBaudRate(int baud) {
    const auto b = static_cast<quint32>(baud);
    // The rate is four bytes, most significant first: 9600 = 0x2580 gives 00 00 25 80.
    // comPortCommand escapes the value, so 255 (00 00 00 FF) travels as 00 00 00 FF FF.
    return comPortCommand(kSetBaudRate, bytes({quint8(b >> 24), quint8(b >> 16), quint8(b >> 8), quint8(b)}));
}

QByteArray TelnetCodec::start() {
    // All three options start as Asked, so the server's agreeing DO BINARY, WILL BINARY and DO
    // COM-PORT draw no second reply from agree.
    m_binaryOut = m_binaryIn = m_comPort = Option::Asked;
    return verb(kWill, kBinary) + verb(kDo, kBinary) + verb(kWill, kComPort);
}

QByteArray TelnetCodec::decode(const QByteArray& bytes) {
    QByteArray data;
    data.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = quint8(c);
        switch (m_state) {
        case State::Data:
            if (byte == kIac)
                m_state = State::Iac;
            else
                data.append(c);
            break;
        case State::Iac:
            // Only an IAC followed by something other than IAC counts as Telnet; a doubled 0xFF is
            // plain data.
            m_heardTelnet = m_heardTelnet || byte != kIac;
            if (byte == kIac) {
                data.append(c);
                m_state = State::Data;
            } else if (byte >= kWill && byte <= kDont) {
                // The range 0xFB..0xFE covers WILL, WONT, DO and DONT. The option byte comes next,
                // in State::Verb, possibly in the next read.
                m_verb = byte;
                m_state = State::Verb;
            } else if (byte == kSb) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, go-ahead, break, …: no data
            }
            break;
        case State::Verb:
            onVerb(m_verb, byte);
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == kIac)
                m_state = State::SubIac;
            else
                m_sub.append(c);
            break;
        case State::SubIac:
            if (byte == kIac) {
                m_sub.append(c);
                m_state = State::Sub;
            } else {
                // SE, or a command that ends a subnegotiation the server did not close.
                onSubnegotiation();
                m_state = State::Data;
                // The byte after IAC was a command other than SE. It is decoded again from
                // State::Iac, so a verb or a new SB that cut the subnegotiation short still takes
                // effect.
                if (byte != kSe) {
                    m_state = State::Iac;
                    data += decode(QByteArray(1, c));
                }
            }
            break;
        }
    }
    return data;
}

void TelnetCodec::agree(Option& state, bool yes, quint8 yesAnswer, quint8 noAnswer, quint8 option) {
    // Only a change is answered. A yes to an option already Asked or Accepted is itself the reply,
    // and answering it would start a loop. A no is confirmed only when it turns off an Accepted
    // option. Example: after start, DO BINARY moves m_binaryOut from Asked to Accepted silently; a
    // later DONT BINARY sends WONT BINARY and leaves Refused.
    if (yes) {
        if (state == Option::Off || state == Option::Refused)
            m_answers += verb(yesAnswer, option);
        state = Option::Accepted;
    } else {
        if (state == Option::Accepted)
            m_answers += verb(noAnswer, option);
        // An option that was never talked about stays Off after a no.
        if (state != Option::Off)
            state = Option::Refused;
    }
}

void TelnetCodec::onVerb(quint8 v, quint8 option) {
    // For any other option a DO is refused with WONT and a WILL with DONT; DONT and WONT need no
    // reply. A server WILL COM-PORT falls through to DONT COM-PORT.
    const bool yes = v == kDo || v == kWill;
    if (v == kDo || v == kDont) {
        // About what we send.
        if (option == kBinary)
            agree(m_binaryOut, yes, kWill, kWont, option);
        else if (option == kComPort)
            agree(m_comPort, yes, kWill, kWont, option);
        else if (yes)
            m_answers += verb(kWont, option);
    } else {
        // About what the server sends.
        if (option == kBinary)
            agree(m_binaryIn, yes, kDo, kDont, option);
        else if (option == kComPort && !yes && m_comPort == Option::Asked)
            m_comPort = Option::Refused; // a server that answers our WILL with its own WONT
        else if (yes)
            m_answers += verb(kDont, option);
    }
}

void TelnetCodec::onSubnegotiation() {
    // m_sub holds the bytes between SB and IAC SE: the option, the server's command, then the
    // value. Server commands are the client's number plus kServerOffset, so 101 becomes 1 (baud
    // rate). A command of 100 or less, or a subnegotiation for another option, is dropped.
    if (m_sub.size() < 2 || quint8(m_sub.at(0)) != kComPort || quint8(m_sub.at(1)) <= kServerOffset)
        return;
    const auto command = static_cast<quint8>(quint8(m_sub.at(1)) - kServerOffset);
    // Line and modem notifications and flow control are not answers to our commands, so they never
    // reach m_replies.
    if (command == kNotifyLineState || command == kNotifyModemState || command == kFlowSuspend ||
        command == kFlowResume)
        return;
    m_replies.append({command, m_sub.mid(2)});
}

QByteArray TelnetCodec::takeAnswers() {
    // The exchange leaves the store empty, so each answer is handed out once.
    return std::exchange(m_answers, {});
}

QList<TelnetCodec::ComPortReply> TelnetCodec::takeComPortReplies() {
    return std::exchange(m_replies, {});
}

} // namespace cdesk
